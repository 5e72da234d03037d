# zarviko_linker_packs_relocations(RESULT): RESULT is true when the C++ linker, with the project's flags,
# writes a packed relocation table (DT_RELR) for -z pack-relative-relocs, and false when it refuses the
# option or takes it and writes none (lld 14 only warns "unknown -z value").
function(zarviko_linker_packs_relocations result)
  if(DEFINED CACHE{${result}})
    return()
  endif()
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/packed-relocations)
  file(WRITE ${dir}/probe.cpp "int value = 1;\nint* volatile pointer = &value;\nint main() { return *pointer - 1; }\n")
  try_compile(linked ${dir}/build SOURCES ${dir}/probe.cpp
              LINK_OPTIONS -Wl,-z,pack-relative-relocs
              COPY_FILE ${dir}/probe
              OUTPUT_VARIABLE output)
  set(packs FALSE)
  if(linked AND CMAKE_READELF)
    execute_process(COMMAND ${CMAKE_READELF} -d ${dir}/probe OUTPUT_VARIABLE dynamic ERROR_QUIET)
    if(dynamic MATCHES "\\(RELR\\)")
      set(packs TRUE)
    endif()
  endif()
  message(STATUS "Linker packs relative relocations: ${packs}")
  set(${result} ${packs} CACHE INTERNAL "the linker writes DT_RELR for -z pack-relative-relocs")
endfunction()

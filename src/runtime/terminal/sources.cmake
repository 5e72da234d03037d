# The terminals under the screen: the real one over ncursesw, the in-memory one the tests drive, and
# what both share (code page 850 glyphs and their form in the locale, the key decoder).
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
target_sources(zarviko_runtime PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cp850.cpp
  ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/locale_glyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/curses_terminal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screen_writer.cpp
)
target_link_libraries(zarviko_runtime PRIVATE PkgConfig::NCURSESW)

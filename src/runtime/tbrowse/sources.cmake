target_sources(zarviko_runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tbrowse.cpp)

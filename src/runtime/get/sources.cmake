target_sources(zarviko_runtime PRIVATE ${CMAKE_CURRENT_LIST_DIR}/get.cpp ${CMAKE_CURRENT_LIST_DIR}/picture.cpp)

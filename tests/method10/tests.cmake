velt_add_test(method10_tests
  ${CMAKE_CURRENT_LIST_DIR}/bit_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/damaged_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/reference_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/round_trip_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/symbol_tree_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp)
target_link_libraries(method10_tests PRIVATE velt_stage_harness)

velt_add_test(lzw_tests
  lzw/model.cpp
  lzw/real_data.cpp
  lzw/decoder_test.cpp
  lzw/program_test.cpp)
target_link_libraries(lzw_tests PRIVATE velt_stage_harness)

velt_add_test(lzw_tests
  lzw/harness.cpp
  lzw/model.cpp
  lzw/real_data.cpp
  lzw/decoder_test.cpp
  lzw/pieces_test.cpp
  lzw/program_test.cpp)

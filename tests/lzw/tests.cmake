velt_add_test(lzw_tests
  lzw/harness.cpp
  lzw/model.cpp
  lzw/decoder_test.cpp)

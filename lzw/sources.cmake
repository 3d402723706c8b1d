# The decoder runs per code: built for speed.
list(APPEND VELT_SPEED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lzw.cpp)

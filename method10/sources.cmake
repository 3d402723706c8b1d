# The decoder runs per bit and symbol: built for speed.
list(APPEND VELT_SPEED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bitio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/huf1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/huf2.cpp)

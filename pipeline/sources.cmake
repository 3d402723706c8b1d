# The stages run per byte: built for speed.
list(APPEND VELT_SPEED_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/crc16.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_length.cpp)

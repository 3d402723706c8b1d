# The driver runs once per record or per call: built for size. The entry
# (main.cpp) goes into the program only; tests enter through ProgramEntry.
list(APPEND VELT_SIZE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/listing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/selection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/velt.cpp)
set(VELT_MAIN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/main.cpp)

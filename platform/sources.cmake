# The POSIX host: the program's only way to the operating system. Tests and
# fuzz targets link a fake host instead. Built for size. The file rules are
# shared with the library's host.
set(VELT_POSIX_FILES_SOURCE ${CMAKE_CURRENT_LIST_DIR}/posix_files.cpp)
# The path rules of the hosts whose separator is "/".
set(VELT_SLASH_PATHS_SOURCE ${CMAKE_CURRENT_LIST_DIR}/slash_paths.cpp)
set(VELT_HOST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/posix_host.cpp ${VELT_POSIX_FILES_SOURCE} ${VELT_SLASH_PATHS_SOURCE})

# The POSIX host: the program's only way to the operating system. Tests and
# fuzz targets link a fake host instead. Built for size.
set(VELT_HOST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/posix_host.cpp)

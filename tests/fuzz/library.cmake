# The library's reader path: the C API over the library's host, fuzzed.
add_library(velt_fuzz_library STATIC ${VELT_CORE_SOURCES} ${CMAKE_SOURCE_DIR}/platform/library_host.cpp ${VELT_SLASH_PATHS_SOURCE}
    ${CMAKE_SOURCE_DIR}/platform/posix_files.cpp ${CMAKE_SOURCE_DIR}/library/velt_api.cpp)
target_include_directories(velt_fuzz_library PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/library)
target_compile_options(velt_fuzz_library PRIVATE ${VELT_WARNINGS} ${VELT_FUZZ_FLAGS} -fno-exceptions)
target_compile_definitions(velt_fuzz_library PRIVATE VELT_VERSION="${PROJECT_VERSION}")
add_executable(library_fuzz library_fuzz.cpp)
target_link_libraries(library_fuzz PRIVATE velt_fuzz_library pthread)
target_compile_options(library_fuzz PRIVATE ${VELT_WARNINGS} ${VELT_FUZZ_FLAGS})
target_link_options(library_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)

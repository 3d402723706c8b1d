# The C API from C99, over the static library (under the sanitizers in the
# sanitizer build, LeakSanitizer included).
enable_language(C)
add_executable(library_api_test ${CMAKE_CURRENT_LIST_DIR}/api_test.c)
set_target_properties(library_api_test PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
  LINKER_LANGUAGE CXX)
target_compile_options(library_api_test PRIVATE -Wall -Wextra -Wpedantic -Werror)
target_link_libraries(library_api_test PRIVATE velt_static)
velt_sanitize(library_api_test)
add_test(NAME Library.CApi
  COMMAND library_api_test ${CMAKE_SOURCE_DIR}/samples/demo.olm ${CMAKE_SOURCE_DIR}/samples/demo
          ${CMAKE_CURRENT_BINARY_DIR}/library-work)
set_tests_properties(Library.CApi PROPERTIES FIXTURES_REQUIRED library_work)
add_test(NAME Library.CApiWork COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/library-work)
set_tests_properties(Library.CApiWork PROPERTIES FIXTURES_SETUP library_work)

# The library's fuzz target replayed over the sample and the program's fuzz
# regressions, under every control byte.
add_executable(library_fuzz_replay ${CMAKE_CURRENT_LIST_DIR}/fuzz_replay.cpp ${CMAKE_SOURCE_DIR}/tests/fuzz/library_fuzz.cpp)
target_compile_options(library_fuzz_replay PRIVATE ${VELT_TEST_FLAGS})
target_link_libraries(library_fuzz_replay PRIVATE velt_static)
velt_sanitize(library_fuzz_replay)
file(GLOB VELT_LIBRARY_REPLAY_INPUTS ${CMAKE_SOURCE_DIR}/tests/fuzz/regressions/program/*)
add_test(NAME Library.FuzzReplay
  COMMAND library_fuzz_replay ${CMAKE_SOURCE_DIR}/samples/demo.olm ${VELT_LIBRARY_REPLAY_INPUTS})
set_tests_properties(Library.FuzzReplay PROPERTIES TIMEOUT 600)

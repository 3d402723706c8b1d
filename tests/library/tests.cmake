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

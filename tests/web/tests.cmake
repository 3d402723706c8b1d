# The page's tests: the WebAssembly flavour (built by tools/build web into
# VELT_WEB_BUILD) under node against this build's program, and the page in
# Debian's chromium. tools/test builds the flavour first.
set(VELT_WEB_BUILD ${CMAKE_SOURCE_DIR}/build-web CACHE PATH "Where tools/build web puts velt.wasm and velt.html")
find_program(VELT_NODE node)
add_executable(web-cases web/make_cases.cpp)
target_compile_options(web-cases PRIVATE ${VELT_TEST_FLAGS})
target_link_libraries(web-cases PRIVATE velt_test_support)
velt_sanitize(web-cases)
if(NOT VELT_NODE)
  message(WARNING "node not found: the web tests are not run (tools/setup-deps web installs it)")
  return()
endif()
add_test(NAME Web.NodeAgainstNative
  COMMAND ${VELT_NODE} ${CMAKE_CURRENT_LIST_DIR}/node_test.mjs $<TARGET_FILE:velt> ${VELT_WEB_BUILD}/velt.wasm
          $<TARGET_FILE:web-cases> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/web-node)
add_test(NAME Web.Browser
  COMMAND ${VELT_NODE} ${CMAKE_CURRENT_LIST_DIR}/browser_test.mjs $<TARGET_FILE:velt> ${VELT_WEB_BUILD}/velt.html
          $<TARGET_FILE:web-cases> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/web-browser)
set_tests_properties(Web.NodeAgainstNative Web.Browser PROPERTIES ENVIRONMENT TZ=UTC TIMEOUT 600)

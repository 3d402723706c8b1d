# The page's tests: the WebAssembly flavour (built by tools/build web into
# VELT_WEB_BUILD) under node against this build's program, and the page in
# Debian's chromium. tools/test builds the flavour first.
set(VELT_WEB_BUILD ${CMAKE_SOURCE_DIR}/build-web CACHE PATH "Where tools/build web puts velt.wasm and velt.html")
add_executable(web-cases web/make_cases.cpp)
target_compile_options(web-cases PRIVATE ${VELT_TEST_FLAGS})
target_link_libraries(web-cases PRIVATE velt_test_support)
velt_sanitize(web-cases)
# node, the flavour and the browser are looked for when the tests run.
set(VELT_WEB_NEEDS command node "tools/setup-deps web" file ${VELT_WEB_BUILD}/velt.wasm "tools/build web")
velt_add_tool_test(NAME Web.NodeAgainstNative
  REQUIRES ${VELT_WEB_NEEDS}
  COMMAND node ${CMAKE_CURRENT_LIST_DIR}/node_test.mjs $<TARGET_FILE:velt> ${VELT_WEB_BUILD}/velt.wasm
          $<TARGET_FILE:web-cases> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/web-node)
velt_add_tool_test(NAME Web.Browser
  REQUIRES ${VELT_WEB_NEEDS} file ${VELT_WEB_BUILD}/velt.html "tools/build web"
           node-module ${CMAKE_SOURCE_DIR}/web/puppeteer-core "tools/setup-deps web"
           command "$VELT_CHROMIUM|chromium|chromium-browser" "tools/setup-deps web" command python3 "tools/setup-deps web"
  COMMAND node ${CMAKE_CURRENT_LIST_DIR}/browser_test.mjs $<TARGET_FILE:velt> ${VELT_WEB_BUILD}/velt.html
          $<TARGET_FILE:web-cases> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/web-browser)
velt_add_tool_test(NAME Web.Crc16
  REQUIRES command node "tools/setup-deps web" file ${VELT_WEB_BUILD}/crc-probe.wasm "tools/build web"
  COMMAND node ${CMAKE_CURRENT_LIST_DIR}/crc_test.mjs ${VELT_WEB_BUILD}/crc-probe.wasm)
set_tests_properties(Web.NodeAgainstNative Web.Browser PROPERTIES ENVIRONMENT TZ=UTC TIMEOUT 600)

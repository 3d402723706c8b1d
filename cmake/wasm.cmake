# The WebAssembly flavour of the one program and the page that carries it:
# the same sources but the host, built with the web host and the page's
# entry. Included by the top CMakeLists.txt when VELT_WEB is set; the native
# program, its tests and its package are not built here.
find_program(VELT_NODE node REQUIRED)

set(VELT_WASM_FLAGS ${VELT_WARNINGS} -fno-exceptions -fno-rtti -DNDEBUG -msimd128 -mbulk-memory
    -ffunction-sections -fdata-sections)
add_executable(velt_wasm ${VELT_SIZE_SOURCES} ${VELT_SPEED_SOURCES}
    ${CMAKE_SOURCE_DIR}/platform/web_host.cpp ${VELT_SLASH_PATHS_SOURCE} ${CMAKE_SOURCE_DIR}/web/entry.cpp)
set_target_properties(velt_wasm PROPERTIES OUTPUT_NAME velt.wasm LINKER_LANGUAGE CXX)
target_include_directories(velt_wasm PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(velt_wasm PRIVATE ${VELT_WASM_FLAGS})
set_source_files_properties(${VELT_SIZE_SOURCES} ${CMAKE_SOURCE_DIR}/platform/web_host.cpp ${VELT_SLASH_PATHS_SOURCE}
    ${CMAKE_SOURCE_DIR}/web/entry.cpp PROPERTIES COMPILE_OPTIONS -Os)
set_source_files_properties(${VELT_SPEED_SOURCES} PROPERTIES COMPILE_OPTIONS -O2)
# The LZW decoder and the stages at -O1: what -O2 adds to their loops (code
# hoisted ahead of its use, loops unrolled) gives node's compiler more live
# values than it has registers; measured in node, -O1 decodes LZW a fifth
# faster (the CRC runs alike at either). The sliding window's decoder is
# faster at -O2.
set_source_files_properties(${CMAKE_SOURCE_DIR}/lzw/lzw.cpp ${CMAKE_SOURCE_DIR}/pipeline/crc16.cpp
    ${CMAKE_SOURCE_DIR}/pipeline/stages.cpp ${CMAKE_SOURCE_DIR}/pipeline/run_length.cpp PROPERTIES COMPILE_OPTIONS -O1)
set_source_files_properties(${VELT_SIZE_SOURCES} PROPERTIES COMPILE_DEFINITIONS VELT_VERSION="${PROJECT_VERSION}")
# No start file and no C++ library: the page calls velt_run, and libc gives
# memcpy and its kind. All memory is static; the stack is the program's.
target_link_options(velt_wasm PRIVATE -nostartfiles -nostdlib++ -Wl,--no-entry -Wl,--gc-sections
    -Wl,--strip-all -Wl,-z,stack-size=1048576 -Wl,--initial-memory=4194304)

# The CRC-16 of this flavour alone, for the node tests (tests/web/crc_test.mjs).
add_executable(velt_wasm_crc ${CMAKE_SOURCE_DIR}/tests/web/crc_probe.cpp ${CMAKE_SOURCE_DIR}/pipeline/crc16.cpp)
set_target_properties(velt_wasm_crc PROPERTIES OUTPUT_NAME crc-probe.wasm LINKER_LANGUAGE CXX)
target_include_directories(velt_wasm_crc PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(velt_wasm_crc PRIVATE ${VELT_WASM_FLAGS} -O1)
target_link_options(velt_wasm_crc PRIVATE -nostartfiles -nostdlib++ -Wl,--no-entry -Wl,--gc-sections -Wl,--strip-all)

# The page: one file, the module and the scripts inside.
file(GLOB VELT_PAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.js ${CMAKE_SOURCE_DIR}/web/*.html
    ${CMAKE_SOURCE_DIR}/web/*.css)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/velt.html
    COMMAND ${VELT_NODE} ${CMAKE_SOURCE_DIR}/web/make_page.mjs $<TARGET_FILE:velt_wasm> ${CMAKE_BINARY_DIR}/velt.html
    DEPENDS velt_wasm ${VELT_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/web/make_page.mjs
    COMMENT "Making velt.html")
add_custom_target(velt_page ALL DEPENDS ${CMAKE_BINARY_DIR}/velt.html)

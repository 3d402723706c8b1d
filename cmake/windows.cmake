# The Windows flavour of the one program: the same sources with the Windows
# host, cross-built into velt.exe. Included by the top CMakeLists.txt when
# VELT_WINDOWS is set; the tests run from the native build, under wine.
set(VELT_WINDOWS_SOURCES ${CMAKE_SOURCE_DIR}/platform/windows_host.cpp ${CMAKE_SOURCE_DIR}/platform/windows_names.cpp
    ${VELT_MAIN_SOURCE})
# No -fdata-sections: with it the linker places the zero-filled buffers in
# the file instead of leaving them to the loader.
set(VELT_WINDOWS_FLAGS ${VELT_WARNINGS} -fno-exceptions -fno-rtti -DNDEBUG -fno-asynchronous-unwind-tables
    -fno-unwind-tables -ffunction-sections -fstack-protector-strong -D_WIN32_WINNT=0x0601 -DWINVER=0x0601)
add_executable(velt ${VELT_SIZE_SOURCES} ${VELT_SPEED_SOURCES} ${VELT_WINDOWS_SOURCES})
set_target_properties(velt PROPERTIES LINKER_LANGUAGE CXX)
target_include_directories(velt PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(velt PRIVATE ${VELT_WINDOWS_FLAGS})
set_source_files_properties(${VELT_SIZE_SOURCES} ${VELT_WINDOWS_SOURCES} PROPERTIES COMPILE_OPTIONS -Os)
set_source_files_properties(${VELT_SPEED_SOURCES} PROPERTIES COMPILE_OPTIONS -Os)
set_source_files_properties(${VELT_SIZE_SOURCES} PROPERTIES COMPILE_DEFINITIONS VELT_VERSION="${PROJECT_VERSION}")
# Static, so that only KERNEL32.dll and msvcrt.dll are imported; a console
# program, placed anywhere (high-entropy ASLR), its data never executed, with
# no link time in its header, so that one commit gives one file.
target_link_options(velt PRIVATE -static -s -Wl,--gc-sections -Wl,--subsystem,console -Wl,--dynamicbase
    -Wl,--high-entropy-va -Wl,--nxcompat -Wl,--no-insert-timestamp)

# libvelt: the program's own objects (velt_size, velt_speed) over the
# library's host and the C API. Shared (with a SONAME) and static, and the
# header, for C programs.
set(VELT_LIBRARY_HOST_SOURCES ${CMAKE_SOURCE_DIR}/platform/library_host.cpp ${VELT_POSIX_FILES_SOURCE} ${VELT_SLASH_PATHS_SOURCE}
    ${CMAKE_SOURCE_DIR}/library/velt_api.cpp)
# The program's flags, position-independent for a shared object, with only
# the C API visible.
set(VELT_LIBRARY_FLAGS ${VELT_PROGRAM_FLAGS})
list(REMOVE_ITEM VELT_LIBRARY_FLAGS -fPIE)
list(APPEND VELT_LIBRARY_FLAGS -fPIC -fvisibility=hidden -fvisibility-inlines-hidden -Os)
add_library(velt_lib_host OBJECT ${VELT_LIBRARY_HOST_SOURCES})
target_include_directories(velt_lib_host PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(velt_lib_host PRIVATE ${VELT_LIBRARY_FLAGS})
target_compile_definitions(velt_lib_host PRIVATE VELT_VERSION="${PROJECT_VERSION}")
velt_sanitize(velt_lib_host)
set(VELT_LIBRARY_OBJECTS $<TARGET_OBJECTS:velt_lib_host> $<TARGET_OBJECTS:velt_size> $<TARGET_OBJECTS:velt_speed>)

find_package(Threads REQUIRED)
add_library(velt_shared SHARED ${VELT_LIBRARY_OBJECTS})
# The static library is one object in which only the C API stays global:
# the program's own names (Mode, ExitCode, ...) are made local, so that
# they never meet a C program's names of the same spelling.
set(VELT_STATIC_OBJECT ${CMAKE_CURRENT_BINARY_DIR}/velt_static.o)
add_custom_command(OUTPUT ${VELT_STATIC_OBJECT}
  COMMAND ${CMAKE_LINKER} -r -o ${VELT_STATIC_OBJECT} ${VELT_LIBRARY_OBJECTS}
  COMMAND ${CMAKE_OBJCOPY} --localize-hidden ${VELT_STATIC_OBJECT}
  DEPENDS velt_lib_host velt_size velt_speed ${VELT_LIBRARY_OBJECTS}
  COMMAND_EXPAND_LISTS VERBATIM)
set_source_files_properties(${VELT_STATIC_OBJECT} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
add_library(velt_static STATIC ${VELT_STATIC_OBJECT})
foreach(kind shared static)
  set_target_properties(velt_${kind} PROPERTIES OUTPUT_NAME velt LINKER_LANGUAGE CXX
    PUBLIC_HEADER ${CMAKE_SOURCE_DIR}/library/velt.h)
  target_include_directories(velt_${kind} INTERFACE ${CMAKE_SOURCE_DIR}/library)
  target_link_libraries(velt_${kind} PUBLIC Threads::Threads)
  velt_sanitize(velt_${kind})
endforeach()
set_target_properties(velt_shared PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_link_options(velt_shared PRIVATE -Wl,--gc-sections -Wl,-z,relro -Wl,-z,now -Wl,--as-needed -Wl,-z,defs)

# The Python module's private copy: no SONAME, beside the module's files,
# so that the build tree's python/ imports as it stands.
add_library(velt_python SHARED ${VELT_LIBRARY_OBJECTS})
set_target_properties(velt_python PROPERTIES OUTPUT_NAME velt NO_SONAME ON LINKER_LANGUAGE CXX
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python/velt)
target_link_libraries(velt_python PRIVATE Threads::Threads)
target_link_options(velt_python PRIVATE -Wl,--gc-sections -Wl,-z,relro -Wl,-z,now -Wl,--as-needed -Wl,-z,defs)
velt_sanitize(velt_python)
set(VELT_PYTHON_FILES __init__.py _native.py __main__.py index.py py.typed)
set(VELT_PYTHON_COPIES)
foreach(file ${VELT_PYTHON_FILES})
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/python/velt/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/python/velt/${file} ${CMAKE_BINARY_DIR}/python/velt/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/python/velt/${file})
  list(APPEND VELT_PYTHON_COPIES ${CMAKE_BINARY_DIR}/python/velt/${file})
endforeach()
add_custom_target(velt_python_module ALL DEPENDS ${VELT_PYTHON_COPIES} velt_python)
# Stripped as the program is, except in the sanitizer flavour.
if(NOT VELT_SANITIZE)
  target_link_options(velt_shared PRIVATE -s)
  target_link_options(velt_python PRIVATE -s)
endif()

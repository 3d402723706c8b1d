# The collection indexer (python3 -m velt.index) by pytest, with Debian's
# python3 and its dask.distributed, over a collection that velt-collection
# writes.
add_executable(velt-collection index/make_collection.cpp)
target_compile_options(velt-collection PRIVATE ${VELT_TEST_FLAGS})
target_link_libraries(velt-collection PRIVATE velt_test_support)
velt_sanitize(velt-collection)
# The sanitizer build leaves it out: the library under it is the module's
# (Python.Module runs there), and a dask cluster under a preloaded runtime
# would test the sanitizers' speed, not the index.
if(TARGET velt_python_module AND NOT VELT_SANITIZE)
  velt_add_tool_test(NAME Python.Index
    REQUIRES python3 pytest "tools/setup-deps test" python3 distributed "tools/setup-deps test"
             command dask "tools/setup-deps test"
    COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${CMAKE_BINARY_DIR}/python VELT_COLLECTION=$<TARGET_FILE:velt-collection>
            TZ=UTC /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_LIST_DIR}/test_index.py)
  set_tests_properties(Python.Index PROPERTIES TIMEOUT 900)
endif()

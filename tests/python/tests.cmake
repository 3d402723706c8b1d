# The Python module against the program, by pytest (Debian's python3-pytest).
add_test(NAME Python.Module
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_pytest.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:velt> $<TARGET_FILE:olm-pack>
          $<BOOL:${VELT_SANITIZE}>)
set_tests_properties(Python.Module PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
  ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")

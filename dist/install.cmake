# What installs with the program: its manual page.

# The page gets the project's version from here. Debian keeps pages gzipped
# with -9n: no name or date inside, so the same page gives the same bytes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/velt.1.in velt.1 @ONLY)
add_custom_command(OUTPUT velt.1.gz
  COMMAND gzip -9nkf velt.1
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/velt.1
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(velt_manual_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/velt.1.gz)

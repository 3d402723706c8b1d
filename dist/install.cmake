# Install rules and the Debian package: cmake --install puts the program, its
# manual page, its bash completion and its documents below the prefix, and
# cpack packs the very same files.
include(GNUInstallDirs)

# The page gets the project's version from here. Debian keeps pages gzipped
# with -9n: no name or date inside, so the same page gives the same bytes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/velt.1.in velt.1 @ONLY)
add_custom_command(OUTPUT velt.1.gz
  COMMAND gzip -9nkf velt.1
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/velt.1
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
configure_file(${CMAKE_CURRENT_LIST_DIR}/velt-sfx.1.in velt-sfx.1 @ONLY)
add_custom_command(OUTPUT velt-sfx.1.gz
  COMMAND gzip -9nkf velt-sfx.1
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/velt-sfx.1
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(velt_manual_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/velt.1.gz
                  ${CMAKE_CURRENT_BINARY_DIR}/velt-sfx.1.gz)
# A native package keeps its history as changelog.gz, gzipped the same way.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog changelog COPYONLY)
add_custom_command(OUTPUT changelog.gz
  COMMAND gzip -9nkf changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  VERBATIM)
add_custom_target(velt_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

# Directories the install makes are 0755 whatever the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The program as built: already stripped, so nothing rewrites it on the way.
install(TARGETS velt velt-sfx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/velt.1.gz ${CMAKE_CURRENT_BINARY_DIR}/velt-sfx.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/velt.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velt)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Where Debian looks for a package's licence, and the one copy of it.
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# The library for C programs: the header, the shared library with its
# SONAME and the static one. They stay out of the package (no -dev package
# yet): cmake --install alone puts them below the prefix.
install(TARGETS velt_shared velt_static
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
# The Python module for Debian's python3, with its private copy of the
# library (no SONAME, so no package name to match); shipped in the package.
set(VELT_PYTHON_DIR lib/python3/dist-packages CACHE STRING "Where the Python module is installed, below the prefix")
install(FILES ${CMAKE_SOURCE_DIR}/python/velt/__init__.py ${CMAKE_SOURCE_DIR}/python/velt/_native.py
  ${CMAKE_SOURCE_DIR}/python/velt/__main__.py ${CMAKE_SOURCE_DIR}/python/velt/index.py
  ${CMAKE_SOURCE_DIR}/python/velt/py.typed DESTINATION ${VELT_PYTHON_DIR}/velt COMPONENT python)
install(TARGETS velt_python LIBRARY DESTINATION ${VELT_PYTHON_DIR}/velt COMPONENT python
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(CPACK_GENERATOR DEB)
# The package holds the program's files and the Python module, not the
# development files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};velt;Unspecified;/;${CMAKE_BINARY_DIR};velt;python;/")
# Python writes byte-code caches beside the module at import: removed with it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/prerm.in ${CMAKE_CURRENT_BINARY_DIR}/prerm @ONLY)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/prerm)
set(CPACK_PACKAGE_NAME velt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VELT authors")
set(CPACK_PACKAGE_CONTACT "The VELT authors <velt@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extractor for DOS-era OLM archives")
set(CPACK_PACKAGE_DESCRIPTION
    "VELT extracts OLM archives, as they come off old disks: every member byte
for byte, with its date and time, inside the directories the archive
records, checked against its CRC-16. It decodes all five storage methods,
unscrambles garbled members with their password and follows archives that
span several volumes. It never writes outside the output path and never
crashes or hangs on damaged input. velt-sfx makes self-extracting copies.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: worked out by dpkg-shlibdeps from the libraries the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The module is for Debian's python3; shlibdeps adds the libraries behind this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3:any")
# Bash loads the completion only through bash-completion; without it the
# file can still be sourced by hand.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# Install rules for the manuals and the Debian package made by `cpack -G DEB`.
# The programs themselves are installed by generator/ and viewer/.

include(GNUInstallDirs)

# The manual pages are made at install time, with the install's real places
# in them (cmake/install-manuals.cmake), and compressed as Debian's man-db
# expects them.
find_program(TALVEK_GZIP gzip REQUIRED)
install(CODE "
  set(talvek_manual_sources [[${PROJECT_SOURCE_DIR}/docs/talvek.1;${PROJECT_SOURCE_DIR}/docs/talvekvw.1]])
  set(talvek_bindir [[${CMAKE_INSTALL_BINDIR}]])
  set(talvek_docdir [[${CMAKE_INSTALL_DOCDIR}]])
  set(talvek_mandir [[${CMAKE_INSTALL_MANDIR}]])
  set(talvek_manual_stage [[${PROJECT_BINARY_DIR}/manual-pages-being-installed]])
  set(talvek_gzip [[${TALVEK_GZIP}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/install-manuals.cmake]])
")
install(FILES ${PROJECT_SOURCE_DIR}/docs/TALVEK.DOC ${PROJECT_SOURCE_DIR}/docs/TALVEK.CFG
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples, with the install's places in them (cmake/install-examples.cmake).
install(CODE "
  set(talvek_examples_source [[${PROJECT_SOURCE_DIR}/docs/examples]])
  set(talvek_examples_stage [[${PROJECT_BINARY_DIR}/examples-being-installed]])
  set(talvek_bindir [[${CMAKE_INSTALL_BINDIR}]])
  set(talvek_docdir [[${CMAKE_INSTALL_DOCDIR}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/install-examples.cmake]])
")
# The licence, for every install but the package, whose copyright file holds it.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT license)

# The Debian package's own documents: the licence in the machine-readable
# copyright format, the package's change log, and lintian's note that the
# package is not uploaded to Debian (so its first change-log entry closes no
# request-for-packaging bug). Only the package has them.
set(debian_changelog ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
add_custom_command(OUTPUT ${debian_changelog}.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${debian_changelog}
                   COMMAND ${TALVEK_GZIP} -9nf ${debian_changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
add_custom_target(talvek_debian_changelog ALL DEPENDS ${debian_changelog}.gz)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${debian_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides RENAME talvek
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME talvek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zellor Software")
set(CPACK_PACKAGE_CONTACT "Zellor Software <talvek@zellor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "daily call statistics for Spitfire BBS systems")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME talvek)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zellor Software <talvek@zellor.invalid>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# One package holding the programs' install and the Debian documents.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
# The install runs with the package's own prefix (DESTDIR points at the
# staging tree), so the manual pages name /usr/share/doc/talvek.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
find_program(TALVEK_DPKG dpkg)
if(TALVEK_DPKG)
  execute_process(COMMAND ${TALVEK_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
# CPack puts the summary above this long description and indents it as the
# control file's Description field wants; an empty line starts a paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "talvek reads the SFNODE.DAT and SFSYSTEM.DAT files of a Spitfire BBS
(run under dosemu2 or DOSBox, or on a share the host can see), keeps
today's and yesterday's figures and a history log of finished days
(TALVEK.LOG), and writes three display files the BBS shows its callers:
yesterday's and today's calls, messages, uploads, downloads, door uses
and new callers, as CP437 text, ANSI colour and RIPscrip graphics.
Run with LOCAL it shows the same figures on a local status screen.

talvekvw is a full-screen viewer of the history log: browse it day by
day, find a date, and see averages, totals and each counter's best day.")

include(CPack)

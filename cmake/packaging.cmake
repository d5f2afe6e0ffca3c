# Install rules for the manuals and the Debian package made by `cpack -G DEB`.
# The programs themselves are installed by generator/ and viewer/.

include(GNUInstallDirs)

# Manual pages go in compressed, as Debian's man-db expects them, when gzip is
# there; otherwise as they are (man reads both).
set(talvek_manuals ${PROJECT_SOURCE_DIR}/docs/talvek.1 ${PROJECT_SOURCE_DIR}/docs/talvekvw.1)
find_program(TALVEK_GZIP gzip)
if(TALVEK_GZIP)
  set(compressed_manuals)
  foreach(manual ${talvek_manuals})
    get_filename_component(name ${manual} NAME)
    set(copy ${PROJECT_BINARY_DIR}/man/${name})
    add_custom_command(OUTPUT ${copy}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${manual} ${copy}
                       COMMAND ${TALVEK_GZIP} -9nf ${copy}
                       DEPENDS ${manual} VERBATIM)
    list(APPEND compressed_manuals ${copy}.gz)
  endforeach()
  add_custom_target(talvek_manuals ALL DEPENDS ${compressed_manuals})
  set(talvek_manuals ${compressed_manuals})
endif()
install(FILES ${talvek_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/TALVEK.DOC ${PROJECT_SOURCE_DIR}/docs/TALVEK.CFG
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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

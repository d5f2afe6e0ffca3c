# Run at install time (by `cmake --install` and by CPack): installs the manual
# pages with the install's real places in them (install-paths.cmake). Set by
# the caller: talvek_manual_sources, talvek_bindir, talvek_docdir,
# talvek_mandir, talvek_manual_stage (a directory of the build tree for the
# pages on their way), talvek_gzip.

include("${CMAKE_CURRENT_LIST_DIR}/install-paths.cmake")
talvek_install_directory(mandir "${talvek_mandir}")

file(MAKE_DIRECTORY "${talvek_manual_stage}")
foreach(source IN LISTS talvek_manual_sources)
  get_filename_component(name "${source}" NAME)
  set(page "${talvek_manual_stage}/${name}")
  file(READ "${source}" text)
  talvek_name_install_places(text)
  file(WRITE "${page}" "${text}")
  # -n keeps the name and time out of the archive, so the bytes depend only on the text.
  execute_process(COMMAND "${talvek_gzip}" -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${status}")
  endif()
  file(INSTALL "${page}.gz" DESTINATION "${mandir}/man1" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
# Nothing of an install (perhaps by root) stays in the build tree.
file(REMOVE_RECURSE "${talvek_manual_stage}")

# Run at install time (by `cmake --install` and by CPack): installs
# docs/examples with the install's own places in them (install-paths.cmake),
# so a /usr/local install's talvek.service starts /usr/local/bin/talvek.
# Set by the caller: talvek_examples_source, talvek_examples_stage (a
# directory of the build tree for the files on their way), talvek_bindir,
# talvek_docdir.

include("${CMAKE_CURRENT_LIST_DIR}/install-paths.cmake")

file(REMOVE_RECURSE "${talvek_examples_stage}")
file(MAKE_DIRECTORY "${talvek_examples_stage}")
file(GLOB examples LIST_DIRECTORIES false "${talvek_examples_source}/*")
foreach(source IN LISTS examples)
  get_filename_component(name "${source}" NAME)
  # The copy keeps the source's permissions (talvek-event and talvek-web
  # are programs); only its text is changed.
  file(COPY "${source}" DESTINATION "${talvek_examples_stage}")
  file(READ "${source}" text)
  talvek_name_install_places(text)
  file(WRITE "${talvek_examples_stage}/${name}" "${text}")
  file(INSTALL "${talvek_examples_stage}/${name}" DESTINATION "${docdir}/examples" USE_SOURCE_PERMISSIONS)
endforeach()
# Nothing of an install (perhaps by root) stays in the build tree.
file(REMOVE_RECURSE "${talvek_examples_stage}")

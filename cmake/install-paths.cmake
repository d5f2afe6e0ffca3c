# Run at install time (included by install-manuals.cmake and
# install-examples.cmake): the installed manual pages and examples name the
# real places of the install. Their sources name the Debian package's:
# /usr/bin for the programs, /usr/share/doc/talvek for the documents, and a
# PATH of /usr/bin:/bin for cron and systemd; an install under any other
# prefix gets its own directories there instead. Set by the caller:
# talvek_bindir and talvek_docdir (relative ones are taken from
# CMAKE_INSTALL_PREFIX).

function(talvek_install_directory variable relative_or_absolute)
  if(IS_ABSOLUTE "${relative_or_absolute}")
    set(${variable} "${relative_or_absolute}" PARENT_SCOPE)
  else()
    set(${variable} "${CMAKE_INSTALL_PREFIX}/${relative_or_absolute}" PARENT_SCOPE)
  endif()
endfunction()

talvek_install_directory(bindir "${talvek_bindir}")
talvek_install_directory(docdir "${talvek_docdir}")

# TEXT_VARIABLE holds a document's text; it is given the install's places.
function(talvek_name_install_places text_variable)
  set(text "${${text_variable}}")
  string(REPLACE "/usr/share/doc/talvek" "${docdir}" text "${text}")
  string(REPLACE "/usr/bin/talvek" "${bindir}/talvek" text "${text}")
  if(NOT bindir STREQUAL "/usr/bin")
    string(REPLACE "PATH=/usr/bin:/bin" "PATH=${bindir}:/usr/bin:/bin" text "${text}")
  endif()
  set(${text_variable} "${text}" PARENT_SCOPE)
endfunction()

# Writes share/presenter/portable into the portable archive's top folder: a
# first line that marks the folder as the archive's, then every path the
# archive holds, one a line. An update replaces a folder only when it holds
# nothing this list does not name, so a copy installed any other way (into
# ~/.local, say) is never swapped away with the user's files in it.
#
# Run by CPack for the archive (as a pre-build script, over the staged top
# folder), or for a folder of one's own (the update tests do):
#   cmake -DPORTABLE_FOLDER=<folder> -P cmake/PortableManifest.cmake
set(manifest_path "share/presenter/portable")
set(manifest_header "presenter portable archive 1")

if(NOT PORTABLE_FOLDER)
  if(NOT CPACK_GENERATOR STREQUAL "TGZ")
    return()
  endif()
  set(PORTABLE_FOLDER "${CPACK_TEMPORARY_DIRECTORY}")
endif()
# Links are listed, never followed.
cmake_policy(PUSH)
cmake_policy(SET CMP0009 NEW)
if(NOT IS_DIRECTORY "${PORTABLE_FOLDER}" OR NOT EXISTS "${PORTABLE_FOLDER}/bin/presenter")
  message(FATAL_ERROR "no application folder at ${PORTABLE_FOLDER}")
endif()

file(MAKE_DIRECTORY "${PORTABLE_FOLDER}/share/presenter")
file(WRITE "${PORTABLE_FOLDER}/${manifest_path}" "")
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${PORTABLE_FOLDER}" "${PORTABLE_FOLDER}/*")
foreach(entry IN LISTS entries)
  if(entry MATCHES "\n")
    message(FATAL_ERROR "a path with a line break cannot be listed: ${entry}")
  endif()
endforeach()
list(SORT entries)
list(JOIN entries "\n" text)
file(WRITE "${PORTABLE_FOLDER}/${manifest_path}" "${manifest_header}\n${text}\n")
cmake_policy(POP)

# Run by CPack on the staged files before they are packed: the program in a .deb says so. The
# marker keeps its length, so nothing else in the binary moves.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/morva")
if(NOT programs)
  message(FATAL_ERROR "no staged program to mark in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND sed -i "s/__morva_package_kind_is_UNK/__morva_package_kind_is_DEB/" ${program}
    RESULT_VARIABLE failed)
  execute_process(COMMAND grep -c __morva_package_kind_is_DEB ${program}
    OUTPUT_VARIABLE marked OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed OR NOT marked STREQUAL "1")
    message(FATAL_ERROR "could not mark ${program} as a Debian package")
  endif()
endforeach()

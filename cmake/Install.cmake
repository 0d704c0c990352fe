# acs_install_man(<page> COMPONENT <component>): installs docs/man/<page> (e.g. "acsim.1") compressed,
# in the section its name ends with.

find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_target(acs_man_pages ALL)

function(acs_install_man page)
  cmake_parse_arguments(M "" "COMPONENT" "" ${ARGN})
  string(REGEX MATCH "[0-9]$" section "${page}")
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  # -n: no name or time stamp inside, so that the packages come out the same from the same sources.
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${compressed}
    DEPENDS ${source} VERBATIM)
  string(REPLACE "." "_" target "acs_man_${page}")
  add_custom_target(${target} DEPENDS ${compressed})
  add_dependencies(acs_man_pages ${target})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${M_COMPONENT})
endfunction()

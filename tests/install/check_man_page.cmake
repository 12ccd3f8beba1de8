# The manual page MAN_PAGE through the renderers that are installed: groff
# with every warning on (groff -man -Tutf8 -ww -z) and mandoc's checker
# (mandoc -Tlint). Any warning fails; with neither renderer installed the
# test is skipped (it prints SKIP).
#
#   cmake -DMAN_PAGE=... -P check_man_page.cmake
find_program(_groff groff)
find_program(_mandoc mandoc)
if(NOT _groff AND NOT _mandoc)
  message(STATUS "SKIP: neither groff nor mandoc is installed (apt-get install groff-base)")
  return()
endif()
if(_groff)
  execute_process(COMMAND ${_groff} -man -Tutf8 -ww -z ${MAN_PAGE}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT "${_out}${_err}" STREQUAL "")
    message(FATAL_ERROR "groff -man -ww on ${MAN_PAGE}: exit ${_rc}\n${_out}${_err}")
  endif()
  # The text a reader sees: every section it should have.
  execute_process(COMMAND ${_groff} -man -Tutf8 -P-cbou ${MAN_PAGE}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _text ERROR_VARIABLE _err)
  foreach(_section NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS ENVIRONMENT "EXIT STATUS" FILES EXAMPLES "SEE ALSO")
    if(NOT _text MATCHES "\n${_section}\n")
      message(FATAL_ERROR "${MAN_PAGE} has no section ${_section}")
    endif()
  endforeach()
  message(STATUS "groff: no warnings")
endif()
if(_mandoc)
  execute_process(COMMAND ${_mandoc} -Tlint -Wwarning ${MAN_PAGE}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0 OR NOT "${_out}${_err}" STREQUAL "")
    message(FATAL_ERROR "mandoc -Tlint on ${MAN_PAGE}: exit ${_rc}\n${_out}${_err}")
  endif()
  message(STATUS "mandoc: no warnings")
endif()

# Checks the manual page: groff finds nothing to warn about, and the page as a
# terminal shows it at 80 columns has no line wider than that.
# Called with -DGROFF=<groff, or empty when there is none> -DPAGE=<incjoin.1>.
include(${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake)
if(NOT GROFF)
  message("groff not found: the manual page is not checked")
  return()
endif()

execute_process(COMMAND ${GROFF} -man -ww -z "${PAGE}" RESULT_VARIABLE status
                ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE} (status ${status}):\n${warnings}")
endif()

incjoin_render_manual("${GROFF}" "${PAGE}" text)
incjoin_expect_80_columns("${text}" "${PAGE} as text")

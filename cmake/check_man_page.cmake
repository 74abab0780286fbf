# Checks the manual page: groff finds nothing to warn about, and the page as a
# terminal shows it at 80 columns has no line wider than that.
# Called with -DGROFF=<groff, or empty when there is none> -DPAGE=<incjoin.1>.
if(NOT GROFF)
  message("groff not found: the manual page is not checked")
  return()
endif()

execute_process(COMMAND ${GROFF} -man -ww -z "${PAGE}" RESULT_VARIABLE status
                ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE} (status ${status}):\n${warnings}")
endif()

# man(1) sets a line length of 78 on an 80-column terminal.
execute_process(COMMAND ${GROFF} -man -ww -Tascii -rLL=78n -P-cbou "${PAGE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -Tascii ${PAGE} (status ${status}):\n${warnings}")
endif()
string(REPEAT "[^\n]" 81 too_wide)
string(REGEX MATCH "[^\n]*${too_wide}[^\n]*" line "${text}")
if(line)
  message(FATAL_ERROR "wider than 80 columns:\n${line}")
endif()

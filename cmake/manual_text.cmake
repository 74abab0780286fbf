# Formats the manual page as plain text, for the Windows archive: groff's ASCII output with
# the overstrikes of bold and underlined words left out, 78 columns wide as man(1) shows it
# on an 80-column terminal.
# Called with -DGROFF=<groff> -DPAGE=<incjoin.1> -DOUTPUT=<incjoin.txt>.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
set(partial "${OUTPUT}.part")
execute_process(COMMAND "${GROFF}" -man -ww -Tascii -rLL=78n -P-cbou "${PAGE}"
                OUTPUT_FILE "${partial}" RESULT_VARIABLE status ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  file(REMOVE "${partial}")
  message(FATAL_ERROR "groff -Tascii ${PAGE} failed (${status}):\n${warnings}")
endif()

# Plain text only: no backspace (an overstrike) and no escape sequence is left.
file(READ "${partial}" text)
string(ASCII 8 backspace)
string(ASCII 27 escape)
string(FIND "${text}" "${backspace}" at_backspace)
string(FIND "${text}" "${escape}" at_escape)
if(NOT at_backspace EQUAL -1 OR NOT at_escape EQUAL -1)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "groff's text of ${PAGE} still holds overstrikes or escape sequences")
endif()
file(RENAME "${partial}" "${OUTPUT}")

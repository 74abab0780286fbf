# The manual page as a terminal shows it, and the checks of that text: for the scripts that
# check the page, make its plain-text copy and check the copy in the Windows archive.

# Sets `out` to the page formatted by groff as ASCII text without the overstrikes of bold
# and underlined words; fails on any warning. man(1) sets a line length of 78 on an
# 80-column terminal.
function(incjoin_render_manual groff page out)
  execute_process(COMMAND "${groff}" -man -ww -Tascii -rLL=78n -P-cbou "${page}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff -man -ww -Tascii ${page} (status ${status}):\n${warnings}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Fails unless `text` (named `what` in the message) holds no backspace (an overstrike) and
# no escape sequence.
function(incjoin_expect_plain_text text what)
  string(ASCII 8 backspace)
  string(ASCII 27 escape)
  string(FIND "${text}" "${backspace}" at_backspace)
  string(FIND "${text}" "${escape}" at_escape)
  if(NOT at_backspace EQUAL -1 OR NOT at_escape EQUAL -1)
    message(FATAL_ERROR "${what} still holds overstrikes or escape sequences")
  endif()
endfunction()

# Fails unless every line of `text` (named `what` in the message) fits in 80 columns.
function(incjoin_expect_80_columns text what)
  string(REPEAT "[^\n]" 81 too_wide)
  string(REGEX MATCH "[^\n]*${too_wide}[^\n]*" line "${text}")
  if(line)
    message(FATAL_ERROR "${what} is wider than 80 columns:\n${line}")
  endif()
endfunction()

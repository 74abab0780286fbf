# Makes the Windows archive with cpack in a scratch folder, opens it with unzip and checks
# that it holds exactly the program, the user's README, the license, the examples and, where
# groff made it, the manual as text, in one folder named after the package; that its texts
# end their lines in CR LF and the manual is the one written for Windows; and that the program
# in it runs.
# Called with -DCPACK=<cpack> -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DSTAGE=<scratch folder>
# -DVERSION=<project version> -DMANUAL=<incjoin.txt of the build, or empty where groff is
# missing> -DUNZIP=<unzip, or empty where there is none> -DOBJDUMP=<objdump of the cross
# tools> -DEMULATOR=<the command that runs a Windows program: wine with the build's prefix>.
include(${CMAKE_CURRENT_LIST_DIR}/check_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake)
if(NOT UNZIP)
  message("unzip not found: the Windows archive is not checked")
  return()
endif()

file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CPACK}" -G ZIP --config "${BUILD_DIR}/CPackConfig.cmake" -B "${STAGE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack -G ZIP failed (${status}):\n${output}")
endif()

# One archive, named after the package.
set(top "incjoin-${VERSION}-win64")
file(GLOB archives RELATIVE "${STAGE}" "${STAGE}/*.zip")
if(NOT archives STREQUAL "${top}.zip")
  message(FATAL_ERROR "cpack made '${archives}' instead of ${top}.zip")
endif()
set(archive "${STAGE}/${top}.zip")

# It opens, and the data of every member is intact.
execute_process(COMMAND "${UNZIP}" -tq "${archive}" RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "^No errors detected")
  message(FATAL_ERROR "unzip -t ${top}.zip (status ${status}):\n${output}")
endif()

# Exactly these members, nothing more and nothing missing.
set(expected "${top}/incjoin.exe" "${top}/LICENSE" "${top}/README.md")
file(GLOB examples RELATIVE "${SOURCE_DIR}/examples" "${SOURCE_DIR}/examples/*")
foreach(example IN LISTS examples)
  list(APPEND expected "${top}/examples/${example}")
endforeach()
if(MANUAL)
  list(APPEND expected "${top}/incjoin.txt")
endif()
list(SORT expected)
execute_process(COMMAND "${UNZIP}" -Z1 "${archive}" RESULT_VARIABLE status
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "unzip -Z1 ${top}.zip (status ${status}):\n${errors}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" members "${listing}")
# The entries of folders are no files.
list(FILTER members EXCLUDE REGEX "/$")
list(SORT members)
if(NOT members STREQUAL expected)
  message(FATAL_ERROR "${top}.zip holds:\n  ${members}\nexpected:\n  ${expected}")
endif()

execute_process(COMMAND "${UNZIP}" -q "${archive}" -d "${STAGE}/unpacked" RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "unzip ${top}.zip (status ${status}):\n${output}")
endif()
set(unpacked "${STAGE}/unpacked/${top}")

# Fails unless the text file `got` ends every line in CR LF and is the text of `want` (which
# may end its lines either way). file(READ) takes CR LF for a line end, so the bytes are looked
# at in hexadecimal, byte by byte.
function(incjoin_expect_crlf_text want got)
  file(READ "${got}" hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  string(REPLACE "0d 0a " "" without_line_ends "${bytes}")
  string(FIND "${without_line_ends}" "0a " lone_line_feed)
  if(lone_line_feed GREATER -1)
    message(FATAL_ERROR "${got} has lines that end in LF alone")
  endif()
  file(READ "${got}" text)
  file(READ "${want}" source)
  if(NOT text STREQUAL source)
    message(FATAL_ERROR "${got} is not the text of ${want}")
  endif()
endfunction()

# The texts are the files they come from, in CR LF; the examples are DOS files already, and are
# taken byte for byte.
incjoin_expect_crlf_text("${SOURCE_DIR}/LICENSE" "${unpacked}/LICENSE")
incjoin_expect_crlf_text("${SOURCE_DIR}/packaging/README.user.md" "${unpacked}/README.md")
foreach(example IN LISTS examples)
  incjoin_expect_same_bytes("${SOURCE_DIR}/examples/${example}" "${unpacked}/examples/${example}"
                            "examples/${example} in ${top}.zip differs from the source")
endforeach()
if(MANUAL)
  incjoin_expect_crlf_text("${MANUAL}" "${unpacked}/incjoin.txt")
endif()

# The manual is plain text, at most 80 columns wide, with the page's title and version, and
# written for Windows: its devices, its break keys, the archive's own examples.
if(MANUAL)
  file(READ "${unpacked}/incjoin.txt" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(NOT text MATCHES "^INCJOIN\\(1\\) +User Commands +INCJOIN\\(1\\)\n"
     OR NOT text MATCHES "\nincjoin ${VERSION} +[0-9-]+ +INCJOIN\\(1\\)\n$")
    message(FATAL_ERROR "incjoin.txt in ${top}.zip lacks the page's title or version line")
  endif()
  incjoin_expect_plain_text("${text}" "incjoin.txt in ${top}.zip")
  incjoin_expect_80_columns("${text}" "incjoin.txt in ${top}.zip")
  foreach(words IN ITEMS "\\\\.\\COM1" "\\\\.\\LPT1" "Ctrl-Break" "/?")
    string(FIND "${text}" "${words}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "incjoin.txt in ${top}.zip does not name ${words}")
    endif()
  endforeach()
  if(NOT text MATCHES "folder[ \n]+examples[ \n]+of[ \n]+the[ \n]+archive")
    message(FATAL_ERROR "incjoin.txt in ${top}.zip does not name the archive's examples")
  endif()
  foreach(words IN ITEMS "/dev/" "SIGHUP" "SIGTERM" "/usr/share")
    string(FIND "${text}" "${words}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "incjoin.txt in ${top}.zip speaks of ${words}, which Windows has not")
    endif()
  endforeach()
endif()

# The program is a 64-bit Windows program without its symbol table, and it runs: it names
# the package's version, in a line that ends in CR LF.
file(READ "${unpacked}/incjoin.exe" magic LIMIT 2 HEX)
if(NOT magic STREQUAL "4d5a")
  message(FATAL_ERROR "incjoin.exe in ${top}.zip is no Windows program")
endif()
execute_process(COMMAND "${OBJDUMP}" -t "${unpacked}/incjoin.exe" RESULT_VARIABLE status
                OUTPUT_VARIABLE symbols ERROR_VARIABLE symbols)
if(NOT status EQUAL 0 OR NOT symbols MATCHES "file format pei-x86-64\n"
   OR NOT symbols MATCHES "\nno symbols\n")
  message(FATAL_ERROR "incjoin.exe in ${top}.zip is no stripped 64-bit program:\n${symbols}")
endif()
execute_process(COMMAND ${EMULATOR} "${unpacked}/incjoin.exe" --version
                RESULT_VARIABLE status OUTPUT_FILE "${STAGE}/version" ERROR_VARIABLE errors)
file(READ "${STAGE}/version" output HEX)
string(HEX "incjoin ${VERSION}\r\n" expected_output)
if(NOT status EQUAL 0 OR NOT output STREQUAL expected_output)
  message(FATAL_ERROR "incjoin.exe --version from ${top}.zip: status ${status}, "
                      "output '${output}'\n${errors}")
endif()

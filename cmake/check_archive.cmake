# Makes the Windows archive with cpack in a scratch folder, opens it with unzip and checks
# that it holds exactly the program, the user's README, the license and, where groff made
# it, the manual as text, in one folder named after the package; and that the program in it
# runs.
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

# The texts are the files they come from, byte for byte.
incjoin_expect_same_bytes("${SOURCE_DIR}/LICENSE" "${unpacked}/LICENSE"
                          "LICENSE in ${top}.zip differs from ${SOURCE_DIR}/LICENSE")
incjoin_expect_same_bytes("${SOURCE_DIR}/packaging/README.user.md" "${unpacked}/README.md"
                          "README.md in ${top}.zip differs from ${SOURCE_DIR}/packaging/README.user.md")
if(MANUAL)
  incjoin_expect_same_bytes("${MANUAL}" "${unpacked}/incjoin.txt"
                            "incjoin.txt in ${top}.zip differs from ${MANUAL}")
endif()

# The manual is plain text, at most 80 columns wide, with the page's title and version.
if(MANUAL)
  file(READ "${unpacked}/incjoin.txt" text)
  if(NOT text MATCHES "^INCJOIN\\(1\\) +User Commands +INCJOIN\\(1\\)\n"
     OR NOT text MATCHES "\nincjoin ${VERSION} +[0-9-]+ +INCJOIN\\(1\\)\n$")
    message(FATAL_ERROR "incjoin.txt in ${top}.zip lacks the page's title or version line")
  endif()
  incjoin_expect_plain_text("${text}" "incjoin.txt in ${top}.zip")
  incjoin_expect_80_columns("${text}" "incjoin.txt in ${top}.zip")
endif()

# The program is a 64-bit Windows program without its symbol table, and it runs: it names
# the package's version.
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
file(READ "${STAGE}/version" output)
if(NOT status EQUAL 0 OR NOT output MATCHES "^incjoin ${VERSION}\r?\n$")
  message(FATAL_ERROR "incjoin.exe --version from ${top}.zip: status ${status}, "
                      "output '${output}'\n${errors}")
endif()

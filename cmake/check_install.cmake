# Installs the build into a scratch DESTDIR under the prefix /usr, as the Debian
# package does, and checks every file that lands there.
# Called with -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DSTAGE=<scratch folder>
# -DVERSION=<project version>, and -DGZIP=<gzip> and -DREADELF=<readelf> where found.
include(${CMAKE_CURRENT_LIST_DIR}/check_files.cmake)
file(REMOVE_RECURSE "${STAGE}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}/root
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr --strip
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()
set(root "${STAGE}/root/usr")
set(doc "share/doc/incjoin")

# Exactly these files, nothing more and nothing missing.
if(GZIP)
  set(man_page share/man/man1/incjoin.1.gz)
  set(changelog ${doc}/changelog.gz)
else()
  set(man_page share/man/man1/incjoin.1)
  set(changelog ${doc}/changelog)
endif()
file(GLOB example_names RELATIVE "${SOURCE_DIR}/examples" "${SOURCE_DIR}/examples/*")
set(expected bin/incjoin ${man_page} ${doc}/README.md ${doc}/copyright ${changelog})
foreach(name IN LISTS example_names)
  list(APPEND expected ${doc}/examples/${name})
endforeach()
list(SORT expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# Documentation and examples are the source files, byte for byte.
incjoin_expect_same_bytes("${SOURCE_DIR}/packaging/README.user.md" "${root}/${doc}/README.md"
                          "${doc}/README.md differs from packaging/README.user.md")
incjoin_expect_same_bytes("${SOURCE_DIR}/packaging/copyright" "${root}/${doc}/copyright"
                          "${doc}/copyright differs from packaging/copyright")
foreach(name IN LISTS example_names)
  incjoin_expect_same_bytes("${SOURCE_DIR}/examples/${name}" "${root}/${doc}/examples/${name}"
                            "${doc}/examples/${name} differs from examples/${name}")
endforeach()

# The manual page carries the project's version.
if(GZIP)
  execute_process(COMMAND ${GZIP} -d -c "${root}/${man_page}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE page)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${man_page} is no gzip file")
  endif()
else()
  file(READ "${root}/${man_page}" page)
endif()
if(NOT page MATCHES "\n\\.TH INCJOIN 1 [^\n]* \"incjoin ${VERSION}\"" OR page MATCHES "@")
  message(FATAL_ERROR "${man_page} does not name version ${VERSION} in its title line")
endif()

# The program names the same version as its manual page.
execute_process(COMMAND "${root}/bin/incjoin" --version RESULT_VARIABLE status
                OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "incjoin ${VERSION}\n")
  message(FATAL_ERROR "bin/incjoin --version: status ${status}, output '${output}'")
endif()

# The program is stripped, and it runs: in an empty folder it reports the missing control
# file and exits with status 1.
if(READELF)
  execute_process(COMMAND ${READELF} -S -W "${root}/bin/incjoin" OUTPUT_VARIABLE sections
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR sections MATCHES "\\.symtab|\\.debug_")
    message(FATAL_ERROR "bin/incjoin is not stripped:\n${sections}")
  endif()
endif()
file(MAKE_DIRECTORY "${STAGE}/run")
# The output goes through a file: execute_process drops the CR of a CR LF it captures.
execute_process(COMMAND "${root}/bin/incjoin" WORKING_DIRECTORY "${STAGE}/run"
                RESULT_VARIABLE status OUTPUT_FILE "${STAGE}/stdout")
file(READ "${STAGE}/stdout" output HEX)
string(HEX "Error: Temporary not found!\r\n" expected_output)
if(NOT status EQUAL 1 OR NOT output STREQUAL expected_output)
  message(FATAL_ERROR "bin/incjoin in an empty folder: status ${status}, output (hex) ${output}")
endif()

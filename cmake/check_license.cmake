# The license stands twice in the sources: in LICENSE, and in the Debian copyright file,
# whose paragraph for all files must name the same holder and carry the same text (each
# line indented by one space, an empty line written " .").
# Called with -DSOURCE_DIR=<source>.
file(READ "${SOURCE_DIR}/LICENSE" license)
file(READ "${SOURCE_DIR}/packaging/copyright" copyright)

if(NOT license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE does not begin with its title and a copyright line")
endif()
set(license_holder "${CMAKE_MATCH_1}")
set(license_text "${CMAKE_MATCH_2}")

if(NOT copyright MATCHES "\nFiles: \\*\nCopyright: ([^\n]+)\nLicense: Expat\n(( [^\n]*\n)+)")
  message(FATAL_ERROR "packaging/copyright has no paragraph for all files under the Expat "
                      "(MIT) license with its text")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
set(copyright_text "\n${CMAKE_MATCH_2}")
if(copyright_text MATCHES "\n[ \t]*\n")
  message(FATAL_ERROR "packaging/copyright: an empty line of the license text must be \" .\"")
endif()
string(REPLACE "\n .\n" "\n\n" copyright_text "${copyright_text}")
string(REPLACE "\n " "\n" copyright_text "${copyright_text}")
string(SUBSTRING "${copyright_text}" 1 -1 copyright_text)

if(NOT copyright_holder STREQUAL license_holder)
  message(FATAL_ERROR "packaging/copyright names '${copyright_holder}', "
                      "LICENSE '${license_holder}'")
endif()
if(NOT copyright_text STREQUAL license_text)
  message(FATAL_ERROR "the license text of packaging/copyright differs from LICENSE's:\n"
                      "${copyright_text}")
endif()

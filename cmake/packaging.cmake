# Installing and packaging. On Linux: the program, its manual page, the user's README, the
# copyright and changelog, and the examples, in the Debian layout, and a Debian package made
# by CPack (`cpack -G DEB`). On Windows: the program, its manual as plain text, the license
# and the user's README side by side, all in CR LF, the examples in a folder beside them, and
# a ZIP archive of them (`cpack -G ZIP`).
include(GNUInstallDirs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The manual page of the system built for: its template marks the lines of one system alone with
# @POSIX@ or @WINDOWS@ at their start.
if(WIN32)
  set(page_system WINDOWS)
  set(other_system POSIX)
else()
  set(page_system POSIX)
  set(other_system WINDOWS)
endif()
file(READ man/incjoin.1.in page)
string(REGEX REPLACE "\n@${other_system}@[^\n]*" "" page "${page}")
string(REPLACE "\n@${page_system}@" "\n" page "${page}")
file(CONFIGURE OUTPUT man/incjoin.1 CONTENT "${page}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS man/incjoin.1.in)
set(INCJOIN_MAN_PAGE ${PROJECT_BINARY_DIR}/man/incjoin.1)

# The changelog's newest entry must be the version that is built.
file(STRINGS packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^incjoin \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with '${changelog_top}'; "
                      "its newest entry must be for version ${PROJECT_VERSION}")
endif()

if(WIN32)
  install(TARGETS incjoin RUNTIME DESTINATION .)
  # The text files with CR LF line ends, as Windows programs show text; the examples are DOS
  # files already.
  foreach(text IN ITEMS LICENSE packaging/README.user.md)
    get_filename_component(name ${text} NAME)
    set(converted ${PROJECT_BINARY_DIR}/packaging/${name})
    add_custom_command(
      OUTPUT ${converted}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${text} -DOUTPUT=${converted}
              -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${text} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
      VERBATIM)
    list(APPEND archive_texts ${converted})
  endforeach()
  add_custom_target(incjoin_archive_texts ALL DEPENDS ${archive_texts})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/LICENSE DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.user.md DESTINATION . RENAME README.md)
  install(DIRECTORY examples/ DESTINATION examples)

  # The manual page as plain text, for a system without man(1); made by groff where it is
  # there, left out of the archive (with this message) where it is not.
  find_program(INCJOIN_GROFF groff)
  if(INCJOIN_GROFF)
    set(INCJOIN_MANUAL_TEXT ${PROJECT_BINARY_DIR}/packaging/incjoin.txt)
    add_custom_command(
      OUTPUT ${INCJOIN_MANUAL_TEXT}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${INCJOIN_GROFF} -DPAGE=${INCJOIN_MAN_PAGE}
              -DOUTPUT=${INCJOIN_MANUAL_TEXT} -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
      DEPENDS ${INCJOIN_MAN_PAGE} ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
              ${PROJECT_SOURCE_DIR}/cmake/manual_page.cmake
      VERBATIM)
    add_custom_target(incjoin_manual_text ALL DEPENDS ${INCJOIN_MANUAL_TEXT})
    install(FILES ${INCJOIN_MANUAL_TEXT} DESTINATION .)
  else()
    set(INCJOIN_MANUAL_TEXT "")
    message(STATUS "groff not found: the manual (incjoin.txt) is left out of the Windows "
                   "archive (install groff-base to have it)")
  endif()
else()
  install(TARGETS incjoin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Manual page and changelog go in compressed, as Debian installs them; without gzip
  # the manual page goes in as it is.
  find_program(INCJOIN_GZIP gzip)

  if(INCJOIN_GZIP)
    foreach(source IN ITEMS ${INCJOIN_MAN_PAGE} ${PROJECT_SOURCE_DIR}/packaging/changelog)
      get_filename_component(name ${source} NAME)
      set(gzipped ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
      add_custom_command(
        OUTPUT ${gzipped}
        COMMAND ${CMAKE_COMMAND} -DGZIP=${INCJOIN_GZIP} -DINPUT=${source} -DOUTPUT=${gzipped}
                -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
        DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
        VERBATIM)
      list(APPEND gzipped_files ${gzipped})
    endforeach()
    add_custom_target(incjoin_docs ALL DEPENDS ${gzipped_files})
    set(INCJOIN_MAN_PAGE ${PROJECT_BINARY_DIR}/packaging/incjoin.1.gz)
    set(installed_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  else()
    set(installed_changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
  endif()

  install(FILES ${INCJOIN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The README for users of the tool (the one at the top of the sources is the developers').
  # The license text is in the copyright file, the place Debian gives it: no LICENSE beside it.
  install(FILES packaging/README.user.md DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME README.md)
  install(FILES packaging/copyright ${installed_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

# The packages, made when incjoin is built on its own (a project that includes it packages
# itself): on Linux the Debian package incjoin_<version>_<architecture>.deb, on Windows the
# archive incjoin-<version>-win64.zip, whose files stand in one folder of that name.
if(PROJECT_IS_TOP_LEVEL)
  set(INCJOIN_MAINTAINER "The incjoin developers <maintainers@users.noreply.c-seed-ec44a70f.example>"
      CACHE STRING "Maintainer named in the Debian package")
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  else()
    set(CPACK_GENERATOR DEB)
  endif()
  set(CPACK_PACKAGE_NAME incjoin)
  set(CPACK_PACKAGE_VENDOR "The incjoin developers")
  set(CPACK_PACKAGE_CONTACT "${INCJOIN_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compose one BASIC include file out of several")
  # The long description, as the package shows it: lines of at most 80 characters.
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "incjoin reads the control file incJoin.dat, which names an output file and"
    "the include files to merge, and composes one BASIC include file (a BI file)"
    "out of them. The declaration lines of every include file (comments, DECLARE,"
    "DEFINT and its kin, TYPE blocks, CONST) come first, in order; all other lines"
    "follow them."
    ""
    "Files are DOS text files with CR LF line ends, read and written byte for"
    "byte; files with LF line ends are read with --lf.")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${INCJOIN_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
  include(CPack)
endif()

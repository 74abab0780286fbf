# Read by cpack for each package it makes. Without dpkg-shlibdeps, CPack would make a
# Debian package that declares no dependencies at all; refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(INCJOIN_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT INCJOIN_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "dpkg-shlibdeps not found: it computes the package's dependencies "
                        "(install dpkg-dev)")
  endif()
endif()

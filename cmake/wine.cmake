# Running the cross-built Windows programs under wine: the tests, and GoogleTest's discovery
# of them (DISCOVERY_MODE PRE_TEST lists the tests through CMAKE_CROSSCOMPILING_EMULATOR when
# ctest starts).
#
# Every run uses the wine prefix inside the build directory, never the user's ~/.wine, and
# keeps wine's debug channels quiet, so test output is the program's own. The prefix is made
# once, here at configure time: a first start of wine (wineboot) takes seconds, and tests
# started in parallel on a missing prefix would each try to make it.
if(NOT INCJOIN_WINE)
  message(FATAL_ERROR "wine is needed to run the Windows tests (apt-get install wine64 wine)")
endif()

set(INCJOIN_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
# mscoree and mshtml off: wineboot would otherwise offer to install Mono and Gecko.
set(INCJOIN_WINE_ENV WINEPREFIX=${INCJOIN_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
find_program(INCJOIN_ENV env REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${INCJOIN_ENV} ${INCJOIN_WINE_ENV} ${INCJOIN_WINE})
find_program(INCJOIN_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)

# The tests under wine run in one wine session of the prefix, which the tests wine_session_start
# and wine_session_end start before them and end after them (tests/wine/wine_session.cmake
# tells why); every test that runs a program under wine takes these properties.
set(INCJOIN_WINE_TEST_PROPERTIES FIXTURES_REQUIRED wine_session)
# Seconds the session lasts after the last program under wine should its end not come.
set(INCJOIN_WINE_SESSION_LINGER 60)

# Serial and parallel ports: at the start of each session wine maps COM1, COM2, ... onto the
# machine's /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* and /dev/lp* it finds (by their names; it opens
# one only when a program opens the port), in the port names the registry key
# HKLM\Software\Wine\Ports leaves free. The tests must never reach those, so the key maps every
# name wine takes from it, COM1 to COM255 and LPT1 to LPT255, onto a name in the build directory;
# COM256 and LPT256, the one number above, where wine would put a device of the machine when all
# the others are taken, are empty folders of the prefix, which wine does not replace by a link.
# A test that needs a port points its name in the build directory at a pseudo-terminal or a file
# of its own first (the serial test does so with COM2). While a name leads nowhere, the port
# opens under wine but no transfer succeeds (GetCommState fails): a port that is not there.
# tests/wine/wine_ports.cmake checks all this without opening anything, here and as a test.
set(INCJOIN_WINE_PORTS ${CMAKE_BINARY_DIR}/wine-ports)
include(${CMAKE_SOURCE_DIR}/tests/wine/wine_ports.cmake)

function(incjoin_wine)
  execute_process(COMMAND ${INCJOIN_ENV} ${INCJOIN_WINE_ENV} ${INCJOIN_WINE} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wine ${ARGN} failed (${result}) in the prefix ${INCJOIN_WINE_PREFIX}")
  endif()
endfunction()

# Waits for the wine server of the prefix to end: it writes the registry when it ends, and a
# new session reads the port mapping when it starts.
function(incjoin_wine_session_end)
  execute_process(COMMAND ${INCJOIN_ENV} ${INCJOIN_WINE_ENV} ${INCJOIN_WINESERVER} --wait)
endfunction()

# The registry file that maps every port name wine takes from the key into the build directory.
# The names are relative to the prefix's dosdevices folder, where wine makes its links: short,
# whatever the build directory's path (wine takes no value of 256 characters or more).
function(incjoin_write_port_registry file)
  file(RELATIVE_PATH ports ${INCJOIN_WINE_PREFIX}/dosdevices ${INCJOIN_WINE_PORTS})
  set(text "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n")
  foreach(kind COM LPT)
    foreach(number RANGE 1 ${INCJOIN_WINE_REGISTRY_PORTS})
      string(TOLOWER ${kind}${number} name)
      string(APPEND text "\"${kind}${number}\"=\"${ports}/${name}\"\n")
    endforeach()
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()

if(NOT EXISTS ${INCJOIN_WINE_PREFIX}/ports-all.done)
  message(STATUS "Making the wine prefix ${INCJOIN_WINE_PREFIX}")
  file(REMOVE_RECURSE ${INCJOIN_WINE_PREFIX})
  file(MAKE_DIRECTORY ${INCJOIN_WINE_PORTS})
  incjoin_wine(wineboot --init)
  incjoin_wine_session_end()
  incjoin_write_port_registry(${INCJOIN_WINE_PREFIX}/ports.reg)
  # The build's paths are Unix paths; wine's drive Z: is the machine's root.
  incjoin_wine(reg import Z:${INCJOIN_WINE_PREFIX}/ports.reg)
  incjoin_wine_session_end()
  # A session that found the key filled already has linked com256 to the machine's first serial
  # port, where there is one (the link goes, not the device); folders take their places.
  foreach(name com${INCJOIN_WINE_LAST_PORT} lpt${INCJOIN_WINE_LAST_PORT})
    file(REMOVE ${INCJOIN_WINE_PREFIX}/dosdevices/${name})
    file(MAKE_DIRECTORY ${INCJOIN_WINE_PREFIX}/dosdevices/${name})
  endforeach()
  # One more session (any program starts one), which maps the ports as the registry now says.
  incjoin_wine(reg query "HKLM\\Software\\Wine\\Ports" /v COM1)
  incjoin_wine_session_end()
  incjoin_wine_port_problems(${INCJOIN_WINE_PREFIX} ${INCJOIN_WINE_PORTS} problems)
  if(problems)
    string(REPLACE ";" "\n  " problems "${problems}")
    message(FATAL_ERROR "The wine prefix ${INCJOIN_WINE_PREFIX} may reach the machine's ports:\n"
                        "  ${problems}")
  endif()
  file(TOUCH ${INCJOIN_WINE_PREFIX}/ports-all.done)
endif()

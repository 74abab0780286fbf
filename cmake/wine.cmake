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

# Serial and parallel ports: wine maps COM1, COM2, ... onto the machine's /dev/ttyS*, /dev/ttyUSB*
# and /dev/lp* it finds (by their names; it opens one only when a program opens the port). The
# tests must never reach those, so COM1, COM2 and LPT1 to LPT3 are mapped (in the registry key
# HKLM\Software\Wine\Ports, which wine reads when a session starts) onto names in the build
# directory: a test that needs a port points that name at a pseudo-terminal or a file of its own
# first. While the name leads nowhere, the port opens under wine but no transfer succeeds
# (GetCommState fails). The machine's own ports move on to COM3 and above.
set(INCJOIN_WINE_PORTS ${CMAKE_BINARY_DIR}/wine-ports)
set(wine_ports COM1 COM2 LPT1 LPT2 LPT3)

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
  find_program(INCJOIN_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine REQUIRED)
  execute_process(COMMAND ${INCJOIN_ENV} ${INCJOIN_WINE_ENV} ${INCJOIN_WINESERVER} --wait)
endfunction()

if(NOT EXISTS ${INCJOIN_WINE_PREFIX}/ports.done)
  message(STATUS "Making the wine prefix ${INCJOIN_WINE_PREFIX}")
  file(REMOVE_RECURSE ${INCJOIN_WINE_PREFIX})
  file(MAKE_DIRECTORY ${INCJOIN_WINE_PORTS})
  incjoin_wine(wineboot --init)
  foreach(port IN LISTS wine_ports)
    string(TOLOWER ${port} name)
    incjoin_wine(reg add "HKLM\\Software\\Wine\\Ports" /v ${port} /t REG_SZ
                 /d ${INCJOIN_WINE_PORTS}/${name} /f)
  endforeach()
  incjoin_wine_session_end()
  # One more session (any program starts one), which maps the ports as the registry now says.
  incjoin_wine(reg query "HKLM\\Software\\Wine\\Ports")
  incjoin_wine_session_end()
  foreach(port IN LISTS wine_ports)
    string(TOLOWER ${port} name)
    file(READ_SYMLINK ${INCJOIN_WINE_PREFIX}/dosdevices/${name} target)
    if(NOT target STREQUAL "${INCJOIN_WINE_PORTS}/${name}")
      message(FATAL_ERROR "wine maps ${port} onto '${target}', not onto ${INCJOIN_WINE_PORTS}/${name}")
    endif()
  endforeach()
  file(TOUCH ${INCJOIN_WINE_PREFIX}/ports.done)
endif()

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

if(NOT EXISTS ${INCJOIN_WINE_PREFIX}/system.reg)
  message(STATUS "Making the wine prefix ${INCJOIN_WINE_PREFIX}")
  execute_process(COMMAND ${INCJOIN_ENV} ${INCJOIN_WINE_ENV} ${INCJOIN_WINE} wineboot --init
                  RESULT_VARIABLE wineboot_result OUTPUT_QUIET ERROR_QUIET)
  # wineboot returns before the wine server has written the registry: wait for it to end.
  find_program(INCJOIN_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine)
  if(INCJOIN_WINESERVER)
    execute_process(COMMAND ${INCJOIN_ENV} ${INCJOIN_WINE_ENV} ${INCJOIN_WINESERVER} --wait)
  endif()
  if(NOT wineboot_result EQUAL 0 OR NOT EXISTS ${INCJOIN_WINE_PREFIX}/system.reg)
    message(FATAL_ERROR "wineboot could not make the wine prefix ${INCJOIN_WINE_PREFIX}")
  endif()
endif()

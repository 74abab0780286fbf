# The one wine session that the tests under wine share: started before the first of them and
# ended after the last (the test fixture wine_session, see cmake/wine.cmake).
#
# The processes of a wine session (the wine server and the services it starts) keep the
# standard error of the program that started the session open for as long as the session
# lasts. A test that started it would have its output pipe held open by them, and ctest would
# wait for that test until every other test under wine had ended: minutes, for a test that
# takes milliseconds. Started here, with /dev/null for its streams, the session holds no test's
# pipe; and every test starts in a session that is running already, which is quicker.
#
#   cmake -DACTION=start -DRUN=<env and wine's variables> -DWINE=<wine> -DWINESERVER=<wineserver>
#         -DLINGER=<seconds> -P wine_session.cmake
#     starts the session; should the end never come (ctest stopped), it ends by itself LINGER
#     seconds after the last program under wine;
#   cmake -DACTION=end -DRUN=... -DWINESERVER=<wineserver> -P wine_session.cmake
#     ends it, with every program still running in it.
cmake_minimum_required(VERSION 3.25)

if(ACTION STREQUAL "start")
  # A server that is running already (status 2) is kept: the session is there.
  execute_process(COMMAND ${RUN} ${WINESERVER} -p${LINGER}
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 AND NOT status EQUAL 2)
    message(FATAL_ERROR "${WINESERVER} -p${LINGER} failed (${status})")
  endif()
  # The first program of the session starts its services, which take its streams.
  execute_process(COMMAND ${RUN} ${WINE} reg query "HKLM\\Software\\Wine\\Ports" /v COM1
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the wine session did not start: reg query failed (${status})")
  endif()
elseif(ACTION STREQUAL "end")
  # Status 1: no session was running (it had ended by itself).
  execute_process(COMMAND ${RUN} ${WINESERVER} -k
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 AND NOT status EQUAL 1)
    message(FATAL_ERROR "${WINESERVER} -k failed (${status})")
  endif()
  # Until its last process is gone.
  execute_process(COMMAND ${RUN} ${WINESERVER} -w
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
else()
  message(FATAL_ERROR "ACTION must be start or end, not '${ACTION}'")
endif()

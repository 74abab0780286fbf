# Runs one fuzz target for SECONDS on a fresh copy of its seed corpus.
# Arguments: FUZZER, SEEDS, CORPUS, DICTIONARY, SECONDS, ARTIFACTS.
file(REMOVE_RECURSE ${CORPUS})
file(MAKE_DIRECTORY ${CORPUS} ${ARTIFACTS})
file(GLOB seeds ${SEEDS}/*)
file(COPY ${seeds} DESTINATION ${CORPUS})
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
          -dict=${DICTIONARY} -artifact_prefix=${ARTIFACTS} -print_final_stats=1 ${CORPUS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault (status ${status}); the input is in ${ARTIFACTS}")
endif()

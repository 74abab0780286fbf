# Runs the tool on a fresh copy of the bundled example and shows the merged file.
# Called with -DINCJOIN=<tool> -DEXAMPLE_DIR=<examples> -DRUN_DIR=<scratch folder>.
file(REMOVE_RECURSE "${RUN_DIR}")
file(MAKE_DIRECTORY "${RUN_DIR}")
file(GLOB example_files "${EXAMPLE_DIR}/*")
if(example_files)
  file(COPY ${example_files} DESTINATION "${RUN_DIR}")
endif()

message(STATUS "Running incjoin in ${RUN_DIR}")
execute_process(COMMAND "${INCJOIN}" WORKING_DIRECTORY "${RUN_DIR}" RESULT_VARIABLE status)
message(STATUS "incjoin exit status: ${status}")

set(merged "${RUN_DIR}/${OUTPUT_NAME}")
if(OUTPUT_NAME AND EXISTS "${merged}")
  file(READ "${merged}" text)
  string(REPLACE "\r" "" text "${text}")
  message(STATUS "Merged file ${OUTPUT_NAME}:\n${text}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "incjoin failed")
endif()

# Compresses one file as Debian wants it in a package: the best compression, and
# no name or time stamp in the header, so the same input always gives the same bytes.
# Called with -DGZIP=<gzip> -DINPUT=<file> -DOUTPUT=<file.gz>.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
execute_process(COMMAND "${GZIP}" -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip ${INPUT} failed: ${status}")
endif()

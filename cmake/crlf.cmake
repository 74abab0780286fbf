# Writes a copy of a text file whose lines end in CR LF, as Windows programs show text.
# Called with -DINPUT=<text file> -DOUTPUT=<copy>.
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
file(WRITE "${OUTPUT}" "${text}")

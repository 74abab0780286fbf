# Formats the manual page as plain text, for the Windows archive: groff's ASCII output with
# the overstrikes of bold and underlined words left out, 78 columns wide as man(1) shows it
# on an 80-column terminal, its lines ending in CR LF as Windows programs show text.
# Called with -DGROFF=<groff> -DPAGE=<incjoin.1> -DOUTPUT=<incjoin.txt>.
include(${CMAKE_CURRENT_LIST_DIR}/manual_page.cmake)
incjoin_render_manual("${GROFF}" "${PAGE}" text)
incjoin_expect_plain_text("${text}" "groff's text of ${PAGE}")
string(REPLACE "\n" "\r\n" text "${text}")

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
set(partial "${OUTPUT}.part")
file(WRITE "${partial}" "${text}")
file(RENAME "${partial}" "${OUTPUT}")

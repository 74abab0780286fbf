// The glyphs of the PC's 8-bit character set (code page 437).
#pragma once

#include <cstdint>

namespace incjoin {

/// The Unicode code point of the glyph that code page 437 shows for `byte`.
uint16_t Cp437Glyph(unsigned char byte);

/// Writes the UTF-8 form of the glyph for `byte` to `out` (room for 3 bytes); returns its length.
int Cp437Utf8(unsigned char byte, char* out);

}  // namespace incjoin

// The first eight characters of a line read as one word, as they lie in memory: upper-cased
// eight at a time, and compared with a keyword's in one masked compare.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace incjoin {

/// The eight bytes `word` holds, with those from a to z upper-cased, eight at a time: a byte
/// from a to z (high bit clear, low seven bits from 0x61 to 0x7A) loses 0x20.
inline uint64_t UpperCaseWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t low7 = word & (0x7F * kOnes);
  const uint64_t from_a = low7 + (0x80 - 'a') * kOnes;
  const uint64_t after_z = low7 + (0x80 - 'z' - 1) * kOnes;
  const uint64_t lower = from_a & ~after_z & ~word & (0x80 * kOnes);
  return word - (lower >> 2);
}

/// The first bytes of `keyword` (at most eight) as they lie in memory, read as one word.
constexpr uint64_t WordOf(std::string_view keyword) {
  uint64_t word = 0;
  for (size_t i = 0; i < keyword.size() && i < 8; ++i) {
    const size_t shift = std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
    word |= uint64_t{static_cast<unsigned char>(keyword[i])} << shift;
  }
  return word;
}

/// The mask of the first `size` bytes in memory of a word.
constexpr uint64_t MaskOf(size_t size) {
  return WordOf(std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", size));
}

}  // namespace incjoin

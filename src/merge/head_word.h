// The first eight characters of a line read as one word, as they lie in memory: upper-cased
// eight at a time, and compared with a keyword's in one masked compare; and the head of a
// line's normalised form (upper-cased, spaces trimmed at both ends), which the line rules
// classify it by.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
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

/// What the filter looks at of a normalised line (upper-cased, spaces trimmed at both ends) to
/// tell a declaration line: its length and its first characters.
struct NormalisedHead {
  /// The most characters the filter compares: those of "END TYPE", its longest keyword.
  static constexpr int kSize = 8;
  /// The length of the normalised line.
  int length = 0;
  /// Its first min(length, kSize) characters, then NUL bytes.
  char head[kSize] = {};
  /// Whether the line begins with `keyword` (at most kSize characters).
  bool Begins(std::string_view keyword) const {
    return static_cast<size_t>(length) >= keyword.size() &&
           std::memcmp(head, keyword.data(), keyword.size()) == 0;
  }
};

/// The loop-free path of HeadOf: whether the normalised form of `line` (upper-cased, spaces
/// trimmed at both ends) is eight characters or more, found without a loop for a line that
/// begins with fewer than eight spaces and does not end with one; then `*head` holds its first
/// eight characters as they lie in memory. False says nothing of the line: HeadOf tells.
inline bool QuickHead(std::string_view line, uint64_t* head) {
  constexpr uint64_t kSpaces = 0x2020202020202020;
  uint64_t first;
  if (line.size() < sizeof first || line.back() == ' ') return false;
  std::memcpy(&first, line.data(), sizeof first);
  // A byte of `first ^ kSpaces` is zero where `first` has a space.
  const uint64_t others = first ^ kSpaces;
  if (others == 0) return false;
  const size_t lead =
      static_cast<size_t>(std::endian::native == std::endian::little ? std::countr_zero(others)
                                                                     : std::countl_zero(others)) /
      8;
  if (line.size() < lead + sizeof first) return false;
  std::memcpy(head, line.data() + lead, sizeof first);
  *head = UpperCaseWord(*head);
  return true;
}

/// The head of the normalised form of `line` (upper-cased, spaces trimmed at both ends).
inline NormalisedHead HeadOf(std::string_view line) {
  NormalisedHead normal;
  uint64_t word = 0;
  if (line.size() >= sizeof word && line.front() != ' ' && line.back() != ' ') {
    // The common line: nothing to trim, and eight characters or more.
    normal.length = static_cast<int>(line.size());
    std::memcpy(&word, line.data(), sizeof word);
    word = UpperCaseWord(word);
    std::memcpy(normal.head, &word, sizeof word);
    return normal;
  }
  size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  size_t begin = 0;
  while (begin < end && line[begin] == ' ') ++begin;
  size_t length = end - begin;
  normal.length = static_cast<int>(length);
  if (line.size() - begin >= sizeof word) {
    std::memcpy(&word, line.data() + begin, sizeof word);
  } else if (line.size() > begin) {  // an empty view may hold no pointer
    std::memcpy(&word, line.data() + begin, line.size() - begin);
  }
  if (length < sizeof word) {
    // Only the first `length` bytes in memory order stay.
    uint64_t keep = length == 0 ? 0 : ~uint64_t{0};
    if (length > 0 && std::endian::native == std::endian::little) keep >>= 64 - 8 * length;
    if (length > 0 && std::endian::native == std::endian::big) keep <<= 64 - 8 * length;
    word &= keep;
  }
  word = UpperCaseWord(word);
  std::memcpy(normal.head, &word, sizeof word);
  return normal;
}

}  // namespace incjoin

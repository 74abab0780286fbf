// Text values and their operations.
//
// A text value is 0 to 32,767 bytes, one byte a character, with no encoding.
// Values live in a StringMemory and have value semantics: copying gives the
// copy its own bytes. Operations that take a value by value work on that copy
// in place, so passing a temporary costs no new room in the store.
#pragma once

#include <cstdint>
#include <string_view>

#include "services/text/string_memory.h"

namespace incjoin {

/// The longest text value, in bytes.
inline constexpr int kMaxTextLength = 32767;

/// A text value held in a string memory.
class Text {
 public:
  /// The empty value; it takes no room in any store.
  Text() = default;
  /// A value holding `bytes`, which must not lie in a string memory; error 5 above 32,767 bytes.
  Text(StringMemory& memory, std::string_view bytes);
  /// A copy with bytes of its own.
  Text(const Text& other);
  /// Gives this value a copy of other's bytes; on error 14 it keeps its old bytes.
  Text& operator=(const Text& other);
  /// Takes other's bytes over; other becomes empty.
  Text(Text&& other) noexcept;
  /// Takes other's bytes over, giving this value's back; other becomes empty.
  Text& operator=(Text&& other) noexcept;
  ~Text();

  /// The number of bytes.
  int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The bytes; valid until the next allocation in the store.
  std::string_view view() const { return std::string_view(data_, static_cast<size_t>(size_)); }
  /// The store that holds the bytes (nullptr for a value that never held any).
  StringMemory* memory() const { return memory_; }

 private:
  // The store moves the bytes; the operations below change a value they own in place.
  friend class StringMemory;
  friend Text UpperCase(Text s);
  friend Text LowerCase(Text s);
  friend Text TrimLeft(Text s);
  friend Text TrimRight(Text s);
  friend Text LeftPart(const Text& s, int count);
  friend Text RightPart(const Text& s, int count);
  friend Text Concat(const Text& a, const Text& b);

  /// Gives the value fresh room for `size` bytes in `memory`, keeping the old bytes until then.
  char* Reserve(StringMemory& memory, int size);
  /// Drops the bytes from `size` on (the block keeps its room until the value goes).
  void Shorten(int size) { size_ = static_cast<int16_t>(size); }
  /// A new value holding `size` bytes of `source` from `offset` on.
  static Text Part(const Text& source, int offset, int size);
  /// Frees the bytes and makes the value empty.
  void Clear();

  /// The store that holds the bytes.
  StringMemory* memory_ = nullptr;
  /// The first byte in the store (kept up to date by compaction), or nullptr.
  char* data_ = nullptr;
  /// The number of bytes.
  int16_t size_ = 0;
};

/// The number of bytes of s.
int TextLength(const Text& s);
/// s with a to z made A to Z; every other byte unchanged.
Text UpperCase(Text s);
/// s with A to Z made a to z; every other byte unchanged.
Text LowerCase(Text s);
/// s without its leading spaces (the byte 0x20 only).
Text TrimLeft(Text s);
/// s without its trailing spaces (the byte 0x20 only).
Text TrimRight(Text s);
/// The first `count` bytes of s (all of s when it is shorter); error 5 for a negative count.
Text LeftPart(const Text& s, int count);
/// The last `count` bytes of s (all of s when it is shorter); error 5 for a negative count.
Text RightPart(const Text& s, int count);
/// The 1-based position of the leftmost `pattern` in `text`; 0 when there is none or text is empty.
int SearchText(std::string_view text, std::string_view pattern);
/// SearchText on two text values.
int SearchText(const Text& text, const Text& pattern);
/// The one-byte value of `code`; error 5 outside 0 to 255.
Text CharacterFromCode(StringMemory& memory, int code);
/// The bytes of a followed by those of b; error 5 above 32,767 bytes.
Text Concat(const Text& a, const Text& b);
/// Whether a and b hold the same bytes (no case folding, no trimming).
bool Equals(const Text& a, const Text& b);

/// Compares a value with bytes that do not lie in a string memory.
inline bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

}  // namespace incjoin

/*
 * Builds, copies, moves and edits byte strings that lie in a compacting store instead of on the
 * heap. New blocks come through Reserve, which passes the value itself as owner so that the store
 * can correct data_ when it slides blocks; Clear gives a block back. Code that copies from another
 * value therefore takes its room first and reads the source pointer second. The case and trim
 * functions edit the copy they were handed and return it.
 */
#include "services/text/text.h"

#include <cstring>

#include "services/errors/fatal_error.h"
#include "services/text/ascii.h"

namespace incjoin {

Text::Text(StringMemory& memory, std::string_view bytes) {
  // Checked before the length is narrowed to int and then to the 16-bit size_, whose largest value
  // is this same 32,767.
  if (bytes.size() > static_cast<size_t>(kMaxTextLength)) RaiseError(error::kIllegalFunctionCall);
  if (bytes.empty()) return;
  char* room = Reserve(memory, static_cast<int>(bytes.size()));
  std::memcpy(room, bytes.data(), bytes.size());
}

Text::Text(const Text& other) {
  // An empty source may have no store at all, so it is settled before other.memory_ is
  // dereferenced.
  if (other.size_ == 0) return;
  char* room = Reserve(*other.memory_, other.size_);
  // Reserve may have compacted the store: read the source's bytes only now.
  std::memcpy(room, other.data_, static_cast<size_t>(other.size_));
}

Text& Text::operator=(const Text& other) {
  if (this == &other) return *this;
  if (other.size_ == 0) {
    Clear();
    return *this;
  }
  // Old and new bytes exist side by side here, so the store needs room for the new block even when
  // it is shorter.
  char* room = Reserve(*other.memory_, other.size_);
  std::memcpy(room, other.data_, static_cast<size_t>(other.size_));
  return *this;
}

Text::Text(Text&& other) noexcept : memory_(other.memory_), data_(other.data_), size_(other.size_) {
  // The block's header still names other; a later compaction would otherwise correct the wrong
  // object's pointer.
  if (data_ != nullptr) memory_->SetOwner(data_, this);
  other.data_ = nullptr;
  other.size_ = 0;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  memory_ = other.memory_;
  data_ = other.data_;
  size_ = other.size_;
  if (data_ != nullptr) memory_->SetOwner(data_, this);
  other.data_ = nullptr;
  other.size_ = 0;
  return *this;
}

Text::~Text() { Clear(); }

char* Text::Reserve(StringMemory& memory, int size) {
  // The old block stays ours until the new one exists, so a failure changes nothing.
  // A compaction inside Allocate may move the old block; data_ follows it.
  char* room = memory.Allocate(this, static_cast<size_t>(size));
  // memory_ must still be the old store here: the new block may lie in a different one.
  if (data_ != nullptr) memory_->Release(data_);
  memory_ = &memory;
  data_ = room;
  size_ = static_cast<int16_t>(size);
  return room;
}

void Text::Clear() {
  if (data_ != nullptr) memory_->Release(data_);
  data_ = nullptr;
  size_ = 0;
}

int TextLength(const Text& s) { return s.size(); }

Text UpperCase(Text s) {
  for (int i = 0; i < s.size_; ++i) s.data_[i] = AsciiUpper(s.data_[i]);
  return s;
}

Text LowerCase(Text s) {
  for (int i = 0; i < s.size_; ++i) s.data_[i] = AsciiLower(s.data_[i]);
  return s;
}

Text TrimLeft(Text s) {
  int skip = 0;
  while (skip < s.size_ && s.data_[skip] == ' ') ++skip;
  if (skip == s.size_) {
    s.Clear();
  } else if (skip > 0) {
    // The ranges can overlap, which memcpy does not allow: in " abc" bytes 1 to 3 move to 0 to 2.
    std::memmove(s.data_, s.data_ + skip, static_cast<size_t>(s.size_ - skip));
    s.Shorten(s.size_ - skip);
  }
  return s;
}

Text TrimRight(Text s) {
  int size = s.size_;
  while (size > 0 && s.data_[size - 1] == ' ') --size;
  // Shorten(0) would leave an empty value occupying a block.
  if (size == 0) {
    s.Clear();
  } else {
    s.Shorten(size);
  }
  return s;
}

Text Text::Part(const Text& source, int offset, int size) {
  Text part;
  if (size == 0) return part;
  char* room = part.Reserve(*source.memory_, size);
  // Reserve may have compacted the store: read the source's bytes only now.
  std::memcpy(room, source.data_ + offset, static_cast<size_t>(size));
  return part;
}

Text LeftPart(const Text& s, int count) {
  if (count < 0) RaiseError(error::kIllegalFunctionCall);
  return Text::Part(s, 0, count < s.size_ ? count : s.size_);
}

Text RightPart(const Text& s, int count) {
  if (count < 0) RaiseError(error::kIllegalFunctionCall);
  int size = count < s.size_ ? count : s.size_;
  // For "hello" and 2 the offset is 5 - 2 = 3, giving "lo".
  return Text::Part(s, s.size_ - size, size);
}

int SearchText(std::string_view text, std::string_view pattern) {
  // Tested first, so an empty pattern gives 0 in an empty text but 1 in any other.
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int SearchText(const Text& text, const Text& pattern) {
  return SearchText(text.view(), pattern.view());
}

Text CharacterFromCode(StringMemory& memory, int code) {
  if (code < 0 || code > 255) RaiseError(error::kIllegalFunctionCall);
  char byte = static_cast<char>(code);
  return Text(memory, std::string_view(&byte, 1));
}

Text Concat(const Text& a, const Text& b) {
  int size = a.size() + b.size();
  if (size > kMaxTextLength) RaiseError(error::kIllegalFunctionCall);
  // Past these two returns both values hold bytes, so a.memory_ is not null; the result goes into
  // a's store.
  if (b.empty()) return a;
  if (a.empty()) return b;
  Text result;
  char* room = result.Reserve(*a.memory_, size);
  // Reserve may have compacted the store: read a's and b's bytes only now.
  std::memcpy(room, a.data_, static_cast<size_t>(a.size_));
  std::memcpy(room + a.size_, b.data_, static_cast<size_t>(b.size_));
  return result;
}

bool Equals(const Text& a, const Text& b) { return a.view() == b.view(); }

}  // namespace incjoin

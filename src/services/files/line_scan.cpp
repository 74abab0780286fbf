#include "services/files/line_scan.h"

#include <algorithm>
#include <cstring>

#include "services/files/open_file.h"
#include "services/text/ascii.h"

namespace incjoin {

namespace {

// The longest line worth carrying from one block to the next: the line reader takes none
// longer, so the run ends at such a line in its turn.
constexpr size_t kLongestLine = 32768;

bool IsLineEnd(char c, bool line_feed_ends_lines) {
  return c == '\r' || (line_feed_ends_lines && c == '\n');
}

// Where the line after the line end at `end` begins: one LF after a CR goes with it.
size_t AfterLineEnd(const char* data, size_t end, size_t size) {
  return data[end] == '\r' && end + 1 < size && data[end + 1] == '\n' ? end + 2 : end + 1;
}

// The start of the line that holds `at`: after the last line end before it; where none stands
// after `floor`, `floor_start`, the start of the line that holds `floor`. Each look back stops
// at the one before it, so all of them read each byte once.
size_t LineStart(const char* data, size_t at, size_t size, bool line_feed_ends_lines, size_t floor,
                 size_t floor_start) {
  for (size_t i = at; i > floor; --i) {
    if (IsLineEnd(data[i - 1], line_feed_ends_lines)) {
      // The LF of a CR LF ends no line of its own.
      if (data[i - 1] == '\n' && i >= 2 && data[i - 2] == '\r') return i;
      return AfterLineEnd(data, i - 1, size);
    }
  }
  return floor_start;
}

// The first line end at or after `from`, or `size`.
size_t NextLineEnd(const char* data, size_t from, size_t size, bool line_feed_ends_lines) {
  const void* cr = std::memchr(data + from, '\r', size - from);
  const size_t at_cr =
      cr == nullptr ? size : static_cast<size_t>(static_cast<const char*>(cr) - data);
  if (!line_feed_ends_lines) return at_cr;
  const void* lf = std::memchr(data + from, '\n', at_cr - from);
  return lf == nullptr ? at_cr : static_cast<size_t>(static_cast<const char*>(lf) - data);
}

// Whether the bytes from `at` on are `word` (upper case) in any letter case, NUL bytes between
// passed over as the line reader drops them: kYes, kNo, or kUnknown when the bytes end first.
enum class Holds { kYes, kNo, kUnknown };
Holds HoldsWord(const char* data, size_t at, size_t size, std::string_view word) {
  size_t i = 0;
  for (size_t p = at; i < word.size(); ++p) {
    if (p == size) return Holds::kUnknown;
    if (data[p] == '\0') continue;
    if (AsciiUpper(data[p]) != word[i++]) return Holds::kNo;
  }
  return Holds::kYes;
}

}  // namespace

SystemReason ScanForWord(System& system, Handle handle, std::string_view word,
                         bool line_feed_ends_lines, std::vector<char>* buffer,
                         std::vector<ScannedLine>* lines) {
  const bool lf = line_feed_ends_lines;
  buffer->resize(kLongestLine + kScanBlockSize);
  char* data = buffer->data();
  // The bytes of an unfinished line at the start of `data`, and where `data` begins in the
  // file.
  size_t carry = 0;
  int64_t base = 0;
  // Whether the block before ended with a CR, whose LF may begin this one.
  bool after_cr = false;
  bool at_file_start = true;
  for (bool ended = false; !ended;) {
    size_t got = 0;
    const SystemReason result = system.Read(handle, data + carry, kScanBlockSize, &got);
    if (result != SystemReason::kNone) return result;
    size_t size = carry + got;
    ended = got == 0;
    if (const void* mark = std::memchr(data + carry, kEndOfFileMarker, got)) {
      size = static_cast<size_t>(static_cast<const char*>(mark) - data);
      ended = true;
    }
    size_t begin = 0;
    if (carry == 0 && after_cr && size > 0 && data[0] == '\n') begin = 1;
    // The start of the last line taken: the unfinished line begins no earlier.
    size_t counted = begin;
    size_t at = begin;
    size_t unfinished = size;
    // A position up to which the start of the line is known, and that start.
    size_t floor = begin;
    size_t floor_start = begin;
    for (;;) {
      const void* found = std::memchr(data + at, word[0], size - at);
      if (found == nullptr) break;
      const size_t hit = static_cast<size_t>(static_cast<const char*>(found) - data);
      const size_t start = LineStart(data, hit, size, lf, floor, floor_start);
      floor = hit;
      floor_start = start;
      const Holds holds = HoldsWord(data, hit, size, word);
      if (holds == Holds::kUnknown) {
        if (!ended) unfinished = start;
        break;
      }
      if (holds == Holds::kNo) {
        at = hit + 1;
        continue;
      }
      const size_t end = NextLineEnd(data, hit, size, lf);
      if (end == size && !ended) {
        unfinished = start;
        break;
      }
      counted = start;
      ScannedLine taken;
      taken.offset = base + static_cast<int64_t>(start);
      taken.text.reserve(end - start);
      for (size_t i = start; i < end; ++i) {
        if (data[i] != '\0') taken.text += data[i];
      }
      if (at_file_start && start == 0 && taken.text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        taken.text.erase(0, 3);
      }
      lines->push_back(std::move(taken));
      at = end;
      if (at >= size) break;
      floor = at;
      floor_start = AfterLineEnd(data, at, size);
    }
    if (ended) break;
    if (unfinished == size) {
      // The unfinished line is the one after the last line end (none after a CR that ends the
      // block: its LF, if it has one, begins the next).
      size_t last = size;
      while (last > counted && !IsLineEnd(data[last - 1], lf)) --last;
      unfinished = last > counted ? AfterLineEnd(data, last - 1, size) : counted;
    }
    after_cr = unfinished == size && size > 0 && data[size - 1] == '\r';
    base += static_cast<int64_t>(unfinished);
    carry = size - unfinished;
    // A line longer than any the line reader takes: the run ends at it in its turn.
    if (carry > kLongestLine) return SystemReason::kNone;
    std::memmove(data, data + unfinished, carry);
    if (unfinished > 0) at_file_start = false;
  }
  return SystemReason::kNone;
}

long LineNumberAt(System& system, Handle handle, int64_t offset, bool line_feed_ends_lines) {
  char block[kBlockSize];
  long line = 1;
  int64_t at = 0;
  bool after_cr = false;
  while (at < offset) {
    size_t got = 0;
    if (system.Read(handle, block, sizeof block, &got) != SystemReason::kNone) return 0;
    if (got == 0) break;
    const size_t used =
        static_cast<size_t>(std::min<int64_t>(offset - at, static_cast<int64_t>(got)));
    for (size_t i = 0; i < used; ++i) {
      // A CR ends a line and takes one LF after it along; with --lf a lone LF ends one too.
      if (block[i] == '\r' || (line_feed_ends_lines && block[i] == '\n' && !after_cr)) ++line;
      after_cr = block[i] == '\r';
    }
    at += static_cast<int64_t>(used);
  }
  return line;
}

}  // namespace incjoin

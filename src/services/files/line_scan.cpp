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

// The start of the line that holds `at`: after the last line end before it, or 0.
size_t LineStart(const char* data, size_t at, size_t size, bool line_feed_ends_lines) {
  for (size_t i = at; i > 0; --i) {
    if (IsLineEnd(data[i - 1], line_feed_ends_lines)) {
      // The LF of a CR LF ends no line of its own.
      if (data[i - 1] == '\n' && i >= 2 && data[i - 2] == '\r') return i;
      return AfterLineEnd(data, i - 1, size);
    }
  }
  return 0;
}

// The first line end at or after `from`, or `size`.
size_t NextLineEnd(const char* data, size_t from, size_t size, bool line_feed_ends_lines) {
  const void* cr = std::memchr(data + from, '\r', size - from);
  const size_t at_cr = cr == nullptr ? size : static_cast<size_t>(static_cast<const char*>(cr) - data);
  if (!line_feed_ends_lines) return at_cr;
  const void* lf = std::memchr(data + from, '\n', at_cr - from);
  return lf == nullptr ? at_cr : static_cast<size_t>(static_cast<const char*>(lf) - data);
}

// The line ends between two line starts.
long LineEnds(const char* from, const char* to, bool line_feed_ends_lines) {
  long ends = static_cast<long>(std::count(from, to, '\r'));
  if (line_feed_ends_lines) {
    for (const char* p = from; p < to; ++p) {
      if (*p == '\n' && (p == from || p[-1] != '\r')) ++ends;
    }
  }
  return ends;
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
  // The bytes of an unfinished line at the start of `data`, and the number of the line that
  // begins there.
  size_t carry = 0;
  long line = 1;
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
    size_t counted = begin;
    size_t at = begin;
    size_t unfinished = size;
    for (;;) {
      const void* found = std::memchr(data + at, word[0], size - at);
      if (found == nullptr) break;
      const size_t hit = static_cast<size_t>(static_cast<const char*>(found) - data);
      const size_t start = std::max(LineStart(data, hit, size, lf), begin);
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
      line += LineEnds(data + counted, data + start, lf);
      counted = start;
      ScannedLine taken;
      taken.number = line;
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
    line += LineEnds(data + counted, data + unfinished, lf);
    carry = size - unfinished;
    // A line longer than any the line reader takes: the run ends at it in its turn.
    if (carry > kLongestLine) return SystemReason::kNone;
    std::memmove(data, data + unfinished, carry);
    if (unfinished > 0) at_file_start = false;
  }
  return SystemReason::kNone;
}

}  // namespace incjoin

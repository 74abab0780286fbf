#include "services/errors/diagnostics.h"

#include <string>

namespace incjoin {

namespace {

// A path in a line is held between these two bytes, as hexadecimal digits of its bytes, until
// the line is written: Escaped never leaves a control byte, so nothing else in a line looks so.
constexpr char kPathStart = '\x01';
constexpr char kPathEnd = '\x02';
// A place that begins with this byte is an argument of the command line, no place in a file.
constexpr char kArgumentMark = '\x03';
constexpr char kMarks[] = "\x01\x03";

constexpr char kDigits[] = "0123456789ABCDEF";

std::string Marked(std::string_view path) {
  std::string marked(1, kPathStart);
  for (char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    marked += kDigits[byte >> 4];
    marked += kDigits[byte & 0xF];
  }
  marked += kPathEnd;
  return marked;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path marked at `text[start]`, and in `*end` where the mark ends; false when no mark
// begins there.
bool MarkedPath(std::string_view text, size_t start, std::string* path, size_t* end) {
  if (text[start] != kPathStart) return false;
  const size_t close = text.find(kPathEnd, start + 1);
  if (close == std::string_view::npos || (close - start - 1) % 2 != 0) return false;
  path->clear();
  for (size_t i = start + 1; i < close; i += 2) {
    const int high = DigitValue(text[i]);
    const int low = DigitValue(text[i + 1]);
    if (high < 0 || low < 0) return false;
    *path += static_cast<char>(high * 16 + low);
  }
  *end = close + 1;
  return true;
}

}  // namespace

std::string Diagnostics::Shown(std::string_view text, bool escape_rest) const {
  std::string shown;
  std::string path;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = 0;
    if (MarkedPath(text, i, &path, &end)) {
      shown += Escaped(start_.Named(path));
      i = end;
      continue;
    }
    if (text[i] == kArgumentMark) {
      // An argument's place within a line: its words alone.
      ++i;
      continue;
    }
    size_t next = text.find_first_of(kMarks, i + 1);
    if (next == std::string_view::npos) next = text.size();
    const std::string_view rest = text.substr(i, next - i);
    shown += escape_rest ? Escaped(rest) : std::string(rest);
    i = next;
  }
  return shown;
}

void Diagnostics::Line(std::string_view text) {
  std::string line = "incjoin: ";
  line += Shown(text, false);
  line += '\n';
  WriteAll(system_, kStandardError, line);
}

void Diagnostics::At(std::string_view where, std::string_view kind, std::string_view text) {
  std::string line;
  if (!where.empty() && where[0] == kArgumentMark) {
    line = "incjoin: ";
    line += Shown(where, true);
  } else {
    // The place is a path as the user named it, which may hold any byte.
    line = Shown(where, true);
  }
  line += ": ";
  line += kind;
  line += ": ";
  line += Shown(text, false);
  line += '\n';
  WriteAll(system_, kStandardError, line);
}

std::string Quoted(std::string_view name) { return "'" + Escaped(name) + "'"; }

std::string QuotedPath(std::string_view path) { return "'" + Marked(path) + "'"; }

std::string Escaped(std::string_view name) {
  std::string shown;
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\t') {
      shown += "\\t";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kDigits[byte >> 4];
      shown += kDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string LocationIn(std::string_view file, long line) {
  std::string place = Marked(file);
  place += ':';
  place += std::to_string(line);
  return place;
}

std::string FileLocation(std::string_view file) { return Marked(file); }

std::string ArgumentLocation(long n) { return kArgumentMark + ("argument " + std::to_string(n)); }

}  // namespace incjoin

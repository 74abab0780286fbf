#include "services/errors/diagnostics.h"

#include <string>

namespace incjoin {

void Diagnostics::Line(std::string_view text) {
  std::string line = "incjoin: ";
  line += text;
  line += '\n';
  WriteAll(system_, kStandardError, line);
}

void Diagnostics::At(std::string_view where, std::string_view kind, std::string_view text) {
  // The place is a path as the user named it, which may hold any byte.
  std::string line = Escaped(where);
  line += ": ";
  line += kind;
  line += ": ";
  line += text;
  line += '\n';
  WriteAll(system_, kStandardError, line);
}

std::string Quoted(std::string_view name) { return "'" + Escaped(name) + "'"; }

std::string Escaped(std::string_view name) {
  static const char kDigits[] = "0123456789ABCDEF";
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

std::string PlaceIn(std::string_view file, long line) {
  std::string place(file);
  place += ':';
  place += std::to_string(line);
  return place;
}

}  // namespace incjoin

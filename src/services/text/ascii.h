// The byte rules of ASCII text and of DOS path names, each spelled once. Bytes above 0x7F are
// no letters here: DOS folded only a-z, whatever the code page.
#pragma once

#include <string_view>

namespace incjoin {

constexpr bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }

constexpr bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

constexpr bool IsAsciiLetter(char c) { return IsAsciiUpper(c) || IsAsciiLower(c); }

constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char AsciiUpper(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 0x20) : c; }

constexpr char AsciiLower(char c) { return IsAsciiUpper(c) ? static_cast<char>(c + 0x20) : c; }

/// Either slash: DOS paths take both between their names.
constexpr bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

/// Whether a path stands on its own: it begins with either slash, or with a drive letter and
/// its colon.
constexpr bool IsAbsolutePath(std::string_view path) {
  return (!path.empty() && IsPathSeparator(path[0])) || (path.size() > 1 && path[1] == ':');
}

/// Whether `a` and `b` are equal when A-Z and a-z are taken as one; other bytes compare exactly.
constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

/// The printable characters a DOS path may not hold.
inline constexpr std::string_view kRefusedPathCharacters = "\"+,:;<=>[]|";

/// A byte that may not stand in a DOS path: a control byte or one of kRefusedPathCharacters.
constexpr bool IsRefusedInPath(char c) {
  return static_cast<unsigned char>(c) < 0x20 ||
         kRefusedPathCharacters.find(c) != std::string_view::npos;
}

}  // namespace incjoin

/*
 * Resolves a DOS path into the string handed to Windows and an upper-case identity used to compare
 * files. ResolveDosPath picks a starting location from the drive, the share or the current
 * directory, applies the remaining components to it like a stack, and then builds both strings, or
 * a device name instead. The components are views into the path, the directories or a local
 * string, so those texts must stay alive until the results are built.
 */
#include "services/system/dos_path.h"

#include <cstring>
#include <vector>

#include "services/text/ascii.h"

namespace incjoin {

namespace {

std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The index runs one past the end, so the end of the text closes the last part. Empty parts are
  // kept: "\a" gives "" and "a", and empty text gives one empty part.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsPathSeparator(text[i])) continue;
    parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

// Where a path is rooted: "C:" or "\\server\share", and the components below that root.
struct Location {
  std::string root;
  bool network = false;
  std::vector<std::string_view> components;
};

// Parses a directory the system reported. False when it is neither on a drive nor on a share.
bool ParseDirectory(std::string_view directory, Location* location) {
  bool network = false;
  // The longest prefix is tested first, because "\\?\UNC\" also begins with "\\?\", and both begin
  // with the two separators of a plain share.
  if (directory.substr(0, 8) == "\\\\?\\UNC\\") {
    directory.remove_prefix(8);
    network = true;
  } else if (directory.substr(0, 4) == "\\\\?\\") {
    directory.remove_prefix(4);
  } else if (directory.size() >= 2 && IsPathSeparator(directory[0]) &&
             IsPathSeparator(directory[1])) {
    directory.remove_prefix(2);
    network = true;
  }
  std::vector<std::string_view> parts;
  if (network) {
    parts = Split(directory);
    // Server and share together form the root, so both must be there: "\\server\share\dir" leaves
    // "dir" as its single component.
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return false;
    location->root = "\\\\" + std::string(parts[0]) + "\\" + std::string(parts[1]);
    parts.erase(parts.begin(), parts.begin() + 2);
  } else if (directory.size() >= 2 && directory[1] == ':' && IsAsciiLetter(directory[0])) {
    location->root = {AsciiUpper(directory[0]), ':'};
    parts = Split(directory.substr(2));
  } else {
    return false;
  }
  location->network = network;
  location->components.clear();
  for (std::string_view part : parts) {
    // Drops the empty parts that separators at the ends leave, so "C:\" has no components at all.
    if (!part.empty()) location->components.push_back(part);
  }
  return true;
}

// The part of a name the system compares with its device names: before the first dot,
// trailing spaces off.
std::string_view Stem(std::string_view name) {
  // Without a dot, find returns npos and the whole name is kept. "nul .txt" becomes "nul".
  name = name.substr(0, name.find('.'));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// Whether a stem is one of the system's reserved device names.
bool IsReservedStem(std::string_view name) {
  char upper[5] = {};
  if (name.size() < 3 || name.size() > 4) return false;
  for (size_t i = 0; i < name.size(); ++i) upper[i] = AsciiUpper(name[i]);
  if (name.size() == 3) {
    for (const char* reserved : {"NUL", "CON", "PRN", "AUX"}) {
      if (std::memcmp(upper, reserved, 3) == 0) return true;
    }
    return false;
  }
  // The digit must be 1 to 9, so "COM1" is reserved and "COM0" is an ordinary name.
  return (std::memcmp(upper, "COM", 3) == 0 || std::memcmp(upper, "LPT", 3) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// A name for the system: trailing dots and spaces dropped (".", ".." stay).
std::string_view Trimmed(std::string_view name) {
  // A longer run of dots, such as "...", is trimmed to nothing, which the caller refuses as a bad
  // name.
  if (name == "." || name == "..") return name;
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

}  // namespace

SystemReason ResolveDosPath(std::string_view path, const DosDirectories& directories,
                            DosPath* resolved) {
  *resolved = DosPath();
  if (path.empty()) return SystemReason::kBadName;

  Location current;
  // A failure here is not fatal yet: "D:\X" or a network path resolves without a current
  // directory.
  bool current_known = ParseDirectory(directories.current, &current);
  Location location;
  std::string drive_directory;  // the components of `location` may point into it
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    if (!IsAsciiLetter(path[0])) return SystemReason::kNoDevice;
    char letter = AsciiUpper(path[0]);
    rest = path.substr(2);
    location.root = {letter, ':'};
    // "C:foo" is relative to the directory of its drive, while "C:\foo" starts at the bare root.
    // With C:\WORK current, the first gives C:\WORK\foo.
    if (rest.empty() || !IsPathSeparator(rest[0])) {
      if (current_known && !current.network && current.root[0] == letter) {
        location = current;
      } else {
        if (!directories.of_drive || !directories.of_drive(letter, &drive_directory) ||
            !ParseDirectory(drive_directory, &location) || location.network ||
            location.root[0] != letter) {
          return SystemReason::kNoDevice;
        }
      }
    }
  } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    std::vector<std::string_view> parts = Split(path.substr(2));
    if (parts.size() < 2) return SystemReason::kBadName;
    for (int i = 0; i < 2; ++i) {
      std::string_view part = parts[i];
      // Refusing "?" and "." as a server name also turns away paths already written in the "\\?\"
      // or "\\.\" form.
      if (part.empty() || part == "." || part == ".." ||
          part.find_first_of("*?") != std::string_view::npos) {
        return SystemReason::kBadName;
      }
      for (char c : part) {
        if (IsRefusedInPath(c)) return SystemReason::kBadName;
      }
    }
    location.root = "\\\\" + std::string(parts[0]) + "\\" + std::string(parts[1]);
    location.network = true;
    // Keeps the separator after the share: for "\\srv\share\x" the offset is 2 + 3 + 1 + 5 = 11,
    // which leaves "\x".
    rest = path.substr(2 + parts[0].size() + 1 + parts[1].size());
  } else {
    if (!current_known) return SystemReason::kNoDevice;
    location = current;
    // "\foo" keeps the current drive or share but drops the directories below it.
    if (IsPathSeparator(path[0])) location.components.clear();
  }

  for (char c : rest) {
    if (IsRefusedInPath(c)) return SystemReason::kBadName;
    if (c == '*' || c == '?') resolved->has_wildcard = true;
  }

  for (std::string_view part : Split(rest)) {
    if (part.empty()) continue;
    std::string_view name = Trimmed(part);
    if (name == ".") continue;
    if (name == "..") {
      // From C:\WORK, "..\foo" gives C:\foo, but "..\..\foo" finds nothing left to remove and is
      // refused.
      if (location.components.empty()) return SystemReason::kBadName;
      location.components.pop_back();
      continue;
    }
    if (name.empty()) return SystemReason::kBadName;
    location.components.push_back(name);
  }
  // A bare root needs its final separator, since "C:" alone would not name the root directory.
  // Otherwise the separator is kept only if the path was written with one.
  bool directory_form = location.components.empty() || IsPathSeparator(path.back());

  std::string_view stem = location.components.empty() ? "" : Stem(location.components.back());
  // Only the last component counts, and a final separator rules a device out. "a\nul.txt" and
  // "b\NUL" both become "\\.\NUL" and so share one identity.
  if (!IsPathSeparator(path.back()) && IsReservedStem(stem)) {
    resolved->system = "\\\\.\\";
    for (char c : stem) resolved->system += AsciiUpper(c);
    resolved->identity = resolved->system;
    resolved->is_device = true;
    return SystemReason::kNone;
  }

  std::string& system = resolved->system;
  // The root's own two backslashes are cut off for a share, so "\\srv\share" becomes
  // "\\?\UNC\srv\share".
  system = location.network ? "\\\\?\\UNC\\" + location.root.substr(2) : "\\\\?\\" + location.root;
  for (std::string_view component : location.components) {
    system += '\\';
    system += component;
  }
  if (directory_form) system += '\\';

  std::string& identity = resolved->identity;
  identity = location.root;
  for (std::string_view component : location.components) {
    identity += '\\';
    identity += component;
  }
  if (directory_form) identity += '\\';
  // Only the identity is folded; `system` keeps the case as written.
  for (char& c : identity) c = AsciiUpper(c);
  return SystemReason::kNone;
}

}  // namespace incjoin

/*
 * Holds the yardsticks for the fuzz targets: a trap for broken checks, tests of exit statuses and
 * diagnostic lines, and a slow, plain line reader to compare the tool with. FindInAnyCase walks a
 * path cut up by Split and asks the in-memory file system at each step. No function keeps state
 * between calls, and the views that Prefix and Split return point into the caller's bytes, which
 * must outlive them.
 */
#include "fuzz_checks.h"

#include <signal.h>

#include <cstdio>

#include "services/errors/fatal_error.h"
#include "services/errors/messages.h"
#include "testing/memory_system.h"

namespace incjoin::fuzz {

void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  __builtin_trap();
}

bool HasMessageEntry(unsigned message) { return HasMessage(static_cast<uint16_t>(message)); }

bool IsToolExitStatus(int status) {
  if (status == 0 || status == 1 || status == 255) return true;
  // Stopped by SIGINT, SIGTERM or SIGHUP: 128 plus the signal's number.
  if (status == 128 + SIGINT || status == 128 + SIGTERM || status == 128 + SIGHUP) return true;
  return status > 1 && status < 255 && HasMessage(ErrorMessage(status));
}

bool IsDiagnosticLine(std::string_view line) {
  if (line.substr(0, 9) == "incjoin: ") return true;
  // A file's name may hold ": error: " itself: the place ends at the first kind that a line
  // number comes right before. An error about a whole file (--check's missing output) has its
  // name alone for a place.
  if (line.find(": error: ") != std::string_view::npos && line.find(": error: ") > 0) return true;
  for (std::string_view kind : {": error: ", ": warning: ", ": note: "}) {
    // In "a.bi:12: warning: x" the kind is found at 7 and the colon before it at 4, so "12"
    // between them is the line number. An empty file name or number fails, and the search moves on
    // to the next occurrence.
    for (size_t at = line.find(kind); at != std::string_view::npos; at = line.find(kind, at + 1)) {
      if (at == 0) continue;
      const size_t colon = line.rfind(':', at - 1);
      if (colon == std::string_view::npos || colon == 0 || colon + 1 >= at) continue;
      const std::string_view number = line.substr(colon + 1, at - colon - 1);
      if (number.find_first_not_of("0123456789") == std::string_view::npos) return true;
    }
  }
  return false;
}

std::vector<std::string> ReferenceLines(std::string_view bytes, bool marker_is_data,
                                        bool line_feed_ends_lines) {
  std::vector<std::string> lines;
  size_t end = bytes.size();
  if (!marker_is_data) {
    size_t marker = bytes.find('\x1A');
    if (marker != std::string_view::npos) end = marker;
  }
  size_t at = 0;
  while (at < end) {
    std::string line;
    bool after_line_feed = false;
    while (at < end) {
      char byte = bytes[at++];
      if (byte == '\0') {
        after_line_feed = false;
        continue;
      }
      // Without LF line ends, "a\n\rb" stays one line, but a NUL before the CR clears the flag and
      // gives "a\n" and "b". A CR kept as data clears it too, so a second CR ends the line.
      if (byte == '\r' && !after_line_feed) {
        if (at < end && bytes[at] == '\n') ++at;
        break;
      }
      if (byte == '\n' && line_feed_ends_lines) break;
      line.push_back(byte);
      after_line_feed = byte == '\n';
    }
    // Also keeps a last line that has no line end, while "a\r\n" gives one line, not two.
    lines.push_back(line);
  }
  return lines;
}

std::string FindInAnyCase(MemorySystem& fs, const std::string& path) {
  std::string found;
  for (std::string_view component : Split(path, "/")) {
    if (component.empty()) continue;
    std::string directory = found.empty() ? "/" : found;
    std::string name(component);
    // The exact spelling wins; with no match or several, the name stays as given and the walk goes
    // on.
    if (!fs.Exists(found + "/" + name)) {
      std::string only;
      int matches = 0;
      for (const std::string& entry : fs.Names(directory)) {
        bool equal = entry.size() == name.size();
        for (size_t i = 0; equal && i < name.size(); ++i) {
          equal = FoldCase(entry[i]) == FoldCase(name[i]);
        }
        if (equal) {
          only = entry;
          ++matches;
        }
      }
      if (matches == 1) name = only;
    }
    found += "/" + name;
  }
  // An empty path leaves found empty, so back() is never called on it.
  if (found.empty() || path.back() == '/') found += "/";
  return found;
}

std::string_view Prefix(std::string_view bytes, size_t limit) {
  return bytes.substr(0, bytes.size() < limit ? bytes.size() : limit);
}

// The separator must not be empty, or the loop would never advance. "/work/x" split at "/" gives
// "", "work" and "x"; empty input gives one empty part.
std::vector<std::string_view> Split(std::string_view bytes, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = bytes.find(separator);
    if (at == std::string_view::npos) break;
    parts.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + separator.size());
  }
  parts.push_back(bytes);
  return parts;
}

}  // namespace incjoin::fuzz

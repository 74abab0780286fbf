// A quick look through a file for the lines that hold a word, ahead of the run: no transfer of
// the run's own, so it reads in large blocks and looks at no line that does not hold the word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/system/system.h"

namespace incjoin {

/// How many bytes one read of a scan asks for.
inline constexpr size_t kScanBlockSize = 64 * 1024;

/// A line found by ScanForWord.
struct ScannedLine {
  /// Where it begins in the file, in bytes from its start (see LineNumberAt).
  int64_t offset = 0;
  /// Its bytes, without its line end and its NUL bytes (and, for the first line, without a
  /// UTF-8 byte-order mark).
  std::string text;
};

/// Reads the file open under `handle` to the end of its data (its first 0x1A), in blocks of
/// kScanBlockSize bytes into `buffer` (which it sizes), and adds to `lines` each line that
/// holds `word` (upper case; found in any letter case), lines ending at a CR (with one LF
/// after it) and, with `line_feed_ends_lines`, at a lone LF. This is the line reader's rule
/// but for one case: a CR right after an LF that a line holds (without `line_feed_ends_lines`)
/// ends no line for the reader, so the scan may take one of its lines for two, and find a line
/// the reader does not see; it finds every one the reader sees. Returns the reason of a read
/// that failed (what was found up to it stays in `lines`).
SystemReason ScanForWord(System& system, Handle handle, std::string_view word,
                         bool line_feed_ends_lines, std::vector<char>* buffer,
                         std::vector<ScannedLine>* lines);

/// The number (from 1) of the line that begins `offset` bytes into the file open under
/// `handle`, read from its start, lines counted as ScanForWord ends them; for a diagnostic,
/// so the look itself counts none. 0 when a read fails.
long LineNumberAt(System& system, Handle handle, int64_t offset, bool line_feed_ends_lines);

}  // namespace incjoin

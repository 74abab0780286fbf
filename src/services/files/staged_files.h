// Writes held back until the run completes (--atomic, --check) or sent nowhere (--list): how
// the file layer stages them, the null file that takes what is sent nowhere, and the
// comparison of a staged output with the file it stands for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/errors/fatal_error.h"
#include "services/files/open_file.h"
#include "services/system/system.h"

namespace incjoin {

/// Where the run's writes go.
enum class Staging {
  /// To the files they name, as always.
  kDirect,
  /// The output and the run's own files are temporary files made for the run, beside the
  /// files they stand for, which stay as they are; at the end a staged output that differs
  /// from the file it stands for takes its place (FileLayer::FinishStaging).
  kReplace,
  /// As kReplace, but the staged output is only compared, never put in place.
  kCompare,
  /// Nowhere: every file opened to be written, and every file of the run's own, is a null file.
  kDiscard,
};

/// A file that takes every byte and keeps none, and has no data to read.
class NullFileKind : public FileKind {
 public:
  NullFileKind() : FileKind(error::kBadFileMode) {}
  bool AtEnd(OpenFile&) override { return true; }
  int64_t FileLength(OpenFile&) override { return 0; }
  size_t Fill(OpenFile&, size_t) override { return 0; }
  bool WriteOut(OpenFile&, const unsigned char*, size_t) override { return true; }
  void WriteLine(OpenFile&, std::string_view) override {}
  void Close(OpenFile&) override {}
};

/// What became of a staged output at the end of a completed run.
struct StagedOutput {
  /// Whether the run staged an output (a file of the file system, not a device).
  bool staged = false;
  /// The file it stands for, as shown to the user.
  std::string target;
  /// Whether that file was there.
  bool existed = false;
  /// The first line (from 1) at which the two differ, 0 when they hold the same bytes.
  long first_difference = 0;
  /// Whether the staged output was put in the file's place.
  bool replaced = false;
};

/// Compares the file at `made` with the file at `existing` block by block: 0 when they hold the
/// same bytes, else the first line (from 1) at which they differ; -1 when no file is at
/// `existing`. A line ends after an LF. Raises the error of a failing open or read.
long FirstDifferingLine(System& system, const std::string& made, const std::string& existing);

}  // namespace incjoin

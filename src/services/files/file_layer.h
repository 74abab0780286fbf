// The file layer: the open-file table and the operations on files and devices
// by file number, for text read and written line by line.
//
// Lines end with CR LF when written. When read, a CR ends a line and takes one
// LF after it along, an LF alone is an ordinary byte, NUL bytes are dropped,
// and 0x1A ends the data. Files read for LF line ends take a lone LF as the end
// of a line too, as if it were CR LF. Disk files are read and written in blocks of 512
// bytes; the line reader and writer work inside the block.
#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/errors/diagnostics.h"
#include "services/files/disk_file.h"
#include "services/files/file_closer.h"
#include "services/files/letter_case.h"
#include "services/files/open_file.h"
#include "services/files/path.h"
#include "services/system/system.h"
#include "services/text/text.h"

namespace incjoin {

/// The highest file number.
inline constexpr int kMaxFileNumber = 255;
/// The longest line the line reader returns.
inline constexpr int kMaxLineLength = 32766;

/// Copies `size` bytes; a line's few bytes by fixed-size moves that overlap, longer runs by
/// memcpy. `from` may be null when `size` is 0.
inline void CopyBytes(unsigned char* to, const char* from, size_t size) {
  if (size > 64) {
    std::memcpy(to, from, size);
  } else if (size > 32) {
    std::memcpy(to, from, 32);
    std::memcpy(to + size - 32, from + size - 32, 32);
  } else if (size >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + size - 16, from + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
  } else {
    for (size_t i = 0; i < size; ++i) to[i] = static_cast<unsigned char>(from[i]);
  }
}

/// Opens the device paths (KYBD:, SCRN:, ...) for the file layer.
class DeviceOpener {
 public:
  virtual ~DeviceOpener() = default;
  /// Opens `path` as a device in `mode` into `file`, or raises the open's error.
  virtual void Open(const DevicePath& path, Mode mode, OpenFile* file,
                    const std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1>& table) = 0;
};

/// The open-file table and the file operations.
class FileLayer : public FileCloser {
 public:
  /// A layer over `system` whose lines live in `memory`; `devices` opens device paths
  /// (nullptr: every device path is unavailable); `diagnostics` hears of names that match
  /// several entries in another letter case (nullptr: nobody).
  FileLayer(System& system, StringMemory& memory, DeviceOpener* devices = nullptr,
            Diagnostics* diagnostics = nullptr);
  /// Releases the descriptors still open, writing nothing more.
  ~FileLayer() override;

  /// From now on a lone LF ends a line of every file opened (devices keep their own rules):
  /// a file then reads as if each LF not directly after a CR were CR LF.
  void SetLineFeedEndsLines(bool on) { line_feed_ends_lines_ = on; }

  /// The lowest file number that names no open file; 256 when all are taken.
  int NextFreeNumber() const;
  /// Opens `path` under `number` in `mode`; `owner` kRun for the run's own file, which is
  /// never reached through a link.
  void Open(std::string_view path, int number, Mode mode, FileOwner owner = FileOwner::kUser);
  /// -1 when the file open for reading has no data left, else 0.
  int EndOfFile(int number);
  /// The size of the file in bytes; output is written out first.
  int32_t FileLength(int number);
  /// The next line of a file open for reading, without its line end.
  Text ReadLine(int number);
  /// The next line of a disk file open for reading, when the line reader would take it from
  /// the block without a system call and without a failure: it ends inside the block, holds no
  /// LF or NUL, and fits the reader's limits. `line` then views its bytes in the block, valid
  /// until SkipLine, which takes it; false otherwise (nothing is taken: ReadLine reads it).
  bool PeekLine(int number, std::string_view* line) {
    const OpenFile* file = OpenEntry(number);
    if (file == nullptr || file->mode != Mode::kInput || IsDevice(*file) || file->end_of_data)
      return false;
    size_t stop = NextSpecialByte(*file, file->consumed);
    size_t size = stop - file->consumed;
    if (stop == file->held || size > static_cast<size_t>(kMaxLineLength) ||
        size > memory_.LargestValue())
      return false;
    size_t next = stop + 1;
    if (file->block[stop] == '\r') {
      // The byte after the CR must be in the block, to see whether it is the line's LF.
      if (next == file->held) return false;
      if (file->block[next] == '\n') ++next;
    } else if (file->block[stop] != '\n' || !file->line_feed_ends_line) {
      return false;
    }
    *line = std::string_view(reinterpret_cast<const char*>(file->block + file->consumed), size);
    peeked_file_ = table_[number].get();
    peeked_next_ = next;
    return true;
  }
  /// Takes the line the last PeekLine showed, with its line end, as ReadLine would.
  void SkipLine() { peeked_file_->consumed = peeked_next_; }
  /// Writes `line` and a line end to a file open for output or appending.
  void WriteLine(int number, std::string_view line) {
    OpenFile* file = const_cast<OpenFile*>(OpenEntry(number));
    size_t size = line.size();
    if (file == nullptr || !IsWriting(*file) || IsDevice(*file) ||
        TransferSize(*file) - file->waiting < size + 2) {
      WriteLineByParts(number, line);
      return;
    }
    // The line and its line end fit in the block: no write-out can fall between them.
    unsigned char* at = file->block + file->waiting;
    CopyBytes(at, line.data(), size);
    at[size] = '\r';
    at[size + 1] = '\n';
    file->waiting += size + 2;
  }
  /// Closes the file (output is written out first); nothing for a number not in use.
  void Close(int number);
  /// Deletes the files `path` names; "*" and "?" in its last component match several.
  void Delete(std::string_view path);
  /// Closes every open file (the run end); raises the first failure, that file closed.
  void CloseAll() override;
  /// Raises error 55 when `path` names the same file as one of `others`: the same identity
  /// path as found in any letter case, the same file on disk, or, for two paths of which
  /// neither exists, identity paths that differ only in letter case. Devices and paths that
  /// cannot name a file are left out.
  /// `also`, when not empty, is one more path of the others.
  void RefuseSameFile(std::string_view path, const std::vector<Text>& others,
                      std::string_view also = {});

  /// The index of the first of `others` that names the same file as `path` (as RefuseSameFile
  /// tells), or -1.
  long SameFileIndex(std::string_view path, const std::vector<Text>& others);

  // For the diagnostics after a failure, never on the way of a run that goes well.

  /// The identity path of `path` as the system is given it, or "" when the path is refused.
  std::string FullPath(std::string_view path);
  /// The status of the file `path` names, in any letter case (kMissingFile for a path that
  /// names no file).
  SystemReason Examine(std::string_view path, FileStatus* status);
  /// The name that the last letter-case lookup left as spelled because several entries match
  /// it; empty when there was none.
  const std::string& AmbiguousName() const { return cases_.ambiguous(); }

  /// The entry of an open number, or nullptr when the number names no open file: for the
  /// layer's own line reader and writer, the diagnostics after a failure, and the tests.
  const OpenFile* OpenEntry(int number) const {
    return number >= 1 && number <= kMaxFileNumber ? table_[number].get() : nullptr;
  }

 private:
  /// The entry of `number`; error 52 when it names no open file.
  OpenFile& Entry(int number);
  /// Error 55 when a file open in any mode has this identity or is this file on disk.
  void RefuseIfOpen(CasedPath* path);
  /// The status of the file at `path`, looked up in other letter cases when it is missing as
  /// spelled.
  SystemReason StatFound(CasedPath* path, FileStatus* status);
  /// Whether two paths name the same file (see RefuseSameFile).
  bool SameFile(CasedPath* a, CasedPath* b);
  /// Raises the error of delete for a refusal by the system.
  [[noreturn]] void RaiseDeleteRefusal(SystemReason reason);
  /// The line reader for a line that does not end inside the block it begins in, holds an LF
  /// or a NUL, or is too long (`limit_error` above `limit` bytes).
  Text ReadLineByParts(OpenFile& file, size_t limit, int limit_error);
  /// The line writer for a line that does not fit in the block, a device, or a number that
  /// names no file open for writing (with its error).
  void WriteLineByParts(int number, std::string_view line);
  /// Consumes the LF right after a line's CR, if there is one.
  void SwallowLineFeed(OpenFile& file);
  /// Hands the waiting bytes to the system, cutting the old content first if pending.
  void WriteOut(OpenFile& file);
  /// Puts bytes into the block of a file open for output or appending.
  void Put(OpenFile& file, const char* bytes, size_t size);
  /// Removes an entry from the open-file table.
  void Remove(int number);

  /// The system the files are reached through.
  System& system_;
  /// Where the lines read are kept.
  StringMemory& memory_;
  /// Opens the device paths (nullptr: none).
  DeviceOpener* devices_;
  /// The kind of every file of the file system.
  DiskFileKind disk_kind_;
  /// The current directory, asked for once for all the paths of the run.
  CurrentDirectoryCache current_directory_;
  /// Finds names in other letter cases.
  LetterCase cases_;
  /// The target of the last same-file test, as looked up, for the open that follows it.
  CasedPath checked_;
  /// That target as spelled.
  std::string checked_spelling_;
  /// The open-file table by file number (entry 0 is never used).
  std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1> table_;
  /// Whether files opened read a lone LF as a line end.
  bool line_feed_ends_lines_ = false;
  /// The line being read, its room reused from line to line.
  std::string line_;
  /// The file of the line PeekLine showed last.
  OpenFile* peeked_file_ = nullptr;
  /// Where the next line of that file begins in its block.
  size_t peeked_next_ = 0;
};

/// Whether `name` matches `pattern`: "*" any run of characters, "?" any one, letters in
/// any case; a name that begins with a dot matches no pattern with a wildcard.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace incjoin

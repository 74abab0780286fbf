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
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/errors/diagnostics.h"
#include "services/errors/fatal_error.h"
#include "services/files/disk_file.h"
#include "services/files/letter_case.h"
#include "services/files/line_scan.h"
#include "services/files/open_file.h"
#include "services/files/path.h"
#include "services/files/same_file.h"
#include "services/files/staged_files.h"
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

/// Where FileLayer::PassLines sends a line.
enum class LineRoute : uint8_t {
  /// To the first file.
  kFirst,
  /// To the first file as an empty line.
  kFirstAsEmpty,
  /// To the second file.
  kSecond,
  /// To the first file, and the run of lines ends after it.
  kFirstThenEnd,
  /// Nowhere: the run stops before the line, which stays to be read.
  kStop,
  /// For a route that holds lines (it has TakeHeld()): nowhere, the route took the line, and
  /// the run goes on after it.
  kTaken,
  /// For such a route: to the first file, or the second, after the bytes `route.TakeHeld()`
  /// gives, lines it took, each with its line end.
  kFirstAfterHeld,
  kSecondAfterHeld,
};

/// The system calls FileLayer::PassLines makes, each told to its caller before it is made.
enum class PassStep {
  /// The read of the next block, the last line having ended with the block.
  kReadNextBlock,
  /// The read of the next block, into which a line runs on.
  kReadRestOfLine,
  /// A block of the line writer's, full, handed to the system for the line that follows.
  kWriteOut,
};

/// What a run of FileLayer::PassLines did.
struct PassedLines {
  /// The lines passed, to either file.
  long lines = 0;
  /// The lines sent to the second file.
  long second = 0;
  /// Whether the last line passed was routed kFirstThenEnd.
  bool ended = false;
};

/// Opens the device paths (KYBD:, SCRN:, ...) for the file layer.
class DeviceOpener {
 public:
  virtual ~DeviceOpener() = default;
  /// Opens `path` as a device in `mode` into `file`, or raises the open's error.
  virtual void Open(const DevicePath& path, Mode mode, OpenFile* file,
                    const std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1>& table) = 0;
};

/// A file the run read, once for all the opens of it.
struct ReadRecord {
  /// Its path as the user gave it, in the form a listing prints it (see ListedPath).
  std::string listed;
  /// The file on disk.
  uint64_t volume = 0;
  uint64_t file_id = 0;
};

/// The open-file table and the file operations.
class FileLayer {
 public:
  /// A layer over `system` whose lines live in `memory`; `devices` opens device paths
  /// (nullptr: every device path is unavailable); `diagnostics` hears of names that match
  /// several entries in another letter case (nullptr: nobody).
  FileLayer(System& system, StringMemory& memory, DeviceOpener* devices = nullptr,
            Diagnostics* diagnostics = nullptr);
  /// Releases the descriptors still open, writing nothing more.
  ~FileLayer();

  /// From now on a lone LF ends a line of every file opened (devices keep their own rules):
  /// a file then reads as if each LF not directly after a CR were CR LF.
  void SetLineFeedEndsLines(bool on) { line_feed_ends_lines_ = on; }

  /// From now on the writes of the run go where `staging` says (see Staging): with kReplace
  /// and kCompare, the outputs (the files of the user's opened for output) and the run's own
  /// files are temporary files made for the run (see StagedFiles), and an output's opens for
  /// reading read its temporary file; kCompare refuses a device or any other file than a
  /// regular one as an output (75), kReplace writes such an output in place.
  void SetStaging(Staging staging) { staged_.SetMode(staging); }
  /// After a completed run with kReplace or kCompare, the outputs closed: compares each staged
  /// output with the file it stands for (none for a device, or a file that is no regular one).
  /// Raises the error of a failing open or read.
  std::vector<StagedOutput> CompareStaged() { return staged_.Compare(); }
  /// Then: each staged output that differs takes the place of the file it stands for, in one
  /// step (see StagedFiles::PutOutputsInPlace). Raises the error of a refused rename; the
  /// temporary files then go at CloseAll.
  void ReplaceByStaged() { staged_.PutOutputsInPlace(); }
  /// Or: the staged outputs are removed, and the files they stand for stay as they are.
  void DropStagedOutput() { staged_.DropOutputs(); }
  /// The output (as the run was given it) whose comparison or replacement raised the error of
  /// CompareStaged or ReplaceByStaged; "" when neither did.
  const std::string& StagedOutputAtWork() const { return staged_.output_at_work(); }
  /// Before the run writes anything: the file `path` names (in any letter case, symbolic links
  /// followed, here and only here) is the one that is to get its bytes at once at the end (see
  /// StageWhole). Raises 64 for a device name or a path that names no file, 75 for a directory
  /// or a read-only file, 76 for a loop of links.
  void ReserveWhole(std::string_view path);
  /// The first of two steps that give the file reserved the bytes `bytes` at once, so that a
  /// reader finds the old bytes or the new, never a part: a temporary file beside it, written.
  /// Raises 55 when it is a file the run read (see reads()) or the file `output` names; else
  /// the error of a failing step, the temporary file removed. The temporary file stays among
  /// the run's until PutWholeInPlace, or the run's end removes it.
  void StageWhole(std::string_view bytes, std::string_view output);
  /// The second: the temporary file is renamed over the file (and removed when refused); a
  /// file that is no regular one (a device, a FIFO) is written to as it is instead.
  void PutWholeInPlace() { staged_.PutWholeInPlace(); }
  /// From now on every file of the user's opened for reading is noted, once (see reads()).
  void RecordReads() { record_reads_ = true; }
  /// The files read since RecordReads, in the order they were first opened; none the run
  /// writes.
  const std::vector<ReadRecord>& reads() const { return reads_; }
  /// `path` in the form a listing prints it, in the letter case of a file there.
  std::string ListedForm(std::string_view path);

  /// What ScanFile found at a path.
  enum class Scanned {
    /// A regular file, read to the end of its data.
    kRead,
    /// Nothing there.
    kMissing,
    /// Something that is no regular file (a directory, a FIFO, a device), which was not read.
    kNotRegular,
    /// A path or a file that could not be looked at or read (it tells why when it is opened).
    kUnreadable,
    /// A regular file among those seen already, not read again.
    kSeen,
  };
  /// A look ahead of the run, which no failure ends (but an interruption): when `path` (in any
  /// letter case) names a regular file that is none of `*seen`, adds it there and reads it (see
  /// ScanForWord) for the lines that hold `word`, into `*lines`; lines end as in the files the
  /// run opens. An empty `word` only looks at what is there.
  Scanned ScanFile(std::string_view path, std::string_view word, std::vector<FileAt>* seen,
                   std::vector<ScannedLine>* lines);
  /// The number of the line that begins `offset` bytes into the file `path` names (see
  /// ScanFile), for the diagnostics after a failure; 0 when it cannot be read.
  long LineNumberIn(std::string_view path, int64_t offset);
  /// Raises error 55 when `path` names the same file as `others[i]` (as RefuseSameFile tells),
  /// with the cause "it is " and `words[i]`; a path that cannot be looked at counts as none,
  /// and raises nothing (its open tells why in its turn).
  void RefuseIfOneOf(std::string_view path, const std::vector<Text>& others,
                     const std::vector<std::string>& words);

  /// The lowest file number that names no open file; 256 when all are taken.
  int NextFreeNumber() const;
  /// Opens `path` under `number` in `mode`; `owner` kRun for a file of the run's own, which is
  /// never reached through a link.
  void Open(std::string_view path, int number, Mode mode, FileOwner owner = FileOwner::kUser);
  /// -1 when the file open for reading has no data left, else 0.
  int EndOfFile(int number);
  /// The size of the file in bytes; output is written out first.
  int32_t FileLength(int number);
  /// The next line of a file open for reading, without its line end.
  Text ReadLine(int number);
  /// Moves lines of the disk file `from`, open for reading, to the disk files `first` and
  /// `second`, open for writing (they may be one), as `route` (called with each line's bytes)
  /// decides, each with a CR LF line end: one line after another, for as long as each holds
  /// no LF, NUL or 0x1A, ends at a CR (and an LF after it) or for a file read for LF line ends
  /// at an LF, is no longer than `longest`, and is not routed kStop. A line may run on from
  /// the end of the block into the next. The line it stops before is left for ReadLine, and
  /// it stops before the last line of a file that ends without a line end. The line writer's
  /// write-outs and the reads of next blocks are the same calls in the same order as reading
  /// and writing the lines one by one; `before(step, number)` is told of each before it is
  /// made, and it may fail as there.
  template <typename Route, typename Before>
  PassedLines PassLines(int from, int first, int second, size_t longest, Route&& route,
                        Before&& before);
  /// Copies the lines of the disk file `from`, open for reading, that end in CR LF to the disk
  /// file `to`, open for writing, as PassLines would pass each of them unchanged, the lines
  /// of a block at once.
  template <typename Before>
  void CopyLines(int from, int to, size_t longest, Before&& before);
  /// Writes `line` and a line end to a file open for output or appending.
  void WriteLine(int number, std::string_view line);
  /// Closes the file (output is written out first); nothing for a number not in use.
  void Close(int number);
  /// Deletes the files `path` names; "*" and "?" in its last component match several.
  void Delete(std::string_view path);
  /// Closes every open file (the run end); raises the first failure, that file closed.
  void CloseAll();
  /// Closes the output `number` without writing what waits in its block or making its
  /// pending cut, so that the file keeps the bytes it had: for a run that fails before it
  /// wrote anything to it. Nothing for a number not in use.
  void LeaveUnwritten(int number) noexcept;
  /// Deletes the file of the run's own at `path` (see FileOwner::kRun), which must be the file made
  /// there in this run: another file at the name is left as it is (error 75), none at all is
  /// error 53. The handle held on the file is given up first.
  void DeleteOwn(std::string_view path);
  /// Raises error 55 when `path` names the same file as one of `others`: the same identity
  /// path as found in any letter case, the same file on disk, or, for two paths of which
  /// neither exists, the same place where a file would be made (symbolic links followed,
  /// also to where no file is yet) in any letter case. Devices and paths that cannot name a
  /// file are left out. A status call that fails raises its error: a file that cannot be
  /// looked at never counts as another file.
  /// `also`, when not empty, is one more path of the others.
  void RefuseSameFile(std::string_view path, const std::vector<Text>& others,
                      std::string_view also = {});
  /// Raises error 55 when the disk file open under `number` is, on disk, the file that one of
  /// `others` or `more` names now: for a file opened for writing, before the first
  /// byte of it is written out, so that a name changed since RefuseSameFile cannot lead the
  /// writes into another file; the file is then closed again with nothing written to it.
  /// Paths that name no file, devices, and paths that cannot name a file are left out; a
  /// status call that fails raises its error.
  void RefuseOpenSameFile(int number, const std::vector<Text>& others,
                          const std::vector<Text>& more = {});
  /// Takes the lock of the regular file open for output under `number`, which the run writes in
  /// place, before the first byte of it is written out (its old bytes cut): another run that
  /// writes it holds the lock, and this one ends with error 70 then, the file closed with
  /// nothing written to it. Nothing for a device, a FIFO, a staged output (the run's own
  /// temporary file) or a file system without locks.
  void LockOutput(int number);
  /// Raises error 55 when the disk file open under `number` is, on disk, a file that this run
  /// writes: one open for output or appending, or the run's own file (it is then closed
  /// again). For a file opened for reading, before its first byte is read.
  void RefuseWrittenFile(int number);
  /// Whether the file open under `number` is a regular file of the file system (not a
  /// directory, FIFO or device); error 52 when the number names no open file.
  bool IsRegularFile(int number);
  /// Raises error 55 unless the disk file open under `again` is, on disk, the file open under
  /// `number`: for a file opened again by its name, which another process may have changed.
  /// `again` is closed then, nothing read of it.
  void RequireSameFile(int number, int again);
  /// Starts the regular file open for output under `number` over: what waits in its block is
  /// dropped, writing goes on from its start, and its old content is cut at the next write-out
  /// (as at an open for output). Error 54 for any other file.
  void Rewind(int number);

  /// The index of the first of `others` that names the same file as `path` (as RefuseSameFile
  /// tells), or -1.
  long SameFileIndex(std::string_view path, const std::vector<Text>& others);

  // For the diagnostics after a failure, never on the way of a run that goes well.

  /// The identity path of `path` as the system is given it, or "" when the path is refused.
  std::string FullPath(std::string_view path);
  /// The status of the file `path` names, in any letter case (kMissingFile for a path that
  /// names no file).
  SystemReason Examine(std::string_view path, FileStatus* status);
  /// Whether this user may `access` the file `path` names, in any letter case, or with `folder`
  /// the folder that holds it: kNone, kAccessRefused, or why it could not be looked at.
  SystemReason MayAccess(std::string_view path, OpenRequest::Access access, bool folder);
  /// Whether a file is at `path`, in any letter case (a device name counts as one: its open
  /// tells), and when one is, its kind in `*kind` (kCharacterDevice for a device name). Raises
  /// 64 or 68 for a path that is refused, and the error of a status call or a folder listing
  /// that fails for another reason than a missing name: a file that cannot be looked at is
  /// never taken for none.
  bool FileExists(std::string_view path, FileStatus::Kind* kind = nullptr);
  /// Whether the working folder has been removed (or moved away): the system no longer knows
  /// a path for it.
  bool WorkingFolderGone();
  /// Whether the regular file open under `number` has another size or time stamp now than when
  /// it was opened: another process changed it meanwhile. False when that cannot be learnt.
  bool ChangedSinceOpened(int number);
  /// For a disk file whose reading stopped at a 0x1A before its physical end: the bytes after
  /// that 0x1A, which no reader takes; else 0.
  int64_t BytesAfterEndMark(int number);
  /// The identity path of the file that the last write-out that found the disk full closed
  /// (under `number`), for the diagnostics; empty for none.
  std::string ClosedByFullDisk(int number) const {
    return number == full_disk_number_ ? full_disk_identity_ : std::string();
  }
  /// The name that the last letter-case lookup left as spelled because several entries match
  /// it; empty when there was none.
  const std::string& AmbiguousName() const { return cases_.ambiguous(); }

  /// The entry of an open number, or nullptr when the number names no open file: for the
  /// layer's own line reader and writer, the diagnostics after a failure, and the tests.
  const OpenFile* OpenEntry(int number) const {
    return number >= 1 && number <= kMaxFileNumber ? table_[number].get() : nullptr;
  }

 private:
  OpenFile* MutableEntry(int number) {
    return number >= 1 && number <= kMaxFileNumber ? table_[number].get() : nullptr;
  }
  /// With no line end left in the block of `in` after `at`: takes the bytes before `at`, and
  /// reads the next block behind the bytes left, where the line reader would read it, the
  /// bytes left being part of its line, and tells `before` first. False when the bytes left
  /// are too many to carry (they are left for ReadLine) or the data has ended. Reading then
  /// stands at the block's `consumed` and `held`.
  template <typename Before>
  static bool ReadOnBehind(OpenFile& in, int from, size_t longest, size_t at, Before& before);
  /// The next special byte of a file open for reading at or after `at`, or `held` when there
  /// is none: from the marks of the word `at` is in and of the next word (a line of up to 64
  /// bytes ends in one of them); a longer line looks further.
  static size_t SpecialByteFrom(const OpenFile& file, size_t at);
  /// Whether `file` is a disk file open for writing through whole blocks.
  static bool IsBlockWriter(const OpenFile* file);
  /// The entry of `number`; error 52 when it names no open file.
  OpenFile& Entry(int number);
  /// Error 55 when a file open in any mode has this identity or is this file on disk.
  void RefuseIfOpen(CasedPath* path);
  /// The status of the file at `path`, looked up in other letter cases when it is missing as
  /// spelled.
  SystemReason StatFound(CasedPath* path, FileStatus* status);
  /// The identity of the file `path` names, or nothing (`path` empty) for a device or a path
  /// that cannot name a file; raises the error of a failing status call.
  FileIdentity IdentityOf(std::string_view path);
  /// Whether the disk file open under `number` is, on disk, the file `path` names now.
  bool IsOpenFile(const OpenFile& file, std::string_view path);
  /// A spill file the run made for itself at its fixed name, once it was made: the identity path
  /// it is opened by (as spelled), its status then, and a handle held on it until it is deleted
  /// or the run ends (kNoHandle: given up).
  struct MadeFile {
    std::string path;
    FileStatus status;
    Handle held = kNoHandle;
  };
  /// The file made at the identity path `path` (as spelled) and not given up, or nullptr.
  MadeFile* MadeFileAt(const std::string& path);
  /// Gives up the handle held on a file made, if it holds one.
  void ReleaseMadeFile(MadeFile* own);
  /// Gives up the handles held on all of them.
  void ReleaseMadeFiles();
  /// Opens the staged file `made` under `number` in `mode`, as the file at the identity path
  /// `identity` that it stands for.
  void OpenStaged(const Temporary& made, int number, Mode mode, const std::string& identity);
  /// Notes the disk file just opened for reading from `given`, if it is a new one.
  void NoteRead(std::string_view given, const OpenFile& file);
  /// Closes the open file `number` without writing anything out, and raises error 55 with
  /// `cause`: it is a file the run must not write or read under that number.
  [[noreturn]] void Disown(int number, const std::string& cause) {
    Abandon(number, error::kFileAlreadyOpen, cause);
  }
  /// Closes the open file `number` without writing anything out, and raises `error` with
  /// `cause`.
  [[noreturn]] void Abandon(int number, int error, const std::string& cause);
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
  /// Put of `line`, then of CR LF, in one pass where the file is written in blocks.
  void PutLine(OpenFile& file, const char* line, size_t size);
  void Remove(int number);

  System& system_;
  StringMemory& memory_;
  /// Opens the device paths (nullptr: none).
  DeviceOpener* devices_;
  /// The kind of every file of the file system.
  DiskFileKind disk_kind_;
  /// The current directory, asked for once for all the paths of the run.
  CurrentDirectoryCache current_directory_;
  LetterCase cases_;
  /// The target of the last same-file test, as looked up, for the open that follows it.
  CasedPath checked_;
  /// That target as spelled.
  std::string checked_spelling_;
  /// The open-file table by file number (entry 0 is never used).
  std::array<std::unique_ptr<OpenFile>, kMaxFileNumber + 1> table_;
  /// The spill files made at their fixed names (merging.ok, the section files of a modern
  /// merge): only without staging.
  std::vector<MadeFile> made_files_;
  /// Whether files opened read a lone LF as a line end.
  bool line_feed_ends_lines_ = false;
  /// The kind of the null files of kDiscard.
  NullFileKind null_kind_;
  /// The temporary files of the build options, and what each stands for.
  StagedFiles staged_;
  /// Whether the files read are noted, and those noted.
  bool record_reads_ = false;
  std::vector<ReadRecord> reads_;
  /// The line being read, its room reused from line to line.
  std::string line_;
  /// The blocks of ScanFile, their room reused from file to file.
  std::vector<char> scan_buffer_;
  /// The file the last write-out that found the disk full closed (see ClosedByFullDisk).
  int full_disk_number_ = 0;
  std::string full_disk_identity_;
};

/// Whether `name` matches `pattern`: "*" any run of characters, "?" any one, letters in
/// any case; a name that begins with a dot matches no pattern with a wildcard.
bool MatchesWildcard(std::string_view name, std::string_view pattern);

}  // namespace incjoin

// The line loops, inline for the run's hot path.
#include "services/files/file_layer_loops.h"  // IWYU pragma: export

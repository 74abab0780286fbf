// The service operations as the merge code invokes them.
//
// Each operation takes the place in the merge code that invokes it and records
// it before it runs (one store), so that a failure inside it reports that place
// in its failure address. A failure on its way up is told what the place was
// doing and to which file, for the diagnostic line after the report.
// The merge code itself never looks at an error: a failing operation ends the
// run.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "merge/head_word.h"
#include "merge/merge_diagnostics.h"
#include "merge/places.h"
#include "merge/run_options.h"
#include "services/console/console.h"
#include "services/errors/fatal_error.h"
#include "services/errors/starting_folder.h"
#include "services/files/file_layer.h"
#include "services/run/call_place.h"
#include "services/text/text.h"

namespace incjoin {

/// The most entries an include list can have.
inline constexpr long kMaxListEntries = 16384;

/// The places of the merge code whose calls the system calls of Runtime::PassLines stand for.
struct PassPlaces {
  /// The end-of-file test (or the read) that would read the next block after a line.
  Place next_block;
  /// The read that would read the rest of a line from the next block.
  Place rest_of_line;
  /// The write that would hand a full block to the system.
  Place write;
  /// The place of `step`.
  constexpr Place Of(PassStep step) const {
    switch (step) {
      case PassStep::kReadNextBlock:
        return next_block;
      case PassStep::kReadRestOfLine:
        return rest_of_line;
      case PassStep::kWriteOut:
        break;
    }
    return write;
  }
};

/// The services of the merge code.
class Runtime : public CallPlace {
 private:
  // Used by the block-wise operations below; defined first, as those deduce their types.
  /// The longest line that the read takes without error 14 or 5, and with `room_for_copy`
  /// whose normalised copy Normalise finds room for too.
  size_t LongestLine(bool room_for_copy) const { return LongestLineBeside(0, room_for_copy); }
  /// LongestLine, were `taken` more bytes of the string memory live (values and headers).
  size_t LongestLineBeside(size_t taken, bool room_for_copy) const {
    // The line read needs room for itself, and with its copy for as much again, each value
    // with its block header; an empty line needs none.
    const size_t largest = memory_.LargestValue();
    const size_t room = largest > taken ? largest - taken : 0;
    size_t longest = room < static_cast<size_t>(kMaxLineLength) ? room : kMaxLineLength;
    if (room_for_copy) {
      const size_t with_copy =
          room > StringMemory::kHeaderSize ? (room - StringMemory::kHeaderSize) / 2 : 0;
      if (with_copy < longest) longest = with_copy;
    }
    return longest;
  }

  /// Runs `operation(before)` for the file layer's block-wise operations: `before(step, number)`
  /// records the place `place_of(step)` before each system call, and a failure on its way up
  /// is told what that place was doing.
  template <typename PlaceOf, typename Operation>
  auto Passing(PlaceOf&& place_of, Operation&& operation) {
    Place place{};
    int number = 0;
    try {
      return operation([&](PassStep step, int file) {
        place = place_of(step);
        number = file;
        Record(place);
      });
    } catch (FatalError& failure) {
      failure.SetPlace(static_cast<uint16_t>(place));
      diagnostics_.Describe(failure, place, number, nullptr);
      throw;
    }
  }

 public:
  /// Operations over these services for a run of `options`, whose paths printed for build tools
  /// are seen from `start`; warnings and the lines after configuration messages go to
  /// `diagnostics` (nullptr: nowhere).
  Runtime(FileLayer& files, Console& console, StringMemory& memory, const RunOptions& options,
          const StartingFolder& start, Diagnostics* diagnostics = nullptr)
      : files_(files),
        console_(console),
        memory_(memory),
        options_(options),
        start_(start),
        diagnostics_(files, options, diagnostics) {}

  /// The merge code's diagnostics: its warnings and notes, and what it notes down as it goes for
  /// the description of a failure.
  MergeDiagnostics& diagnostics() { return diagnostics_; }
  /// What the merge code notes down as it goes (see MergeDiagnostics::notes).
  RunNotes& notes() { return diagnostics_.notes(); }

  /// The lowest free file number.
  int FreeFile(Place place);
  /// Opens a file or device.
  void Open(Place place, const Text& path, int number, Mode mode);
  /// Opens a file of the run's own, the spill file or a section file (see FileOwner::kRun),
  /// which is never reached through a link.
  void OpenOwn(Place place, const Text& path, int number, Mode mode);
  /// Closes a file; nothing for a number not in use.
  void Close(Place place, int number);
  /// Whether a file open for reading has no data left.
  bool AtEnd(Place place, int number);
  /// The length of an open file in bytes.
  int32_t FileLength(Place place, int number);
  /// Reads the next line.
  Text ReadLine(Place place, int number);
  /// Writes a line and its line end.
  void WriteLine(Place place, int number, const Text& line) {
    WriteLine(place, number, line.view());
  }
  /// Writes bytes as a line and its line end.
  void WriteLine(Place place, int number, std::string_view line) {
    Guarded(place, number, nullptr, [&] { files_.WriteLine(number, line); });
  }
  /// Moves lines of `from` to `first` or `second` as `router(line)` decides (see
  /// FileLayer::PassLines): the lines that the end-of-file test, the read and the write would
  /// take at their places; with `room_for_copy` only lines whose normalised copy Normalise
  /// would find room for. `router.PlaceOf(step)` names the place whose call each system call
  /// stands for, which a failure reports. The line it stops before is left for the operations
  /// above.
  template <typename Router>
  PassedLines PassLines(int from, int first, int second, bool room_for_copy, Router& router) {
    if (options_.line_by_line) return PassedLines();
    const size_t longest = LongestLine(room_for_copy);
    return Passing([&](PassStep step) { return router.PlaceOf(step); },
                   [&](auto&& before) {
                     return files_.PassLines(from, first, second, longest, router, before);
                   });
  }
  /// The longest line that PassLines takes with `room_for_copy` while values of `taken` bytes
  /// more (headers included) are live.
  size_t LongestPassedBeside(size_t taken) const {
    return options_.line_by_line ? 0 : LongestLineBeside(taken, true);
  }
  /// Copies lines of `from` to `to` as PassLines would with a router that sends every line to
  /// `first`, the lines of a block at once; `places` names the places of its system calls.
  void CopyLines(int from, int to, const PassPlaces& places) {
    if (options_.line_by_line) return;
    const size_t longest = LongestLine(false);
    Passing([&](PassStep step) { return places.Of(step); },
            [&](auto&& before) { files_.CopyLines(from, to, longest, before); });
  }
  /// The place of the merge code whose operation is under way, or was last.
  uint16_t Last() const override { return last_place_; }
  /// What the run is asked to do.
  const RunOptions& options() const { return options_; }
  /// Whether the merge keeps the units of today's BASIC whole (--modern).
  bool modern() const { return options_.modern; }
  /// Whether the progress lines are left out (see RunOptions::Quiet).
  bool quiet() const { return options_.Quiet(); }
  /// The control file the user named (-f), or empty for incJoin.dat.
  const std::string& control_file() const { return options_.control_file; }
  /// The files the command line names in place of a control file's entries (-o).
  const NamedFiles& named_files() const { return options_.named; }
  /// The folder the paths of the listing and of the depfile are seen from (-C).
  const StartingFolder& start() const { return start_; }
  /// The string memory the values live in.
  StringMemory& memory() { return memory_; }
  /// Where the file open under `number` is on disk; false for a device.
  bool FileOnDisk(int number, uint64_t* volume, uint64_t* file_id) const {
    const OpenFile* file = files_.OpenEntry(number);
    if (file == nullptr || IsDevice(*file)) return false;
    *volume = DiskOf(*file).volume;
    *file_id = DiskOf(*file).file_id;
    return true;
  }
  /// Whether `path` names a file that is there, in any letter case; a path that cannot be
  /// looked at ends the run with its error (see FileLayer::FileExists).
  bool Exists(Place place, const Text& path, FileStatus::Kind* kind = nullptr) {
    return Guarded(place, 0, &path, [&] { return files_.FileExists(path.view(), kind); });
  }
  /// Ends the run with error `error_number` at `place`, found by the merge code itself: the
  /// diagnostic is about `where` ("a.bi:12") and says `what`.
  [[noreturn]] void Fail(Place place, int error_number, const std::string& where,
                         const std::string& what);
  /// Deletes the files a path names.
  void Delete(Place place, const Text& path);
  /// Deletes a file of the run's own, which must be the one the run made.
  void DeleteOwn(Place place, const Text& path);
  /// Whether an open file is a regular file (no directory, FIFO or device).
  bool IsRegularFile(Place place, int number);
  /// Error 55 when the open file `number` is, on disk, a file that one of `others` or `more`
  /// names now.
  void RefuseOpenSameFile(Place place, int number, const std::vector<Text>& others,
                          const std::vector<Text>& more);
  /// A look ahead at the file `path` for the lines that hold `word` (see FileLayer::ScanFile):
  /// no failure of it ends the run, but an interruption.
  FileLayer::Scanned ScanFile(Place place, std::string_view path, std::string_view word,
                              std::vector<FileAt>* seen, std::vector<ScannedLine>* lines) {
    return Guarded(place, 0, nullptr, [&] { return files_.ScanFile(path, word, seen, lines); });
  }
  /// Error 55 when `path` names one of `others`, the cause naming which (see
  /// FileLayer::RefuseIfOneOf).
  void RefuseIfOneOf(Place place, const Text& path, const std::vector<Text>& others,
                     const std::vector<std::string>& words) {
    Guarded(place, 0, &path, [&] { files_.RefuseIfOneOf(path.view(), others, words); });
  }
  /// Takes the lock of the output open under `number`: error 70 when another run holds it.
  void LockOutput(Place place, int number);
  /// Closes an output to which nothing has been written yet, leaving its bytes as they were
  /// (see FileLayer::LeaveUnwritten); it cannot fail.
  void LeaveUnwritten(int number) noexcept { files_.LeaveUnwritten(number); }
  /// Error 55 when the open file `number` is, on disk, a file that the run writes.
  void RefuseWrittenFile(Place place, int number);
  /// Error 55 unless the file open under `again` is, on disk, the one open under `number`.
  void RequireSameFile(Place place, int number, int again);
  /// Starts the file open for output under `number` over from its start.
  void Rewind(Place place, int number);
  /// Error 55 when `path` names the same file as one of `others`.
  void RefuseSameFile(Place place, const Text& path, const std::vector<Text>& others);
  /// Error 55 when `path` names the same file as one of `others` or as `also`.
  void RefuseSameFile(Place place, const Text& path, const std::vector<Text>& others,
                      const Text& also);

  /// Compares the staged outputs with the files they stand for (see FileLayer::CompareStaged).
  std::vector<StagedOutput> CompareStaged(Place place) {
    return Guarded(place, 0, nullptr, [&] { return files_.CompareStaged(); });
  }
  /// Puts the staged output in the place of the file it stands for.
  void ReplaceByStaged(Place place) {
    Guarded(place, 0, nullptr, [&] { files_.ReplaceByStaged(); });
  }
  /// Removes the staged output; the file it stands for stays as it is.
  void DropStagedOutput() { files_.DropStagedOutput(); }
  /// The files the run read, once each, in the order first opened.
  const std::vector<ReadRecord>& Reads() const { return files_.reads(); }
  /// `path` in the form a listing prints it.
  std::string ListedForm(std::string_view path) { return files_.ListedForm(path); }
  /// Finds now the file `path` names that is to get its bytes at once at the end (see
  /// FileLayer::ReserveWhole).
  void ReserveWhole(Place place, const Text& path) {
    Guarded(place, 0, &path, [&] { files_.ReserveWhole(path.view()); });
  }
  /// Writes `bytes` for that file under a temporary name (see FileLayer::StageWhole).
  void StageWhole(Place place, std::string_view bytes, std::string_view output) {
    Guarded(place, 0, nullptr, [&] { files_.StageWhole(bytes, output); });
  }
  /// See FileLayer::PutWholeInPlace.
  void PutWholeInPlace(Place place) {
    Guarded(place, 0, nullptr, [&] { files_.PutWholeInPlace(); });
  }
  /// Writes bytes to standard output as they are, for another program to read.
  void WriteRaw(Place place, std::string_view bytes) {
    Guarded(place, 0, nullptr, [&] { console_.WriteRaw(bytes); });
  }

  /// Prints a text item on the console.
  void Print(Place place, const Text& text, ItemEnd end);
  /// Prints an integer item on the console.
  void PrintInteger(Place place, long value, ItemEnd end);

  /// A text value of fixed bytes.
  Text Literal(Place place, std::string_view bytes);
  /// The one-byte value of a code.
  Text Chr(Place place, int code);
  /// a followed by b.
  Text Concat(Place place, const Text& a, const Text& b);
  /// s with A to Z made lower case.
  Text Lower(Place place, const Text& s);
  /// s without leading and trailing spaces.
  Text Trim(Place place, const Text& s);
  /// The head of s upper-cased and without leading and trailing spaces: the normalised line,
  /// looked at where it stands. The normalised copy of a line needs room for all of s in the
  /// string memory; error 14 when the store has none, though no copy is made.
  NormalisedHead Normalise(Place place, const Text& s);
  /// The first `count` bytes of s.
  Text Left(Place place, const Text& s, int count);
  /// The last `count` bytes of s.
  Text Right(Place place, const Text& s, int count);
  /// An include list of `entries` empty paths; error 9 above kMaxListEntries, 7 without memory.
  std::vector<Text> CreateList(Place place, long entries);

 private:
  FileLayer& files_;
  Console& console_;
  StringMemory& memory_;
  /// The place whose operation is under way, or was last (see CallPlace).
  uint16_t last_place_ = 0;
  /// What the run is asked to do, and where the paths printed for build tools are seen from.
  const RunOptions& options_;
  StartingFolder start_;
  /// The merge code's diagnostics.
  MergeDiagnostics diagnostics_;

  /// Records the place whose invocation is under way: one store.
  void Record(Place place) { last_place_ = static_cast<uint16_t>(place); }

  /// Runs `operation` for `place`, and tells a failure on its way up what the place was doing
  /// (to file `number`, or `path`); nothing more happens unless it fails.
  template <typename Operation>
  auto Guarded(Place place, int number, const Text* path, Operation&& operation)
      -> decltype(operation()) {
    Record(place);
    try {
      return operation();
    } catch (FatalError& failure) {
      failure.SetPlace(static_cast<uint16_t>(place));
      diagnostics_.Describe(failure, place, number, path);
      throw;
    } catch (const std::bad_alloc&) {
      FatalError failure = FatalError::ForError(error::kOutOfMemory);
      failure.SetPlace(static_cast<uint16_t>(place));
      diagnostics_.Describe(failure, place, number, path);
      throw failure;
    }
  }
};

}  // namespace incjoin

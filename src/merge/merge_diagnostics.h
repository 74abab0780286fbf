// The diagnostics of the merge code: what failed and on which file, said
// after a fatal error report; what a configuration message looked for; and
// warnings about files that the run reads in a way their writer may not have
// meant (LF line ends, a byte-order mark, a key with spaces).
//
// Everything here runs after a failure, after a message, or once per file:
// never per line of an include file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "merge/control_refusal.h"
#include "merge/places.h"
#include "merge/run_options.h"
#include "services/errors/diagnostics.h"
#include "services/errors/fatal_error.h"
#include "services/files/file_layer.h"
#include "services/text/text.h"

namespace incjoin {

/// Where the paths of the run came from, kept up by the merge code as it goes (a few stores per
/// file and per control-file line).
struct RunNotes {
  /// The control file as the user named it (-f), or incJoin.dat.
  std::string control_name = "incJoin.dat";
  /// Whether the user named it.
  bool control_named = false;
  /// The control-file line being read, counted from 1 in each pass.
  long control_line = 0;
  /// The control-file line of the "outf=" entry that gave the output path.
  long output_line = 0;
  /// The control file read as empty but is no regular file (a FIFO, say), so it was kept.
  bool control_kept = false;
  /// The control-file line of each include path, by include index.
  std::vector<long> include_lines;
  /// The include file under way, or -1.
  long include_index = -1;
  /// The output path, once known.
  const Text* output_path = nullptr;
  /// The procedures output of a modern merge, once known (nullptr or empty: none), the
  /// control-file line of its "proc=" entry (0: none, the command line named it), and the
  /// number it is open under (0: not open).
  const Text* procedures_path = nullptr;
  long procedures_line = 0;
  int procedures_number = 0;
  /// The include list, once made.
  const std::vector<Text>* includes = nullptr;
  /// The control file is only read, never made or deleted: by -f (control_named), or by
  /// --atomic, --check or --list.
  bool control_only_read = false;
  /// The files to merge are named on the command line (-o): there is no control file, and a
  /// place that would be a line of it is the FILE's place among the arguments (`include_lines`
  /// and `control_line` count the FILEs from 1).
  bool named_on_command_line = false;

  // A modern merge.

  /// The file it reads (see PlaceFile::kMerged) as the user named it, and the lines read of it
  /// so far (nullptr: none).
  std::string merged_path;
  const long* merged_line = nullptr;
  /// The file an $INCLUDE line names, on its way in, and where that line stands ("a.bi:12");
  /// when it is found in neither place looked in, the path from the working folder, which is
  /// the second place (the first is expansion_path, from the folder of the file that holds the
  /// line).
  std::string expansion_path;
  std::string expanding_from;
  std::string expansion_second;
  /// For the look ahead at the $INCLUDE lines: the file that holds the line under way, and
  /// where the line begins in it (-1: none), in place of `expanding_from`.
  std::string expanding_file;
  int64_t expanding_offset = -1;
  /// How many files of a chain of $INCLUDE lines are open, the listed include that begins the
  /// chain counted (0: none), and that include.
  long expansion_depth = 0;
  std::string chain_first;
  /// The block or conditional region open in the file it reads: the line number of its opening
  /// line (0: none is open), what it is ("SUB block") and the line that closes it ("END SUB").
  long open_unit_line = 0;
  const char* open_unit = "";
  const char* open_unit_end = "";
};

/// Keeps a note and puts it back when the scope ends, also on the way of a failure (which has
/// been described by then).
template <typename T>
class KeptNote {
 public:
  explicit KeptNote(T& note) : note_(note), saved_(note) {}
  ~KeptNote() { note_ = std::move(saved_); }
  KeptNote(const KeptNote&) = delete;
  KeptNote& operator=(const KeptNote&) = delete;

 private:
  T& note_;
  T saved_;
};

/// Points the notes at the run's paths (RunNotes::output_path, procedures_path, includes) and,
/// when it goes, away from them again: the notes never point at paths that are gone, however
/// the scope that holds them ends.
class PathsNote {
 public:
  explicit PathsNote(RunNotes& notes) : notes_(notes) {}
  ~PathsNote() {
    notes_.output_path = nullptr;
    notes_.procedures_path = nullptr;
    notes_.includes = nullptr;
  }
  PathsNote(const PathsNote&) = delete;
  PathsNote& operator=(const PathsNote&) = delete;

  void Output(const Text* path) { notes_.output_path = path; }
  void Procedures(const Text* path) { notes_.procedures_path = path; }
  void Includes(const std::vector<Text>* paths) { notes_.includes = paths; }

 private:
  RunNotes& notes_;
};

/// Notes the file a merge reads (see RunNotes::merged_path), and how deep in a chain of
/// $INCLUDE lines it stands (0: the line rules read it), for as long as it is read; then puts
/// back what was noted before.
class MergedFileNote {
 public:
  /// `path` as the user named it, `line` the count of its lines read, kept up by the reader.
  MergedFileNote(RunNotes& notes, std::string path, const long* line, long depth)
      : path_(notes.merged_path), line_(notes.merged_line), depth_(notes.expansion_depth) {
    notes.merged_path = std::move(path);
    notes.merged_line = line;
    notes.expansion_depth = depth;
  }

 private:
  KeptNote<std::string> path_;
  KeptNote<const long*> line_;
  KeptNote<long> depth_;
};

/// Notes the block or region `kind` whose opening line is line `line` of the file read, for as
/// long as it is open: a plain store or two, the words are made only for a failure.
class OpenUnitNote {
 public:
  /// `what` names the block ("SUB block"), `end` its closing line ("END SUB").
  OpenUnitNote(RunNotes& notes, long line, const char* what, const char* end)
      : line_(notes.open_unit_line), what_(notes.open_unit), end_(notes.open_unit_end) {
    notes.open_unit_line = line;
    notes.open_unit = what;
    notes.open_unit_end = end;
  }

 private:
  KeptNote<long> line_;
  KeptNote<const char*> what_;
  KeptNote<const char*> end_;
};

/// Why a control-file line that is no entry looks like one (a key misspelt, with ':' or a tab
/// in place of '=', blanks before it or around its '='), or nullptr when it does not.
const char* LooksLikeEntry(std::string_view line);

/// The diagnostics of the merge code.
class MergeDiagnostics {
 public:
  /// Diagnostics about the files of `files`, written on `out` (nullptr: warnings and
  /// messages go nowhere; failures are still described for the report's line).
  MergeDiagnostics(FileLayer& files, const RunOptions& options, Diagnostics* out)
      : files_(files), options_(options), out_(out) {}

  /// What the merge code notes down as it goes.
  RunNotes& notes() { return notes_; }

  /// Fills in what failed at `place` and its likely cause, unless something deeper already
  /// did. `number` is the file number the operation was given (0: none), `path` its path
  /// (nullptr: none). Never throws: a failure here leaves the context as far as it got.
  void Describe(FatalError& failure, Place place, int number, const Text* path) noexcept;

  /// Before file `number` is closed at `place`: warns once per file when a line read from an
  /// include or the control file held an LF.
  void Closing(Place place, int number);

  /// A line of the control file's first pass: warns of a byte-order mark at its start and of
  /// the first line that looks like an entry but is none.
  void ControlLine(const Text& line);

  /// An include file of the control file's list opened under `number` by the line rules: warns
  /// once when it is a file listed before, which they merge again.
  void IncludeOpened(int number);

  /// The reading of the file `path` open under `number` has ended after `lines` lines: warns of
  /// a byte-order mark at its start, unless `mark_dropped`, and of a 0x1A before its physical
  /// end, after which nothing of it was read.
  void FileRead(int number, const std::string& path, long lines, bool mark_dropped);

  /// After the control file was refused: what was looked for, and where.
  void Refused(ControlRefusal refusal);

  /// A line about a place in a file: `where` ("a.bi:12"), `kind` ("warning", "note") and what
  /// it says.
  void Tell(const std::string& where, const char* kind, const std::string& text);
  /// A line about no place in a file.
  void Say(const std::string& line);
  /// Where the include at `index` of the list was named: its control-file line, or its place
  /// among the arguments; "" when that is not known.
  std::string ListedLocation(long index) const;

 private:
  /// The path of the file a place works on.
  std::string PathOf(PlaceFile file) const;
  /// A warning about the file a place works on: at the control-file line that names it, where
  /// there is one.
  void WarnOf(PlaceFile file, const std::string& text);
  /// "incJoin.dat:N", the control-file line a place's file was named on (or for the control
  /// file's own lines, the line read), or "" for none.
  std::string LocationOf(PlaceFile file) const;
  /// The place of control-file line `line` ("incJoin.dat:3"), or of the `line`-th FILE of the
  /// command line; "" for 0.
  std::string LineLocation(long line) const;
  /// "include file 'a.bi' (incJoin.dat:3)" for the include at `index`.
  std::string IncludeFile(long index);
  /// The likely cause of error `error` at `place`, or "".
  std::string Cause(int error, Place place, PlaceFile file, int number, const std::string& path,
                    bool given_path);
  /// The place in a file where a failure is: the line of a file that a read stopped at, or the
  /// control-file line that named the file; and for a block or region that runs to the end of
  /// its file what and where it is (then true: the description is complete).
  bool DescribeLocation(int error, Place place, PlaceFile file, FailureContext* context);

  /// The files of the run, and what it is asked to do.
  FileLayer& files_;
  const RunOptions& options_;
  /// Where the lines go (nullptr: nowhere).
  Diagnostics* out_;
  /// See RunNotes.
  RunNotes notes_;
  /// The files already warned of for LF line ends, by identity path.
  std::set<std::string> line_feed_warned_;
  /// Whether a control-file line that looks like an entry has been warned of, and a "proc="
  /// entry without --modern.
  bool look_alike_warned_ = false;
  bool proc_warned_ = false;
  /// The include files opened so far (by the line rules), by the file they are on disk.
  struct OpenedInclude {
    uint64_t volume;
    uint64_t file_id;
    long index;
  };
  std::vector<OpenedInclude> opened_;
  /// Whether an include file listed twice has been warned of.
  bool listed_twice_warned_ = false;
};

}  // namespace incjoin

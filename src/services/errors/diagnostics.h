// Diagnostics: lines for the user on standard error.
//
// Standard output and every file stay exactly what the run has always
// produced; what a user needs to know beyond that (what failed and where,
// warnings, refused command lines) goes to standard error, one line each: a line
// about a place in a file begins with that place ("a.bi:12: error: "), every other
// line with "incjoin: ".
//
// The paths in a line are marked where the line is made (QuotedPath, LocationIn,
// FileLocation) and shown as seen from the folder the tool was started in when the
// line is written, so that the code that makes a line needs not know where the
// run works.
#pragma once

#include <string>
#include <string_view>

#include "services/errors/starting_folder.h"
#include "services/system/system.h"

namespace incjoin {

/// The writer of diagnostic lines on standard error.
class Diagnostics {
 public:
  /// Diagnostics written through `system`.
  explicit Diagnostics(System& system) : system_(system) {}

  /// The paths marked in the lines are shown as seen from `start`.
  void SetStartingFolder(const StartingFolder& start) { start_ = start; }

  /// Writes "incjoin: ", `text` and a line feed to standard error in one write; the outcome is
  /// not looked at, as for all console text.
  void Line(std::string_view text);
  /// Writes a line about a place in a file: `where` ("a.bi:12", its control bytes shown as
  /// Quoted shows them), ": ", `kind` ("error", "warning" or "note"), ": " and `text`, in one
  /// write. A `where` of ArgumentLocation is no place in a file: the line begins with "incjoin: ".
  void At(std::string_view where, std::string_view kind, std::string_view text);

 private:
  /// `text` with each path marked in it as seen from the starting folder, its control bytes
  /// shown as Quoted shows them; the rest as it is, or with `escape_rest` escaped too.
  std::string Shown(std::string_view text, bool escape_rest) const;

  /// The system standard error is reached through.
  System& system_;
  /// Where the paths are seen from.
  StartingFolder start_;
};

/// The location of line `line` of the file `file`, a path the run uses: "a.bi:12" as a diagnostic
/// names it.
std::string LocationIn(std::string_view file, long line);

/// The location that is the file `file` as a whole: "a.bi".
std::string FileLocation(std::string_view file);

/// The location of the FILE named `n`-th (from 1) on a command line that names the files to merge:
/// a line about it reads "incjoin: argument 3: error: ...".
std::string ArgumentLocation(long n);

/// `name` in single quotes as a diagnostic line shows it: a tab, LF or CR as \t, \n or \r, every
/// other control byte and DEL as \xHH, so that a line stays one line on the screen.
std::string Quoted(std::string_view name);

/// `path`, a path the run uses, quoted as Quoted quotes it and shown as seen from the folder the
/// tool was started in.
std::string QuotedPath(std::string_view path);

/// `name` as Quoted shows it, without the quotes.
std::string Escaped(std::string_view name);

}  // namespace incjoin

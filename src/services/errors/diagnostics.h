// Diagnostics: lines for the user on standard error.
//
// Standard output and every file stay exactly what the run has always
// produced; what a user needs to know beyond that (what failed and where,
// warnings, refused command lines) goes to standard error, one line each,
// beginning "incjoin: ".
#pragma once

#include <string>
#include <string_view>

#include "services/system/system.h"

namespace incjoin {

/// The writer of diagnostic lines on standard error.
class Diagnostics {
 public:
  /// Diagnostics written through `system`.
  explicit Diagnostics(System& system) : system_(system) {}

  /// Writes "incjoin: ", `text` and a line feed to standard error in one write; the outcome is
  /// not looked at, as for all console text.
  void Line(std::string_view text);
  /// Writes a line about a place in a file: `where` ("a.bi:12", its control bytes shown as
  /// Quoted shows them), ": ", `kind` ("error", "warning" or "note"), ": " and `text`, in one
  /// write.
  void At(std::string_view where, std::string_view kind, std::string_view text);

 private:
  /// The system standard error is reached through.
  System& system_;
};

/// The place of line `line` of `file` as a diagnostic names it: "a.bi:12".
std::string PlaceIn(std::string_view file, long line);

/// `name` in single quotes as a diagnostic line shows it: a tab, LF or CR as \t, \n or \r, every
/// other control byte and DEL as \xHH, so that a line stays one line on the screen.
std::string Quoted(std::string_view name);

/// `name` as Quoted shows it, without the quotes.
std::string Escaped(std::string_view name);

}  // namespace incjoin

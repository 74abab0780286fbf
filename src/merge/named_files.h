// The files a command line names in place of a control file's entries.
#pragma once

#include <string>
#include <vector>

namespace incjoin {

/// The files of `incjoin -o OUTPUT FILE...`: the run is the one a control file of an "outf="
/// entry and a "file=" entry for each FILE would give, and no control file is read, made or
/// deleted.
struct NamedFiles {
  /// The output, as an "outf=" entry would name it; empty: the control file names the files.
  std::string output;
  /// The files to merge, in order, as "file=" entries would name them.
  std::vector<std::string> files;
  /// The procedures output of a modern merge (--procedures), in place of a "proc=" entry, with
  /// -o or with a control file; empty: none named here.
  std::string procedures;
  /// Whether the command line names the files.
  bool given() const { return !output.empty(); }
};

}  // namespace incjoin

// The command line: the options of today's users around the run, and the files to
// merge when `-o OUTPUT FILE...` names them in place of a control file. `incjoin`
// alone is the run as it has always been.
//
// The system's getopt_long reads it, as GNU tools read theirs: `--depfile=FILE`
// and `--depfile FILE`, `-fFILE` and `-f FILE`, `--` before the operands, and a
// long option shortened to any prefix that no other option shares (`--ver`).
// Its messages are this tool's own.
#pragma once

#include <string>
#include <vector>

#include "services/system/system.h"
#include "tool.h"

namespace incjoin {

/// What a command line asks for.
struct CommandLine {
  /// What the tool is to do.
  enum Action {
    kRun,      ///< the run, with the options below
    kHelp,     ///< the usage text
    kVersion,  ///< the version line
    kRefused,  ///< nothing: the command line is wrong (see `problem`)
  };
  /// What the tool is to do.
  Action action = kRun;
  /// The options of the run, the directories of -C and the files of -o among them.
  RunOptions run;
  /// For kRefused: what is wrong, for the diagnostic line.
  std::string problem;
};

/// Reads the arguments after the program name, as a tool of `host` reads them. Options may come
/// in any order and among the operands, which keep theirs (whatever POSIXLY_CORRECT says); the
/// operands are the files to merge, which need -o, and -o needs them. It can be called any
/// number of times in a process.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, Host host = Host::kPosix);

/// The usage text of --help, in the words and line ends of `host`.
std::string UsageText(Host host = Host::kPosix);

/// The exit status when the usage text or the version line cannot be written.
inline constexpr int kTextNotWritten = 255;

/// Carries out a command line through `system` as a tool of `host` and returns the exit status:
/// the usage text, the version line (kTextNotWritten when standard output takes it not), a
/// refusal (status 2, nothing read, created or changed), or the run in the directory of -C.
int RunCommandLine(System& system, const std::vector<std::string>& arguments,
                   Host host = Host::kPosix);

}  // namespace incjoin

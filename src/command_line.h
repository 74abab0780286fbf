// The command line: the options of today's users around the run, which itself
// takes no arguments. `incjoin` alone is the run as it has always been.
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
  /// The options of the run, the directories of -C among them.
  RunOptions run;
  /// For kRefused: what is wrong, for the diagnostic line.
  std::string problem;
};

/// Reads the arguments after the program name. Options may come in any order; any argument
/// that is no option refuses the whole command line.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

/// The usage text of --help.
std::string UsageText();

/// Carries out a command line through `system` and returns the exit status: the usage text, the
/// version line, a refusal (status 2, nothing read, created or changed), or the run in the
/// directory of -C.
int RunCommandLine(System& system, const std::vector<std::string>& arguments);

}  // namespace incjoin

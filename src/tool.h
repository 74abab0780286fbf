// The whole tool over one System: the start of the run, the services, the
// merge, and the run end.
#pragma once

#include <string>
#include <vector>

#include "merge/run_options.h"
#include "services/system/system.h"

namespace incjoin {

/// The exit status of a command line that cannot be carried out (a directory of -C that cannot
/// be entered among them).
inline constexpr int kCommandLineRefused = 2;

/// Why the options of a run do not go together, or "" when they do.
std::string ConflictOf(const RunOptions& options);

/// Runs the tool once through `system` and returns its exit status.
int RunTool(System& system, const RunOptions& options = RunOptions());

}  // namespace incjoin

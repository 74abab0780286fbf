// The run driver: checks the control file, reads the output path and the
// include list out of it, and hands them to the output composition.
#pragma once

#include "merge/run_outcome.h"
#include "merge/runtime.h"

namespace incjoin {

/// The control file, always the one in the current directory.
inline constexpr char kControlFileName[] = "incJoin.dat";

/// The message for a missing or empty control file.
inline constexpr char kTemporaryNotFound[] = "Error: Temporary not found!";
/// The message for a control file without an output path.
inline constexpr char kNoPath[] = "Error: No Path Specified in Temporary!";
/// The message for a control file without include files.
inline constexpr char kNoIncludeFiles[] = "Error: No Include Files Specified in Temporary!";

/// The whole run: the control file's passes, then the merge. Returns how it ended.
RunOutcome RunMerge(Runtime& rt);

}  // namespace incjoin

// The run driver: checks the control file (incJoin.dat, or the one -f names), reads the output
// paths and the include list out of it (or takes the files the command line names), and hands
// them to the output composition.
#pragma once

#include "merge/run_outcome.h"
#include "merge/runtime.h"

namespace incjoin {

/// The whole run: the control file's passes, then the merge. Returns how it ended.
RunOutcome RunMerge(Runtime& rt);

}  // namespace incjoin

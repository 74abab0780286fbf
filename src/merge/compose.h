// The output composition: writes the merged file: the header block, the
// declarations of each include file followed by an empty line, and then the
// deferred lines from the spill file.
#pragma once

#include <vector>

#include "merge/runtime.h"

namespace incjoin {

/// Merges the include files at indexes 0 to include_count - 1 of `includes` into the
/// file at `output_path` (and a modern merge's procedures into the file at `procedures_path`,
/// when it is not empty); `control` is the control file they were read from, which no output
/// may be either.
void ComposeOutput(Runtime& rt, const Text& control, const Text& output_path,
                   const Text& procedures_path, const std::vector<Text>& includes,
                   long include_count);

}  // namespace incjoin

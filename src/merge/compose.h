// The output composition: writes the merged file: the header block, the
// declarations of each include file followed by an empty line, and then the
// deferred lines from the spill file.
#pragma once

#include <vector>

#include "merge/runtime.h"

namespace incjoin {

/// The spill file, always the one in the current directory.
inline constexpr char kSpillFileName[] = "merging.ok";

/// Merges the include files at indexes 0 to include_count - 1 of `includes` into the
/// file at `output_path`; `control` is the control file they were read from, which the
/// output must not be either.
void ComposeOutput(Runtime& rt, const Text& control, const Text& output_path,
                   const std::vector<Text>& includes, long include_count);

}  // namespace incjoin

// The declaration filter: sends each declaration line of an include file to
// the output and every other line to the spill file.
#pragma once

#include "merge/runtime.h"

namespace incjoin {

/// The DEF keywords run together; the first six characters of a line are looked for anywhere in it.
inline constexpr char kDefKeywords[] = "DEFINTDEFLNGDEFSNGDEFDBLDEFSTR";

/// Reads every line of the open include file: declaration lines (blank, comment, DECLARE,
/// DEFxxx, TYPE ... END TYPE, CONST) go to the output file, every other line to the spill
/// file, counted in `deferred`.
void FilterIncludeFile(Runtime& rt, int include, int output, int spill, long long* deferred);

}  // namespace incjoin

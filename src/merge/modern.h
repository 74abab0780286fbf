// The merge of today's BASIC (--modern): units instead of lines, in three sections.
//
// A unit is one line or one block, and a block is never split: TYPE blocks, library blocks
// (DECLARE LIBRARY ... END DECLARE), procedures (SUB ... END SUB, FUNCTION ... END FUNCTION),
// conditional regions ($IF ... $END IF, nested ones counted) and $CHECKING:OFF regions. Each
// unit goes to one of three sections, which follow the header block in this order:
// declarations, statements, procedures. A region goes whole to the latest section of the units
// inside it. $INCLUDE lines are merged in place of the file they name, each file once per run;
// $INCLUDEONCE lines are dropped, and one stands after the header when any file had one. A file
// wrapped whole in an include guard ($IF NAME = UNDEFINED THEN, $LET NAME = ...) is merged as if
// the guard's $IF and $END IF were not there.
//
// The sections are held in files of the run's own until the end, as the spill file holds the
// deferred lines: the declarations in merging.dcl, the statements in merging.ok, the procedures
// in merging.prc, a region in merging.rgn while it is read. No unit is held in memory beyond the
// line being read.
#pragma once

#include <vector>

#include "merge/runtime.h"

namespace incjoin {

/// Composes the output of a modern merge (see ComposeOutput, which it stands for then).
void ComposeModern(Runtime& rt, const Text& control, const Text& output_path,
                   const std::vector<Text>& includes, long include_count);

}  // namespace incjoin

// The merge of today's BASIC (--modern): units instead of lines, in three sections.
//
// A unit is one line or one block, and a block is never split: TYPE blocks, library blocks
// (DECLARE LIBRARY ... END DECLARE), procedures (SUB ... END SUB, FUNCTION ... END FUNCTION),
// conditional regions ($IF ... $END IF, nested ones counted) and $CHECKING:OFF regions. Each
// unit goes to one of three sections, which follow the header block in this order:
// declarations, statements, procedures. A region goes whole to the latest section of the units
// inside it; a region whose every branch opens a procedure of one kind is one procedure with
// the lines up to its closing line. A checking region at the top of a file whose units are of
// several sections is split into one piece per section, each wrapped in its opening and closing
// line. A run of comments directly above a unit goes with it. A unit that sets or tests a
// precompiler name goes no earlier than the earlier units that set it (or, for one that sets
// it, tested it), since the precompiler reads them in text order. $INCLUDE lines are merged in
// place of the file they name, each file once per run; $INCLUDEONCE lines are dropped, and one
// stands after the header (each header of a pair of outputs) when any file had one. A file
// wrapped whole in an include guard ($IF NAME = UNDEFINED THEN, $LET NAME = ...) is merged as
// if the guard's $IF and $END IF were not there; inside a region guards and $INCLUDEONCE stay
// as written.
//
// The sections are held in files of the run's own until the end, as the spill file holds the
// deferred lines: the declarations in merging.dcl, the statements in merging.ok, the procedures
// in merging.prc, a region (or a declaration block that may move) in merging.rgn while it is
// read, the comments above a unit in memory up to one block and in merging.cmt beyond, and the
// pieces of a split checking region in merging.ckd, merging.cks and merging.ckp. No unit is
// held in memory beyond the line being read. All but merging.ok are removed on every way out.
#pragma once

#include <vector>

#include "merge/runtime.h"

namespace incjoin {

/// Composes the output of a modern merge (see ComposeOutput, which it stands for then). With a
/// `procedures_path` (not empty), the merge is a pair of outputs: the output holds the header
/// block, the declarations and the statements, for the top of a program; the procedures output
/// its own header block and the procedures, for its bottom.
void ComposeModern(Runtime& rt, const Text& control, const Text& output_path,
                   const Text& procedures_path, const std::vector<Text>& includes,
                   long include_count);

}  // namespace incjoin

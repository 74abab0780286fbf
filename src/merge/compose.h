// The output composition: writes the merged file: the header block, the
// declarations of each include file followed by an empty line, and then the
// deferred lines from the spill file.
#pragma once

#include <vector>

#include "merge/runtime.h"

namespace incjoin {

/// The spill file, always the one in the current directory.
inline constexpr char kSpillFileName[] = "merging.ok";
/// A modern merge's other section files beside it (see ComposeModern): the declarations, the
/// procedures, a conditional region while it is read, the comment lines held until the unit
/// below them is read, and the pieces of a checking region split by section (declarations,
/// statements, procedures).
inline constexpr char kDeclarationsFileName[] = "merging.dcl";
inline constexpr char kProceduresFileName[] = "merging.prc";
inline constexpr char kRegionFileName[] = "merging.rgn";
inline constexpr char kHeldFileName[] = "merging.cmt";
inline constexpr const char* kPieceFileNames[] = {"merging.ckd", "merging.cks", "merging.ckp"};

/// Writes the header block of the output file `output`, which names `output_path`.
void WriteHeader(Runtime& rt, int output, const Text& output_path);
/// Prints the progress line of the include file at `index`.
void PrintProgress(Runtime& rt, const Text& include_path, long index, long last_index);
/// Copies every line of `from`, open for reading, to `to`, at the end-of-file test, read and
/// write places `places` names.
void CopyAllLines(Runtime& rt, int from, int to, const PassPlaces& places);

/// Merges the include files at indexes 0 to include_count - 1 of `includes` into the
/// file at `output_path` (and a modern merge's procedures into the file at `procedures_path`,
/// when it is not empty); `control` is the control file they were read from, which no output
/// may be either.
void ComposeOutput(Runtime& rt, const Text& control, const Text& output_path,
                   const Text& procedures_path,
                   const std::vector<Text>& includes, long include_count);

}  // namespace incjoin

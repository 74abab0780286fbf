// The steps of writing an output that both merges take: its header block, the progress line of
// each include file, and the copy of a file's lines (the held lines, at the end).
#pragma once

#include "merge/runtime.h"

namespace incjoin {

/// Writes the header block of the output file `output`, which names `output_path`.
void WriteHeader(Runtime& rt, int output, const Text& output_path);
/// Prints the progress line of the include file at `index`.
void PrintProgress(Runtime& rt, const Text& include_path, long index, long last_index);
/// Copies every line of `from`, open for reading, to `to`, at the end-of-file test, read and
/// write places `places` names.
void CopyAllLines(Runtime& rt, int from, int to, const PassPlaces& places);

}  // namespace incjoin

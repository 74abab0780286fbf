#include "merge/filter.h"

namespace incjoin {

namespace {

// Whether the normalised line is longer than `shorter` characters and begins with `keyword`.
bool LongerAndBegins(const NormalisedHead& normal, int shorter, std::string_view keyword) {
  return normal.length > shorter && normal.First(static_cast<int>(keyword.size())) == keyword;
}

// Copies the lines after a TYPE line to the output, up to and with the line that begins
// with END TYPE. There is no test for the end of the file: a block that never ends runs
// into error 62.
void CopyTypeBlock(Runtime& rt, int include, int output) {
  for (;;) {
    Text line = rt.ReadLine(Place::kBlockRead, include);
    rt.WriteLine(Place::kBlockWrite, output, line);
    if (rt.Normalise(Place::kBlockNormalise, line).First(8) == "END TYPE") return;
  }
}

}  // namespace

void FilterIncludeFile(Runtime& rt, int include, int output, int spill, long long* deferred) {
  while (!rt.AtEnd(Place::kFilterAtEnd, include)) {
    Text raw = rt.ReadLine(Place::kFilterRead, include);
    NormalisedHead normal = rt.Normalise(Place::kFilterNormalise, raw);
    bool handled = false;

    if (normal.length == 0) {
      rt.WriteLine(Place::kWriteBlank, output, Text());  // a line of spaces becomes an empty line
      handled = true;
    }
    if (normal.length >= 1 && normal.head[0] == '\'') {
      rt.WriteLine(Place::kWriteComment, output, raw);
      handled = true;
    }
    if (LongerAndBegins(normal, 7, "DECLARE")) {
      rt.WriteLine(Place::kWriteDeclare, output, raw);
      handled = true;
    }
    if (normal.length > 6 && Find(kDefKeywords, normal.First(6)) > 0) {
      rt.WriteLine(Place::kWriteDef, output, raw);
      handled = true;
    }
    if (LongerAndBegins(normal, 4, "TYPE")) {
      // The TYPE line's normalised copy is kept while its block is copied, and the room it
      // takes in the string memory is the block lines' less. Normalise has found room for it.
      const Text type_copy = TrimLeft(TrimRight(UpperCase(raw)));
      rt.WriteLine(Place::kWriteType, output, raw);
      CopyTypeBlock(rt, include, output);
      handled = true;
    }
    if (LongerAndBegins(normal, 5, "CONST")) {
      rt.WriteLine(Place::kWriteConst, output, raw);
      handled = true;
    }
    if (!handled) {
      rt.WriteLine(Place::kWriteDeferred, spill, raw);
      ++*deferred;
    }
  }
}

}  // namespace incjoin

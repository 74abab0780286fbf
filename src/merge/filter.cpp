#include "merge/filter.h"

namespace incjoin {

namespace {

// Whether the normalised line is longer than `shorter` characters and begins with `keyword`.
bool LongerAndBegins(const Text& normal, int shorter, std::string_view keyword) {
  return Length(normal) > shorter && normal.view().substr(0, keyword.size()) == keyword;
}

// Copies the lines after a TYPE line to the output, up to and with the line that begins
// with END TYPE. There is no test for the end of the file: a block that never ends runs
// into error 62.
void CopyTypeBlock(Runtime& rt, int include, int output) {
  for (;;) {
    Text line = rt.ReadLine(Place::kBlockRead, include);
    rt.WriteLine(Place::kBlockWrite, output, line);
    if (rt.Normalise(Place::kBlockNormalise, line).view().substr(0, 8) == "END TYPE") return;
  }
}

}  // namespace

void FilterIncludeFile(Runtime& rt, int include, int output, int spill, long long* deferred) {
  while (!rt.AtEnd(Place::kFilterAtEnd, include)) {
    Text raw = rt.ReadLine(Place::kFilterRead, include);
    Text normal = rt.Normalise(Place::kFilterNormalise, raw);
    bool handled = false;

    if (Length(normal) == 0) {
      rt.WriteLine(Place::kWriteBlank, output, Text());  // a line of spaces becomes an empty line
      handled = true;
    }
    if (Length(normal) >= 1 && normal.view()[0] == '\'') {
      rt.WriteLine(Place::kWriteComment, output, raw);
      handled = true;
    }
    if (LongerAndBegins(normal, 7, "DECLARE")) {
      rt.WriteLine(Place::kWriteDeclare, output, raw);
      handled = true;
    }
    if (Length(normal) > 6 && Find(kDefKeywords, normal.view().substr(0, 6)) > 0) {
      rt.WriteLine(Place::kWriteDef, output, raw);
      handled = true;
    }
    if (LongerAndBegins(normal, 4, "TYPE")) {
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

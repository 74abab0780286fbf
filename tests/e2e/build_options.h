// The folder the end-to-end tests of the build options run in, and what tells whether a run
// changed anything in it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "services/system/system.h"
#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/folder_snapshot.h"
#include "tests/e2e/process.h"

namespace incjoin {

/// The control file and the two includes of the prepared folder.
inline const std::string kPreparedControl = Lines({"outf=out.bi", "file=a.bi", "file=b.bi"});
inline const std::string kPreparedA = Lines({"DECLARE SUB A ()", "DIM SHARED a"});
inline const std::string kPreparedB = Lines({"CONST B = 2", "PRINT b"});

/// Makes `dir` a folder with a control file, two includes, a stale spill file and an output
/// that is what the merge makes, every time stamp long past.
inline void Prepare(const TempDir& dir) {
  dir.Write("incJoin.dat", kPreparedControl);
  dir.Write("a.bi", kPreparedA);
  dir.Write("b.bi", kPreparedB);
  ASSERT_EQ(0, RunInDirectory(dir.path(), {"--quiet"}).status);
  dir.Write("merging.ok", "a stale spill file\r\n");
  for (const char* name : {"incJoin.dat", "a.bi", "b.bi", "out.bi", "merging.ok"}) {
    MakeOld(dir, name);
  }
}

/// The options that stage the output in a temporary file.
inline const std::vector<std::vector<std::string>> kStagedOptions = {
    {"--atomic"}, {"--check"}, {"--atomic", "--check"}};

/// Options joined, each followed by a space, for failure messages.
inline std::string Joined(const std::vector<std::string>& options) {
  std::string joined;
  for (const std::string& option : options) joined += option + " ";
  return joined;
}

}  // namespace incjoin

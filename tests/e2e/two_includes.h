// The set of files the tests of shared and hostile folders merge: a control file naming two
// includes, their merge, and a file elsewhere that no run may ever touch.
#pragma once

#include <string>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"

namespace incjoin {

inline const std::string kControl = Lines({"outf=out.bi", "file=a.bi", "file=b.bi"});
inline const std::string kA = Lines({"DECLARE SUB A ()", "DIM SHARED a"});
inline const std::string kB = Lines({"CONST B = 2", "DIM SHARED b"});
/// The merge of the control file, as out.bi holds it after a run.
inline const std::string kMerged = Header("out.bi") + Lines({"DECLARE SUB A ()", "", "CONST B = 2",
                                                             "", "DIM SHARED a", "DIM SHARED b"});
/// What the file elsewhere holds.
inline const std::string kVictim = "a file that is not the run's\r\n";
/// What out.bi holds before a run, where a test puts an old output there.
inline const std::string kOldOutput = "' the output of an earlier run\r\n";

/// Writes the control file and its two includes into `dir`.
inline void WriteTwoIncludes(const TempDir& dir) {
  dir.Write("incJoin.dat", kControl);
  dir.Write("a.bi", kA);
  dir.Write("b.bi", kB);
}

}  // namespace incjoin

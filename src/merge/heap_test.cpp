// The heap allocations of a whole merge in-process do not grow with the number
// of lines merged: every line is read, classified and written without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testing/heap_counter.h"
#include "testing/test_support.h"
#include "tool.h"

namespace incjoin {
namespace {

// The heap allocations of one merge of two include files of `lines` lines of every kind, run
// over the real system in `dir` with standard output on the null device. Each run finds the
// same names in the directory, so lookups of names and listings cost the same.
long AllocationsOfAMerge(const TempDir& dir, int lines) {
  const std::string kLines[] = {
      "DECLARE SUB Draw (x AS INTEGER)",
      "DIM SHARED count AS INTEGER",
      "  const MAX = 10",
      "TYPE Point\r\n  x AS INTEGER\r\n  y AS INTEGER\r\nEND TYPE",
      "",
      "' a comment",
      "DEFINT A-Z",
      "COMMON SHARED origin AS Point",
      std::string(700, 'x'),  // across block ends
      "x = 1\ny = 2",         // an LF inside a line
  };
  std::string bytes;
  for (int i = 0; i < lines; ++i) bytes += kLines[i % 10] + "\r\n";
  dir.Write("incJoin.dat", "outf=all.bi\r\nfile=a.bi\r\nfile=b.bi\r\n");
  dir.Write("a.bi", bytes);
  dir.Write("b.bi", bytes);
  std::remove(dir.At("all.bi").c_str());

  char* here = getcwd(nullptr, 0);
  int saved_output = dup(1);
  // The progress lines go to a file of the test's, never to a device of the machine's.
  int printed = open(dir.At("printed.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(0, chdir(dir.path().c_str()));
  dup2(printed, 1);
  RealSystem system;
  long before = HeapAllocations();
  int status = RunTool(system);
  long allocations = HeapAllocations() - before;
  dup2(saved_output, 1);
  close(saved_output);
  close(printed);
  EXPECT_EQ(0, chdir(here));
  free(here);
  EXPECT_EQ(0, status);
  EXPECT_LT(static_cast<size_t>(lines) * 20, dir.Read("all.bi").size());
  return allocations;
}

TEST(MergeHeapTest, AllocationsDoNotGrowWithTheLines) {
  TempDir dir;
  long thousand = AllocationsOfAMerge(dir, 1000);
  long ten_thousand = AllocationsOfAMerge(dir, 10000);
  EXPECT_GT(thousand, 0);  // the counter sees the run's own (the store, the open files)
  EXPECT_EQ(thousand, ten_thousand);
}

}  // namespace
}  // namespace incjoin

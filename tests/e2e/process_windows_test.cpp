// The Windows process runner, on a child program of its own.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testing/test_support.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

TEST(ProcessWindowsTest, BytesStatusArgumentsAndDirectory) {
  TempDir dir;
  const std::string input("a\r\nb\nc\x1a\0d\xff", 10);
  ToolRun run =
      RunProgram(INCJOIN_PROCESS_CHILD, dir.path(),
                 {"7", "two words", "say \"hi\"", "C:\\dir\\", "", "\\\\server\\"}, input);
  EXPECT_EQ(7, run.status);
  EXPECT_EQ(input, run.output);
  EXPECT_EQ("7\ntwo words\nsay \"hi\"\nC:\\dir\\\n\n\\\\server\\\n", run.errors);
  EXPECT_TRUE(dir.Exists("here.txt"));
}

TEST(ProcessWindowsTest, FullPipesOnBothStreams) {
  TempDir dir;
  ToolRun run = RunProgram(INCJOIN_PROCESS_CHILD, dir.path(), {"0", "flood"}, "");
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(std::string(1 << 20, 'o'), run.output);
  EXPECT_EQ(std::string(1 << 20, 'e') + "0\nflood\n", run.errors);
}

TEST(ProcessWindowsTest, AStatusAbove255) {
  TempDir dir;
  EXPECT_EQ(300, RunProgram(INCJOIN_PROCESS_CHILD, dir.path(), {"300"}, "").status);
}

TEST(ProcessWindowsTest, AMissingProgramThrows) {
  TempDir dir;
  EXPECT_THROW(RunProgram("no-such-program.exe", dir.path(), {}, ""), std::runtime_error);
}

}  // namespace
}  // namespace incjoin

// The Windows process runner, on a child program of its own.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "testing/test_support.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

// Each test starts a child in a fresh temporary folder and checks what comes back. The child
// echoes its arguments to standard error, one per line, and exits with the number in the first.
// The last test types into a ConsoleSession while its child runs.
TEST(ProcessWindowsTest, BytesStatusArgumentsAndDirectory) {
  TempDir dir;
  // The explicit length of 10 keeps the bytes after the zero byte, which would otherwise end the
  // string at 7.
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
  // A megabyte per stream is more than a pipe normally buffers, so draining one stream before the
  // other would block both processes.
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

TEST(ProcessWindowsTest, APseudoConsoleOfItsWidthWithKeys) {
  TempDir dir;
  ConsoleSession session(INCJOIN_PROCESS_CHILD, dir.path(), 100, {"3", "console"});
  ASSERT_TRUE(session.WaitFor("ready", 10000)) << session.output();
  EXPECT_NE(std::string::npos, session.output().find("width=100")) << session.output();
  session.Type("q");
  ASSERT_TRUE(session.WaitForExit(10000));
  EXPECT_EQ(3, session.status());
  EXPECT_TRUE(session.WaitFor("key=q", 10000)) << session.output();
}

}  // namespace
}  // namespace incjoin

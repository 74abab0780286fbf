// Device paths as the output path and as include paths, end to end.
#include <gtest/gtest.h>

#include <string>

#include "testing/test_support.h"
#include "tests/e2e/private_dev.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

// Runs the tool in a temporary directory with a control file that names a device as the output or
// as an include, then compares exit status and standard output with the expected text. Merge
// writes incJoin.dat and starts the run; the null-device test writes its own, because it goes
// through RunContained. With a screen or console output, the merged text and the progress lines
// arrive in one stream, so their order is checked too.
const std::string kHeaderTail =
    "' This BI File was automatically composed by:\r\n'   incJoin.exe,  by Quorvath\r\n";

class DevicePathTest : public testing::Test {
 protected:
  ToolRun Merge(const std::string& output, const std::string& include) {
    dir_.Write("incJoin.dat", "outf=" + output + "\r\nfile=" + include + "\r\n");
    return RunInDirectory(dir_.path());
  }
  TempDir dir_;
};

TEST_F(DevicePathTest, OutputToTheScreen) {
  // With its two leading characters the comment is 100 long, and it is expected back in one piece,
  // with no line break put in.
  const std::string comment = "' " + std::string(98, 'c');
  // DIM x stands before the comment here but is expected after it: the DIM line is held back and
  // follows the rest behind an empty line.
  dir_.Write("a.bi", "CONST A = 1\r\nDIM x\r\n" + comment + "\r\n");
  ToolRun run = Merge("SCRN:", "a.bi");
  EXPECT_EQ(0, run.status);
  // The fifth header line is the apostrophe, CR and LF: each of them a line end on the screen.
  EXPECT_EQ("'\r\n' SCRN:\r\n" + kHeaderTail + "'\r\n\r\n\r\n" +
                "Busy merging a.bi... this is file 0 from 0 \r\n" + "CONST A = 1\r\n" + comment +
                "\r\n\r\nDIM x\r\n",
            run.output);
  EXPECT_FALSE(dir_.Exists("merging.ok"));
}

TEST_F(DevicePathTest, OutputToTheConsoleStream) {
  dir_.Write("a.bi", "CONST A = 1\r\nDIM x\r\n");
  ToolRun run = Merge("cons:", "a.bi");
  EXPECT_EQ(0, run.status);
  // The same header line gives one empty line here, where SCRN: gives two.
  EXPECT_EQ("'\r\n' cons:\r\n" + kHeaderTail + "'\r\n\r\n" +
                "Busy merging a.bi... this is file 0 from 0 \r\n" + "CONST A = 1\r\n\r\nDIM x\r\n",
            run.output);
}

// In a /dev of the test's own: the machine's devices are never the tool's output.
TEST_F(DevicePathTest, OutputToTheNullDeviceAsRoot) {
  if (const std::string why = WhyNoOwnMounts(); !why.empty()) GTEST_SKIP() << why;
  dir_.Write("a.bi", "CONST A = 1\r\nDIM x\r\n");
  dir_.Write("incJoin.dat", "outf=/dev/null\r\nfile=a.bi\r\n");
  const ContainedRun run = RunContained(kPrivateDev, dir_.path(), {}, kLookAtDev);
  EXPECT_EQ(0, run.status) << run.errors << run.report;
  EXPECT_EQ("Busy merging a.bi... this is file 0 from 0 \r\n", run.output);
  EXPECT_EQ(kDevAsMade, run.report);
  EXPECT_FALSE(dir_.Exists("merging.ok"));
}

TEST_F(DevicePathTest, RefusedDevicePaths) {
  struct Case {
    const char* output;
    const char* include;
    int status;
    const char* text;
    bool progress;  // whether the include's progress line comes before the report
  };
  // The output is opened before an include is announced, so a refused output shows no progress
  // line. The status is the number of the reported error.
  const Case cases[] = {
      {"KYBD:", "a.bi", 54, "Bad file mode", false},
      {"PIPE:", "a.bi", 68, "Device unavailable", false},
      {"LPT1:XYZ", "a.bi", 64, "Bad file name", false},
      {"out.bi", "SCRN:", 54, "Bad file mode", true},
      {"out.bi", "CONS:", 54, "Bad file mode", true},
      {"out.bi", "LPT1:", 54, "Bad file mode", true},
      {"out.bi", "PIPE:", 68, "Device unavailable", true},
      {"out.bi", "KYBD:", 5, "Illegal function call", true},
  };
  dir_.Write("a.bi", "CONST A = 1\r\n");
  for (const Case& c : cases) {
    ToolRun run = Merge(c.output, c.include);
    EXPECT_EQ(c.status, run.status) << c.output << " " << c.include;
    std::string progress =
        c.progress ? "Busy merging " + std::string(c.include) + "... this is file 0 from 0 \r\n"
                   : "";
    // A position of 0 means the output begins with this text; the address after it is left open.
    EXPECT_EQ(0u, run.output.find(progress + "\r\n" + c.text + " in module INCJOIN  at address "))
        << c.output << " " << c.include << ": " << run.output;
    EXPECT_EQ("CONST A = 1\r\n", dir_.Read("a.bi"));
  }
}

}  // namespace
}  // namespace incjoin

// The tool on a pseudo-terminal: the exit prompt and the interactive screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/process.h"
#include "tests/e2e/prompt_scenarios.h"

namespace incjoin {
namespace {

const std::vector<std::string> kUtf8 = {"LANG=C.UTF-8"};

// The shared scenarios of the exit prompt on an 80-column terminal in a UTF-8 locale.
struct PseudoTerminal {
  using Session = PtySession;
  static constexpr PromptTiming kTiming = {5000, 700, 700, 3000};
  static PtySession Start(const std::string& directory) { return PtySession(directory, 80, kUtf8); }
  // The terminal turns the byte into the key the tool reads, or into the signal.
  static bool PressCtrlC(PtySession& tool) {
    tool.Type("\x03");
    return true;
  }
  static void CheckReportAtPrompt(const std::string&) {}
  static void CheckReportAtEnd(const std::string& out) {
    size_t report = out.find("\r\nFile not found in module INCJOIN  at address 1F3C:");
    ASSERT_NE(std::string::npos, report) << out;
    // The empty line, the report line (its place number is four digits), the diagnostic line
    // from standard error on the same terminal, an empty line, the prompt line; the key is not
    // echoed.
    EXPECT_EQ(
        "\r\nincJoin.dat:3: error: include file 'missing.bi' does not exist (error 53, File not "
        "found)\n\r\n" +
            std::string(kExitPrompt) + "\r\n",
        out.substr(report + 52 + 4));
  }
};

TEST_P(PromptScenarioTest, OnAPseudoTerminal) { RunPromptScenario<PseudoTerminal>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ExitPrompt, PromptScenarioTest, testing::ValuesIn(kPromptScenarios),
                         PromptScenarioName);

class TerminalTest : public testing::Test {
 protected:
  void FailingRun() { WriteFailingRun(dir_); }
  void GoodRun() {
    dir_.Write("incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\n");
    dir_.Write("a.bi", "CONST A = 1\r\n");
  }
  TempDir dir_;
};

TEST_F(TerminalTest, InterruptSignalDuringThePromptIsIgnored) {
  FailingRun();
  PtySession tool(dir_.path(), 80, kUtf8);
  ASSERT_TRUE(tool.WaitFor(kExitPrompt, 5000));
  tool.Signal(SIGINT);
  EXPECT_FALSE(tool.WaitForExit(700)) << "the prompt waits for a key";
  tool.Type("k");
  ASSERT_TRUE(tool.WaitForExit(3000));
  EXPECT_EQ(53, tool.status());
}

TEST_F(TerminalTest, TerminateSignalDuringThePromptEndsItAndPutsTheTerminalBack) {
  FailingRun();
  PtySession tool(dir_.path(), 80, kUtf8);
  ASSERT_TRUE(tool.WaitFor(kExitPrompt, 5000));
  EXPECT_FALSE(tool.WaitForExit(700));
  tool.Signal(SIGTERM);
  ASSERT_TRUE(tool.WaitForExit(3000));
  EXPECT_EQ(143, tool.status());
  EXPECT_NE(std::string::npos, tool.output().find("incjoin: interrupted\n"));
  termios before = tool.initial_settings();
  termios after = tool.Settings();
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
}

TEST_F(TerminalTest, ControlCStopsARunThatWaitsForAnInclude) {
  dir_.Write("incJoin.dat", "outf=out.bi\r\nfile=fifo.bi\r\n");
  ASSERT_EQ(0, mkfifo(dir_.At("fifo.bi").c_str(), 0644));
  PtySession tool(dir_.path(), 80, kUtf8);
  ASSERT_TRUE(tool.WaitFor("Busy merging fifo.bi", 5000));
  EXPECT_FALSE(tool.WaitForExit(300)) << "nobody writes the FIFO: the run waits";
  tool.Type("\x03");
  ASSERT_TRUE(tool.WaitForExit(3000));
  EXPECT_EQ(130, tool.status());
  EXPECT_NE(std::string::npos, tool.output().find("incjoin: interrupted\n"));
  EXPECT_EQ(std::string::npos, tool.output().find(kExitPrompt));
  EXPECT_EQ(std::string::npos, tool.output().find(" in module "));
}

TEST_F(TerminalTest, TerminalIsPutBackAndAMultiByteKeyIsDrained) {
  FailingRun();
  PtySession tool(dir_.path(), 80, kUtf8);
  ASSERT_TRUE(tool.WaitFor(kExitPrompt, 5000));
  EXPECT_FALSE(tool.WaitForExit(700));
  tool.Type("\x1b[A");  // an arrow key sends three bytes
  ASSERT_TRUE(tool.WaitForExit(3000));
  int left = -1;
  ASSERT_EQ(0, ioctl(tool.terminal(), FIONREAD, &left));
  EXPECT_EQ(0, left) << "the rest of the key is left for the next program";
  termios before = tool.initial_settings();
  termios after = tool.Settings();
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_cc[VMIN], after.c_cc[VMIN]);
  EXPECT_EQ(before.c_cc[VTIME], after.c_cc[VTIME]);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ICANON);
}

TEST_F(TerminalTest, NoPromptUnlessBothStreamsAreTerminals) {
  FailingRun();
  {
    PtySession tool(dir_.path(), 80, kUtf8, PtyStreams{true, false});
    ASSERT_TRUE(tool.WaitForExit(3000)) << "no wait with standard output redirected";
    EXPECT_EQ(53, tool.status());
    EXPECT_NE(std::string::npos, tool.output().find("File not found in module INCJOIN"));
    EXPECT_EQ(std::string::npos, tool.output().find(kExitPrompt));
  }
  {
    PtySession tool(dir_.path(), 80, kUtf8, PtyStreams{false, true});
    ASSERT_TRUE(tool.WaitForExit(3000)) << "no wait with standard input redirected";
    EXPECT_EQ(53, tool.status());
    EXPECT_NE(std::string::npos, tool.output().find("File not found in module INCJOIN"));
    EXPECT_EQ(std::string::npos, tool.output().find(kExitPrompt));
  }
}

TEST_F(TerminalTest, NoPauseNeverShowsThePrompt) {
  FailingRun();
  PtySession tool(dir_.path(), 80, kUtf8, PtyStreams(), {"--no-pause"});
  ASSERT_TRUE(tool.WaitForExit(3000)) << "no wait with --no-pause";
  EXPECT_EQ(53, tool.status());
  EXPECT_NE(std::string::npos, tool.output().find("File not found in module INCJOIN"));
  EXPECT_EQ(std::string::npos, tool.output().find(kExitPrompt));
  // A good run is the same with the option as without it.
  GoodRun();
  PtySession plain(dir_.path(), 80, kUtf8);
  ASSERT_TRUE(plain.WaitForExit(3000));
  std::string merged = dir_.Read("out.bi");
  PtySession option(dir_.path(), 80, kUtf8, PtyStreams(), {"--no-pause"});
  ASSERT_TRUE(option.WaitForExit(3000));
  EXPECT_EQ(0, option.status());
  EXPECT_EQ(plain.output(), option.output());
  EXPECT_EQ(merged, dir_.Read("out.bi"));
}

TEST_F(TerminalTest, CompleteMergeShowsNoPrompt) {
  GoodRun();
  PtySession tool(dir_.path(), 80, kUtf8);
  ASSERT_TRUE(tool.WaitForExit(3000));
  EXPECT_EQ(0, tool.status());
  // The whole output is compared, so a prompt or any other extra text would fail. Both numbers
  // count from zero, hence "0 from 0" for a single include.
  EXPECT_EQ("Busy merging a.bi... this is file 0 from 0 \r\n", tool.output());
}

TEST_F(TerminalTest, ScreenOfFortyColumns) {
  struct Case {
    const char* what;
    std::string path;
    // The byte E9 is shown as a Greek theta, its glyph in code page 437, sent as the two UTF-8
    // bytes CE 98. It must count as one column: 13 + 4 + 16 for the item, 3 for the index and 4
    // for "from" make exactly 40. Counted as two, "from" would move to the next row.
    std::string shown;  // the progress line as the terminal receives it
  };
  const Case cases[] = {
      // "Busy merging " + 11 + "... this is file" = 40: fills the row, the index moves down.
      {"item that fills the row", "abcdefg.bin",
       "Busy merging abcdefg.bin... this is file\r\n 0 from 0 \r\n"},
      // 45 bytes: the screen wraps after 40, the rest follows on the next row.
      {"wrap at the width", "abcdefghijklmnop",
       "Busy merging abcdefghijklmnop... this is\r\n file 0 from 0 \r\n"},
      // 37 bytes: the index fits exactly; "from" does not and starts a new row.
      {"item moved to a new line", "abcdefgh",
       "Busy merging abcdefgh... this is file 0 \r\nfrom 0 \r\n"},
      // The tab moves from column 14 to 16; the item counts 32 bytes.
      {"tab expansion", "a\tb", "Busy merging a  b... this is file 0 from\r\n 0 \r\n"},
      {"glyph above 0x7F", "caf\xE9", "Busy merging caf\xCE\x98... this is file 0 from\r\n 0 \r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("incJoin.dat", "outf=out.bi\r\nfile=" + c.path + "\r\n");
    dir.Write(c.path, "CONST A = 1\r\n");
    PtySession tool(dir.path(), 40, kUtf8, PtyStreams{false, true});
    ASSERT_TRUE(tool.WaitForExit(3000)) << c.what;
    // Only the start is compared, cut to the length of the expected text, so later output does not
    // matter.
    EXPECT_EQ(c.shown, tool.output().substr(0, c.shown.size())) << c.what;
  }
}

TEST_F(TerminalTest, ScreenWithoutUtf8LocaleShowsNoRawControlBytes) {
  TempDir dir;
  std::string path = "esc\x1b[2Jx";  // a path that would clear the screen if passed raw
  dir.Write("incJoin.dat", "outf=out.bi\r\nfile=" + path + "\r\n");
  // The named file is never created, so the run fails after its progress line. With standard input
  // off the terminal no key is awaited, and the tool ends by itself.
  PtySession tool(dir.path(), 80, {"LANG=C"}, PtyStreams{false, true});
  ASSERT_TRUE(tool.WaitForExit(3000));
  // Position 0 means that nothing comes before the progress line. Only the ESC byte becomes "?";
  // the "[2J" after it is printable and stays, harmless without the ESC.
  EXPECT_EQ(0u, tool.output().find("Busy merging esc?[2Jx... this is file 0 from 0 \r\n"))
      << tool.output();
}

}  // namespace
}  // namespace incjoin

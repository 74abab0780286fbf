// The tool on a Windows console, end to end: the exit prompt, the glyphs of code page 437,
// Ctrl-C during a wait, a second run beside one that holds the directory, and the ports that
// lead nowhere. The tool runs on a pseudo console (ConsoleSession); the counterparts on POSIX
// systems are the pseudo-terminal and signal tests.
#include <gtest/gtest.h>

#include <string>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"
#include "tests/e2e/prompt_scenarios.h"

namespace incjoin {
namespace {

// The console's output without its escape sequences (the console draws a space as a cursor
// move, so spaces are gone too).
std::string Shown(const std::string& output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= '@' && output[i] <= '~')) ++i;
      continue;
    }
    text += output[i];
  }
  return text;
}

// The shared scenarios of the exit prompt on an 80-column console.
struct Console {
  using Session = ConsoleSession;
  // Longer bounds than on a pseudo-terminal: the console and the tool run under wine.
  static constexpr PromptTiming kTiming = {10000, 500, 700, 10000};
  static ConsoleSession Start(const std::string& directory) {
    return ConsoleSession(INCJOIN_BINARY, directory, 80);
  }
  static bool PressCtrlC(ConsoleSession& session) { return session.PressCtrlC(); }
  static void CheckReportAtPrompt(const std::string& output) {
    EXPECT_NE(std::string::npos, output.find("File not found in module INCJOIN  at")) << output;
  }
  static void CheckReportAtEnd(const std::string&) {}
};

TEST_P(PromptScenarioTest, OnAConsole) { RunPromptScenario<Console>(GetParam()); }

INSTANTIATE_TEST_SUITE_P(ExitPrompt, PromptScenarioTest, testing::ValuesIn(kPromptScenarios),
                         PromptScenarioName);

class ConsoleWindowsTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(ConsoleWindowsTest, CtrlCStopsARunWaitingForTheConsole) {
  // The console itself as an include file: the run waits for a line typed on it.
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=CON"}));
  dir_.Write("a.bi", Lines({"DIM a"}));
  ConsoleSession session(INCJOIN_BINARY, dir_.path(), 80);
  ASSERT_TRUE(session.WaitFor("Busy merging CON", 10000)) << session.output();
  EXPECT_FALSE(session.WaitForExit(500)) << session.output();
  ASSERT_TRUE(session.PressCtrlC());
  ASSERT_TRUE(session.WaitForExit(10000)) << session.output();
  EXPECT_EQ(130, session.status()) << session.output();
  EXPECT_NE(std::string::npos, session.output().find("incjoin: interrupted")) << session.output();
  EXPECT_EQ(std::string::npos, session.output().find("Hit any key")) << session.output();
  EXPECT_EQ(Lines({"DIM a"}), dir_.Read("a.bi"));
}

TEST_F(ConsoleWindowsTest, SecondRunBesideOneThatHoldsTheDirectoryStopsAtOnce) {
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=CON"}));
  dir_.Write("a.bi", Lines({"DIM a"}));
  ConsoleSession first(INCJOIN_BINARY, dir_.path(), 80);
  ASSERT_TRUE(first.WaitFor("Busy merging CON", 10000)) << first.output();
  std::string spill = dir_.Read("merging.ok");
  std::string output = dir_.Read("out.bi");

  ToolRun second = RunInDirectory(dir_.path());
  EXPECT_EQ(70, second.status) << second.output << second.errors;
  EXPECT_EQ(0u, second.output.find(ReportStart("Permission denied"))) << second.output;
  // It read, created, wrote and deleted nothing.
  EXPECT_EQ(spill, dir_.Read("merging.ok"));
  EXPECT_EQ(output, dir_.Read("out.bi"));

  ASSERT_TRUE(first.PressCtrlC());
  ASSERT_TRUE(first.WaitForExit(10000)) << first.output();
  EXPECT_EQ(130, first.status());
  // The directory is free again.
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi"}));
  EXPECT_EQ(0, RunInDirectory(dir_.path()).status);
}

TEST_F(ConsoleWindowsTest, PortsThatLeadNowhereAreUnavailable) {
  // Under wine the ports lead into the build directory, where nothing stands at their names:
  // the port opens but takes no comm state, the printer does not open.
  // (COM2 is the serial test's, which leads it to a pseudo-terminal.)
  for (const char* output : {"COM1:9600,N,8,1", "COM1:", "LPT1:", "LPT3:BIN"}) {
    dir_.Write("incJoin.dat", Lines({std::string("outf=") + output, "file=a.bi"}));
    dir_.Write("a.bi", Lines({"DIM a"}));
    ToolRun run = RunInDirectory(dir_.path());
    EXPECT_EQ(68, run.status) << output << "\n" << run.output << run.errors;
    EXPECT_EQ(0u, run.output.find(ReportStart("Device unavailable"))) << output << run.output;
  }
}

TEST_F(ConsoleWindowsTest, OutputToTheSystemsConsoleDevice) {
  // CON is the system's console device, as on DOS: the merged text appears on the console.
  dir_.Write("incJoin.dat", Lines({"outf=CON", "file=a.bi"}));
  dir_.Write("a.bi", Lines({"DECLARE SUB Marker ()", "DIM a"}));
  ConsoleSession session(INCJOIN_BINARY, dir_.path(), 80);
  ASSERT_TRUE(session.WaitForExit(10000)) << session.output();
  EXPECT_EQ(0, session.status()) << session.output();
  // Each byte reaches the console device at once, in a write of its own.
  EXPECT_NE(std::string::npos, Shown(session.output()).find("DECLARESUBMarker()"))
      << session.output();
  EXPECT_FALSE(dir_.Exists("CON"));
}

TEST_F(ConsoleWindowsTest, TheConsoleDeviceWithoutAConsoleIsUnavailable) {
  // Run with pipes for its standard streams, the tool has no console to open as CON.
  dir_.Write("incJoin.dat", Lines({"outf=CON", "file=a.bi"}));
  dir_.Write("a.bi", Lines({"DIM a"}));
  ToolRun run = RunInDirectory(dir_.path());
  EXPECT_EQ(68, run.status) << run.output << run.errors;
  EXPECT_EQ(0u, run.output.find(ReportStart("Device unavailable"))) << run.output;
}

TEST_F(ConsoleWindowsTest, ProgressLinesWrapAtTheConsoleWidth) {
  // "Busy merging a.bi... this is file" and " 0 " fill 36 columns; on a console of 36 columns
  // "from" goes on the next line (and no empty line comes between), on one of 80 it does not.
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi"}));
  dir_.Write("a.bi", Lines({"DIM a"}));
  for (int columns : {36, 80}) {
    ConsoleSession session(INCJOIN_BINARY, dir_.path(), columns);
    ASSERT_TRUE(session.WaitForExit(10000)) << session.output();
    EXPECT_EQ(0, session.status());
    std::string shown;
    for (char c : Shown(session.output())) {
      if (c != ' ' && c != '\r') shown += c;
    }
    EXPECT_NE(std::string::npos, shown.find(columns == 36 ? "file0\nfrom0" : "file0from0"))
        << columns << ": " << session.output();
  }
}

TEST_F(ConsoleWindowsTest, BytesAboveAsciiShowTheirDosGlyphs) {
  // 0x84 and 0x94 are a-umlaut and o-umlaut in code page 437; the console shows them as such.
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=k\x84se\x94.bi"}));
  ConsoleSession session(INCJOIN_BINARY, dir_.path(), 80, {"--no-pause"});
  ASSERT_TRUE(session.WaitForExit(10000)) << session.output();
  EXPECT_EQ(53, session.status());
  EXPECT_NE(std::string::npos, session.output().find("Busy merging k\xC3\xA4se\xC3\xB6.bi"))
      << session.output();
}

}  // namespace
}  // namespace incjoin

/*
 * Checks diagnostic lines byte for byte, through a system that captures what is written to
 * standard error and counts the write calls. Marked paths are run twice through the same calls,
 * once with a default StartingFolder and once with one entered into "lib", so that the two
 * expected texts differ only where a path is seen from elsewhere. Quoted is tested directly,
 * without a system.
 */
#include "services/errors/diagnostics.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "services/files/path.h"
#include "testing/faulty_system.h"

namespace incjoin {
namespace {

TEST(DiagnosticsTest, OneLineWithThePrefixInOneWrite) {
  RealSystem real;
  FaultySystem system(real);
  system.Capture(2);
  Diagnostics diagnostics(system);
  diagnostics.Line("error 53 (File not found): include file 'a.bi'");
  EXPECT_EQ("incjoin: error 53 (File not found): include file 'a.bi'\n", system.captured);
  EXPECT_EQ(1, system.count(Call::kWrite));
}

TEST(DiagnosticsTest, APlaceInAFileInOneWriteItsControlBytesEscaped) {
  RealSystem real;
  FaultySystem system(real);
  system.Capture(2);
  Diagnostics diagnostics(system);
  diagnostics.At("lib/a.bi:12", "warning", "a note");
  // This place carries a raw line feed and no path mark. At escapes unmarked parts of a place, or
  // the line would break in two.
  diagnostics.At("a\nb.bi:3", "error", "x");
  EXPECT_EQ("lib/a.bi:12: warning: a note\na\\nb.bi:3: error: x\n", system.captured);
  EXPECT_EQ(2, system.count(Call::kWrite));
}

// The injected failure leaves nothing captured and the count at one: Line ignores the outcome, so
// lost text brings neither a second attempt nor an exception.
TEST(DiagnosticsTest, AFailingWriteIsNotRetried) {
  RealSystem real;
  FaultySystem system(real);
  system.Capture(2);
  system.Add(Fail(Call::kWrite, 1, SystemReason::kIoError));
  Diagnostics diagnostics(system);
  diagnostics.Line("lost");
  EXPECT_EQ("", system.captured);
  EXPECT_EQ(1, system.count(Call::kWrite));
}

// The paths marked in a line are shown as seen from the folder the tool was started in when the
// line is written; the rest of the line stays as it was made.
TEST(DiagnosticsTest, MarkedPathsAreShownFromTheStartingFolder) {
  // Each call builds its own system, so the returned text holds the lines of one starting folder
  // alone.
  auto lines = [](const StartingFolder& start) {
    RealSystem real;
    FaultySystem system(real);
    system.Capture(2);
    Diagnostics diagnostics(system);
    diagnostics.SetStartingFolder(start);
    diagnostics.At(LocationIn("a.bi", 3), "error",
                   "include file " + QuotedPath("core/x.bi") + " does not exist");
    diagnostics.Line("cannot read " + QuotedPath("/abs/a.bi") + " or " + QuotedPath("b\tc.bi"));
    diagnostics.At(FileLocation("out.bi"), "error", "missing");
    // As the place, the argument mark selects the "incjoin: " prefix; inside the text the mark is
    // merely dropped, which leaves "argument 2".
    diagnostics.At(ArgumentLocation(2), "warning",
                   "include file " + QuotedPath("a.bi") + " (" + ArgumentLocation(2) + ")");
    // A path that holds the bytes of the marks, and a place made without them.
    diagnostics.Line("a name " +
                     QuotedPath(std::string("x\x01"
                                            "02\x02.bi")) +
                     " \x01 stays");
    diagnostics.At("raw\n.bi:1", "note", "as made");
    // Devices are named alike from every folder; a name that only looks like one is a file.
    diagnostics.At(ArgumentLocation(3), "error",
                   "opening " + QuotedPath("PIPE:") + ", " + QuotedPath("com1:9600,N,8") + ", " +
                       QuotedPath("LPT4:") + ", " + QuotedPath("sub/SCRN:"));
    return system.captured;
  };
  EXPECT_EQ(
      "a.bi:3: error: include file 'core/x.bi' does not exist\n"
      "incjoin: cannot read '/abs/a.bi' or 'b\\tc.bi'\n"
      "out.bi: error: missing\n"
      "incjoin: argument 2: warning: include file 'a.bi' (argument 2)\n"
      "incjoin: a name 'x\\x0102\\x02.bi' \x01 stays\n"
      "raw\\n.bi:1: note: as made\n"
      "incjoin: argument 3: error: opening 'PIPE:', 'com1:9600,N,8', 'LPT4:', 'sub/SCRN:'\n",
      lines(StartingFolder()));
  StartingFolder lib;
  // Enter only records the name, so no folder "lib" has to exist on disk.
  lib.Enter("lib");
  lib.SetSameFromEveryFolder(
      [](std::string_view path) { return DeviceNamed(path).device != Device::kNone; });
  EXPECT_EQ(
      "lib/a.bi:3: error: include file 'lib/core/x.bi' does not exist\n"
      "incjoin: cannot read '/abs/a.bi' or 'lib/b\\tc.bi'\n"
      "lib/out.bi: error: missing\n"
      "incjoin: argument 2: warning: include file 'lib/a.bi' (argument 2)\n"
      "incjoin: a name 'lib/x\\x0102\\x02.bi' \x01 stays\n"
      "raw\\n.bi:1: note: as made\n"
      "incjoin: argument 3: error: opening 'PIPE:', 'com1:9600,N,8', 'lib/LPT4:', "
      "'lib/sub/SCRN:'\n",
      lines(lib));
}

TEST(DiagnosticsTest, QuotedNamesStayOnOneLine) {
  EXPECT_EQ("'a.bi'", Quoted("a.bi"));
  // The length is given because the text holds a zero byte, which would otherwise end it after
  // nine bytes. 0xE9 is above the control range and passes unchanged.
  EXPECT_EQ("'a\\tb\\nc\\rd\\x1B\\x7F\\x00\xE9'",
            Quoted(std::string("a\tb\nc\rd\x1b\x7f\0\xe9", 11)));
  EXPECT_EQ("''", Quoted(""));
}

}  // namespace
}  // namespace incjoin

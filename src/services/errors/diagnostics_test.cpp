/*
 * Checks the exact bytes and the number of writes behind each diagnostic line, with descriptor 2
 * of a FaultySystem captured.
 */
#include "services/errors/diagnostics.h"

#include <errno.h>
#include <gtest/gtest.h>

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
  diagnostics.At("a\nb.bi:3", "error", "x");
  // Only the LF inside the place becomes a backslash and "n"; the LF that ends each line stays.
  EXPECT_EQ("lib/a.bi:12: warning: a note\na\\nb.bi:3: error: x\n", system.captured);
  EXPECT_EQ(2, system.count(Call::kWrite));
}

TEST(DiagnosticsTest, AFailingWriteIsNotRetried) {
  RealSystem real;
  FaultySystem system(real);
  system.Capture(2);
  system.Add(Fail(Call::kWrite, 1, SystemReason::kIoError));
  Diagnostics diagnostics(system);
  diagnostics.Line("lost");
  EXPECT_EQ("", system.captured);
  // One call in all: the line is lost, and the caller is not told.
  EXPECT_EQ(1, system.count(Call::kWrite));
}

TEST(DiagnosticsTest, QuotedNamesStayOnOneLine) {
  EXPECT_EQ("'a.bi'", Quoted("a.bi"));
  // The explicit length of 11 keeps the NUL and the byte after it in the string. 0xE9 is neither
  // below 0x20 nor DEL, so it comes through unchanged.
  EXPECT_EQ("'a\\tb\\nc\\rd\\x1B\\x7F\\x00\xE9'",
            Quoted(std::string("a\tb\nc\rd\x1b\x7f\0\xe9", 11)));
  EXPECT_EQ("''", Quoted(""));
}

}  // namespace
}  // namespace incjoin

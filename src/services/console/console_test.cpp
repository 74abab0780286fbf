/*
 * Tests of the console printer against a system double that captures standard output. A test
 * prints one or more items and compares the exact bytes captured, often with the column as well.
 * The redirected cases come first, then the terminal cases, where the same bytes can give other
 * output and another column, and last the detection of the settings, which is checked partly by
 * counting the calls the system received.
 */
#include "services/console/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "testing/faulty_system.h"

namespace incjoin {
namespace {

// A printer whose standard output is captured.
class ConsoleTest : public testing::Test {
 protected:
  ConsoleTest() : system_(real_) { system_.Capture(1); }
  Console Redirected() { return Console(system_, ConsoleSettings{}); }
  Console Screen(int width, bool utf8) {
    return Console(system_, ConsoleSettings{true, width, utf8});
  }

  // The four items of a progress line after a first item of `first` bytes.
  void Progress(Console& console, const std::string& first, int index, int last) {
    // The first three items stay on the line and only the last ends it, so the fit rule is applied
    // four times, each time from the column the item before it left.
    console.PrintText(first, ItemEnd::kStay);
    console.PrintInteger(index, ItemEnd::kStay);
    console.PrintText("from", ItemEnd::kStay);
    console.PrintInteger(last, ItemEnd::kLineEnd);
  }

  // real_ must be declared before system_: members are built in the order of declaration, and
  // system_ is constructed from real_.
  RealSystem real_;
  FaultySystem system_;
};

TEST(IntegerTextTest, SignDigitsSpace) {
  EXPECT_EQ(" 0 ", IntegerText(0));
  EXPECT_EQ(" 12 ", IntegerText(12));
  EXPECT_EQ("-5 ", IntegerText(-5));
  EXPECT_EQ("-32768 ", IntegerText(-32768));
  EXPECT_EQ(" 32767 ", IntegerText(32767));
}

TEST_F(ConsoleTest, FitRuleOnRedirectedOutput) {
  struct Case {
    size_t first;
    std::string expected_after_first;
  };
  // The rows sit around the edge of the 80 columns. After 77 bytes three columns are left, " 0 "
  // fills them exactly, and "from" then has none and moves down. After 78 only two are left, so
  // the number itself moves. After 89 the column is already past the width, and after an empty
  // first item it is still 0.
  const Case cases[] = {
      {20, " 0 from 1 \r\n"},     {77, " 0 \r\nfrom 1 \r\n"}, {78, "\r\n 0 from 1 \r\n"},
      {80, "\r\n 0 from 1 \r\n"}, {89, "\r\n 0 from 1 \r\n"}, {0, " 0 from 1 \r\n"},
  };
  for (const Case& c : cases) {
    system_.captured.clear();
    // A new printer for each row starts again at column 0.
    Console console = Redirected();
    std::string first(c.first, 'x');
    Progress(console, first, 0, 1);
    EXPECT_EQ(first + c.expected_after_first, system_.captured) << c.first;
  }
}

TEST_F(ConsoleTest, ProgressLineWithTwoDigitNumbers) {
  Console console = Redirected();
  Progress(console, "Busy merging a.bi... this is file", 12, 19);
  // No item holds the blanks around the numbers: they are the sign place and the trailing space
  // that PrintInteger adds.
  EXPECT_EQ("Busy merging a.bi... this is file 12 from 19 \r\n", system_.captured);
}

TEST_F(ConsoleTest, ConfigurationMessage) {
  Console console = Redirected();
  console.PrintText("Error: Temporary not found!", ItemEnd::kLineEnd);
  EXPECT_EQ("Error: Temporary not found!\r\n", system_.captured);
}

TEST_F(ConsoleTest, RedirectedColumnIsEightBits) {
  Console console = Redirected();
  console.PrintText(std::string(255, 'a'), ItemEnd::kStay);
  // Redirected output never breaks an item, so 255 bytes go out in one piece and the column runs
  // on past 80.
  EXPECT_EQ(255, console.column());
  system_.captured.clear();
  console.PrintText("b", ItemEnd::kStay);  // past the width: a line end comes first
  EXPECT_EQ("\r\nb", system_.captured);
  console.PrintText(std::string(256, 'c'), ItemEnd::kStay);
  EXPECT_EQ(0, console.column());  // 256 bytes after the line end: the count wrapped
  system_.captured.clear();
  console.PrintText("after the wrap", ItemEnd::kStay);
  EXPECT_EQ("after the wrap", system_.captured);
}

TEST_F(ConsoleTest, RedirectedTabWrapsTheEightBitColumn) {
  // A tab from column 248 on would reach 256: the 8-bit column wraps to 0, so the fit rule
  // places the next item as on a fresh line, with no line end before it.
  struct Case {
    std::string item;
    int column;
    size_t next;
    bool line_end_before_next;
  };
  const std::string a247(247, 'a');
  // In the third row 250 bytes are followed by a tab, which takes the column to 256 and so to 0,
  // and "bc" then leaves it at 2. An item of 78 just fills the 80 columns, while one of 79 needs a
  // line end first. In the first row the tab stops at 248, past the width, so even one byte moves
  // to a new line.
  const Case cases[] = {
      {a247 + "\t", 248, 1, true},
      {a247 + "a\t", 0, 80, false},
      {a247 + "aaa\tbc", 2, 78, false},
      {a247 + "aaa\tbc", 2, 79, true},
      {a247 + std::string(8, 'a') + "\t", 0, 80, false},
  };
  for (const Case& c : cases) {
    system_.captured.clear();
    Console console = Redirected();
    console.PrintText(c.item, ItemEnd::kStay);
    EXPECT_EQ(c.column, console.column()) << c.item.size();
    const std::string next(c.next, 'x');
    console.PrintText(next, ItemEnd::kStay);
    EXPECT_EQ(c.item + (c.line_end_before_next ? "\r\n" : "") + next, system_.captured)
        << c.item.size();
  }
}

TEST_F(ConsoleTest, ControlBytesOnRedirectedOutput) {
  struct Case {
    std::string text;
    std::string written;
    int column;
  };
  // The bell and the cursor bytes pass through and count as one column each, unlike on a terminal.
  // The text with a zero byte is given its length, since the literal would otherwise end there.
  // Some literals are split after \x0b because a hex escape would take the following "c" as one
  // more digit.
  const Case cases[] = {
      {"a\tb", "a\tb", 9},
      {"abcdefgh\t", "abcdefgh\t", 16},
      {"a\nb", "a\r\nb", 1},
      {"a\rb", "a\r\nb", 1},
      {std::string("a\0b", 3), "ab", 2},
      {"ab\x0b"
       "c",
       "ab\x0b"
       "c",
       1},
      {"ab\x0c", "ab\x0c", 0},
      {"\a", "\a", 1},
      {"\x1c\x84\xff", "\x1c\x84\xff", 3},
  };
  for (const Case& c : cases) {
    system_.captured.clear();
    Console console = Redirected();
    console.PrintText(c.text, ItemEnd::kStay);
    EXPECT_EQ(c.written, system_.captured);
    EXPECT_EQ(c.column, console.column());
  }
}

TEST_F(ConsoleTest, RedirectedItemsGoOneWriteEach) {
  Console console = Redirected();
  console.PrintText(std::string(79, 'x'), ItemEnd::kStay);
  system_.captured.clear();
  // The first item has already caused a write, so the checks below compare with this count and not
  // with zero.
  long before = system_.count(Call::kWrite);
  // The fit rule's line end, the item with its LF made CR LF, and the item's line end: one write.
  console.PrintText("abc\n", ItemEnd::kLineEnd);
  EXPECT_EQ(1, system_.count(Call::kWrite) - before);
  EXPECT_EQ("\r\nabc\r\n\r\n", system_.captured);
  console.PrintInteger(-5, ItemEnd::kStay);
  EXPECT_EQ(2, system_.count(Call::kWrite) - before);
  console.PrintText("", ItemEnd::kStay);  // nothing to write: no write
  EXPECT_EQ(2, system_.count(Call::kWrite) - before);
}

TEST_F(ConsoleTest, RedirectedPartialWriteGoesOnWithTheRest) {
  system_.Add(ShortWrite(1, 2));
  Console console = Redirected();
  console.PrintText("abcdef", ItemEnd::kLineEnd);
  EXPECT_EQ("abcdef\r\n", system_.captured);
  // A write that stores only part of the text is followed by a second one for the rest, and
  // nothing is lost or sent twice.
  EXPECT_EQ(2, system_.count(Call::kWrite));
}

TEST_F(ConsoleTest, FailedWritesAreIgnoredAndCounted) {
  system_.Add(Fail(Call::kWrite, 1, SystemReason::kNoSpace).Sticky());
  Console console = Redirected();
  console.PrintText(std::string(70, 'x'), ItemEnd::kStay);
  // A failed write in a print call raises nothing, unlike one in WriteRaw. The column still moves
  // because it is counted while the text is put together, before it is handed over.
  EXPECT_EQ(70, console.column());
  EXPECT_EQ("", system_.captured);
}

TEST_F(ConsoleTest, ScreenWrapsAtItsWidth) {
  Console console = Screen(40, true);
  console.PrintText(std::string(45, 'x'), ItemEnd::kStay);
  // 45 bytes do not fit on the row, so they are taken one by one, and the 41st glyph wraps before
  // it is shown.
  EXPECT_EQ(std::string(40, 'x') + "\r\n" + std::string(5, 'x'), system_.captured);
  EXPECT_EQ(5, console.column());
}

TEST_F(ConsoleTest, ScreenFullLineWaitsAtTheLastColumn) {
  Console console = Screen(40, true);
  console.PrintText(std::string(40, 'x'), ItemEnd::kStay);
  // The column may equal the width: the line is full but not yet ended. The number then finds no
  // room, and the fit rule adds the single line end seen below.
  EXPECT_EQ(40, console.column());
  console.PrintInteger(0, ItemEnd::kLineEnd);
  EXPECT_EQ(std::string(40, 'x') + "\r\n 0 \r\n", system_.captured);
}

TEST_F(ConsoleTest, ScreenMovesAnItemThatDoesNotFit) {
  Console console = Screen(40, true);
  console.PrintText(std::string(30, 'x'), ItemEnd::kStay);
  console.PrintText(std::string(15, 'y'), ItemEnd::kStay);
  // Ten columns are left for fifteen bytes, so the item moves down whole and is not split at the
  // edge.
  EXPECT_EQ(std::string(30, 'x') + "\r\n" + std::string(15, 'y'), system_.captured);
}

TEST_F(ConsoleTest, ScreenLongItemWrapsAndTheRestFollowsOnItsRow) {
  Console console = Screen(80, true);
  // The screen wraps the 89 bytes and stands at column 9, so the number follows on the same row.
  // On redirected output the same item leaves the column at 89 and the number moves to a new line.
  Progress(console, std::string(89, 'p'), 0, 1);
  EXPECT_EQ(std::string(80, 'p') + "\r\n" + std::string(9, 'p') + " 0 from 1 \r\n",
            system_.captured);
}

TEST_F(ConsoleTest, ScreenControlBytes) {
  struct Case {
    std::string text;
    std::string shown;
    int column;
  };
  // A tab from column 1 becomes seven spaces and "b" ends at 9; from column 8 it becomes eight,
  // and "x" ends at 17. The bell takes no column here. Byte 0xFF shows as a glyph when the text
  // has no control byte, but with \x01 before it the text is taken byte by byte and it vanishes.
  // After "ab" the left move goes back to column 1, so "c" overwrites the "b" and ends at 2.
  const Case cases[] = {
      {"a\tb", "a       b", 9},
      {"abcdefgh\tx", "abcdefgh        x", 17},
      {"a\nb", "a\r\nb", 1},
      {"a\a", "a\a", 1},
      {"\x84", "\xC3\xA4", 1},                      // a-umlaut
      {"\x01\x1b", "\xE2\x98\xBA\xE2\x86\x90", 2},  // smiley, left arrow
      {std::string("\0", 1), " ", 1},               // the blank glyph
      {"\xff", "\xC2\xA0", 1},                      // one step: shown
      {"\x01\xff", "\xE2\x98\xBA", 1},              // byte by byte: nothing
      {"ab\x0b"
       "c",
       "ab\x1b[Hc", 1},
      {"ab\x0c", "ab\x1b[H\x1b[2J", 0},
      {"ab\x1d"
       "c",
       "ab\x1b[Dc", 2},
      {"\x1e\x1f", "\x1b[A\x1b[B", 0},
  };
  for (const Case& c : cases) {
    system_.captured.clear();
    Console console = Screen(40, true);
    console.PrintText(c.text, ItemEnd::kStay);
    // PrintToString writes the control bytes as escapes, so a failure message cannot move the
    // cursor.
    EXPECT_EQ(c.shown, system_.captured) << testing::PrintToString(c.text);
    EXPECT_EQ(c.column, console.column()) << testing::PrintToString(c.text);
  }
}

TEST_F(ConsoleTest, ScreenWithoutUtf8NeverPassesControlBytes) {
  Console console = Screen(40, false);
  console.PrintText("\x1b[31m\x84\x9b\xe9", ItemEnd::kStay);
  // The escape byte and the two bytes below 0xA0 become question marks, while the printable "[31m"
  // stays as harmless text and 0xE9 goes out unchanged. 0x9B matters because some terminals take
  // it alone as the start of a control sequence.
  EXPECT_EQ("?[31m??\xe9", system_.captured);
  EXPECT_EQ(std::string::npos, system_.captured.find('\x1b'));
  EXPECT_EQ(std::string::npos, system_.captured.find('\x9b'));
}

// The locale's variables, where they decide (a console that takes UTF-8 whatever the locale,
// as the Windows console does, never asks them: see below).
TEST_F(ConsoleTest, LocaleVariablesInOrder) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // The third row has a UTF-8 LANG that is never reached, since LC_ALL already answers. In the
  // fifth row LC_ALL is empty and is passed over.
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},
      {nullptr, nullptr, "C.utf8", true},
      {"C", nullptr, "en_US.UTF-8", false},
      {nullptr, "de_DE.UTF-8", "C", true},
      {"", nullptr, "C.UTF-8", true},
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "de_DE.ISO-8859-1", false},
  };
  for (const Case& c : cases) {
    // The double is shared by all rows, so variables from the row before must be removed first.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) system_.UnsetEnvironment(name);
    if (c.lc_all) system_.SetEnvironment("LC_ALL", c.lc_all);
    if (c.lc_ctype) system_.SetEnvironment("LC_CTYPE", c.lc_ctype);
    if (c.lang) system_.SetEnvironment("LANG", c.lang);
    EXPECT_EQ(c.utf8, LocaleIsUtf8(system_)) << (c.lang ? c.lang : "-");
  }
  // The variables are the double's own: the test process's environment is neither read nor
  // changed.
  ASSERT_NE(nullptr, std::getenv("PATH"));
  std::string value;
  // The assertion above makes sure that the process does have a PATH; without it, not finding one
  // here would prove nothing.
  EXPECT_FALSE(system_.Environment("PATH", &value));
}

// A system that answers whether its console takes UTF-8 whatever the locale as told.
class ConsoleAnswer : public FaultySystem {
 public:
  // Everything but the one overridden answer comes from FaultySystem, including the variables and
  // the call counts used below.
  ConsoleAnswer(System& inner, bool takes_utf8) : FaultySystem(inner), takes_utf8_(takes_utf8) {}
  bool ConsoleTakesUtf8() override { return takes_utf8_; }

 private:
  bool takes_utf8_;
};

TEST_F(ConsoleTest, TerminalTakesUtf8AsTheSystemSaysFirstThenAsTheLocaleSays) {
  for (bool takes_utf8 : {true, false}) {
    for (const char* lang : {"C", "en_US.UTF-8"}) {
      // A new system for each pair of answers starts with no calls counted, which the check on
      // Call::kEnvironment depends on.
      ConsoleAnswer system(real_, takes_utf8);
      system.SetEnvironment("LANG", lang);
      const bool expected = takes_utf8 || std::string(lang) == "en_US.UTF-8";
      EXPECT_EQ(expected, DetectConsole(system, true).utf8) << takes_utf8 << " " << lang;
      // Only a console that does not take UTF-8 of itself asks the locale.
      EXPECT_EQ(takes_utf8, system.count(Call::kEnvironment) == 0) << takes_utf8 << " " << lang;
    }
  }
}

TEST_F(ConsoleTest, RedirectedOutputIsAlwaysEightyColumns) {
  ConsoleSettings settings = DetectConsole(system_, false);
  EXPECT_FALSE(settings.screen);
  EXPECT_EQ(80, settings.width);
  // Without a terminal the width is not even asked for; the 80 is the default in ConsoleSettings.
  EXPECT_EQ(0, system_.count(Call::kTerminalWidth));
}

TEST_F(ConsoleTest, UnknownTerminalWidthIsEighty) {
  // When the terminal cannot tell its width, the default must stay in place and not be overwritten
  // by the failed answer.
  system_.Add(Fail(Call::kTerminalWidth, 1, SystemReason::kNotATerminal));
  EXPECT_EQ(80, DetectConsole(system_, true).width);
}

}  // namespace
}  // namespace incjoin

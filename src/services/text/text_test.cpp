/*
 * Checks the text operations mostly through tables of cases, each pairing a call with the bytes or
 * number it must give. Outcome turns a result or a raised error into one string, so both kinds fit
 * the same table. TextTest gives its tests a store of the default capacity, while
 * CopyDuringCompactionTest builds a store for each case, sized so that the operation under test
 * has to compact it. As in the sums below, a header takes 10 bytes with 8-byte pointers.
 */
#include "services/text/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "services/errors/fatal_error.h"

namespace incjoin {
namespace {

// Runs `operation` and gives its result's bytes, or "error N" when it raised.
std::string Outcome(const std::function<Text()>& operation) {
  try {
    // The bytes are copied into the string before the temporary Text dies and frees its block.
    return std::string(operation().view());
  } catch (const FatalError& failure) {
    return "error " + std::to_string(failure.error_number());
  }
}

class TextTest : public testing::Test {
 protected:
  // The bytes must come from outside the store, since the allocation may move what lies in it.
  Text T(std::string_view bytes) { return Text(memory_, bytes); }
  StringMemory memory_;
};

TEST_F(TextTest, OperationsAtTheirEdges) {
  struct Case {
    const char* what;
    std::function<Text()> operation;
    std::string expected;
  };
  const std::string accented = "\x84";
  // The case rows test the bytes next to the letter ranges: 0x60 and 0x7B around a to z, 0x40 and
  // 0x5B around A to Z. The concatenation of 32,000 + 768 = 32,768 bytes is one over the limit.
  const Case cases[] = {
      {"upper a b z {", [&] { return UpperCase(T("abz{")); }, "ABZ{"},
      {"upper keeps 0x60 0x7B 0x84", [&] { return UpperCase(T("`{\x84")); }, "`{\x84"},
      {"upper empty", [&] { return UpperCase(T("")); }, ""},
      {"lower OUTF=", [&] { return LowerCase(T("OUTF=")); }, "outf="},
      {"lower keeps 0x40 0x5B", [&] { return LowerCase(T("@[")); }, "@["},
      {"trim left stops at tab", [&] { return TrimLeft(T("  \tx")); }, "\tx"},
      {"trim right keeps inner", [&] { return TrimRight(T("a b   ")); }, "a b"},
      {"trim left spaces only", [&] { return TrimLeft(T("    ")); }, ""},
      {"trim right spaces only", [&] { return TrimRight(T("    ")); }, ""},
      {"trim right keeps tab", [&] { return TrimRight(T("x\t ")); }, "x\t"},
      {"left 0", [&] { return LeftPart(T("abc"), 0); }, ""},
      {"left 2", [&] { return LeftPart(T("abc"), 2); }, "ab"},
      {"left 3", [&] { return LeftPart(T("abc"), 3); }, "abc"},
      {"left 100", [&] { return LeftPart(T("abc"), 100); }, "abc"},
      {"left -1", [&] { return LeftPart(T("abc"), -1); }, "error 5"},
      {"right 2", [&] { return RightPart(T("abc"), 2); }, "bc"},
      {"right 5", [&] { return RightPart(T("abc"), 5); }, "abc"},
      {"right 0", [&] { return RightPart(T("abc"), 0); }, ""},
      {"right -1", [&] { return RightPart(T("abc"), -1); }, "error 5"},
      {"chr 39", [&] { return CharacterFromCode(memory_, 39); }, "'"},
      {"chr 13", [&] { return CharacterFromCode(memory_, 13); }, "\r"},
      {"chr 0", [&] { return CharacterFromCode(memory_, 0); }, std::string(1, '\0')},
      {"chr 256", [&] { return CharacterFromCode(memory_, 256); }, "error 5"},
      {"chr -1", [&] { return CharacterFromCode(memory_, -1); }, "error 5"},
      {"concat", [&] { return Concat(T("ab"), T("cd")); }, "abcd"},
      {"concat empty left", [&] { return Concat(T(""), T("cd")); }, "cd"},
      {"concat 32000 + 768",
       [&] { return Concat(T(std::string(32000, 'a')), T(std::string(768, 'b'))); }, "error 5"},
      {"value over 32767", [&] { return T(std::string(32768, 'a')); }, "error 5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Outcome(c.operation)) << c.what;
  }
}

TEST_F(TextTest, ConcatenationUpToTheLimit) {
  // Both operands and the result are alive at once: more than one store of 64 KB holds.
  StringMemory large(3 * 33000);
  // The blocks take 32,010 + 777 for the operands and 32,777 for the result, 65,564 in all, which
  // is more than the default 65,000.
  Text joined = Concat(Text(large, std::string(32000, 'a')), Text(large, std::string(767, 'b')));
  EXPECT_EQ(32767, TextLength(joined));
  EXPECT_EQ('b', joined.view().back());
}

TEST_F(TextTest, FindLikeTheDefKeywordSearch) {
  // Each keyword takes 6 bytes, so they start at 1, 7, 13, 19 and 25. "INTDEF" is found at 4,
  // across the first two: the search knows nothing of keyword borders.
  const std::string keywords = "DEFINTDEFLNGDEFSNGDEFDBLDEFSTR";
  struct Case {
    std::string text;
    std::string pattern;
    int expected;
  };
  const Case cases[] = {
      {keywords, "INTDEF", 4},
      {keywords, "DEFSTR", 25},
      {keywords, "DEFSTRX", 0},
      {keywords, "defint", 0},
      {keywords, "DEFINT", 1},
      {"abc", "", 1},
      {"", "", 0},
      {"", "a", 0},
      {"ab", "abc", 0},
      {"aab", "ab", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, SearchText(c.text, c.pattern)) << c.text << " / " << c.pattern;
  }
  // The table above calls the string_view overload; this line covers the one for two Text values.
  EXPECT_EQ(4, SearchText(T(keywords), T("INTDEF")));
}

TEST_F(TextTest, Equality) {
  using namespace std::string_view_literals;
  EXPECT_FALSE(Equals(T("TYPE"), T("TYPE ")));
  EXPECT_FALSE(Equals(T("Type"), T("TYPE")));
  EXPECT_TRUE(Equals(T(""), T("")));
  // A NUL is a byte like any other: the bytes after it count.
  ASSERT_EQ(3, TextLength(T("x\0y"sv)));
  EXPECT_TRUE(Equals(T("x\0y"sv), T("x\0y"sv)));
  EXPECT_FALSE(Equals(T("x\0y"sv), T("x\0z"sv)));
  EXPECT_FALSE(Equals(T("x\0y"sv), T("x"sv)));
  EXPECT_TRUE(T("abc") == "abc");
  EXPECT_FALSE(T("x\0y"sv) == "x\0z"sv);
}

TEST_F(TextTest, CopiesAreIndependent) {
  Text a = T("hello");
  Text b = a;
  // The parameter is a copy in a block of its own; assigning the result then frees b's old block.
  b = UpperCase(b);
  EXPECT_EQ("hello", a.view());
  EXPECT_EQ("HELLO", b.view());
  Text c;
  c = a;
  // Frees the block that c was copied from, which must not touch c's bytes.
  a = T("other");
  EXPECT_EQ("hello", c.view());
}

// A value made from another reserves its room first, and that may compact the store and move
// the source: each case fills a store so that its next allocation compacts. A freed block lies
// under the source, so the source slides down, and `other_` (bytes unlike the source's) slides
// onto the source's old place; bytes read from there before the room was reserved are wrong.
class CopyDuringCompactionTest : public testing::Test {
 protected:
  static constexpr size_t kSize = 100;

  /// Lays the store out so that `next` more bytes fit only after a compaction.
  void Fill(size_t next) {
    // With next = 100 the store has 3 * 110 + 10 + 100 - 1 = 439 bytes. The three blocks end at
    // 330 and leave 109, one short of the 110 needed; dropping the freed block makes it 219.
    const size_t block = StringMemory::kHeaderSize + kSize;
    // Both values must let go of their blocks before emplace destroys the store these lie in.
    source_ = Text();
    other_ = Text();
    memory_.emplace(3 * block + StringMemory::kHeaderSize + next - 1);
    // Lives only until Fill returns. Its block is then freed at the bottom, beneath two live ones,
    // so its room comes back only through a compaction.
    Text freed(*memory_, std::string(kSize, 'f'));
    source_ = Text(*memory_, std::string(kSize, 's'));
    other_ = Text(*memory_, std::string(kSize, 'o'));
  }

  // Declared before the two values, so it is destroyed after they have released their blocks.
  std::optional<StringMemory> memory_;
  Text source_;
  Text other_;
};

TEST_F(CopyDuringCompactionTest, CopiesReadTheSourceWhereCompactionPutIt) {
  const std::string s(kSize, 's');
  const std::string o(kSize, 'o');
  struct Case {
    const char* what;
    size_t next;
    std::function<Text(const Text& source, const Text& other)> copy;
    std::string expected;
  };
  // The second column is the number of bytes the operation reserves; a larger number would leave
  // room enough and no compaction would happen.
  const Case cases[] = {
      {"copy constructor", kSize, [](const Text& source, const Text&) { return Text(source); }, s},
      {"assignment", kSize,
       [](const Text& source, const Text&) {
         Text target;
         target = source;
         return target;
       },
       s},
      {"concat", 2 * kSize,
       [](const Text& source, const Text& other) { return Concat(source, other); }, s + o},
      {"left part", 10, [](const Text& source, const Text&) { return LeftPart(source, 10); },
       std::string(10, 's')},
      {"right part", 10, [](const Text& source, const Text&) { return RightPart(source, 10); },
       std::string(10, 's')},
  };
  for (const Case& c : cases) {
    Fill(c.next);
    // Kept as an address to compare, not to read from. The source's bytes start at 110 + 10 = 120
    // and move to 10, after which other_'s bytes start at 120.
    const char* before = source_.view().data();
    // Destroyed at the end of each round, before the next Fill replaces the store that holds its
    // block.
    Text copy = c.copy(source_, other_);
    // Without a compaction the comparisons below would pass and prove nothing.
    ASSERT_NE(before, source_.view().data()) << c.what << ": the store did not compact";
    EXPECT_EQ(c.expected, copy.view()) << c.what;
    EXPECT_EQ(s, source_.view()) << c.what;
  }
}

TEST_F(TextTest, OperationsLeaveTheirArgumentsAlone) {
  const Text s = T("  Mixed Case  ");
  Text upper = UpperCase(s);
  Text trimmed = TrimLeft(TrimRight(s));
  Text left = LeftPart(s, 4);
  EXPECT_EQ("  Mixed Case  ", s.view());
  EXPECT_EQ("  MIXED CASE  ", upper.view());
  EXPECT_EQ("Mixed Case", trimmed.view());
  // Leading spaces count as bytes: two of them and "Mi" make four.
  EXPECT_EQ("  Mi", left.view());
}

TEST_F(TextTest, TrimmingAndCaseCommute) {
  const Text s = T("  dEf x  ");
  // Both orders give "DEF X": changing case neither makes nor removes a space.
  EXPECT_TRUE(Equals(TrimLeft(TrimRight(UpperCase(s))), UpperCase(TrimRight(TrimLeft(s)))));
}

}  // namespace
}  // namespace incjoin

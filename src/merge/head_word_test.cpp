#include "merge/head_word.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace incjoin {
namespace {

// The word of the first eight bytes of `text`, as QuickHead gives a head.
uint64_t HeadWordOf(const char (&text)[9]) {
  uint64_t word;
  std::memcpy(&word, text, sizeof word);
  return word;
}

TEST(QuickHeadTest, TakesTheLinesWhoseNormalFormIsLongWithoutALoop) {
  struct Case {
    const char* line;
    bool taken;
  };
  const Case kCases[] = {
      {"DECLARE SUB A", true},
      {"declare sub a", true},
      {"  end type", true},
      {"    END TYPE", true},       // the head ends with the line
      {"       DEFINT A", true},    // seven spaces before
      {"        DEFINT A", false},  // eight: left for the loop
      {"  DECLARE", false},         // the head would run past the line
      {"DECLARE ", false},          // a space at the end
      {"CONST X  ", false},
      {"DEFINT", false},  // shorter than eight
      {"", false},
      {"        ", false},
      {"\tTYPE Point", true},       // only spaces are trimmed
      {"~abc{}\x7f\x80xyz", true},  // only a to z change case
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    uint64_t head = 0;
    ASSERT_EQ(QuickHead(c.line, &head), c.taken);
    if (!c.taken) continue;
    // What it takes, it takes as the full normalisation sees it.
    const NormalisedHead normal = HeadOf(c.line);
    EXPECT_GE(normal.length, NormalisedHead::kSize);
    EXPECT_EQ(std::memcmp(&head, normal.head, sizeof head), 0);
  }
  uint64_t head = 0;
  ASSERT_TRUE(QuickHead("   eNd tYpE ' x", &head));
  EXPECT_EQ(head, HeadWordOf("END TYPE"));
}

// Lines of up to twelve bytes made of spaces, 'a', 'Z' and apostrophes (all of them up to eight
// bytes, every sixth above): QuickHead takes exactly those with fewer than eight leading spaces,
// no trailing one and eight characters after the leading ones, and agrees with HeadOf on them.
TEST(QuickHeadTest, AgreesWithTheFullNormalisation) {
  const char kBytes[] = {' ', 'a', 'Z', '\''};
  std::string line;
  for (size_t size = 0; size <= 12; ++size) {
    line.assign(size, ' ');
    for (long n = 0; n < (1L << (2 * size)); n += 1 + (size > 8 ? 5 : 0)) {
      for (size_t i = 0; i < size; ++i) line[i] = kBytes[(n >> (2 * i)) & 3];
      const NormalisedHead normal = HeadOf(line);
      uint64_t head = 0;
      const bool taken = QuickHead(line, &head);
      const size_t lead = line.find_first_not_of(' ');
      const bool easy = size > 0 && line.back() != ' ' && lead < 8 && size >= lead + 8;
      ASSERT_EQ(taken, easy) << '"' << line << '"';
      if (taken) {
        ASSERT_GE(normal.length, NormalisedHead::kSize) << '"' << line << '"';
        ASSERT_EQ(std::memcmp(&head, normal.head, sizeof head), 0) << '"' << line << '"';
      }
    }
  }
}

}  // namespace
}  // namespace incjoin

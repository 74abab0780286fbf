/*
 * Drives the store through Text values, which allocate, release and re-own its blocks, and
 * compares their bytes afterwards. Apart from the capacity check, the stores hold only 500 to
 * 10,000 bytes, so that blocks have to be moved or their room reused. The sums below assume 8-byte
 * pointers, which make a header 10 bytes.
 */
#include "services/text/string_memory.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "services/errors/fatal_error.h"
#include "services/text/text.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

TEST(StringMemoryTest, CapacityIsUnder64K) {
  EXPECT_LT(kStringMemoryCapacity, 65536u);
  StringMemory memory;
  EXPECT_EQ(kStringMemoryCapacity, memory.capacity());
}

TEST(StringMemoryTest, ValuesSurviveChurnAndCompaction) {
  // Random assignments, copies and frees in a small store, checked against std::string.
  StringMemory memory(10000);
  // Declared after the store and so destroyed before it: the destructors still release blocks
  // there.
  std::vector<Text> values(40);
  std::vector<std::string> expected(40);
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    size_t i = random() % values.size();
    size_t j = random() % values.size();
    switch (random() % 4) {
      case 0: {
        std::string bytes(random() % 60, static_cast<char>('a' + random() % 26));
        values[i] = Text(memory, bytes);
        expected[i] = bytes;
        break;
      }
      case 1:
        values[i] = values[j];
        expected[i] = expected[j];
        break;
      case 2:
        values[i] = Concat(values[i], values[j]);
        expected[i] += expected[j];
        // With values kept to 200 bytes, 40 of them take at most 40 * 210 = 8,400 bytes, so a
        // joined block of up to 410 still fits.
        if (expected[i].size() > 200) {
          values[i] = Text();
          expected[i].clear();
        }
        break;
      case 3:
        values[i] = UpperCase(TrimLeft(values[j]));
        expected[i] = std::string(UpperCase(TrimLeft(values[j])).view());
        break;
    }
  }
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(expected[i], values[i].view()) << i;
}

TEST(StringMemoryTest, MovedValuesFollowCompaction) {
  StringMemory memory(2000);
  std::vector<Text> values;
  // The vector also moves its elements as it grows, and each move has to make the new Text the
  // block's owner.
  for (int i = 0; i < 30; ++i) values.push_back(Text(memory, std::string(20, 'A' + i % 26)));
  values.erase(values.begin(), values.begin() + 15);  // moves the rest down
  memory.Compact();
  // Element 0 was number 15, 'P'; element 11 was number 26, which wraps round to 'A'.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(std::string(20, 'A' + (i + 15) % 26), values[i].view());
}

TEST(StringMemoryTest, ValueThatDoesNotFitIsErrorFourteenAndChangesNothing) {
  StringMemory memory(1000);
  Text held(memory, std::string(600, 'x'));
  Text target(memory, "kept");
  // The live blocks take 610 + 14 bytes; the 376 left cannot hold a second block of 610.
  EXPECT_EQ(14, RaisedError([&] { target = held; }));
  EXPECT_EQ("kept", target.view());
  EXPECT_EQ(14, RaisedError([&] { Text more(memory, std::string(500, 'y')); }));
  EXPECT_EQ(14, RaisedError([&] { Concat(held, held); }));
  EXPECT_EQ(600, held.size());
  // Once the big value goes, its room can be used again.
  held = Text();
  // Needs 910 bytes: with 14 live there are 986, but only after a compaction.
  Text fits(memory, std::string(900, 'z'));
  EXPECT_EQ(900, fits.size());
}

TEST(StringMemoryTest, PartsTakeRoomForThemselvesOnly) {
  StringMemory memory(1000);
  Text big(memory, "outf=" + std::string(900, 'x'));
  // big leaves 85 bytes free, too few for a copy of it but enough for a part's 15.
  EXPECT_EQ("outf=", LeftPart(big, 5).view());
  EXPECT_EQ("xxx", RightPart(big, 3).view());
}

TEST(StringMemoryTest, FreedRoomIsReusedWithoutLimit) {
  StringMemory memory(500);
  Text keep(memory, "anchor");
  for (int i = 0; i < 100000; ++i) {
    Text line(memory, "a line of some length");
    Text normal = TrimLeft(TrimRight(UpperCase(line)));
    ASSERT_EQ("A LINE OF SOME LENGTH", normal.view());
  }
  EXPECT_EQ("anchor", keep.view());
}

TEST(StringMemoryTest, LargestValueTellsWhatStillFits) {
  StringMemory memory(1000);
  Text a(memory, std::string(100, 'a'));
  // 1000 - 110 = 890 bytes are free, less one header: 880.
  size_t largest = memory.LargestValue();
  Text fits(memory, std::string(largest, 'b'));
  EXPECT_EQ(0u, memory.LargestValue());
  fits = Text();
  EXPECT_EQ(14, RaisedError([&] { Text too_big(memory, std::string(largest + 1, 'c')); }));
}

}  // namespace
}  // namespace incjoin

#include "services/files/line_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/faulty_system.h"
#include "testing/memory_system.h"

namespace incjoin {
namespace {

using namespace std::string_literals;

// "N:text" for each line found, for one comparison.
std::string Found(const std::string& bytes, bool line_feed_ends_lines) {
  MemorySystem fs;
  fs.WriteFile("/f", bytes);
  Handle handle = kNoHandle;
  EXPECT_EQ(SystemReason::kNone, fs.Open("/f", OpenRequest(), &handle));
  std::vector<char> buffer;
  std::vector<ScannedLine> lines;
  EXPECT_EQ(SystemReason::kNone,
            ScanForWord(fs, handle, "$INCLUDE", line_feed_ends_lines, &buffer, &lines));
  fs.Close(handle);
  std::string found;
  for (const ScannedLine& line : lines) {
    EXPECT_EQ(SystemReason::kNone, fs.Open("/f", OpenRequest(), &handle));
    found += std::to_string(LineNumberAt(fs, handle, line.offset, line_feed_ends_lines)) + ":" +
             line.text + "|";
    fs.Close(handle);
  }
  return found;
}

// The lines a scan finds are the lines the line reader reads, by their numbers there, also
// where a line or the word lies across two blocks.
TEST(ScanForWordTest, FindsTheLinesTheLineReaderReads) {
  // A block's worth of lines of 100 bytes each, and their count.
  std::string block;
  while (block.size() < kScanBlockSize) block += std::string(98, 'x') + "\r\n";
  const long in_block = static_cast<long>(block.size() / 100);
  const struct {
    const char* what;
    std::string bytes;
    bool lf;
    std::string found;
  } cases[] = {
      {"CR LF lines", "a\r\n'$include: 'b.bi'\r\nc\r\n", false, "2:'$include: 'b.bi'|"},
      {"CR alone", "a\r'$INCLUDE: 'b'\rc", false, "2:'$INCLUDE: 'b'|"},
      {"LF alone is part of a line", "a\n'$INCLUDE: 'b'\n", false, "1:a\n'$INCLUDE: 'b'\n|"},
      {"LF alone ends a line with --lf", "a\n\n'$INCLUDE: 'b'\nc", true, "3:'$INCLUDE: 'b'|"},
      {"CR LF is one line end with --lf", "a\r\n$include\r\n", true, "2:$include|"},
      {"the last line without its end", "a\r\n$INCLUDE", false, "2:$INCLUDE|"},
      {"no such line", "$INCLUD\r\n$ INCLUDE\r\nINCLUDE\r\n", false, ""},
      {"two on a line, and two lines", "$INCLUDE $INCLUDE\r\n$INCLUDE\r\n", false,
       "1:$INCLUDE $INCLUDE|2:$INCLUDE|"},
      {"NUL bytes dropped", "x\r\n$INC\0LUDE\r\n$IN\0\r\n'$INCLUDE\0x\r\n"s, false,
       "2:$INCLUDE|4:'$INCLUDEx|"},
      {"the data ends at 0x1A", "a\r\n\x1A$INCLUDE\r\n", false, ""},
      {"a byte-order mark dropped", "\xEF\xBB\xBF'$INCLUDE: 'a'\r\n", false, "1:'$INCLUDE: 'a'|"},
      {"a line across two blocks",
       block.substr(0, block.size() - 200) + "'" + std::string(1000, ' ') + "$INCLUDE\r\n", false,
       std::to_string(in_block - 1) + ":'" + std::string(1000, ' ') + "$INCLUDE|"},
      {"the word across two blocks", std::string(kScanBlockSize - 4, 'a') + "\r\n$INCLUDE\r\n",
       false, "2:$INCLUDE|"},
      {"a CR LF across two blocks", std::string(kScanBlockSize - 1, 'a') + "\r\n$INCLUDE\r\n",
       false, "2:$INCLUDE|"},
      {"a CR LF across two blocks, --lf", std::string(kScanBlockSize - 1, 'a') + "\r\n$INCLUDE\r\n",
       true, "2:$INCLUDE|"},
      // Found by fuzzing: every byte the first of the word, each looked back from to the start of
      // its line, took the look a time that grew with the square of the line's length.
      {"a long line of the word's first byte", "x\r\n" + std::string(30000, '$') + "INCLUDE\r\n",
       false, "2:" + std::string(30000, '$') + "INCLUDE|"},
      {"lines counted over blocks", block + block + "\r\r$INCLUDE", false,
       std::to_string(2 * in_block + 3) + ":$INCLUDE|"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, Found(c.bytes, c.lf)) << c.what;
}

// A line longer than the line reader takes ends the look: the run stops at it in its turn.
TEST(ScanForWordTest, StopsAtALineTooLongForTheRun) {
  EXPECT_EQ(
      "1:$INCLUDE|",
      Found("$INCLUDE\r\n" + std::string(3 * kScanBlockSize, 'x') + "\r\n$INCLUDE\r\n", false));
}

TEST(ScanForWordTest, AFailingReadIsReported) {
  MemorySystem fs;
  std::string lines_of_two_blocks;
  while (lines_of_two_blocks.size() < 2 * kScanBlockSize) lines_of_two_blocks += "a line\r\n";
  fs.WriteFile("/f", "$INCLUDE\r\n" + lines_of_two_blocks);
  FaultySystem faulty(fs);
  faulty.Add(Fail(Call::kRead, 2, SystemReason::kIoError));
  Handle handle = kNoHandle;
  ASSERT_EQ(SystemReason::kNone, faulty.Open("/f", OpenRequest(), &handle));
  std::vector<char> buffer;
  std::vector<ScannedLine> lines;
  EXPECT_EQ(SystemReason::kIoError,
            ScanForWord(faulty, handle, "$INCLUDE", false, &buffer, &lines));
  faulty.Close(handle);
}

}  // namespace
}  // namespace incjoin

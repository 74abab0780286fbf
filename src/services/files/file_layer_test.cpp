#include "services/files/file_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testing/faulty_system.h"
#include "testing/memory_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

const std::string kEnd = "<end>";

// The working directory of the file system in memory.
const std::string kWork = "/work";

// The path of `name` in the working directory.
std::string At(const std::string& name) { return kWork + "/" + name; }

// A file layer over a file system in memory whose relative paths lead into /work; another
// directory, /elsewhere, stands for a place outside it, and /dev/null is a character device.
class FileLayerTest : public testing::Test {
 protected:
  FileLayerTest() : system_(fs_), files_(system_, memory_) {
    for (const char* directory : {"/work", "/elsewhere", "/dev"}) fs_.MakeDirectory(directory);
    fs_.MakeNullDevice("/dev/null");
    fs_.ChangeDirectory(kWork);
  }

  // Every line of a file as the line reader returns it, then kEnd.
  std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    int number = files_.NextFreeNumber();
    files_.Open(name, number, Mode::kInput);
    while (files_.EndOfFile(number) == 0)
      lines.push_back(std::string(files_.ReadLine(number).view()));
    lines.push_back(kEnd);
    files_.Close(number);
    return lines;
  }

  void Write(int number, const std::string& line) { files_.WriteLine(number, line); }

  MemorySystem fs_;
  FaultySystem system_;
  StringMemory memory_;
  FileLayer files_;
};

TEST_F(FileLayerTest, LineReader) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string long_line(300, 'x');
  // A CR LF split between two blocks, and a CR that ends the first block.
  const std::string across(511, 'a');
  const Case cases[] = {
      {"A\rB", {"A", "B", kEnd}},
      {"A\r\nB\r\n", {"A", "B", kEnd}},
      {"A\nB\r\n", {"A\nB", kEnd}},
      {"A\n\r\nB\r\n", {"A\n\r\nB", kEnd}},
      {"A\n\n\rB\r", {"A\n\n\rB", kEnd}},
      {"A\r\r\n", {"A", "", kEnd}},
      {std::string("A\0B\r\n", 5), {"AB", kEnd}},
      {"A\x1a"
       "B\r\n",
       {"A", kEnd}},
      {"\x1a"
       "ABC\r\n",
       {kEnd}},
      {"", {kEnd}},
      {"A", {"A", kEnd}},
      {"A\n", {"A\n", kEnd}},
      {"\r\n", {"", kEnd}},
      {"A\r\x1a", {"A", kEnd}},
      {"A\rB\r\nC", {"A", "B", "C", kEnd}},
      {"A\n\x1a\rB", {"A\n", kEnd}},
      {long_line + "\r\n", {long_line, kEnd}},
      {across + "\r\nB\r\n", {across, "B", kEnd}},
      {across + "b\r\nC", {across + "b", "C", kEnd}},
      {std::string(1000, 'c') + "\r" + "\n" + "D", {std::string(1000, 'c'), "D", kEnd}},
      {"\xff\x80\x1b\t \r\n", {"\xff\x80\x1b\t ", kEnd}},
  };
  for (const Case& c : cases) {
    fs_.WriteFile("in.txt", c.bytes);
    EXPECT_EQ(c.lines, Lines("in.txt")) << testing::PrintToString(c.bytes.substr(0, 20));
  }
}

// A line whose line end runs over the end of the block goes out whole, the block written out
// where it is full; empty lines with no bytes at all among them. (The run fuzzer's seed
// empty_line_over_block_end is the input that found an empty line's null pointer moved past
// in the write-out between its CR and its LF.)
TEST_F(FileLayerTest, LinesWhoseLineEndRunsOverTheBlock) {
  for (size_t before : {size_t{509}, size_t{510}, size_t{511}, size_t{512}}) {
    for (const std::string_view line : {std::string_view(), std::string_view("ab")}) {
      files_.Open("out.bi", 1, Mode::kOutput);
      const std::string first(before - 2, 'x');
      files_.WriteLine(1, first);
      files_.WriteLine(1, line);
      files_.WriteLine(1, "z");
      files_.Close(1);
      EXPECT_EQ(first + "\r\n" + std::string(line) + "\r\nz\r\n", fs_.Contents("out.bi"))
          << before << " bytes before, line of " << line.size();
    }
  }
}

TEST_F(FileLayerTest, LineFeedLineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string across(511, 'a');
  const Case cases[] = {
      {"A\nB\n", {"A", "B", kEnd}},
      {"A\nB", {"A", "B", kEnd}},
      {"A\r\nB\r\n", {"A", "B", kEnd}},
      {"A\rB\nC\r\nD", {"A", "B", "C", "D", kEnd}},
      {"A\n\nB\n", {"A", "", "B", kEnd}},
      // An LF run before a CR: every LF ends a line, the CR ends an empty one.
      {"A\n\n\rB\r", {"A", "", "", "B", kEnd}},
      {"A\n\r\nB", {"A", "", "B", kEnd}},
      {"A\r\r\n\n", {"A", "", "", kEnd}},
      {"\n", {"", kEnd}},
      {"A\n\x1a"
       "B\n",
       {"A", kEnd}},
      {"A\x1a\nB", {"A", kEnd}},
      // A NUL is dropped, but it stands between a CR and the LF after it.
      {std::string("A\0\nB", 5), {"A", "B", kEnd}},
      {std::string("A\r\0\nB", 6), {"A", "", "B", kEnd}},
      {std::string("A\n\0B\n", 5), {"A", "B", kEnd}},
      {std::string("A\n\0", 3), {"A", "", kEnd}},
      {across + "\nB\n", {across, "B", kEnd}},
      {across + "\r\nB", {across, "B", kEnd}},
      {across + "b\nC", {across + "b", "C", kEnd}},
  };
  files_.SetLineFeedEndsLines(true);
  for (const Case& c : cases) {
    std::string shown = testing::PrintToString(c.bytes.substr(0, 20));
    fs_.WriteFile("lf.txt", c.bytes);
    EXPECT_EQ(c.lines, Lines("lf.txt")) << shown;
    files_.SetLineFeedEndsLines(false);
    fs_.WriteFile("crlf.txt", WithCrLf(c.bytes));
    EXPECT_EQ(c.lines, Lines("crlf.txt")) << "converted " << shown;
    files_.SetLineFeedEndsLines(true);
  }
}

TEST_F(FileLayerTest, LineFeedLineEndsKeepTheLengthLimit) {
  files_.SetLineFeedEndsLines(true);
  fs_.WriteFile("max.txt", std::string(kMaxLineLength, 'm') + "\nB\n");
  EXPECT_EQ(3u, Lines("max.txt").size());
  fs_.WriteFile("over.txt", std::string(kMaxLineLength + 1, 'o') + "\n");
  files_.Open("over.txt", 1, Mode::kInput);
  EXPECT_EQ(5, RaisedError([&] { files_.ReadLine(1); }));
}

TEST_F(FileLayerTest, RecordsWhetherALineHeldAnLf) {
  struct Case {
    std::string bytes;
    bool line_feed_ends_lines;
    bool held;
  };
  const Case cases[] = {
      {"A\r\nB\r\n", false, false},
      {"A\rB\r", false, false},
      {"A\r\nB\nC\r\n", false, true},
      {"A\nB\n", true, false},
  };
  for (const Case& c : cases) {
    fs_.WriteFile("in.txt", c.bytes);
    files_.SetLineFeedEndsLines(c.line_feed_ends_lines);
    files_.Open("in.txt", 1, Mode::kInput);
    EXPECT_FALSE(files_.OpenEntry(1)->line_held_line_feed);
    while (files_.EndOfFile(1) == 0) files_.ReadLine(1);
    EXPECT_EQ(c.held, files_.OpenEntry(1)->line_held_line_feed)
        << testing::PrintToString(c.bytes) << " " << c.line_feed_ends_lines;
    files_.Close(1);
  }
}

TEST_F(FileLayerTest, LineLengthLimits) {
  fs_.WriteFile("max.txt", std::string(kMaxLineLength, 'm') + "\r\n");
  std::vector<std::string> lines = Lines("max.txt");
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(static_cast<size_t>(kMaxLineLength), lines[0].size());

  fs_.WriteFile("over.txt", std::string(kMaxLineLength + 1, 'o') + "\r\n");
  files_.Open("over.txt", 1, Mode::kInput);
  EXPECT_EQ(5, RaisedError([&] { files_.ReadLine(1); }));
}

TEST_F(FileLayerTest, LineThatOutgrowsTheStringMemoryIsErrorFourteen) {
  StringMemory small(2000);
  FileLayer files(system_, small);
  fs_.WriteFile("big.txt", std::string(1995, 'b') + "\r\nnext\r\n");
  files.Open("big.txt", 1, Mode::kInput);
  EXPECT_EQ(14, RaisedError([&] { files.ReadLine(1); }));
  fs_.WriteFile("fits.txt", std::string(1900, 'b') + "\r\n");
  files.Open("fits.txt", 2, Mode::kInput);
  EXPECT_EQ(1900, files.ReadLine(2).size());
}

TEST_F(FileLayerTest, ReadingPastTheEnd) {
  fs_.WriteFile("one.txt", "A\r\n");
  files_.Open("one.txt", 1, Mode::kInput);
  EXPECT_EQ(0, files_.EndOfFile(1));
  EXPECT_EQ("A", files_.ReadLine(1).view());
  EXPECT_EQ(-1, files_.EndOfFile(1));
  EXPECT_EQ(62, RaisedError([&] { files_.ReadLine(1); }));
  fs_.WriteFile("empty.txt", "");
  files_.Open("empty.txt", 2, Mode::kInput);
  EXPECT_EQ(-1, files_.EndOfFile(2));
  EXPECT_EQ(62, RaisedError([&] { files_.ReadLine(2); }));
}

TEST_F(FileLayerTest, ReadsAndWritesWholeBlocks) {
  fs_.WriteFile("in.txt", std::string(2000, 'r'));
  long reads = system_.count(Call::kRead);
  Lines("in.txt");
  EXPECT_EQ(5, system_.count(Call::kRead) - reads);  // 512, 512, 512, 464, then the end

  files_.Open("out.txt", 1, Mode::kOutput);
  long writes = system_.count(Call::kWrite);
  for (int i = 0; i < 20; ++i) Write(1, std::string(98, 'w'));  // 20 lines of 100 bytes
  EXPECT_EQ(3, system_.count(Call::kWrite) - writes);           // 1,536 bytes so far
  files_.Close(1);
  EXPECT_EQ(4, system_.count(Call::kWrite) - writes);
  EXPECT_EQ(2000u, fs_.Contents("out.txt").size());
}

// A kind of file whose blocks come from memory, `fill` bytes at a time, for the block scan.
class BytesKind : public FileKind {
 public:
  BytesKind(std::string bytes, size_t fill) : FileKind(0), bytes_(std::move(bytes)), fill_(fill) {}
  size_t Fill(OpenFile& file, size_t at) override {
    ++fills;
    size_t size = std::min(fill_, bytes_.size() - at_);
    std::memcpy(file.block + at, bytes_.data() + at_, size);
    at_ += size;
    return size;
  }

  /// The calls of Fill so far.
  int fills = 0;

 private:
  std::string bytes_;
  size_t fill_;
  size_t at_ = 0;
};

// A block read behind the bytes left of the one before holds them and the next block in one
// piece, marked as a block read on its own would be; at the end the bytes left are the last,
// and the system is not asked again.
TEST(BlockScanTest, NextBlockReadBehindTheBytesLeft) {
  for (size_t left :
       {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{300}, kBlockSize}) {
    // Two blocks with special bytes at every seventh offset, then a short third one; the
    // bytes left of the first are the last `left` ones, which hold none.
    std::string bytes;
    for (size_t i = 0; i < 2 * kBlockSize + 40; ++i) {
      bool in_left = i < kBlockSize && i >= kBlockSize - left;
      bytes += !in_left && i % 7 == 0 ? (i % 2 ? '\r' : '\0') : static_cast<char>('a' + i % 26);
    }
    BytesKind kind(bytes, kBlockSize);
    OpenFile file;
    file.kind = &kind;
    // Reads behind the bytes left, then (nothing left) the short last block.
    auto expect_read = [&](size_t offset, size_t size) {
      ASSERT_EQ(size, file.held - file.consumed) << left;
      EXPECT_EQ(bytes.substr(offset, size),
                std::string(reinterpret_cast<const char*>(file.block + file.consumed), size))
          << left;
      for (size_t from = file.consumed; from <= file.held; ++from) {
        size_t expected = from;
        while (expected < file.held && file.block[expected] != '\r' && file.block[expected] != 0)
          ++expected;
        ASSERT_EQ(expected, NextSpecialByte(file, from)) << left << " from " << from;
      }
    };
    ASSERT_TRUE(RefillBlock(file));
    file.consumed = kBlockSize - left;
    ASSERT_TRUE(RefillBehind(file));
    expect_read(kBlockSize - left, left + kBlockSize);
    file.consumed = file.held;
    ASSERT_TRUE(RefillBehind(file));
    expect_read(2 * kBlockSize, 40);
    // The data has ended: the bytes left stay readable, and the system is asked only once.
    file.consumed = file.held - 3;
    const int fills = kind.fills;
    EXPECT_FALSE(RefillBehind(file));
    EXPECT_FALSE(file.end_of_data);
    EXPECT_EQ(3u, file.held - file.consumed);
    EXPECT_EQ(bytes.substr(bytes.size() - 3),
              std::string(reinterpret_cast<const char*>(file.block + file.consumed), 3));
    file.consumed = file.held;
    EXPECT_FALSE(RefillBlock(file));
    EXPECT_TRUE(file.end_of_data);
    EXPECT_EQ(fills + 1, kind.fills);
  }
}

// The scan of a filled block finds every CR, LF, NUL and 0x1A, and no other byte: each byte
// value at each offset of a block, in full blocks and in short ones (the tail of a file), on
// a block that held other bytes before.
TEST(BlockScanTest, MarksExactlyTheBytesTheLineReaderDecidesOn) {
  auto special = [](unsigned char byte) {
    return byte == '\r' || byte == '\n' || byte == 0 || byte == kEndOfFileMarker;
  };
  for (size_t size : {kBlockSize, size_t{1}, size_t{15}, size_t{63}, size_t{64}, size_t{100},
                      size_t{479}, kBlockSize - 1}) {
    std::string bytes;
    for (size_t block = 0; block < 256; ++block) {
      // Block `block` holds byte value `block` at every ninth offset among bytes that are
      // never special; the offsets shift from block to block.
      for (size_t i = 0; i < size; ++i) {
        bytes += static_cast<char>((i + block) % 9 == 0 ? block : 'A' + i % 26);
      }
    }
    BytesKind kind(bytes, size);
    OpenFile file;
    file.kind = &kind;
    std::memset(file.special, 0xFF, sizeof file.special);  // marks of an earlier block
    for (size_t block = 0; block < 256; ++block) {
      ASSERT_TRUE(RefillBlock(file));
      ASSERT_EQ(file.held, size);
      size_t expected = 0;
      for (size_t from = 0; from < size; ++from) {
        while (expected < size && !special(file.block[expected])) ++expected;
        if (expected < from) {
          expected = from;
          while (expected < size && !special(file.block[expected])) ++expected;
        }
        ASSERT_EQ(NextSpecialByte(file, from), expected)
            << "byte 0x" << std::hex << block << " block size " << std::dec << size << " from "
            << from;
      }
    }
    EXPECT_FALSE(RefillBlock(file));
  }
}

// Lines passed from block to block go where the route sends them, with CR LF; the lines the
// run stops before are left for ReadLine, in order; and each system call is told before it is
// made: the first read, the read into which a line runs on, the write-outs.
TEST_F(FileLayerTest, PassLinesRoutesLinesAndNamesEachSystemCall) {
  // 40 lines of 30 bytes with CR LF: 1,280 bytes, so lines run over two block ends.
  std::string bytes;
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    std::string line = "line " + std::to_string(100 + i) + std::string(22, i % 2 ? 'o' : 'e');
    if (i == 11) line = "STOP here, left for ReadLine....";
    if (i == 20) line = "END of a run" + std::string(18, '.');
    if (i == 25) line = "   " + std::string(27, ' ');
    if (i == 30) line = std::string(60, 'L');  // longer than the run takes
    lines.push_back(line);
    bytes += line + "\r\n";
  }
  fs_.WriteFile("in.txt", bytes);
  files_.Open("in.txt", 1, Mode::kInput);
  files_.Open("a.txt", 2, Mode::kOutput);
  files_.Open("b.txt", 3, Mode::kOutput);
  auto route = [](std::string_view line) {
    if (line[0] == 'S') return LineRoute::kStop;
    if (line[0] == 'E') return LineRoute::kFirstThenEnd;
    if (line[0] == ' ') return LineRoute::kFirstAsEmpty;
    return line[line.size() - 1] == 'o' ? LineRoute::kSecond : LineRoute::kFirst;
  };
  std::string steps;
  auto before = [&](PassStep step, int number) {
    steps += "RrW"[static_cast<int>(step)];
    steps += std::to_string(number);
    steps += ' ';
  };
  std::string first;
  std::string second;
  long sent_second = 0;
  std::vector<std::string> left;  // the lines ReadLine took
  size_t next = 0;                // the next line of `lines`
  while (files_.EndOfFile(1) == 0) {
    PassedLines passed = files_.PassLines(1, 2, 3, 40, route, before);
    sent_second += passed.second;
    for (; next < lines.size(); ++next) {
      const std::string& line = lines[next];
      if (line[0] == 'S' || line.size() > 40) break;
      std::string& to = line[0] != ' ' && line.back() == 'o' ? second : first;
      to += (line[0] == ' ' ? "" : line) + "\r\n";
      if (line[0] == 'E') {
        ++next;
        EXPECT_TRUE(passed.ended);
        break;
      }
    }
    if (passed.ended) continue;
    if (next == lines.size()) break;
    left.push_back(std::string(files_.ReadLine(1).view()));
    ++next;
  }
  EXPECT_EQ(-1, files_.EndOfFile(1));
  files_.CloseAll();
  EXPECT_EQ(lines.size(), next);
  EXPECT_EQ(first, fs_.Contents("a.txt"));
  EXPECT_EQ(second, fs_.Contents("b.txt"));
  EXPECT_EQ(18, sent_second);  // the lines that end in 'o', but the STOP and the blank line
  EXPECT_EQ((std::vector<std::string>{lines[11], lines[30]}), left);
  // The test for the end reads the first block and the third (the long line ends with the
  // second); the run reads into the second the line that runs on at byte 512, writes out
  // each output once (each takes more than 512 bytes), and finds the end.
  EXPECT_EQ("r1 W2 W3 R1 ", steps);
}

// A route may take lines and hand them back to be written before a later line, with their
// line ends: they reach its file right before it, and a block that fills up on the way is
// written out as if each line were written on its own, each write-out told before it is made.
TEST_F(FileLayerTest, PassLinesWritesTheLinesARouteHeldBeforeALine) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) {
    // Runs of up to three held lines, of up to 150 bytes each: a block at most.
    const char kind = i % 4 == 3 ? 'x' : 'H';
    bytes += kind + std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 150), 'h') +
             (i % 3 == 0 ? "o" : "e") + "\r\n";
  }
  fs_.WriteFile("in.txt", bytes);
  files_.Open("in.txt", 1, Mode::kInput);
  files_.Open("a.txt", 2, Mode::kOutput);
  files_.Open("b.txt", 3, Mode::kOutput);
  struct Route {
    std::string held;
    std::string taken;
    LineRoute operator()(std::string_view line) {
      if (line[0] == 'H') {
        held += std::string(line) + "\r\n";
        return LineRoute::kTaken;
      }
      const bool second = line.back() == 'o';
      if (held.empty()) return second ? LineRoute::kSecond : LineRoute::kFirst;
      return second ? LineRoute::kSecondAfterHeld : LineRoute::kFirstAfterHeld;
    }
    std::string_view TakeHeld() {
      taken = std::move(held);
      held.clear();
      return taken;
    }
  } route;
  int write_outs[4] = {};
  auto before = [&](PassStep step, int number) {
    write_outs[number] += step == PassStep::kWriteOut;
  };
  while (files_.EndOfFile(1) == 0) files_.PassLines(1, 2, 3, 400, route, before);
  files_.CloseAll();
  // What one line after another would have written.
  std::string first, second, held;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at) + 2;
    const std::string line = bytes.substr(at, end - at);
    at = end;
    if (line[0] == 'H') {
      held += line;
      continue;
    }
    (line[line.size() - 3] == 'o' ? second : first) += held + line;
    held.clear();
  }
  EXPECT_EQ(first, fs_.Contents("a.txt"));
  EXPECT_EQ(second, fs_.Contents("b.txt"));
  EXPECT_EQ(static_cast<int>(first.size() / 512), write_outs[2]);
  EXPECT_EQ(static_cast<int>(second.size() / 512), write_outs[3]);
}

// Whether the end-of-file mark stood inside the last line read, told by the line reader itself:
// the byte before the mark may lie in a block read before, when the mark begins a new one
// (found by fuzzing: the diagnostics looked at the byte before it in the block).
TEST_F(FileLayerTest, EndOfFileMarkInsideALineOrAfterIt) {
  struct Case {
    std::string bytes;
    bool inside;
  };
  const Case cases[] = {
      {"x\r\nyy\x1a!", true},
      {"x\r\n" + std::string(509, 'y') + "\x1a!", true},  // the mark begins the second block
      {"x\r\n" + std::string(508, 'y') + "\r\x1a!", false},
      {"x\r\ny\n\x1a", false},
      {"x\r\ny\n\r\x1a", false},  // a CR after an LF stays in the line
      {std::string("x\r\ny\0\x1a", 6), true},
      {"x\r\n\x1a", false},
  };
  for (const Case& c : cases) {
    fs_.WriteFile("in.txt", c.bytes);
    files_.Open("in.txt", 1, Mode::kInput);
    while (files_.EndOfFile(1) == 0) files_.ReadLine(1);
    EXPECT_EQ(c.inside, files_.OpenEntry(1)->mark_inside_line) << testing::PrintToString(c.bytes);
    files_.Close(1);
  }
}

TEST_F(FileLayerTest, LineWriter) {
  files_.Open("out.txt", 1, Mode::kOutput);
  Write(1, "");
  Write(1, "a\r\nb");
  Write(1, std::string("\x1a\0z", 3));
  Write(1, std::string(700, 'L'));
  files_.Close(1);
  EXPECT_EQ("\r\na\r\nb\r\n" + std::string("\x1a\0z\r\n", 5) + std::string(700, 'L') + "\r\n",
            fs_.Contents("out.txt"));
}

TEST_F(FileLayerTest, NextFreeNumber) {
  EXPECT_EQ(1, files_.NextFreeNumber());
  fs_.WriteFile("a.txt", "");
  files_.Open("a.txt", 1, Mode::kInput);
  files_.Open("a.txt", 3, Mode::kInput);
  EXPECT_EQ(2, files_.NextFreeNumber());
  EXPECT_EQ(2, files_.NextFreeNumber());
  files_.Close(1);
  EXPECT_EQ(1, files_.NextFreeNumber());
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    if (!files_.OpenEntry(n)) files_.Open("a.txt", n, Mode::kInput);
  }
  EXPECT_EQ(256, files_.NextFreeNumber());
  EXPECT_EQ(52, RaisedError([&] { files_.Open("a.txt", 256, Mode::kInput); }));
}

TEST_F(FileLayerTest, OpenRefusals) {
  fs_.WriteFile("a.bi", "x\r\n");
  fs_.WriteFile("ro.bi", "read only\r\n");
  fs_.SetPermissions(At("ro.bi"), 0444);
  fs_.MakeDirectory(At("sub"));
  ASSERT_EQ(SystemReason::kNone, fs_.MakeSymbolicLink(At("a.bi"), At("link.bi")));
  ASSERT_EQ(SystemReason::kNone, fs_.MakeSymbolicLink("loop", At("loop")));
  files_.Open("a.bi", 9, Mode::kInput);  // held open for reading throughout

  struct Case {
    std::string path;
    int number;
    int input, output, append, binary;  // the error of each mode, 0 when it opens
  };
  const Case cases[] = {
      {"missing.bi", 1, 53, 0, 0, 0},
      {"nodir/x.bi", 1, 76, 76, 76, 76},
      {"a.bi/x.bi", 1, 76, 76, 76, 76},
      {"loop", 1, 76, 76, 76, 76},
      {"loop/x.bi", 1, 76, 76, 76, 76},
      {"sub", 1, 75, 75, 75, 75},
      {"ro.bi", 1, 0, 75, 75, 0},
      {"a.bi", 1, 0, 55, 55, 0},
      {"./A.BI/../a.bi", 1, 0, 55, 55, 0},
      {"A.BI", 1, 0, 55, 55, 0},
      {"Link.Bi", 1, 0, 55, 55, 0},
      {"SUB", 1, 75, 75, 75, 75},
      {"A.BI/x.bi", 1, 76, 76, 76, 76},
      {At("a.bi"), 1, 0, 55, 55, 0},
      {"link.bi", 1, 0, 55, 55, 0},
      {"", 1, 52, 52, 52, 52},
      {"*.bi", 1, 64, 64, 64, 64},
      {"a?.bi", 1, 64, 64, 64, 64},
      {"a|b", 1, 64, 64, 64, 64},
      {"ABCD:", 1, 64, 64, 64, 64},
      {"../../../../../../../../../../../..", 1, 64, 64, 64, 64},
      {"fresh.bi", 0, 52, 52, 52, 52},
      {"fresh.bi", 256, 52, 52, 52, 52},
      {"fresh.bi", 9, 55, 55, 55, 55},
  };
  for (const Case& c : cases) {
    const Mode modes[] = {Mode::kInput, Mode::kOutput, Mode::kAppend, Mode::kBinary};
    const int expected[] = {c.input, c.output, c.append, c.binary};
    for (int m = 0; m < 4; ++m) {
      fs_.Remove(At("missing.bi"));
      int got = RaisedError([&] { files_.Open(c.path, c.number, modes[m]); });
      EXPECT_EQ(expected[m], got) << "path " << c.path << " mode " << m;
      if (got != 0 && c.number >= 1 && c.number <= 255 && c.number != 9) {
        EXPECT_EQ(nullptr, files_.OpenEntry(c.number)) << "a failed open leaves the number free";
      }
      files_.Close(c.number == 9 ? 0 : c.number);
    }
  }
  // Letter case does not matter: "A.BI" is a.bi, and no second file was created.
  files_.Open("A.BI", 1, Mode::kInput);
  EXPECT_EQ("x", files_.ReadLine(1).view());
  EXPECT_EQ(At("a.bi"), DiskOf(*files_.OpenEntry(1)).identity);
  files_.Close(1);
  EXPECT_FALSE(fs_.Exists("A.BI"));
  EXPECT_EQ("x\r\n", fs_.Contents("a.bi"));
  EXPECT_EQ("read only\r\n", fs_.Contents("ro.bi"));
}

TEST_F(FileLayerTest, OutputCutsTheOldContentAtTheFirstWriteOut) {
  fs_.WriteFile("old.txt", std::string(1000, 'o'));
  files_.Open("old.txt", 1, Mode::kOutput);
  files_.Close(1);
  EXPECT_EQ("", fs_.Contents("old.txt"));

  fs_.WriteFile("old.txt", "OLD\r\n");
  files_.Open("old.txt", 1, Mode::kOutput);
  Write(1, "new");
  files_.Open("old.txt", 2, Mode::kInput);  // before the first write-out: the old content
  EXPECT_EQ("OLD", files_.ReadLine(2).view());
  EXPECT_EQ(5, files_.FileLength(1));  // writes out: now the new content
  files_.Close(2);
  EXPECT_EQ(std::vector<std::string>({"new", kEnd}), Lines("old.txt"));
  files_.Close(1);
}

TEST_F(FileLayerTest, LengthOfOutputAfterOneLine) {
  files_.Open("len.txt", 1, Mode::kOutput);
  Write(1, "A");
  EXPECT_EQ(3, files_.FileLength(1));
  Write(1, "B");
  EXPECT_EQ(6, files_.FileLength(1));
  files_.Close(1);
  EXPECT_EQ("A\r\nB\r\n", fs_.Contents("len.txt"));
}

TEST_F(FileLayerTest, AppendingStartsAtTheMarkerAmongTheLastBytes) {
  struct Case {
    std::string before;
    std::string after;
  };
  std::string marker_far(300, 'p');
  marker_far[10] = '\x1a';
  const Case cases[] = {
      {"A\r\n\x1a", "A\r\nB\r\n"},
      {"A\r\n\x1a"
       "xyz",
       "A\r\nB\r\nz"},
      {"A\r\n", "A\r\nB\r\n"},
      {"", "B\r\n"},
      {marker_far, marker_far + "B\r\n"},
  };
  for (const Case& c : cases) {
    fs_.WriteFile("app.txt", c.before);
    files_.Open("app.txt", 1, Mode::kAppend);
    Write(1, "B");
    files_.Close(1);
    EXPECT_EQ(c.after, fs_.Contents("app.txt")) << testing::PrintToString(c.before.substr(0, 12));
  }
  EXPECT_EQ(
      std::vector<std::string>({"A", "B", "z", kEnd}),
      (fs_.WriteFile("app.txt",
                     "A\r\n\x1a"
                     "xyz"),
       files_.Open("app.txt", 1, Mode::kAppend), Write(1, "B"), files_.Close(1), Lines("app.txt")));
  fs_.WriteFile("far.txt", marker_far);
  files_.Open("far.txt", 1, Mode::kAppend);
  Write(1, "hidden");
  files_.Close(1);
  EXPECT_EQ(std::vector<std::string>({std::string(10, 'p'), kEnd}), Lines("far.txt"));
}

TEST_F(FileLayerTest, AppendingCreatesAMissingFile) {
  files_.Open("new.txt", 1, Mode::kAppend);
  Write(1, "first");
  files_.Close(1);
  EXPECT_EQ("first\r\n", fs_.Contents("new.txt"));
}

TEST_F(FileLayerTest, AppendingReadsNoMoreThanTheLastBytes) {
  fs_.WriteFile("big.txt", std::string(100000, 'b'));
  files_.Open("big.txt", 1, Mode::kAppend);
  files_.Close(1);
  EXPECT_EQ(100000u, fs_.Contents("big.txt").size());
  EXPECT_EQ(1, system_.count(Call::kRead));
}

TEST_F(FileLayerTest, BinaryMode) {
  files_.Open("bin.txt", 1, Mode::kBinary);
  EXPECT_TRUE(fs_.Exists("bin.txt"));
  EXPECT_EQ(0, files_.FileLength(1));
  EXPECT_EQ(0, files_.EndOfFile(1));
  EXPECT_EQ(54, RaisedError([&] { files_.ReadLine(1); }));
  EXPECT_EQ(54, RaisedError([&] { files_.WriteLine(1, "x"); }));
  files_.Close(1);

  fs_.WriteFile("ro.txt", "12345");
  fs_.SetPermissions(At("ro.txt"), 0444);
  files_.Open("ro.txt", 1, Mode::kBinary);
  EXPECT_EQ(5, files_.FileLength(1));
  files_.Close(1);
}

TEST_F(FileLayerTest, ModeChecksOfTheOperations) {
  fs_.WriteFile("in.txt", "x\r\n");
  files_.Open("in.txt", 1, Mode::kInput);
  files_.Open("out.txt", 2, Mode::kOutput);
  files_.Open("app.txt", 3, Mode::kAppend);
  EXPECT_EQ(54, RaisedError([&] { files_.WriteLine(1, "x"); }));
  EXPECT_EQ(54, RaisedError([&] { files_.EndOfFile(2); }));
  EXPECT_EQ(54, RaisedError([&] { files_.EndOfFile(3); }));
  EXPECT_EQ(62, RaisedError([&] { files_.ReadLine(2); }));
  EXPECT_EQ(62, RaisedError([&] { files_.ReadLine(3); }));
  EXPECT_EQ(3, files_.FileLength(1));
  for (int op = 0; op < 4; ++op) {
    EXPECT_EQ(52, RaisedError([&] {
                switch (op) {
                  case 0:
                    files_.EndOfFile(7);
                    break;
                  case 1:
                    files_.FileLength(7);
                    break;
                  case 2:
                    files_.ReadLine(7);
                    break;
                  case 3:
                    files_.WriteLine(7, "x");
                    break;
                }
              }));
  }
  files_.Close(7);  // names nothing: nothing happens
  files_.Close(0);
  files_.Close(300);
}

TEST_F(FileLayerTest, SystemFailuresThroughTheSeam) {
  struct Case {
    const char* what;
    Fault fault;
    Mode mode;
    int expected;
  };
  const Case cases[] = {
      {"I/O error on write", Fail(Call::kWrite, 1, SystemReason::kIoError), Mode::kOutput, 57},
      {"write-protected at open for output", Fail(Call::kOpen, 1, SystemReason::kWriteProtected),
       Mode::kOutput, 70},
      {"too many open files for output", Fail(Call::kOpen, 1, SystemReason::kTooManyOpenFiles),
       Mode::kOutput, 67},
      {"too many open files for reading", Fail(Call::kOpen, 1, SystemReason::kTooManyOpenFiles),
       Mode::kInput, 53},
      {"too many open files for appending", Fail(Call::kOpen, 1, SystemReason::kTooManyOpenFiles),
       Mode::kAppend, 75},
      {"too many open files for binary", Fail(Call::kOpen, 1, SystemReason::kTooManyOpenFiles),
       Mode::kBinary, 75},
      {"sharing conflict for output", Fail(Call::kOpen, 1, SystemReason::kSharingConflict),
       Mode::kOutput, 70},
      {"access refused for reading", Fail(Call::kOpen, 1, SystemReason::kAccessRefused),
       Mode::kInput, 75},
      {"no device at open", Fail(Call::kOpen, 1, SystemReason::kNoDevice), Mode::kInput, 68},
      {"not ready on read", Fail(Call::kRead, 1, SystemReason::kNotReady), Mode::kInput, 71},
      {"media error on read", Fail(Call::kRead, 1, SystemReason::kMediaError), Mode::kInput, 72},
      {"I/O error on read", Fail(Call::kRead, 1, SystemReason::kIoError), Mode::kInput, 57},
      {"no space on write", Fail(Call::kWrite, 1, SystemReason::kNoSpace), Mode::kOutput, 61},
      {"no space on append", Fail(Call::kWrite, 1, SystemReason::kNoSpace), Mode::kAppend, 61},
      {"nothing stored", ShortWrite(1, 0), Mode::kOutput, 61},
      {"I/O error on the cut", Fail(Call::kTruncate, 1, SystemReason::kIoError), Mode::kOutput, 57},
      {"bad name", Fail(Call::kOpen, 1, SystemReason::kBadName), Mode::kInput, 64},
  };
  for (const Case& c : cases) {
    MemorySystem fs;
    FaultySystem system(fs);
    StringMemory memory;
    FileLayer files(system, memory);
    fs.WriteFile("f.txt", "line\r\n");
    system.Add(c.fault);
    int got = RaisedError([&] {
      files.Open("f.txt", 1, c.mode);
      if (c.mode == Mode::kInput) files.ReadLine(1);
      if (c.mode == Mode::kOutput || c.mode == Mode::kAppend) {
        files.WriteLine(1, "x");
        files.Close(1);
      }
    });
    EXPECT_EQ(c.expected, got) << c.what;
    files.CloseAll();
    EXPECT_EQ(0, system.open_descriptors()) << c.what;
  }
}

TEST_F(FileLayerTest, MissingFileCreationRefused) {
  struct Case {
    SystemReason error;
    Mode mode;
    int expected;
  };
  const Case cases[] = {
      {SystemReason::kNoSpace, Mode::kOutput, 67},
      {SystemReason::kNoSpace, Mode::kAppend, 67},
      {SystemReason::kAccessRefused, Mode::kOutput, 75},
      {SystemReason::kWriteProtected, Mode::kBinary, 70},
      {SystemReason::kTooManyOpenFiles, Mode::kOutput, 67},
      {SystemReason::kTooManyOpenFiles, Mode::kAppend, 75},
      {SystemReason::kIoError, Mode::kBinary, 57},
  };
  for (const Case& c : cases) {
    FaultySystem system(fs_);
    FileLayer files(system, memory_);
    system.Add(
        Fail(Call::kOpen, 2, c.error));  // the first asks for the file, the second creates it
    EXPECT_EQ(c.expected, RaisedError([&] { files.Open("new.txt", 1, c.mode); })) << c.error;
    EXPECT_FALSE(fs_.Exists("new.txt"));
  }
}

TEST_F(FileLayerTest, ShortWriteGoesOnAndAFullDiskClosesTheFile) {
  // One partial write is followed by the rest.
  system_.Add(ShortWrite(1, 100));
  files_.Open("part.txt", 1, Mode::kOutput);
  Write(1, std::string(300, 'p'));
  files_.Close(1);
  EXPECT_EQ(std::string(300, 'p') + "\r\n", fs_.Contents("part.txt"));

  // A partial write followed by a full disk: error 61, the file is closed, the number free,
  // and what the system stored stays.
  system_.Add(ShortWrite(1, 100));
  system_.Add(Fail(Call::kWrite, 2, SystemReason::kNoSpace));
  files_.Open("full.txt", 1, Mode::kOutput);
  EXPECT_EQ(61, RaisedError([&] {
              for (int i = 0; i < 10; ++i) Write(1, std::string(98, 'f'));
            }));
  EXPECT_EQ(nullptr, files_.OpenEntry(1));
  EXPECT_EQ(1, files_.NextFreeNumber());
  EXPECT_EQ(100u, fs_.Contents("full.txt").size());
  EXPECT_EQ(0, system_.open_descriptors());
}

TEST_F(FileLayerTest, FailureDuringCloseStillCloses) {
  files_.Open("c.txt", 1, Mode::kOutput);
  Write(1, "data");
  system_.Add(Fail(Call::kWrite, 1, SystemReason::kIoError));
  EXPECT_EQ(57, RaisedError([&] { files_.Close(1); }));
  EXPECT_EQ(nullptr, files_.OpenEntry(1));
  EXPECT_EQ(0, system_.open_descriptors());

  fs_.WriteFile("d.txt", "");
  files_.Open("d.txt", 1, Mode::kInput);
  system_.Add(Fail(Call::kClose, 1, SystemReason::kIoError));
  EXPECT_EQ(57, RaisedError([&] { files_.Close(1); }));
  EXPECT_EQ(nullptr, files_.OpenEntry(1));
}

TEST_F(FileLayerTest, FailedWriteOutIsNotTriedAgain) {
  files_.Open("w.txt", 1, Mode::kOutput);
  Write(1, std::string(600, 'w'));  // one block written out; the rest waits
  system_.Add(Fail(Call::kWrite, 1, SystemReason::kIoError));
  EXPECT_EQ(57, RaisedError([&] { files_.FileLength(1); }));
  ASSERT_NE(nullptr, files_.OpenEntry(1));  // still open
  long writes = system_.count(Call::kWrite);
  files_.Close(1);
  EXPECT_EQ(writes, system_.count(Call::kWrite));
  EXPECT_EQ(512u, fs_.Contents("w.txt").size());
}

TEST_F(FileLayerTest, CloseAllWritesOutEveryOpenFile) {
  files_.Open("a.txt", 1, Mode::kOutput);
  files_.Open("b.txt", 5, Mode::kAppend);
  fs_.WriteFile("c.txt", "c\r\n");
  files_.Open("c.txt", 7, Mode::kInput);
  Write(1, "one");
  Write(5, "five");
  files_.CloseAll();
  EXPECT_EQ("one\r\n", fs_.Contents("a.txt"));
  EXPECT_EQ("five\r\n", fs_.Contents("b.txt"));
  EXPECT_EQ(1, files_.NextFreeNumber());
  EXPECT_EQ(0, system_.open_descriptors());
}

TEST_F(FileLayerTest, CloseAllGoesOnAfterAFailure) {
  files_.Open("a.txt", 1, Mode::kOutput);
  files_.Open("b.txt", 2, Mode::kOutput);
  Write(1, "one");
  Write(2, "two");
  system_.Add(Fail(Call::kWrite, 1, SystemReason::kIoError));
  EXPECT_EQ(57, RaisedError([&] { files_.CloseAll(); }));
  files_.CloseAll();
  EXPECT_EQ("", fs_.Contents("a.txt"));
  EXPECT_EQ("two\r\n", fs_.Contents("b.txt"));
  EXPECT_EQ(0, system_.open_descriptors());
}

TEST_F(FileLayerTest, Delete) {
  fs_.WriteFile("open.bi", "");
  fs_.WriteFile("ro.bi", "");
  fs_.SetPermissions(At("ro.bi"), 0444);
  files_.Open("open.bi", 1, Mode::kInput);
  EXPECT_EQ(55, RaisedError([&] { files_.Delete("open.bi"); }));
  EXPECT_EQ(55, RaisedError([&] { files_.Delete("./OPEN.BI/../open.bi"); }));
  EXPECT_EQ(75, RaisedError([&] { files_.Delete("ro.bi"); }));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("missing.bi"); }));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("nodir/missing.bi"); }));
  // A loop of symbolic links leads to no directory, and deleting in one finds nothing.
  ASSERT_EQ(SystemReason::kNone, fs_.MakeSymbolicLink("loop", At("loop")));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("loop/x.bi"); }));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("loop"); }));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("loop/*.bi"); }));
  EXPECT_EQ(64, RaisedError([&] { files_.Delete("LPT1:"); }));
  EXPECT_EQ(64, RaisedError([&] { files_.Delete(""); }));
  EXPECT_TRUE(fs_.Exists("open.bi"));
  EXPECT_TRUE(fs_.Exists("ro.bi"));

  fs_.MakeDirectory(At("sub"));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("sub"); }));
  fs_.WriteFile("plain.bi", "");
  files_.Delete("plain.bi");
  EXPECT_FALSE(fs_.Exists("plain.bi"));
}

TEST_F(FileLayerTest, DeleteWithWildcards) {
  for (const char* name : {"a.bi", "b.bi", "c.bas", ".hidden.bi", "ab.bi"}) fs_.WriteFile(name, "");
  fs_.MakeDirectory(At("dir.bi"));
  files_.Delete("*.bi");
  EXPECT_FALSE(fs_.Exists("a.bi"));
  EXPECT_FALSE(fs_.Exists("b.bi"));
  EXPECT_FALSE(fs_.Exists("ab.bi"));
  EXPECT_TRUE(fs_.Exists("c.bas"));
  EXPECT_TRUE(fs_.Exists(".hidden.bi"));
  EXPECT_TRUE(fs_.Exists("dir.bi"));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("*.bi"); }));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("nodir/*.bi"); }));
  files_.Delete("?.bas");
  EXPECT_FALSE(fs_.Exists("c.bas"));
}

TEST(WildcardTest, Matching) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"a.bi", "*.bi", true},
      {"a.bi", "*", true},
      {"a.bi", "?.bi", true},
      {"ab.bi", "?.bi", false},
      {"a.bi.bak", "*.bi", false},
      {"a.bi.bak", "*.bi*", true},
      {".x.bi", "*.bi", false},
      {"merging.ok", "m*g.ok", true},
      {"README", "*.*", false},
      {"abc", "a*c", true},
      {"abc", "a*b", false},
      {"aXbXc", "a*b*c", true},
      {"a*b", "a*", true},
      {"*x", "*", true},
      {"a?c", "a?c", true},
      // Letters match in any case; other bytes exactly.
      {"A.BI", "*.bi", true},
      {"Merging.OK", "m*G.ok", true},
      {"KEYS.BI", "k?ys.*", true},
      {"a@", "A`", false},
      {".X.BI", "*.bi", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.matches, MatchesWildcard(c.name, c.pattern)) << c.name << " " << c.pattern;
  }
}

TEST_F(FileLayerTest, OutputIsCutOnlyWhenItHoldsSomething) {
  // The old content goes at the first write-out; an empty file is never cut.
  struct Case {
    const char* old_content;  // nullptr: no file yet
    long cuts;
  };
  const Case cases[] = {{nullptr, 0}, {"", 0}, {"a much longer old line\r\n", 1}};
  for (const Case& c : cases) {
    if (c.old_content != nullptr) fs_.WriteFile("out.bi", c.old_content);
    long before = system_.count(Call::kTruncate);
    files_.Open("out.bi", 1, Mode::kOutput);
    Write(1, "new");
    files_.Close(1);
    EXPECT_EQ(c.cuts, system_.count(Call::kTruncate) - before) << c.cuts;
    EXPECT_EQ("new\r\n", fs_.Contents("out.bi"));
    files_.Delete("out.bi");
  }
}

TEST_F(FileLayerTest, CharacterDeviceByPath) {
  files_.Open("/dev/null", 1, Mode::kOutput);
  Write(1, "discarded");
  EXPECT_EQ(1, files_.FileLength(1));
  files_.Close(1);
  files_.Open("/dev/null", 1, Mode::kAppend);
  EXPECT_EQ(0, system_.count(Call::kTruncate));
  EXPECT_EQ(0, system_.count(Call::kSeekTo));
  files_.Close(1);
}

TEST_F(FileLayerTest, RunsOwnFileIsNeverReachedThroughALink) {
  const std::string victim = "/elsewhere/victim.txt";
  const std::string never = "/elsewhere/never.txt";
  const std::string own = At("own.ok");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int output, append, input;  // the error of each mode, 0 when it opens
  };
  const Case cases[] = {
      {"missing", [] {}, 0, 0, 53},
      {"a file of its own", [&] { fs_.WriteFile("own.ok", "old\r\n"); }, 0, 0, 0},
      {"a read-only file of its own",
       [&] {
         fs_.WriteFile("own.ok", "old\r\n");
         fs_.SetPermissions(own, 0444);
       },
       75, 75, 0},
      {"a symbolic link", [&] { fs_.MakeSymbolicLink(victim, own); }, 0, 75, 75},
      {"a symbolic link to nothing", [&] { fs_.MakeSymbolicLink(never, own); }, 0, 75, 75},
      {"a hard link", [&] { fs_.MakeHardLink(victim, own); }, 0, 75, 75},
      {"a directory", [&] { fs_.MakeDirectory(own); }, 75, 75, 75},
  };
  const Mode modes[] = {Mode::kOutput, Mode::kAppend, Mode::kInput};
  for (const Case& c : cases) {
    const int expected[] = {c.output, c.append, c.input};
    for (int m = 0; m < 3; ++m) {
      std::string where = std::string(c.what) + ", mode " + std::to_string(m);
      fs_.WriteFile(victim, "victim\r\n");
      fs_.RemoveDirectory(own);
      fs_.Remove(own);
      c.arrange();
      // Each open in a layer of its own: the first open of the run's own file makes it.
      FileLayer files(system_, memory_);
      int got = RaisedError([&] {
        files.Open("own.ok", 1, modes[m], FileOwner::kRun);
        if (IsWritingMode(modes[m])) files.WriteLine(1, "spill");
        files.Close(1);
      });
      EXPECT_EQ(expected[m], got) << where;
      if (got != 0 && std::string(c.what).find("file of its own") != std::string::npos) {
        EXPECT_EQ("old\r\n", fs_.Contents("own.ok")) << where << ": a refused file stays";
      }
      EXPECT_EQ("victim\r\n", fs_.Contents(victim)) << where;
      EXPECT_FALSE(fs_.Exists(never)) << where;
      if (got == 0 && modes[m] == Mode::kOutput) {
        // A new file of one name stands where the link stood.
        FileStatus status;
        ASSERT_EQ(SystemReason::kNone, fs_.LinkStatus(own, &status)) << where;
        EXPECT_EQ(FileStatus::kRegular, status.kind) << where;
        EXPECT_EQ(1u, status.links) << where;
        EXPECT_EQ("spill\r\n", fs_.Contents("own.ok")) << where;
      }
      files.CloseAll();
      EXPECT_EQ(0, system_.open_descriptors()) << where;
    }
  }
  fs_.RemoveDirectory(own);
  fs_.Remove(own);
  // A file of the user's is still reached through its link.
  fs_.WriteFile(victim, "victim\r\n");
  ASSERT_EQ(SystemReason::kNone, fs_.MakeSymbolicLink(victim, own));
  files_.Open("own.ok", 1, Mode::kAppend);
  Write(1, "appended");
  files_.Close(1);
  EXPECT_EQ("victim\r\nappended\r\n", fs_.Contents(victim));
}

TEST_F(FileLayerTest, RunsOwnFileReplacesALinkToAFileThatIsOpen) {
  // The name is removed before the test whether the file is open: the file the link led to
  // is not this one.
  files_.Open("out.bi", 1, Mode::kOutput);
  ASSERT_EQ(SystemReason::kNone, fs_.MakeSymbolicLink(At("out.bi"), At("own.ok")));
  files_.Open("own.ok", 2, Mode::kOutput, FileOwner::kRun);
  Write(2, "spill");
  Write(1, "out");
  files_.CloseAll();
  EXPECT_EQ("out\r\n", fs_.Contents("out.bi"));
  EXPECT_EQ("spill\r\n", fs_.Contents("own.ok"));
}

// A file system on which a symbolic link to `victim` appears at a path the moment after it is
// unlinked, or the moment before a file is created there exclusively, as another process
// could make one.
class NameReappears : public MemorySystem {
 public:
  NameReappears(std::string victim, bool before_create)
      : victim_(std::move(victim)), before_create_(before_create) {}
  SystemReason Remove(const std::string& path) override {
    SystemReason result = MemorySystem::Remove(path);
    if (!before_create_) MakeSymbolicLink(victim_, path);
    return result;
  }
  SystemReason Open(const std::string& path, const OpenRequest& request, Handle* handle) override {
    if (before_create_ && request.creation == OpenRequest::kCreateNew) {
      MakeSymbolicLink(victim_, path);
    }
    return MemorySystem::Open(path, request, handle);
  }

 private:
  std::string victim_;
  bool before_create_;
};

TEST_F(FileLayerTest, NameThatReappearsBeforeTheRunsOwnFileIsMadeIsRefused) {
  const std::string victim = "/elsewhere/victim.txt";
  for (bool before_create : {false, true}) {
    NameReappears racing(victim, before_create);
    racing.MakeDirectory("/elsewhere");
    racing.WriteFile(victim, "victim\r\n");
    ASSERT_EQ(SystemReason::kNone, racing.MakeSymbolicLink(victim, "own.ok"));
    FaultySystem system(racing);
    FileLayer files(system, memory_);
    EXPECT_EQ(75, RaisedError([&] { files.Open("own.ok", 1, Mode::kOutput, FileOwner::kRun); }))
        << before_create;
    EXPECT_EQ("victim\r\n", racing.Contents(victim)) << before_create;
    EXPECT_EQ(0, system.open_descriptors()) << before_create;
  }
}

TEST_F(FileLayerTest, RefuseSameFile) {
  fs_.WriteFile("a.bi", "");
  fs_.WriteFile("b.bi", "");
  fs_.WriteFile("MOUSE.BI", "");
  fs_.WriteFile("Dup.bi", "");
  fs_.WriteFile("DUP.BI", "");
  fs_.MakeDirectory(At("Sub"));
  fs_.WriteFile("Sub/Keys.bi", "");
  ASSERT_EQ(SystemReason::kNone, fs_.MakeSymbolicLink(At("a.bi"), At("link.bi")));
  ASSERT_EQ(SystemReason::kNone, fs_.MakeHardLink(At("a.bi"), At("hard.bi")));
  struct Case {
    const char* path;
    std::vector<std::string> others;
    int expected;
  };
  const Case cases[] = {
      {"a.bi", {"x.bi", "./a.bi"}, 55},
      {"a.bi", {"a.bi"}, 55},
      {"link.bi", {"a.bi"}, 55},
      {"hard.bi", {"a.bi"}, 55},
      {"a.bi", {"b.bi"}, 0},
      {"new.bi", {"sub/../new.bi"}, 55},
      {"missing.bi", {"other.bi"}, 0},
      {"out.bi", {"a.bi", "", "a|b"}, 0},
      {"SCRN:", {"SCRN:"}, 0},
      {"a|b", {"a|b"}, 0},
      // Two spellings of one file.
      {"mouse.bi", {"MOUSE.BI"}, 55},
      {"MOUSE.BI", {"Mouse.Bi"}, 55},
      {"SUB\\KEYS.BI", {"sub/keys.bi"}, 55},
      {"LINK.BI", {"A.BI"}, 55},
      {"sub/new.bi", {"SUB/NEW.BI"}, 55},
      // Neither there yet: whichever is created first, the other finds it.
      {"NEW.BI", {"new.bi"}, 55},
      // Two files that differ only in case are two files.
      {"Dup.bi", {"DUP.BI"}, 0},
      {"dup.bi", {"Dup.bi"}, 0},
      {"new.bi", {"Sub/new.bi"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Text> others;
    for (const std::string& p : c.others) others.emplace_back(memory_, p);
    EXPECT_EQ(c.expected, RaisedError([&] { files_.RefuseSameFile(c.path, others); })) << c.path;
  }
  EXPECT_FALSE(fs_.Exists("NEW.BI"));
  EXPECT_FALSE(fs_.Exists("new.bi"));
}

// An upper-case tree opened, created and deleted through names in other letter cases.
TEST_F(FileLayerTest, NamesInAnyLetterCase) {
  fs_.MakeDirectory(At("SUB"));
  fs_.WriteFile("MOUSE.BI", "mouse\r\n");
  fs_.WriteFile("SUB/KEYS.BI", "keys\r\n");
  fs_.WriteFile("Same.bi", "Same\r\n");
  fs_.WriteFile("same.bi", "same\r\n");
  fs_.WriteFile("Dup.bi", "");
  fs_.WriteFile("DUP.BI", "");
  struct Case {
    const char* path;
    Mode mode;
    int expected;
    const char* identity;  // the file opened, below the directory
  };
  const Case cases[] = {
      {"mouse.bi", Mode::kInput, 0, "MOUSE.BI"},
      {"Mouse.Bi", Mode::kAppend, 0, "MOUSE.BI"},
      {"sub\\keys.bi", Mode::kInput, 0, "SUB/KEYS.BI"},
      {"Sub/Keys.Bi", Mode::kBinary, 0, "SUB/KEYS.BI"},
      {"same.bi", Mode::kInput, 0, "same.bi"},
      {"Same.bi", Mode::kInput, 0, "Same.bi"},
      {"SAME.BI", Mode::kInput, 53, nullptr},
      {"dup.bi", Mode::kInput, 53, nullptr},
      {"sub/none.bi", Mode::kInput, 53, nullptr},
      {"nodir/x.bi", Mode::kInput, 76, nullptr},
      {"mouse.bi/x.bi", Mode::kInput, 76, nullptr},
      {"sub", Mode::kInput, 75, nullptr},
  };
  for (const Case& c : cases) {
    int got = RaisedError([&] { files_.Open(c.path, 1, c.mode); });
    EXPECT_EQ(c.expected, got) << c.path;
    if (got == 0) {
      EXPECT_EQ(At(c.identity), DiskOf(*files_.OpenEntry(1)).identity) << c.path;
    }
    files_.Close(1);
  }
  EXPECT_EQ("same", std::string(Lines("same.bi")[0]));
  EXPECT_EQ("Same", std::string(Lines("Same.bi")[0]));

  // Output replaces the entry of another case; a new name is created as spelled, in the
  // directory as found.
  files_.Open("mouse.bi", 1, Mode::kOutput);
  Write(1, "new");
  files_.Close(1);
  EXPECT_EQ("new\r\n", fs_.Contents("MOUSE.BI"));
  EXPECT_FALSE(fs_.Exists("mouse.bi"));
  files_.Open("sub/New.Bi", 1, Mode::kOutput);
  files_.Close(1);
  EXPECT_TRUE(fs_.Exists("SUB/New.Bi"));
  EXPECT_FALSE(fs_.Exists("sub"));
  files_.Open("dup.bi", 1, Mode::kOutput);
  files_.Close(1);
  EXPECT_TRUE(fs_.Exists("dup.bi"));
  fs_.Remove(At("dup.bi"));

  // Already open under another spelling.
  files_.Open("MOUSE.BI", 1, Mode::kInput);
  EXPECT_EQ(55, RaisedError([&] { files_.Open("mouse.BI", 2, Mode::kOutput); }));
  EXPECT_EQ(55, RaisedError([&] { files_.Open("Mouse.bi", 2, Mode::kAppend); }));
  EXPECT_EQ(55, RaisedError([&] { files_.Delete("mouse.bi"); }));
  EXPECT_EQ(55, RaisedError([&] { files_.Delete("mouse.*"); }));
  files_.Close(1);
  files_.Open("sub/fresh.bi", 1, Mode::kOutput);
  EXPECT_EQ(55, RaisedError([&] { files_.Open("SUB/FRESH.BI", 2, Mode::kAppend); }));
  files_.Close(1);

  // Delete: the one name, or every name a pattern matches in any case.
  files_.Delete("Mouse.Bi");
  EXPECT_FALSE(fs_.Exists("MOUSE.BI"));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("dup.bi"); }));
  EXPECT_EQ(53, RaisedError([&] { files_.Delete("nodir/x.bi"); }));
  files_.Delete("sub/*.bi");
  EXPECT_FALSE(fs_.Exists("SUB/KEYS.BI"));
  EXPECT_FALSE(fs_.Exists("SUB/New.Bi"));
  files_.Delete("D?P.*");
  EXPECT_FALSE(fs_.Exists("Dup.bi"));
  EXPECT_FALSE(fs_.Exists("DUP.BI"));
  EXPECT_TRUE(fs_.Exists("Same.bi"));
}

TEST_F(FileLayerTest, SeveralCandidatesAreNamedOnStandardError) {
  fs_.WriteFile("Dup.bi", "");
  fs_.WriteFile("DUP.BI", "");
  Diagnostics diagnostics(system_);
  FileLayer files(system_, memory_, nullptr, &diagnostics);
  system_.Capture(2);
  EXPECT_EQ(53, RaisedError([&] { files.Open("dup.bi", 1, Mode::kInput); }));
  EXPECT_EQ(53, RaisedError([&] { files.Open("dup.bi", 1, Mode::kInput); }));
  EXPECT_EQ(53, RaisedError([&] { files.Delete("dup.bi"); }));
  EXPECT_EQ(
      "incjoin: 'dup.bi' matches several names in another letter case: 'DUP.BI', 'Dup.bi'; none "
      "is taken\n",
      system_.captured);
}

// A directory that cannot be listed refuses the path for its reason; the lookup never hides
// it behind "not found".
TEST_F(FileLayerTest, AFailingListingGivesItsReason) {
  fs_.WriteFile("MOUSE.BI", "");
  struct Case {
    SystemReason error;
    Mode mode;
    int expected;
  };
  const Case cases[] = {
      {SystemReason::kAccessRefused, Mode::kInput, 75},
      {SystemReason::kAccessRefused, Mode::kOutput, 75},
      {SystemReason::kAccessRefused, Mode::kAppend, 75},
      {SystemReason::kAccessRefused, Mode::kBinary, 75},
      {SystemReason::kIoError, Mode::kInput, 57},
      {SystemReason::kIoError, Mode::kOutput, 57},
      {SystemReason::kNotReady, Mode::kAppend, 71},
      {SystemReason::kTooManyOpenFiles, Mode::kInput, 53},
      {SystemReason::kTooManyOpenFiles, Mode::kOutput, 67},
  };
  for (const Case& c : cases) {
    FaultySystem system(fs_);
    StringMemory memory;
    FileLayer files(system, memory);
    system.Add(Fail(Call::kListDirectory, 1, c.error));
    EXPECT_EQ(c.expected, RaisedError([&] { files.Open("mouse.bi", 1, c.mode); }))
        << c.error << " mode " << static_cast<int>(c.mode);
    EXPECT_EQ(0, system.open_descriptors());
    EXPECT_FALSE(fs_.Exists("mouse.bi"));
  }
  const Case deletes[] = {{SystemReason::kAccessRefused, Mode::kInput, 75},
                          {SystemReason::kIoError, Mode::kInput, 57},
                          {SystemReason::kTooManyOpenFiles, Mode::kInput, 53}};
  for (const Case& c : deletes) {
    for (const char* path : {"mouse.bi", "sub/*.bi"}) {
      FaultySystem system(fs_);
      StringMemory memory;
      FileLayer files(system, memory);
      system.Add(Fail(Call::kListDirectory, 1, c.error).Sticky());
      EXPECT_EQ(c.expected, RaisedError([&] { files.Delete(path); })) << c.error << " " << path;
    }
  }
  EXPECT_TRUE(fs_.Exists("MOUSE.BI"));
}

// Names as spelled cost exactly the calls they always did: the lookup lists a directory
// only after a name was found missing.
TEST_F(FileLayerTest, ExactNamesListNoDirectory) {
  // The calls on files, whoever reports the current directory.
  auto Calls = [&] { return system_.total() - system_.count(Call::kCurrentDirectory); };
  fs_.WriteFile("a.bi", "a\r\n");
  fs_.WriteFile("out.bi", "old\r\n");
  std::vector<Text> includes;
  includes.emplace_back(memory_, "a.bi");
  long start = Calls();
  files_.RefuseSameFile("out.bi", includes);
  EXPECT_EQ(2, Calls() - start);  // the two stats
  start = Calls();
  files_.Open("a.bi", 1, Mode::kInput);
  EXPECT_EQ(2, Calls() - start);  // open, fstat
  start = Calls();
  files_.Open("out.bi", 2, Mode::kOutput);
  EXPECT_EQ(3, Calls() - start);  // the already-open stat, open, fstat
  files_.CloseAll();
  start = Calls();
  files_.Delete("out.bi");
  EXPECT_EQ(3, Calls() - start);  // stat, the read-only stat, unlink
  EXPECT_EQ(0, system_.count(Call::kListDirectory));

  // A name that is missing costs one listing, in place of the stat of its directory; the
  // output's open takes what its same-file test looked up.
  start = Calls();
  files_.RefuseSameFile("new.bi", includes);
  EXPECT_EQ(3, Calls() - start);  // stat, listing, the include's stat
  start = Calls();
  files_.Open("new.bi", 1, Mode::kOutput);
  files_.Close(1);
  EXPECT_EQ(1, system_.count(Call::kListDirectory));
  EXPECT_EQ(6, Calls() - start);  // open, create, close, open, fstat; close (empty: no cut)
  EXPECT_TRUE(fs_.Exists("new.bi"));

  // The folder is listed once for the run: another missing name in it is found missing in
  // what that listing gave, and a name the run made is in it.
  files_.RefuseSameFile("other.bi", includes);
  files_.Open("a.bi", 1, Mode::kInput);
  files_.Close(1);
  files_.Open("other.bi", 1, Mode::kOutput);
  files_.Close(1);
  files_.Open("NEW.BI", 1, Mode::kInput);
  files_.Close(1);
  EXPECT_EQ(1, system_.count(Call::kListDirectory));
}

TEST_F(FileLayerTest, TheOutputOpensWhatItsSameFileTestFound) {
  fs_.WriteFile("ALL.BI", "old\r\n");
  fs_.WriteFile("a.bi", "");
  std::vector<Text> includes;
  includes.emplace_back(memory_, "a.bi");
  files_.RefuseSameFile("all.bi", includes);
  files_.Open("all.bi", 1, Mode::kOutput);
  EXPECT_EQ(At("ALL.BI"), DiskOf(*files_.OpenEntry(1)).identity);
  files_.Close(1);
  EXPECT_EQ("", fs_.Contents("ALL.BI"));
  EXPECT_FALSE(fs_.Exists("all.bi"));
  EXPECT_EQ(1, system_.count(Call::kListDirectory));
}

TEST_F(FileLayerTest, CurrentDirectoryIsAskedForOnce) {
  fs_.WriteFile("a.bi", "A\r\n");
  long before = system_.count(Call::kCurrentDirectory);
  EXPECT_EQ(std::vector<std::string>({"A", kEnd}), Lines("a.bi"));
  files_.Open("b.bi", 1, Mode::kOutput);
  files_.Open(At("c.bi"), 2, Mode::kOutput);  // absolute: not asked
  files_.Close(1);
  files_.Close(2);
  files_.Delete("b.bi");
  files_.Delete("c*.bi");
  EXPECT_EQ(1, system_.count(Call::kCurrentDirectory) - before);
}

TEST_F(FileLayerTest, UnknownCurrentDirectoryIsAskedForAgain) {
  fs_.WriteFile("a.bi", "A\r\n");
  system_.Add(Fail(Call::kCurrentDirectory, 1, SystemReason::kMissingFile));
  EXPECT_EQ(68, RaisedError([&] { files_.Open("a.bi", 1, Mode::kInput); }));
  EXPECT_EQ(std::vector<std::string>({"A", kEnd}), Lines("a.bi"));
  EXPECT_EQ(2, system_.count(Call::kCurrentDirectory));
}

}  // namespace
}  // namespace incjoin

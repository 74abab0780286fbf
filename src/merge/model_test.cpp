// The whole merge in-process on random include files, against a plain model of
// the line reader, the declaration filter and the output composition written
// from their rules. The files mix every kind of line with long lines, every
// line end, NUL bytes and markers, so lines fall across block ends at every
// offset and both the in-place path and the line-by-line path are taken.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testing/memory_system.h"
#include "testing/test_support.h"
#include "tool.h"

namespace incjoin {
namespace {

// The lines of a file as the line reader gives them: a CR ends a line and takes one LF after
// it along; an LF and LFs after it are bytes of the line, and so is a CR right after them;
// NUL is dropped; 0x1A ends the data. With LF line ends, each LF that follows no CR reads as
// CR LF.
std::vector<std::string> ReadLines(std::string bytes, bool line_feed_ends_lines) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  if (line_feed_ends_lines) bytes = WithCrLf(bytes);
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    bool after_line_feed = false;
    while (i < bytes.size()) {
      char byte = bytes[i++];
      if (byte == '\r' && !after_line_feed) {
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      }
      after_line_feed = byte == '\n';
      if (byte != '\0') line += byte;
    }
    lines.push_back(line);
  }
  return lines;
}

// Upper-cased (a to z only), spaces trimmed at both ends.
std::string Normalised(const std::string& line) {
  size_t begin = line.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  std::string normal = line.substr(begin, line.find_last_not_of(' ') - begin + 1);
  for (char& c : normal) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return normal;
}

struct Expected {
  std::string output;  // the merged file
  bool ends_in_block;  // a TYPE block runs to the end of an include file: error 62
};

Expected Merge(const std::vector<std::string>& includes, bool line_feed_ends_lines) {
  Expected expected{
      "'\r\n' all.bi\r\n' This BI File was automatically composed by:\r\n"
      "'   incJoin.exe,  by Quorvath\r\n'\r\n\r\n",
      false};
  std::string spill;
  for (const std::string& include : includes) {
    std::vector<std::string> lines = ReadLines(include, line_feed_ends_lines);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string normal = Normalised(lines[i]);
      size_t n = normal.size();
      bool type = n > 4 && normal.compare(0, 4, "TYPE") == 0;
      if (n == 0) {
        expected.output += "\r\n";
      } else if (normal[0] == '\'' || (n > 7 && normal.compare(0, 7, "DECLARE") == 0) ||
                 (n > 6 &&
                  std::string("DEFINTDEFLNGDEFSNGDEFDBLDEFSTR").find(normal.substr(0, 6)) !=
                      std::string::npos) ||
                 type || (n > 5 && normal.compare(0, 5, "CONST") == 0)) {
        expected.output += lines[i] + "\r\n";
      } else {
        spill += lines[i] + "\r\n";
      }
      while (type) {
        if (++i == lines.size()) {
          expected.ends_in_block = true;
          return expected;
        }
        expected.output += lines[i] + "\r\n";
        type = Normalised(lines[i]).compare(0, 8, "END TYPE") != 0;
      }
    }
    expected.output += "\r\n";
  }
  for (const std::string& line : ReadLines(spill, line_feed_ends_lines)) {
    expected.output += line + "\r\n";
  }
  return expected;
}

// An include file of about `size` bytes of random lines and line ends.
std::string RandomInclude(std::mt19937& random, size_t size) {
  const char* const kLines[] = {"DECLARE SUB Draw (x AS INTEGER)",
                                "  declare function f%",
                                "DECLARE",
                                "CONST MAX = 10",
                                "const",
                                "  Const a = 1  ",
                                "DEFINT A-Z",
                                "intdef x",
                                "DEFINT",
                                "DEF SEG",
                                "' a comment",
                                "   ' indented",
                                "REM old",
                                "",
                                "    ",
                                "\t",
                                "TYPE Point",
                                "  x AS INTEGER",
                                "END TYPE",
                                "  end type ' closed",
                                "END  TYPE",
                                "TYPE",
                                "DIM SHARED n AS LONG",
                                "COMMON SHARED y",
                                "10 PRINT",
                                "x = x + 1",
                                "typeface",
                                "CONSTANT",
                                "       DEFINT A-Z",
                                "        DECLARE SUB Deep",
                                "    END TYPE",
                                "  DECLARE",
                                "DECLARE ",
                                "\tCONST T = 1"};
  constexpr unsigned kKinds = sizeof kLines / sizeof kLines[0];
  const std::string kEnds[] = {"\r\n", "\r\n", "\r\n",     "\r\n",   "\r",
                               "\n",   "\n\r", "\n\n\r\n", "\r\r\n", std::string("\r\0\n", 3)};
  std::string bytes;
  while (bytes.size() < size) {
    unsigned pick = random() % (kKinds + 12);
    if (pick < kKinds) {
      bytes += kLines[pick];
    } else if (pick < kKinds + 3) {
      bytes += std::string(random() % 700, static_cast<char>('a' + random() % 26));
    } else if (pick == kKinds + 3) {
      bytes += std::string("A\0B", 3);
    } else {
      bytes += "END TYPE";  // blocks mostly end
    }
    bytes += kEnds[random() % 10];
  }
  if (random() % 8 == 0)
    bytes +=
        "\x1a"
        "DECLARE SUB Hidden";
  return bytes;
}

// `count` random include files named f0.bi, f1.bi, ... of `least` bytes and up to `more` more
// each, and into `control` the control file that lists them.
std::vector<std::string> RandomIncludes(std::mt19937& random, int count, size_t least,
                                        unsigned more, std::string* control) {
  std::vector<std::string> includes;
  *control = "outf=all.bi\r\n";
  for (int i = 0; i < count; ++i) {
    includes.push_back(RandomInclude(random, least + random() % more));
    *control += "file=f" + std::to_string(i) + ".bi\r\n";
  }
  return includes;
}

TEST(MergeModelTest, RandomIncludeFilesMergeAsTheRulesSay) {
  std::mt19937 random(12);
  int runs_in_block = 0;
  for (int run = 0; run < 200; ++run) {
    TempDir dir;
    bool line_feed_ends_lines = run % 3 == 2;
    std::string control;
    const std::vector<std::string> includes = RandomIncludes(random, 3, 200, 4000, &control);
    for (size_t i = 0; i < includes.size(); ++i) {
      dir.Write("f" + std::to_string(i) + ".bi", includes[i]);
    }
    dir.Write("incJoin.dat", control);
    InProcessSystem tool(dir);
    RunOptions options;
    options.line_feed_ends_lines = line_feed_ends_lines;
    int status = RunTool(tool.system, options);

    Expected expected = Merge(includes, line_feed_ends_lines);
    std::string where = "run " + std::to_string(run);
    if (expected.ends_in_block) {
      ++runs_in_block;
      EXPECT_EQ(62, status) << where;
      EXPECT_EQ(expected.output, dir.Read("all.bi")) << where;
    } else {
      ASSERT_EQ(0, status) << where << "\n" << tool.system.captured;
      ASSERT_EQ(expected.output, dir.Read("all.bi")) << where;
    }
  }
  // Both endings were seen, and enough runs completed.
  EXPECT_GT(runs_in_block, 0);
  EXPECT_LT(runs_in_block, 150);
}

// What a run left: its status, console and diagnostics, its output and spill files, and the
// system calls it made.
struct Outcome {
  int status = 0;
  std::string console;
  std::string errors;
  std::string output;
  std::string spill;
  std::string calls;
  long total = 0;
  bool operator==(const Outcome&) const = default;
};

// The files of a working folder, by name.
using Folder = std::map<std::string, std::string>;

// A folder with the control file and the include files f0.bi, f1.bi, ... it lists.
Folder FolderOf(const std::string& control, const std::vector<std::string>& includes) {
  Folder folder = {{"incJoin.dat", control}};
  for (size_t i = 0; i < includes.size(); ++i) {
    folder["f" + std::to_string(i) + ".bi"] = includes[i];
  }
  return folder;
}

// One run in a fresh working folder /work that holds `folder`, over the file system in memory:
// what is compared is two ways of passing lines over one and the same system, and the runs
// below make hundreds of thousands of system calls, which a real disk answers far more slowly
// (under wine, most of a millisecond for each status of a file).
Outcome RunOnce(const Folder& folder, bool line_by_line, bool lf, long fail, SystemReason reason) {
  MemorySystem fs;
  fs.MakeDirectory("/work");
  fs.ChangeDirectory("/work");
  for (const auto& [name, bytes] : folder) fs.WriteFile(name, bytes);
  FaultySystem logged(fs);
  logged.keep_log = true;
  if (fail > 0) logged.FailNthCall(fail, reason);
  RunOptions options;
  options.line_feed_ends_lines = lf;
  options.line_by_line = line_by_line;
  Outcome outcome;
  outcome.status = RunTool(logged, options);
  outcome.console = fs.standard_output();
  outcome.errors = fs.standard_error();
  outcome.calls = logged.log;
  outcome.total = logged.total();
  outcome.output = fs.Contents("all.bi");
  outcome.spill = fs.Contents("merging.ok");
  return outcome;
}

// Lines passed from block to block make the same system calls, in the same order and of the
// same sizes, as lines read, tested and written one by one, and leave the same files and
// console; and when any one call fails, the run fails the same way: the same error at the
// same place, the same diagnostic, the same bytes written.
TEST(MergeModelTest, BlockWisePassingActsAsLineByLine) {
  std::mt19937 random(7);
  long failing_runs = 0;
  for (int run = 0; run < 60; ++run) {
    const bool lf = run % 4 == 3;
    std::string control;
    const std::vector<std::string> includes = RandomIncludes(random, 2, 300, 2500, &control);
    const Folder folder = FolderOf(control, includes);
    const std::string where = "run " + std::to_string(run);
    const Outcome plain = RunOnce(folder, true, lf, 0, SystemReason::kNone);
    ASSERT_EQ(plain, RunOnce(folder, false, lf, 0, SystemReason::kNone)) << where;
    if (run % 6 != 0) continue;
    // Each call failing in turn, in a few of the runs (every call of a run is a separate run).
    for (long n = 1; n <= plain.total; ++n) {
      for (SystemReason reason : {SystemReason::kIoError, SystemReason::kInterrupted}) {
        const Outcome a = RunOnce(folder, true, lf, n, reason);
        const Outcome b = RunOnce(folder, false, lf, n, reason);
        ASSERT_EQ(a, b) << where << ", call " << n << " failing with " << reason << "\n"
                        << a.console << "\n"
                        << b.console << "\n"
                        << a.errors << b.errors;
        failing_runs += a.status != 0;
      }
    }
  }
  EXPECT_GT(failing_runs, 100);
}

// A TYPE block passed from block to block with the lines around it leaves the room that the
// block loop has: the TYPE line and its copy stay in the string memory while the block is
// copied, so a block line that has no room beside them is left to the loop, which fails on it
// (14) where the line-by-line run does. The list of include files fills the string memory to
// levels from where every block line fits to where none does.
TEST(MergeModelTest, TypeBlocksPassedWholeLeaveTheBlockLoopItsRoom) {
  const std::string filler = std::string(56, 'e') + ".bi";
  std::string include = "DECLARE SUB A\r\nTYPE " + std::string(400, 't') + "\r\n";
  for (int size = 40; size <= 900; size += 20) {
    include += "  " + std::string(static_cast<size_t>(size), 'b') + "\r\nDIM x\r\n";
  }
  include += "END TYPE\r\nDIM y\r\n";
  std::set<int> statuses;
  for (int entries = 880; entries <= 930; entries += 2) {
    std::string control = "outf=all.bi\r\n";
    for (int i = 0; i < entries; ++i) control += "file=" + filler + "\r\n";
    control += "file=f0.bi\r\n";
    Folder folder = FolderOf(control, {include});
    folder[filler] = "";
    const std::string where = std::to_string(entries) + " entries";
    const Outcome plain = RunOnce(folder, true, false, 0, SystemReason::kNone);
    const Outcome passed = RunOnce(folder, false, false, 0, SystemReason::kNone);
    ASSERT_EQ(plain, passed) << where << "\n" << plain.errors << passed.errors;
    statuses.insert(plain.status);
  }
  // Runs that merged, and runs that ran out of string space on a block line.
  EXPECT_EQ((std::set<int>{0, 14}), statuses);
}

}  // namespace
}  // namespace incjoin

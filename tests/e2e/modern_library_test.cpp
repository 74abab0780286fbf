// A small library of today's BASIC, merged end to end with --modern: a guarded file, library
// blocks, procedures (closed by a last statement, of one line, with tabs between the words of
// their keywords), comment blocks above the units they describe, conditional and checking
// regions (a checking region inside a branch, one split by section, a region that chooses the
// opening line of a SUB, one that a $LET inside a procedure switches on), continued lines and a
// comment that only looks like one, a byte-order mark, and $INCLUDE chains across folders with
// a cycle, files included twice and an $INCLUDE without the comment in front. The merged file,
// the console output and the diagnostics are the golden files tests/e2e/data/modern-*; merged as
// a pair, its two outputs are modern-pair-game.bi and modern-pair-procs.bi.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"
#include "tests/e2e/source_file.h"

namespace incjoin {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Every file below `folder`, by its path there.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files.insert(std::filesystem::relative(entry.path(), folder).generic_string());
    }
  }
  return files;
}

class ModernLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(INCJOIN_SOURCE_DIR) + "/tests/e2e/data/modern", dir_.path(),
                          std::filesystem::copy_options::recursive);
    before_ = FilesBelow(dir_.path());
  }
  TempDir dir_;
  std::set<std::string> before_;
};

TEST_F(ModernLibraryTest, MergesToTheGoldenFileLineByLine) {
  ToolRun run = RunInDirectory(dir_.path(), {"--modern"});
  ASSERT_EQ(0, run.status) << run.output << run.errors;
  const std::vector<std::string> golden = LinesOf(SourceFile("tests/e2e/data/modern-game.bi"));
  const std::vector<std::string> merged = LinesOf(dir_.Read("game.bi"));
  ASSERT_GT(golden.size(), 60u);
  for (size_t i = 0; i < golden.size() && i < merged.size(); ++i) {
    ASSERT_EQ(golden[i], merged[i]) << "line " << i + 1 << " of game.bi";
  }
  EXPECT_EQ(golden.size(), merged.size());
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-game.bi"), dir_.Read("game.bi")) << "byte for byte";
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-console.txt"), run.output);
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-diagnostics.txt"), run.errors);
  // The library is as it was, the merged file beside it, and nothing else left behind.
  std::set<std::string> after = before_;
  after.insert("game.bi");
  EXPECT_EQ(after, FilesBelow(dir_.path()));
  EXPECT_EQ(SourceFile("tests/e2e/data/modern/core/common.bi"), dir_.Read("core/common.bi"));
}

// Merged as a pair, for the top and the bottom of a program: the output holds the header, the
// $INCLUDEONCE, the declarations and the statements, the procedures output its own header, the
// $INCLUDEONCE and the procedures, each byte for byte as its golden file; the console output and
// the diagnostics are those of one output. Together they are the one output's sections: the
// first output, then the second's lines after its header and $INCLUDEONCE, is the one output.
TEST_F(ModernLibraryTest, MergesAsAPairToTheGoldenFilesLineByLine) {
  ToolRun run = RunInDirectory(dir_.path(), {"--modern", "--procedures", "game-procs.bi"});
  ASSERT_EQ(0, run.status) << run.output << run.errors;
  for (const auto& [name, golden_file] :
       {std::pair<std::string, std::string>{"game.bi", "tests/e2e/data/modern-pair-game.bi"},
        std::pair<std::string, std::string>{"game-procs.bi",
                                            "tests/e2e/data/modern-pair-procs.bi"}}) {
    const std::vector<std::string> golden = LinesOf(SourceFile(golden_file));
    const std::vector<std::string> merged = LinesOf(dir_.Read(name));
    ASSERT_GT(golden.size(), 50u) << name;
    for (size_t i = 0; i < golden.size() && i < merged.size(); ++i) {
      ASSERT_EQ(golden[i], merged[i]) << "line " << i + 1 << " of " << name;
    }
    EXPECT_EQ(golden.size(), merged.size()) << name;
    EXPECT_EQ(SourceFile(golden_file), dir_.Read(name)) << name << " byte for byte";
  }
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-console.txt"), run.output);
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-diagnostics.txt"), run.errors);
  std::set<std::string> after = before_;
  after.insert("game.bi");
  after.insert("game-procs.bi");
  EXPECT_EQ(after, FilesBelow(dir_.path()));

  const std::string top = dir_.Read("game.bi");
  const std::string bottom = dir_.Read("game-procs.bi");
  const std::string head = Header("game-procs.bi") + "$INCLUDEONCE\r\n";
  ASSERT_EQ(0u, bottom.find(head));
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-game.bi"), top + bottom.substr(head.size()));
  // No procedure line in the first, and the second begins with the comment block of the first
  // procedure, which stays above it.
  EXPECT_EQ(std::string::npos, top.find("\r\nSUB "));
  EXPECT_EQ(std::string::npos, top.find("\r\nFUNCTION "));
  EXPECT_EQ(head.size(), bottom.find("' Clamp: v held between lo and hi\r\n"));
}

// The library as git gives it on Linux, every CR LF an LF alone: with --lf it merges to the same
// bytes, the same console output and the same diagnostics.
TEST_F(ModernLibraryTest, WithLineFeedEndsAndTheOptionForThemTheSameMerge) {
  for (const std::string& name : before_) {
    std::string bytes = dir_.Read(name);
    std::string lf;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      lf += bytes[i];
    }
    dir_.Write(name, lf);
  }
  ToolRun run = RunInDirectory(dir_.path(), {"--modern", "--lf"});
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-game.bi"), dir_.Read("game.bi"));
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-console.txt"), run.output);
  EXPECT_EQ(SourceFile("tests/e2e/data/modern-diagnostics.txt"), run.errors);
}

// The line rules cannot merge the library: "type_count = 3" opens a TYPE block to them, which
// runs to the end of its file. Each file read before says what the rules split in it.
TEST_F(ModernLibraryTest, WithoutTheOptionTheLineRulesCannotMergeIt) {
  ToolRun run = RunInDirectory(dir_.path());
  EXPECT_EQ(62, run.status) << run.output << run.errors;
  const std::string suffix = " is split by the line-by-line rules; --modern keeps it whole\n";
  EXPECT_EQ(0u, run.errors.find(
                    "core\\common.bi:2: warning: a conditional region" + suffix +
                    "gfx\\screen.bi:1: warning: an $INCLUDE metacommand" + suffix +
                    "gfx\\screen.bi:10: error: the TYPE block that begins here runs to the end of "
                    "'gfx\\screen.bi' without its END TYPE line (error 62, Input past "
                    "end of file)\n"))
      << run.errors;
  // What the rules did write: the guard's $IF deferred, its TYPE block hoisted before it.
  const std::string merged = dir_.Read("game.bi");
  EXPECT_NE(merged.find("TYPE Vector"), std::string::npos);
  EXPECT_EQ(merged.find("$IF COMMON_BI = UNDEFINED THEN"), std::string::npos);
}

}  // namespace
}  // namespace incjoin

// The merge end to end: the real binary in a fresh directory with real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

class MergeTest : public testing::Test {
 protected:
  ToolRun Run() { return RunInDirectory(dir_.path()); }
  TempDir dir_;
};

TEST_F(MergeTest, TheFifteenLineExample) {
  dir_.Write("incJoin.dat", Lines({"outf=all.bi", "file=a.bi", "file=b.bi"}));
  dir_.Write("a.bi",
             Lines({"DECLARE SUB Draw ()", "DIM SHARED count AS INTEGER", "CONST MAX = 10"}));
  dir_.Write("b.bi",
             Lines({"TYPE Point", "  x AS INTEGER", "END TYPE", "COMMON SHARED origin AS Point"}));
  ToolRun run = Run();
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(Progress("a.bi", 0, 1) + Progress("b.bi", 1, 1), run.output);
  EXPECT_EQ(
      Header("all.bi") +
          Lines({"DECLARE SUB Draw ()", "CONST MAX = 10", "", "TYPE Point", "  x AS INTEGER",
                 "END TYPE", "", "DIM SHARED count AS INTEGER", "COMMON SHARED origin AS Point"}),
      dir_.Read("all.bi"));
  EXPECT_FALSE(dir_.Exists("merging.ok"));
  EXPECT_TRUE(dir_.Exists("incJoin.dat"));
  EXPECT_EQ(Lines({"DECLARE SUB Draw ()", "DIM SHARED count AS INTEGER", "CONST MAX = 10"}),
            dir_.Read("a.bi"));
}

TEST_F(MergeTest, ControlFileCases) {
  struct Case {
    const char* what;
    const char* control;  // nullptr: no control file
    std::string output;   // what the tool prints
    int status;
    bool control_stays;
    const char* merged;  // the file that must hold the merge, or nullptr for none
  };
  const std::string no_path = "Error: No Path Specified in Temporary!\r\n";
  const std::string no_files = "Error: No Include Files Specified in Temporary!\r\n";
  const std::string not_found = "Error: Temporary not found!\r\n";
  const std::string merged_once = Progress("i.bi", 0, 0);
  const Case cases[] = {
      {"missing", nullptr, not_found, 1, false, nullptr},
      {"empty", "", not_found, 1, false, nullptr},
      {"only the marker", "\x1a", no_path, 1, true, nullptr},
      {"blank lines", "\r\n\r\n   \r\n", no_path, 1, true, nullptr},
      {"neither key", "hello\r\nworld\r\n", no_path, 1, true, nullptr},
      {"outf only", "outf=x.out\r\n", no_files, 1, true, nullptr},
      {"key alone", "outf=\r\nfile=i.bi\r\n", no_path, 1, true, nullptr},
      {"last outf wins", "outf=a.out\r\noutf=b.out\r\nfile=i.bi\r\n", merged_once, 0, true,
       "b.out"},
      {"empty later outf", "outf=a.out\r\noutf=   \r\nfile=i.bi\r\n", no_path, 1, true, nullptr},
      {"key in capitals", "OUTF=x.out\r\nFiLe=i.bi\r\n", merged_once, 0, true, "x.out"},
      {"leading space", " outf=x.out\r\nfile=i.bi\r\n", no_path, 1, true, nullptr},
      {"space before =", "outf =x.out\r\nfile=i.bi\r\n", no_path, 1, true, nullptr},
      {"inner spaces", "outf=  my out.bi  \r\nfile=i.bi\r\n", merged_once, 0, true, "my out.bi"},
      {"file before outf", "file=i.bi\r\nrem\r\noutf=x.out\r\n", merged_once, 0, true, "x.out"},
      {"no final line end", "outf=x.out\r\nfile=i.bi", merged_once, 0, true, "x.out"},
      {"same include twice", "outf=x.out\r\nfile=i.bi\r\nfile=i.bi\r\n",
       Progress("i.bi", 0, 1) + Progress("i.bi", 1, 1), 0, true, "x.out"},
      {"LF-only, outf first", "outf=x.out\nfile=i.bi\n", no_files, 1, true, nullptr},
      {"LF-only, file first", "file=i.bi\noutf=x.out\n", no_path, 1, true, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.control) dir.Write("incJoin.dat", c.control);
    dir.Write("i.bi", Lines({"DECLARE SUB S ()", "x = 1"}));
    ToolRun run = RunInDirectory(dir.path());
    EXPECT_EQ(c.output, run.output) << c.what;
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ(c.control_stays, dir.Exists("incJoin.dat")) << c.what;
    if (c.control && c.control_stays) {
      EXPECT_EQ(c.control, dir.Read("incJoin.dat")) << c.what;
    }
    EXPECT_FALSE(dir.Exists("merging.ok")) << c.what;
    for (const char* other : {"a.out", "b.out", "x.out", "my out.bi"}) {
      bool expected = c.merged != nullptr && std::string(c.merged) == other;
      EXPECT_EQ(expected, dir.Exists(other)) << c.what << ": " << other;
    }
    EXPECT_EQ(Lines({"DECLARE SUB S ()", "x = 1"}), dir.Read("i.bi")) << c.what;
  }
}

TEST_F(MergeTest, SpacesOnlyIncludePathFailsInItsTurn) {
  dir_.Write("incJoin.dat", Lines({"outf=o.bi", "file=i.bi", "file=   "}));
  dir_.Write("i.bi", Lines({"CONST A = 1", "PRINT A"}));
  ToolRun run = Run();
  EXPECT_EQ(52, run.status);
  EXPECT_EQ(0u, run.output.find(Progress("i.bi", 0, 1) + Progress("", 1, 1) +
                                ReportStart("Bad file name or number")));
  EXPECT_EQ(Header("o.bi") + Lines({"CONST A = 1", ""}), dir_.Read("o.bi"));
  EXPECT_EQ(Lines({"PRINT A"}), dir_.Read("merging.ok"));
}

TEST_F(MergeTest, TabInTheOutputPathIsABadFileName) {
  dir_.Write("incJoin.dat", Lines({"outf=\tx.out", "file=i.bi"}));
  dir_.Write("i.bi", Lines({"CONST A = 1"}));
  ToolRun run = Run();
  EXPECT_EQ(64, run.status);
  EXPECT_EQ(0u, run.output.find(ReportStart("Bad file name")));
  EXPECT_FALSE(dir_.Exists("merging.ok"));
}

TEST_F(MergeTest, WhereEachLineGoes) {
  struct Case {
    std::string line;
    bool declaration;
    std::string written;  // what the output shows for a declaration
  };
  const Case cases[] = {
      {"", true, ""},
      {"    ", true, ""},
      {"\t", false, ""},
      {"' a comment", true, "' a comment"},
      {"   ' indented", true, "   ' indented"},
      {"REM not a declaration", false, ""},
      {"DECLARE", false, ""},
      {"DECLARE SUB Foo ()", true, "DECLARE SUB Foo ()"},
      {"  declare function Bar% (x)", true, "  declare function Bar% (x)"},
      {"DECLARED", true, "DECLARED"},
      {"DEFINT", false, ""},
      {"DEFINT A-Z", true, "DEFINT A-Z"},
      {"defstr s", true, "defstr s"},
      {"DEFLNGX", true, "DEFLNGX"},
      {"INTDEF x", true, "INTDEF x"},
      {"LNGDEF q", true, "LNGDEF q"},
      {"LNGDEF", false, ""},
      {"DEFSNG", false, ""},
      {"DEF SEG = &HB800", false, ""},
      {"DEF FNtwice (x) = 2 * x", false, ""},
      {"CONST", false, ""},
      {"CONST MAX = 10", true, "CONST MAX = 10"},
      {"CONSTANT", true, "CONSTANT"},
      {"const pi = 3.14", true, "const pi = 3.14"},
      {"TYPE", false, ""},
      {"10 DECLARE SUB X ()", false, ""},
      {"DIM SHARED a AS INTEGER", false, ""},
      {"COMMON SHARED b", false, ""},
      {"\xA0"
       "CONST x",
       false, ""},
      {"'", true, "'"},
  };
  std::vector<std::string> lines;
  std::string declarations;
  std::string deferred;
  for (const Case& c : cases) {
    lines.push_back(c.line);
    if (c.declaration) {
      declarations += c.written + "\r\n";
    } else {
      deferred += c.line + "\r\n";
    }
  }
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=in.bi"}));
  dir_.Write("in.bi", Lines(lines));
  ToolRun run = Run();
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(Header("out.bi") + declarations + "\r\n" + deferred, dir_.Read("out.bi"));
}

TEST_F(MergeTest, TypeBlocks) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> declarations;
    std::vector<std::string> deferred;
  };
  const Case cases[] = {
      {"block lines are copied untested",
       {"TYPE Rec", "  a AS INTEGER", "   ", "  DECLARE SUB X ()", "  DIM z", "  end type ' done",
        "DIM after"},
       {"TYPE Rec", "  a AS INTEGER", "   ", "  DECLARE SUB X ()", "  DIM z", "  end type ' done"},
       {"DIM after"}},
      {"two spaces do not end a block",
       {"TYPE T", "END  TYPE", "  b AS LONG", "END TYPE", "DIM y"},
       {"TYPE T", "END  TYPE", "  b AS LONG", "END TYPE"},
       {"DIM y"}},
      {"TYPEFACE starts a block",
       {"TYPEFACE = 1", "DIM a", "END TYPE", "DIM b"},
       {"TYPEFACE = 1", "DIM a", "END TYPE"},
       {"DIM b"}},
      {"lower case type",
       {"type t", "  c AS STRING * 4", "end type"},
       {"type t", "  c AS STRING * 4", "end type"},
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=in.bi"}));
    dir.Write("in.bi", Lines(c.lines));
    ToolRun run = RunInDirectory(dir.path());
    EXPECT_EQ(0, run.status) << c.what;
    EXPECT_EQ(Header("out.bi") + Lines(c.declarations) + "\r\n" + Lines(c.deferred),
              dir.Read("out.bi"))
        << c.what;
  }
}

TEST_F(MergeTest, BlockThatReachesTheEndOfTheFile) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {{"DIM before", "TYPE T", "  x AS INTEGER"}, {"TYPE T", "  x AS INTEGER"}},
      {{"TYPE T"}, {"TYPE T"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=in.bi"}));
    dir.Write("in.bi", Lines(c.lines));
    ToolRun run = RunInDirectory(dir.path());
    EXPECT_EQ(62, run.status);
    EXPECT_NE(std::string::npos, run.output.find(ReportStart("Input past end of file")));
    EXPECT_EQ(Header("out.bi") + Lines(c.written), dir.Read("out.bi"));
    EXPECT_TRUE(dir.Exists("merging.ok"));
  }
}

TEST_F(MergeTest, EmptyAndLineFeedOnlyIncludeFiles) {
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=empty.bi", "file=lf.bi"}));
  dir_.Write("empty.bi", "");
  dir_.Write("lf.bi", "DECLARE SUB A ()\nDIM b\n");
  ToolRun run = Run();
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(Header("out.bi") + "\r\n" + "DECLARE SUB A ()\nDIM b\n\r\n\r\n", dir_.Read("out.bi"));
  EXPECT_FALSE(dir_.Exists("merging.ok"));
}

TEST_F(MergeTest, MissingIncludeFile) {
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=missing.bi", "file=c.bi"}));
  dir_.Write("a.bi", Lines({"CONST A = 1", "DIM x"}));
  dir_.Write("c.bi", Lines({"CONST C = 3"}));
  ToolRun run = Run();
  EXPECT_EQ(53, run.status);
  std::string expected =
      Progress("a.bi", 0, 2) + Progress("missing.bi", 1, 2) + ReportStart("File not found");
  EXPECT_EQ(expected, run.output.substr(0, expected.size()));
  EXPECT_EQ(expected.size() + 6, run.output.size());  // the place number and CR LF
  EXPECT_EQ(Header("out.bi") + Lines({"CONST A = 1", ""}), dir_.Read("out.bi"));
  EXPECT_EQ(Lines({"DIM x"}), dir_.Read("merging.ok"));
}

TEST_F(MergeTest, FailureAddressNamesThePlaceAndIsStable) {
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=missing.bi"}));
  std::string first = Run().output;
  std::string second = Run().output;
  EXPECT_EQ(first, second);
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=ok.bi"}));
  dir_.Write("ok.bi", "TYPE T\r\n");
  std::string other = Run().output;
  std::string address_first = first.substr(first.rfind("address ") + 8, 9);
  std::string address_other = other.substr(other.rfind("address ") + 8, 9);
  EXPECT_EQ("1F3C:", address_first.substr(0, 5));
  EXPECT_NE(address_first, address_other);
}

TEST_F(MergeTest, StaleSpillFileNeverReachesTheOutput) {
  dir_.Write("merging.ok", Lines({"STALE LINE FROM AN EARLIER RUN"}));
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=b.bi"}));
  dir_.Write("a.bi", Lines({"DIM a"}));
  dir_.Write("b.bi", Lines({"DIM b"}));
  ToolRun run = Run();
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(Header("out.bi") + Lines({"", "", "DIM a", "DIM b"}), dir_.Read("out.bi"));
  EXPECT_FALSE(dir_.Exists("merging.ok"));
}

TEST_F(MergeTest, OutputThatNamesAnIncludeFileChangesNothing) {
  dir_.Write("a.bi", Lines({"CONST A = 1", "DIM x"}));
#ifdef _WIN32
  // Symbolic links need a privilege there: the same file by other spellings only.
  for (const char* output : {"a.bi", "./a.bi", "sub/../a.bi", "A.BI", ".\\a.bi"}) {
#else
  ASSERT_EQ(0, symlink(dir_.At("a.bi").c_str(), dir_.At("alias.bi").c_str()));
  for (const char* output : {"a.bi", "./a.bi", "sub/../a.bi", "alias.bi"}) {
#endif
    dir_.Write("incJoin.dat", Lines({std::string("outf=") + output, "file=z.bi", "file=a.bi"}));
    ToolRun run = Run();
    EXPECT_EQ(55, run.status) << output;
    EXPECT_EQ(0u, run.output.find(ReportStart("File already open"))) << output;
    EXPECT_EQ(Lines({"CONST A = 1", "DIM x"}), dir_.Read("a.bi")) << output;
    EXPECT_FALSE(dir_.Exists("merging.ok")) << output;
    EXPECT_FALSE(dir_.Exists("z.bi")) << output;
  }
}

TEST_F(MergeTest, SpillFileNamedInTheControlFile) {
  dir_.Write("a.bi", Lines({"CONST A = 1", "DIM x"}));
  dir_.Write("incJoin.dat", Lines({"outf=merging.ok", "file=a.bi"}));
  ToolRun run = Run();
  EXPECT_EQ(55, run.status);
  EXPECT_NE(std::string::npos, run.output.find(ReportStart("File already open")));

  TempDir dir;
  dir.Write("merging.ok", Lines({"DIM kept"}));
  dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=merging.ok"}));
  run = RunInDirectory(dir.path());
  EXPECT_EQ(55, run.status);
  EXPECT_EQ(Lines({"DIM kept"}), dir.Read("merging.ok"));
}

// The control file is an input too: an output that names it would overwrite it.
TEST_F(MergeTest, OutputThatNamesTheControlFileIsRefused) {
  dir_.Write("a.bi", Lines({"CONST A = 1"}));
  for (const char* output : {"incJoin.dat", "INCJOIN.DAT", "./incJoin.dat", "sub/../incJoin.dat"}) {
    const std::string control = Lines({std::string("outf=") + output, "file=a.bi"});
    dir_.Write("incJoin.dat", control);
    ToolRun run = Run();
    EXPECT_EQ(55, run.status) << output;
    EXPECT_EQ(0u, run.output.find(ReportStart("File already open"))) << output << run.output;
    EXPECT_EQ(control, dir_.Read("incJoin.dat")) << output;
    EXPECT_FALSE(dir_.Exists("merging.ok")) << output;
  }
}

TEST_F(MergeTest, ControlFileRefusals) {
  // An empty read-only control file cannot be deleted: error 75 instead of the message.
  dir_.Write("incJoin.dat", "");
  chmod(dir_.At("incJoin.dat").c_str(), 0444);
  ToolRun run = Run();
  EXPECT_EQ(75, run.status);
  EXPECT_EQ(0u, run.output.find(ReportStart("Path/File access error")));
  EXPECT_TRUE(dir_.Exists("incJoin.dat"));

  // A read-only control file with content is read all the same.
  dir_.Write("a.bi", Lines({"CONST A = 1"}));
  chmod(dir_.At("incJoin.dat").c_str(), 0644);
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi"}));
  chmod(dir_.At("incJoin.dat").c_str(), 0444);
  EXPECT_EQ(0, Run().status);
  EXPECT_TRUE(dir_.Exists("out.bi"));

  // A directory of that name.
  TempDir dir;
  std::filesystem::create_directory(dir.At("incJoin.dat"));
  run = RunInDirectory(dir.path());
  EXPECT_EQ(75, run.status);
}

TEST_F(MergeTest, ProgressLineWithALongPathOnRedirectedOutput) {
  std::string path(60, 'p');
  path += ".bi";  // 63 bytes: the first item is 92 bytes, past the 80 columns
  dir_.Write(path, Lines({"CONST A = 1"}));
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=" + path}));
  ToolRun run = Run();
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("Busy merging " + path + "... this is file\r\n 0 from 0 \r\n", run.output);
}

TEST_F(MergeTest, IncludeListLimit) {
  std::string control = "outf=out.bi\r\n";
  // Entries with empty paths take no string space.
  for (int i = 0; i < 16383; ++i) control += "file= \r\n";
  // 16,383 entries fit: the merge starts and fails at the first include path, which is empty.
  dir_.Write("incJoin.dat", control);
  ToolRun run = Run();
  EXPECT_EQ(52, run.status);
  EXPECT_EQ(0u, run.output.find(Progress("", 0, 16382) + ReportStart("Bad file name or number")));
  // 16,384 do not: error 9 before anything is written.
  dir_.Write("incJoin.dat", control + "file= \r\n");
  std::remove(dir_.At("out.bi").c_str());
  std::remove(dir_.At("merging.ok").c_str());
  run = Run();
  EXPECT_EQ(9, run.status);
  EXPECT_EQ(0u, run.output.find(ReportStart("Subscript out of range")));
  EXPECT_FALSE(dir_.Exists("out.bi"));
  EXPECT_FALSE(dir_.Exists("merging.ok"));
}

TEST_F(MergeTest, IncludePathsThatOutgrowTheStringMemory) {
  std::string control = "outf=out.bi\r\n";
  for (int i = 0; i < 2000; ++i) control += "file=" + std::string(40, 'p') + "\r\n";
  dir_.Write("incJoin.dat", control);
  ToolRun run = Run();
  EXPECT_EQ(14, run.status);
  EXPECT_EQ(0u, run.output.find(ReportStart("Out of string space")));
  EXPECT_FALSE(dir_.Exists("out.bi"));
}

// Long lines against the string memory (65,000 bytes): a line read takes its room, its
// normalised copy as much again while the line is classified, and a TYPE line's copy stays
// while its block is copied. Each case fails at its own place, or merges.
TEST_F(MergeTest, LongLinesAndTheStringMemory) {
  struct Case {
    const char* what;
    std::string content;
    int status;
    const char* address;  // "" when the merge completes
  };
  const std::string type_line = "TYPE " + std::string(19995, 't');
  const Case cases[] = {
      {"a line too long for itself and its copy", std::string(32600, 'x') + "\r\n", 14,
       "1F3C:2103"},
      {"spaces only: the copy takes room before it is trimmed", std::string(32600, ' ') + "\r\n",
       14, "1F3C:2103"},
      {"a line that fits with its copy", std::string(32300, 'x') + "\r\n", 0, ""},
      {"the longest line", std::string(32767, 'x') + "\r\n", 5, "1F3C:2102"},
      {"a block line with no room for its copy",
       type_line + "\r\n" + std::string(20000, 'b') + "\r\nEND TYPE\r\n", 14, "1F3C:2303"},
      {"a block line with no room beside the TYPE line's copy",
       type_line + "\r\n" + std::string(25000, 'b') + "\r\nEND TYPE\r\n", 14, "1F3C:2301"},
      {"a block line that fits", type_line + "\r\n" + std::string(12000, 'b') + "\r\nEND TYPE\r\n",
       0, ""},
  };
  for (const Case& c : cases) {
    dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi"}));
    dir_.Write("a.bi", c.content);
    std::remove(dir_.At("out.bi").c_str());
    std::remove(dir_.At("merging.ok").c_str());
    ToolRun run = Run();
    EXPECT_EQ(c.status, run.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(Progress("a.bi", 0, 0), run.output) << c.what;
    } else {
      EXPECT_NE(std::string::npos,
                run.output.find(std::string(" at address ") + c.address + "\r\n"))
          << c.what << ": " << run.output;
    }
  }
}

TEST_F(MergeTest, TheBundledExample) {
  for (const char* name : {"incJoin.dat", "screen.bi", "sprites.bi", "sound.bi"}) {
    std::ifstream in(std::string(INCJOIN_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    dir_.Write(name, bytes.str());
  }
  ToolRun run = Run();
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(Progress("screen.bi", 0, 2) + Progress("sprites.bi", 1, 2) + Progress("sound.bi", 2, 2),
            run.output);
  std::ifstream expected(std::string(INCJOIN_SOURCE_DIR) + "/tests/e2e/data/game.bi",
                         std::ios::binary);
  std::ostringstream golden;
  golden << expected.rdbuf();
  EXPECT_EQ(golden.str(), dir_.Read("game.bi"));
}

TEST_F(MergeTest, IncludeFilesAreNeverChanged) {
  const std::string a = "DECLARE SUB A ()\r\nDIM x\r\n\x1a trailing bytes";
  const std::string b = "TYPE T\r\nEND TYPE\r\n";
  dir_.Write("a.bi", a);
  dir_.Write("b.bi", b);
  for (const char* control : {"outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\n",
                              "outf=out.bi\r\nfile=a.bi\r\nfile=nope.bi\r\nfile=b.bi\r\n",
                              "outf=b.bi\r\nfile=a.bi\r\nfile=b.bi\r\n"}) {
    dir_.Write("incJoin.dat", control);
    Run();
    EXPECT_EQ(a, dir_.Read("a.bi"));
    EXPECT_EQ(b, dir_.Read("b.bi"));
  }
}

// Refusals of the file system, each with the error the run has always given for it.

TEST_F(MergeTest, IncludeThatIsADirectory) {
  std::filesystem::create_directory(dir_.At("sub"));
  dir_.Write("incJoin.dat", Lines({"outf=out.bi", "file=sub"}));
  ToolRun run = Run();
  EXPECT_EQ(75, run.status);
  EXPECT_EQ(0u, run.output.find(Progress("sub", 0, 0) + ReportStart("Path/File access error")));
  EXPECT_EQ(Header("out.bi"), dir_.Read("out.bi"));
}

#ifndef _WIN32
// File systems mounted for the test: POSIX only.
// Mounts a tmpfs at `name` in `dir` with `options`; false where mounting is not permitted.
bool MountTmpfs(const TempDir& dir, const std::string& name, unsigned long flags,
                const char* options) {
  mkdir(dir.At(name).c_str(), 0755);
  return mount("tmpfs", dir.At(name).c_str(), "tmpfs", flags, options) == 0;
}

TEST_F(MergeTest, FullDiskIsErrorSixtyOneAsRoot) {
  if (!MountTmpfs(dir_, "small", 0, "size=16k")) GTEST_SKIP() << "mounting is not permitted here";
  std::vector<std::string> lines(3000, "CONST X = 1");
  dir_.Write("big.bi", Lines(lines));
  dir_.Write("incJoin.dat", Lines({"outf=small/out.bi", "file=big.bi"}));
  ToolRun run = Run();
  size_t stored = dir_.Read("small/out.bi").size();
  umount(dir_.At("small").c_str());
  EXPECT_EQ(61, run.status);
  EXPECT_NE(std::string::npos, run.output.find(ReportStart("Disk full")));
  EXPECT_GT(stored, 0u);
  EXPECT_LT(stored, Lines(lines).size());
}

TEST_F(MergeTest, WriteProtectedMediumIsErrorSeventyAsRoot) {
  if (!MountTmpfs(dir_, "ro", MS_RDONLY, "size=16k")) {
    GTEST_SKIP() << "mounting is not permitted here";
  }
  dir_.Write("a.bi", Lines({"CONST A = 1"}));
  dir_.Write("incJoin.dat", Lines({"outf=ro/out.bi", "file=a.bi"}));
  ToolRun run = Run();
  umount(dir_.At("ro").c_str());
  EXPECT_EQ(70, run.status);
  EXPECT_EQ(0u, run.output.find(ReportStart("Permission denied")));
}

TEST_F(MergeTest, DirectoryWithoutWritePermissionRefusesAccess) {
  // A directory this user may not write to is access refused (75), not a write-protected
  // medium. The superuser may write anywhere: it runs the tool as another user for this.
  mkdir(dir_.At("ro").c_str(), 0555);
  dir_.Write("a.bi", Lines({"CONST A = 1"}));
  dir_.Write("incJoin.dat", Lines({"outf=ro/out.bi", "file=a.bi"}));
  int user = -1;
  if (geteuid() == 0) {
    user = 65534;
    chmod(dir_.path().c_str(), 0777);
  }
  BackgroundRun run(dir_.path(), user);
  ASSERT_TRUE(run.WaitForExit(10000));
  EXPECT_EQ(75, run.result().status);
  EXPECT_EQ(0u, run.result().output.find(ReportStart("Path/File access error")));
  EXPECT_FALSE(dir_.Exists("ro/out.bi"));
}

#endif

}  // namespace
}  // namespace incjoin

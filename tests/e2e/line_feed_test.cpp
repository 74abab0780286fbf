// --lf end to end: a set of files with LF line ends merges to exactly the bytes of the same set
// converted to CR LF and merged without the option.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

struct File {
  std::string name;
  std::string bytes;
};

// Merges `files` as they are with --lf, and converted to CR LF without it, and expects the two
// runs to agree in every byte. Returns the run with --lf and its output file.
std::pair<ToolRun, std::string> ExpectSameAsConverted(const std::vector<File>& files,
                                                      const std::string& what) {
  TempDir lf;
  TempDir converted;
  for (const File& file : files) {
    lf.Write(file.name, file.bytes);
    converted.Write(file.name, WithCrLf(file.bytes));
  }
  ToolRun with_option = RunInDirectory(lf.path(), {"--lf"});
  ToolRun plain = RunInDirectory(converted.path());
  EXPECT_EQ(plain.status, with_option.status) << what;
  EXPECT_EQ(plain.output, with_option.output) << what;
  // The bytes after an end-of-file mark are counted as they are: CR LF takes one more.
  const std::regex count("the [0-9]+ bytes? after it");
  EXPECT_EQ(std::regex_replace(plain.errors, count, "the bytes after it"),
            std::regex_replace(with_option.errors, count, "the bytes after it"))
      << what;
  for (const char* name : {"out.bi", "merging.ok"}) {
    EXPECT_EQ(converted.Read(name), lf.Read(name)) << what << ": " << name;
  }
  for (const File& file : files) EXPECT_EQ(file.bytes, lf.Read(file.name)) << what;
  EXPECT_FALSE(lf.Exists("merging.ok") && with_option.status == 0) << what;
  return {with_option, lf.Read("out.bi")};
}

TEST(LineFeedEndToEnd, LineEndMixes) {
  struct Case {
    const char* what;
    std::string control;
    std::string include;
  };
  const std::string lf_control = "outf=out.bi\nfile=i.bi\nfile=j.bi\n";
  const Case cases[] = {
      {"LF only", lf_control,
       "DECLARE SUB A ()\nDIM x\nTYPE T\n  f AS INTEGER\nEND TYPE\nCONST C = 1\nPRINT 1\n"},
      {"CR LF only", "outf=out.bi\r\nfile=i.bi\r\nfile=j.bi\r\n",
       "DECLARE SUB A ()\r\nDIM x\r\nCONST C = 1\r\n"},
      {"LF and CR LF", "outf=out.bi\r\nfile=i.bi\nfile=j.bi\r\n",
       "DECLARE SUB A ()\r\nDIM x\nTYPE T\r\n  f AS INTEGER\nEND TYPE\r\nPRINT 1\n"},
      {"CR alone and LF", "outf=out.bi\rfile=i.bi\nfile=j.bi\r",
       "DIM a\rDECLARE SUB B ()\nCONST C = 3\rPRINT 2\n"},
      {"LF runs before a CR", lf_control, "DIM a\n\n\rDECLARE SUB B ()\r\n\n\n\r\nCONST D = 4\n\r"},
      {"0x1A ends the data", lf_control + "\x1a" + "file=never.bi\n",
       "CONST A = 1\nDIM y\n\x1a"
       "DECLARE SUB Hidden ()\n"},
      {"NUL bytes", lf_control, std::string("DIM\0 z\nCONST\0 Q = 1\r\0\nPRINT\n\0", 29)},
      {"no final line end", "outf=out.bi\nfile=i.bi\nfile=j.bi", "DIM a\nCONST B = 2"},
      {"blank lines and comments", lf_control, "\n   \n' note\nREM x\n\nDEFINT A-Z\n"},
      {"TYPE block to the end", lf_control, "DIM a\nTYPE P\n x AS INTEGER\n"},
  };
  for (const Case& c : cases) {
    ExpectSameAsConverted({{"incJoin.dat", c.control},
                           {"i.bi", c.include},
                           {"j.bi", "COMMON SHARED q\nDECLARE FUNCTION F% ()\n"}},
                          c.what);
  }
}

TEST(LineFeedEndToEnd, WithoutTheOptionAnLfFileIsOneLine) {
  // The table above would pass for a tool that ignored --lf on files that need it: this one
  // shows that the option makes the difference.
  TempDir dir;
  dir.Write("incJoin.dat", "outf=out.bi\r\nfile=i.bi\r\n");
  dir.Write("i.bi", "DIM x\nDECLARE SUB A ()\n");
  ASSERT_EQ(0, RunInDirectory(dir.path()).status);
  std::string plain = dir.Read("out.bi");
  ASSERT_EQ(0, RunInDirectory(dir.path(), {"--lf"}).status);
  EXPECT_NE(plain, dir.Read("out.bi"));
  EXPECT_NE(std::string::npos, dir.Read("out.bi").find("DECLARE SUB A ()\r\n\r\nDIM x\r\n"));
}

TEST(LineFeedEndToEnd, GeneratedLibrary) {
  // Twenty files of declarations, TYPE blocks, deferred lines, blanks and comments, with LF
  // line ends (some files with a CR LF line or a missing last line end among them).
  unsigned seed = 12345;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  std::vector<File> files;
  std::string control = "' generated library\noutf=out.bi\n";
  for (int f = 0; f < 20; ++f) {
    std::string name = "part" + std::to_string(f) + ".bi";
    control += "file=" + name + "\n";
    std::string bytes;
    int lines = 20 + static_cast<int>(next(200));
    for (int l = 0; l < lines; ++l) {
      switch (next(9)) {
        case 0:
          bytes += "DECLARE SUB S" + std::to_string(f) + "_" + std::to_string(l) + " ()";
          break;
        case 1:
          bytes += "CONST K" + std::to_string(l) + " = " + std::to_string(next(1000));
          break;
        case 2:
          bytes += "TYPE R" + std::to_string(l) + "\n  a AS INTEGER\n  b AS STRING * 8\nEND TYPE";
          break;
        case 3:
          bytes += "  ' comment " + std::to_string(l);
          break;
        case 4:
          bytes += "";
          break;
        case 5:
          bytes += "DEFINT A-Z";
          break;
        default:
          bytes += "DIM SHARED v" + std::to_string(l) + " AS LONG";
          break;
      }
      bytes += next(15) == 0 ? "\r\n" : "\n";
    }
    if (next(4) == 0) bytes += "PRINT \"last line without an end\"";
    files.push_back({name, bytes});
  }
  files.push_back({"incJoin.dat", control});
  auto [run, merged] = ExpectSameAsConverted(files, "generated library");
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_GT(merged.size(), 10000u);
  EXPECT_EQ(std::string::npos, merged.find("\n\n")) << "an LF survived alone";
}

}  // namespace
}  // namespace incjoin

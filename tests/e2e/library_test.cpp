// A library of forty include files in six folders, merged end to end: the merged file and the
// console output are the golden files tests/e2e/data/library-all.bi and library-console.txt,
// which a Linux build made. Every build (the Windows one too) must give them byte for byte,
// whichever way the control file spells the paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/process.h"
#include "tests/e2e/source_file.h"

namespace incjoin {
namespace {

// The include paths of the library's control file, as it lists them (folder\name.bi).
std::vector<std::string> IncludePaths(const std::string& control) {
  std::vector<std::string> paths;
  std::istringstream lines(control);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("file=", 0) == 0) paths.push_back(line.substr(5));
  }
  return paths;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return text;
}

// A control file for the library's output with `paths` as its include paths.
std::string ControlFile(const std::vector<std::string>& paths) {
  std::string control = "outf=all.bi\r\n";
  for (const std::string& path : paths) control += "file=" + path + "\r\n";
  return control;
}

// The files of the library that hold $INCLUDE lines, which a merge without --modern keeps as
// they are: each gets one warning, at its first such line.
constexpr size_t kFilesThatInclude = 13;

// Whether `errors` is one warning of an $INCLUDE line for each of kFilesThatInclude files, each
// at a place in a file listed in `paths`.
testing::AssertionResult WarnsOfEachInclude(const std::string& errors,
                                            const std::vector<std::string>& paths) {
  std::istringstream lines(errors);
  std::string line;
  size_t count = 0;
  const std::string text =
      ": warning: an $INCLUDE metacommand is split by the line-by-line rules; --modern keeps it "
      "whole";
  while (std::getline(lines, line)) {
    ++count;
    // The path (which may hold a drive's colon), ":", the line number, then the text.
    const size_t text_at = line.rfind(text);
    const size_t colon = text_at == std::string::npos || text_at == 0
                             ? std::string::npos
                             : line.rfind(':', text_at - 1);
    bool listed = false;
    if (colon != std::string::npos && text_at == line.size() - text.size()) {
      const std::string number = line.substr(colon + 1, text_at - colon - 1);
      const bool digits =
          !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
      for (const std::string& path : paths)
        listed = listed || (digits && line.substr(0, colon) == path);
    }
    if (!listed) return testing::AssertionFailure() << "not such a warning: " << line;
  }
  if (count != kFilesThatInclude) return testing::AssertionFailure() << count << " lines";
  return testing::AssertionSuccess();
}

class LibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(std::string(INCJOIN_SOURCE_DIR) + "/tests/e2e/data/library", dir_.path(),
                          std::filesystem::copy_options::recursive);
    control_ = dir_.Read("incJoin.dat");
    golden_ = SourceFile("tests/e2e/data/library-all.bi");
    ASSERT_FALSE(golden_.empty());
  }

  // Merges with `paths` listed in the control file; the merged file must be the golden one.
  void ExpectGoldenMerge(const std::vector<std::string>& paths, const std::string& what) {
    dir_.Write("incJoin.dat", ControlFile(paths));
    ToolRun run = RunInDirectory(dir_.path());
    EXPECT_EQ(0, run.status) << what << "\n" << run.output << run.errors;
    EXPECT_TRUE(WarnsOfEachInclude(run.errors, paths)) << what;
    EXPECT_TRUE(dir_.Read("all.bi") == golden_) << what;
    EXPECT_FALSE(dir_.Exists("merging.ok")) << what;
  }

  TempDir dir_;
  std::string control_;
  std::string golden_;
};

TEST_F(LibraryTest, MergesToTheGoldenFileAndConsoleOutput) {
  ASSERT_EQ(40u, IncludePaths(control_).size());
  ToolRun run = RunInDirectory(dir_.path());
  EXPECT_EQ(0, run.status);
  EXPECT_EQ(SourceFile("tests/e2e/data/library-console.txt"), run.output);
  EXPECT_TRUE(WarnsOfEachInclude(run.errors, IncludePaths(control_)));
  // Compared whole, not shown: the file is 23 KB.
  EXPECT_TRUE(dir_.Read("all.bi") == golden_);
  EXPECT_FALSE(dir_.Exists("merging.ok"));
}

TEST_F(LibraryTest, ListedInUpperCaseMergesToTheSameFile) {
  std::vector<std::string> paths;
  for (const std::string& path : IncludePaths(control_)) paths.push_back(Upper(path));
  ExpectGoldenMerge(paths, "upper case");
  std::vector<std::string> slashes;
  for (std::string path : IncludePaths(control_)) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    slashes.push_back(path);
  }
  ExpectGoldenMerge(slashes, "slashes");
}

#ifdef _WIN32
// DOS paths with drive letters, in upper case: from the root of the drive the test directory
// is on (C: under wine), and through wine's drive Z:, the machine's root, straight from the
// sources.
TEST_F(LibraryTest, ListedWithDriveLettersMergesToTheSameFile) {
  struct Form {
    const char* what;
    std::string directory;
  };
  std::string sources = std::string(INCJOIN_SOURCE_DIR) + "/tests/e2e/data/library";
  const Form forms[] = {{"the test directory", dir_.path()}, {"the sources", sources}};
  for (const Form& form : forms) {
    std::string directory = Upper(form.directory);
    for (char& c : directory) {
      if (c == '/') c = '\\';
    }
    ASSERT_EQ(':', directory[1]) << directory;
    std::vector<std::string> paths;
    for (const std::string& path : IncludePaths(control_)) {
      paths.push_back(directory + "\\" + Upper(path));
    }
    ExpectGoldenMerge(paths, form.what + (": " + paths[0]));
  }
}

TEST_F(LibraryTest, DriveRelativePathsStartFromTheDrivesCurrentDirectory) {
  // "C:core\common.bi" on drive C, whose current directory is the test directory (the run's);
  // a drive letter without a drive is refused with error 68.
  std::string drive = dir_.path().substr(0, 2);
  std::vector<std::string> paths;
  for (const std::string& path : IncludePaths(control_)) paths.push_back(drive + path);
  ExpectGoldenMerge(paths, "drive-relative");

  dir_.Write("incJoin.dat", ControlFile({"Q:core\\common.bi"}));
  ToolRun run = RunInDirectory(dir_.path());
  EXPECT_EQ(68, run.status) << run.output << run.errors;
}

// Writes `bytes` to the file at UTF-8 path `path`, in the long-path form the system takes
// past 260 characters.
std::filesystem::path LongForm(const std::string& path) {
  std::u8string utf8(path.begin(), path.end());
  std::filesystem::path wide(utf8);
  return std::filesystem::path(L"\\\\?\\" + wide.make_preferred().wstring());
}

void WriteWide(const std::string& path, const std::string& bytes) {
  std::filesystem::path long_form = LongForm(path);
  std::filesystem::create_directories(long_form.parent_path());
  std::ofstream(long_form, std::ios::binary) << bytes;
}

TEST_F(LibraryTest, DirectoryNamedInUtf8AndPathsPastTheOldLimit) {
  // -C into a directory whose name is not ASCII; an include file more than 260 characters
  // deep below it; the output beside the control file.
  std::string folder = "Biblioth\xC3\xA8que";
  std::string deep;
  for (int i = 0; i < 5; ++i) deep += std::string(60, static_cast<char>('a' + i)) + "\\";
  std::string root = dir_.path() + "/" + folder;
  // The test directory's own removal walks short paths only: the deep tree goes first, one
  // name at a time, deepest first.
  struct RemoveDeepTree {
    std::vector<std::string> names;
    ~RemoveDeepTree() {
      for (auto it = names.rbegin(); it != names.rend(); ++it) {
        std::error_code ignored;
        std::filesystem::remove(LongForm(*it), ignored);
      }
    }
  } remove;
  std::string level = root;
  for (int i = 0; i < 5; ++i) {
    level += "/" + std::string(60, static_cast<char>('a' + i));
    remove.names.push_back(level);
  }
  remove.names.push_back(level + "/core.bi");
  WriteWide(root + "/incJoin.dat", ControlFile({deep + "core.bi"}));
  WriteWide(root + "/" + deep + "core.bi", SourceFile("tests/e2e/data/library/core/common.bi"));
  ASSERT_GT((root + "/" + deep).size(), 260u);
  ToolRun run = RunInDirectory(dir_.path(), {"-C", folder});
  EXPECT_EQ(0, run.status) << run.output << run.errors;
  std::u8string utf8(root.begin(), root.end());
  std::ifstream merged(std::filesystem::path(utf8) / "all.bi", std::ios::binary);
  std::ostringstream bytes;
  bytes << merged.rdbuf();
  EXPECT_NE(std::string::npos, bytes.str().find("' COMMON.BI - common routines")) << bytes.str();
}
#endif

}  // namespace
}  // namespace incjoin

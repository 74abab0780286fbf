// The system's reserved device names (NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, with any
// extension) and a drive the system does not have, as the output path and as an include file:
// each is the system's device, in any folder, and a device or drive that is not there is
// unavailable (68), never a file to create. (CON is the console test's: it needs a console.)
//
// Under wine every COM and LPT name leads into the build directory, where nothing stands at
// these names: the ports named here are ports that are not there. AUX and PRN are COM1 and LPT1.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

// The part of a path's last name before its first dot, in upper case: what the system compares
// with its device names.
std::string UpperStem(const std::string& path) {
  std::string name = path.substr(path.find_last_of(":\\/") + 1);
  name = name.substr(0, name.find('.'));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The names in `folder` whose stem is `stem`: a file the run made for the device's name.
std::vector<std::string> NamesLike(const std::string& folder, const std::string& stem) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (UpperStem(name) == stem) found.push_back(name);
  }
  return found;
}

// Whether `output` ends with the report of `text` and its four-digit address.
bool EndsWithReport(const std::string& output, const std::string& text) {
  std::string start = ReportStart(text);
  size_t at = output.rfind(start);
  if (at == std::string::npos) return false;
  std::string address = output.substr(at + start.size());
  if (address.size() != 6 || address.substr(4) != "\r\n") return false;
  for (int i = 0; i < 4; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(address[i]))) return false;
  }
  return true;
}

TEST(DevicesWindowsTest, DevicesThatAreNotThereAreUnavailable) {
  // The path, and whether it is the output (else an include file after a.bi).
  struct Case {
    const char* path;
    bool output;
  };
  const Case cases[] = {
      {"AUX", true},     {"PRN.bi", true},    {"COM9", true},        {"LPT7.txt", true},
      {"com4.bi", true}, {"sub\\lpt2", true}, {"Q:\\GAME.BI", true}, {"AUX", false},
      {"PRN.bi", false}, {"COM9", false},     {"LPT7.txt", false},   {"Q:\\GAME.BI", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.output ? " as the output" : " as an include file"));
    TempDir dir;
    dir.Write("a.bi", Lines({"DIM a"}));
    if (c.output) {
      dir.Write("incJoin.dat", Lines({std::string("outf=") + c.path, "file=a.bi"}));
    } else {
      dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", std::string("file=") + c.path}));
    }
    ToolRun run = RunInDirectory(dir.path());
    EXPECT_EQ(68, run.status) << run.output << run.errors;
    if (c.output) {
      // Nothing else comes first: the output is the first file the run opens.
      EXPECT_EQ(0u, run.output.find(ReportStart("Device unavailable"))) << run.output;
    } else {
      EXPECT_NE(std::string::npos,
                run.output.find("Busy merging " + std::string(c.path) + "... this is file 1"))
          << run.output;
    }
    EXPECT_TRUE(EndsWithReport(run.output, "Device unavailable")) << run.output;
    EXPECT_EQ(std::vector<std::string>(), NamesLike(dir.path(), UpperStem(c.path)));
  }
}

TEST(DevicesWindowsTest, TheNullDeviceTakesTheOutputAndGivesNoLines) {
  // Output to NUL in any folder, with any extension: the merge runs, and nothing is written
  // anywhere.
  TempDir dir;
  dir.Write("a.bi", Lines({"DIM a"}));
  for (const char* output : {"NUL", "nul.bi", "sub\\Nul"}) {
    SCOPED_TRACE(output);
    dir.Write("incJoin.dat", Lines({std::string("outf=") + output, "file=a.bi"}));
    ToolRun run = RunInDirectory(dir.path());
    EXPECT_EQ(0, run.status) << run.output << run.errors;
    EXPECT_EQ(Progress("a.bi", 0, 0), run.output);
    EXPECT_EQ(std::vector<std::string>(), NamesLike(dir.path(), "NUL"));
    EXPECT_FALSE(dir.Exists("merging.ok"));
  }

  // As an include file it reads as an empty file does.
  dir.Write("empty.bi", "");
  dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=empty.bi"}));
  ASSERT_EQ(0, RunInDirectory(dir.path()).status);
  std::string with_empty_file = dir.Read("out.bi");
  dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=NUL.BI"}));
  ToolRun run = RunInDirectory(dir.path());
  EXPECT_EQ(0, run.status) << run.output << run.errors;
  EXPECT_EQ(Progress("a.bi", 0, 1) + Progress("NUL.BI", 1, 1), run.output);
  EXPECT_EQ(with_empty_file, dir.Read("out.bi"));
  EXPECT_EQ(std::vector<std::string>(), NamesLike(dir.path(), "NUL"));
}

}  // namespace
}  // namespace incjoin

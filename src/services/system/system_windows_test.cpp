// The Windows system seam itself, on the real system (under wine in the build's tests): the
// text of a symbolic link, and the devices and drives the system does not have.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/system/system.h"
#include "services/system/wide_name.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

// A path as the system spells it: "\" between the names.
std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::wstring SystemWide(const std::string& path) {
  std::u16string wide = WideName(Backslashed(path));
  return std::wstring(wide.begin(), wide.end());
}

// Makes a symbolic link at `link` with the text `target`; false where the system made none
// (Windows without the privilege or developer mode refuses; wine reports success and makes
// nothing).
bool MakeSymbolicLink(RealSystem& system, const std::string& link, const std::string& target,
                      bool directory) {
  DWORD flags =
      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (directory ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
  if (!::CreateSymbolicLinkW(SystemWide(link).c_str(), SystemWide(target).c_str(), flags)) {
    return false;
  }
  FileStatus status;
  return system.LinkStatus(link, &status) == SystemReason::kNone &&
         status.kind == FileStatus::kSymbolicLink;
}

TEST(SystemWindowsTest, ReadLinkOfNamesThatAreNoLinks) {
  TempDir dir;
  dir.Write("f", "x");
  RealSystem system;
  struct Case {
    std::string path;
    SystemReason reason;
  };
  const Case cases[] = {
      {dir.At("missing"), SystemReason::kMissingFile},
      {dir.At("gone/missing"), SystemReason::kMissingDirectory},
      // A file and a directory have no reparse data.
      {dir.At("f"), SystemReason::kOther},
      {dir.path(), SystemReason::kOther},
  };
  for (const Case& c : cases) {
    std::string text = "unset";
    EXPECT_EQ(c.reason, system.ReadLink(c.path, &text)) << c.path;
    EXPECT_EQ("unset", text) << c.path;
  }
}

TEST(SystemWindowsTest, ReadLinkGivesTheTextAsMade) {
  TempDir dir;
  dir.Write("f", "x");
  RealSystem system;
  if (!MakeSymbolicLink(system, dir.At("probe"), "f", false)) {
    GTEST_SKIP() << "the system makes no symbolic links here (wine's CreateSymbolicLinkW makes "
                    "none; Windows needs the privilege or developer mode)";
  }
  struct Case {
    const char* name;
    std::string target;
    bool directory;
  };
  const Case cases[] = {
      {"absolute", Backslashed(dir.At("f")), false},   {"relative", "f", false},
      {"up-and-nowhere", "..\\up\\gone.bi", false},    {"k\xC3\xA4se", "J\xC3\xB6rg.bi", false},
      {"to-directory", Backslashed(dir.path()), true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(MakeSymbolicLink(system, dir.At(c.name), c.target, c.directory)) << c.name;
    std::string text;
    EXPECT_EQ(SystemReason::kNone, system.ReadLink(dir.At(c.name), &text)) << c.name;
    EXPECT_EQ(c.target, text) << c.name;
  }
}

TEST(SystemWindowsTest, DevicesAndDrivesThatAreNotThereAreNoDevice) {
  ASSERT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), ::GetDriveTypeW(L"Q:\\"))
      << "the test takes Q: for a drive the system does not have";
  TempDir dir;
  RealSystem system;
  OpenRequest read;
  OpenRequest create;
  create.access = OpenRequest::kWrite;
  create.creation = OpenRequest::kCreateIfMissing;
  struct Case {
    std::string path;
    SystemReason reason;
  };
  // Under wine COM9 and LPT7 lead into the build directory, to names where nothing stands; AUX
  // is COM1, which leads there too.
  const Case cases[] = {
      {"Q:\\GAME.BI", SystemReason::kNoDevice},
      {"\\\\?\\Q:\\GAME.BI", SystemReason::kNoDevice},
      {"q:/sub/game.bi", SystemReason::kNoDevice},
      {"\\\\.\\COM9", SystemReason::kNoDevice},
      {"\\\\.\\LPT7", SystemReason::kNoDevice},
      {"\\\\.\\AUX", SystemReason::kNoDevice},
      // A name that is not there on a drive that is stays a missing file or directory.
      {dir.At("missing.bi"), SystemReason::kMissingFile},
      {dir.At("gone/missing.bi"), SystemReason::kMissingDirectory},
  };
  for (const Case& c : cases) {
    for (const OpenRequest& request : {read, create}) {
      if (c.reason != SystemReason::kNoDevice && request.creation != OpenRequest::kExisting) {
        continue;
      }
      Handle handle = kNoHandle;
      EXPECT_EQ(c.reason, system.Open(c.path, request, &handle)) << c.path;
      if (handle != kNoHandle) system.Close(handle);
    }
    FileStatus status;
    if (c.path.compare(0, 4, "\\\\.\\") != 0) {
      EXPECT_EQ(c.reason, system.Status(c.path, &status)) << c.path;
    }
  }
  EXPECT_FALSE(dir.Exists("missing.bi"));
}

// What relative paths start from, as a test gives it: C:\WORK, and drive D at D:\SRC.
class TestBase : public PathBase {
 public:
  const std::string* Current() override {
    ++asked;
    return &current;
  }
  bool OfDrive(char letter, std::string* directory) override {
    if (letter != 'D') return false;
    *directory = "D:\\SRC";
    return true;
  }
  std::string current = "C:\\WORK";
  int asked = 0;
};

// Its answers on the names of the system: DOS paths resolved natively into the long-path form,
// the system's own device names, names blind to letter case, a console that takes UTF-8, links
// not followed by their text.
TEST(SystemWindowsTest, NamesOfTheWindowsSystem) {
  RealSystem system;
  EXPECT_TRUE(system.NamesIgnoreCase());
  EXPECT_TRUE(system.ConsoleTakesUtf8());
  EXPECT_FALSE(system.ResolvesLinkTexts());
  const DevicePaths devices = system.DefaultDevices();
  EXPECT_EQ("\\\\.\\COM1", devices.serial[0]);
  EXPECT_EQ("\\\\.\\COM2", devices.serial[1]);
  EXPECT_EQ(std::vector<std::string>{"\\\\.\\LPT3"}, devices.printers[2]);

  TestBase base;
  std::string full;
  bool wildcard = true;
  ASSERT_EQ(SystemReason::kNone, system.FullPath("sub/foo.bi", base, &full, &wildcard));
  EXPECT_EQ("\\\\?\\C:\\WORK\\sub\\foo.bi", full);
  EXPECT_FALSE(wildcard);
  ASSERT_EQ(SystemReason::kNone, system.FullPath("d:x*.bi", base, &full, &wildcard));
  EXPECT_EQ("\\\\?\\D:\\SRC\\x*.bi", full);
  EXPECT_TRUE(wildcard);
  EXPECT_EQ(SystemReason::kNoDevice, system.FullPath("e:x.bi", base, &full, &wildcard));
  EXPECT_EQ(SystemReason::kBadName, system.FullPath("a|b", base, &full, &wildcard));
  EXPECT_EQ(SystemReason::kBadName, system.FullPath("", base, &full, &wildcard));
  // The current directory is asked for every path but the empty one, as before the seam had
  // FullPath.
  EXPECT_EQ(4, base.asked);
}

}  // namespace
}  // namespace incjoin

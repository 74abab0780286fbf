#include "services/system/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace incjoin {
namespace {

// The current directory C:\WORK; drive D with its own current directory; no other drive.
DosDirectories OnDriveC() {
  DosDirectories directories;
  directories.current = "C:\\WORK";
  directories.of_drive = [](char letter, std::string* directory) {
    if (letter != 'D') return false;
    *directory = "D:\\Src\\basic";
    return true;
  };
  return directories;
}

// The current directory on a network share.
DosDirectories OnShare() {
  DosDirectories directories = OnDriveC();
  directories.current = "\\\\srv\\pub\\lib";
  directories.of_drive = [](char letter, std::string* directory) {
    if (letter != 'C') return false;
    *directory = "C:\\";
    return true;
  };
  return directories;
}

struct Case {
  const char* path;
  const char* identity;  // nullptr: the path is refused for `error`
  const char* system;
  SystemReason error = SystemReason::kNone;
};

void Check(const DosDirectories& directories, const Case& c) {
  DosPath resolved;
  SystemReason error = ResolveDosPath(c.path, directories, &resolved);
  if (c.identity == nullptr) {
    EXPECT_EQ(c.error, error) << c.path;
    return;
  }
  ASSERT_EQ(SystemReason::kNone, error) << c.path;
  EXPECT_EQ(c.identity, resolved.identity) << c.path;
  EXPECT_EQ(c.system, resolved.system) << c.path;
}

TEST(DosPathTest, DrivesAndCurrentDirectories) {
  const Case cases[] = {
      // One file, written five ways.
      {"foo.bi", "C:\\WORK\\FOO.BI", "\\\\?\\C:\\WORK\\foo.bi"},
      {"FOO.BI", "C:\\WORK\\FOO.BI", "\\\\?\\C:\\WORK\\FOO.BI"},
      {".\\foo.bi", "C:\\WORK\\FOO.BI", "\\\\?\\C:\\WORK\\foo.bi"},
      {"C:\\work\\foo.bi", "C:\\WORK\\FOO.BI", "\\\\?\\C:\\work\\foo.bi"},
      {"c:foo.bi", "C:\\WORK\\FOO.BI", "\\\\?\\C:\\WORK\\foo.bi"},
      // The slash separates as the backslash does, and the system is given backslashes.
      {"C:/WORK/FOO.BI", "C:\\WORK\\FOO.BI", "\\\\?\\C:\\WORK\\FOO.BI"},
      {"..\\x.bi", "C:\\X.BI", "\\\\?\\C:\\x.bi"},
      {"sub/../x.bi", "C:\\WORK\\X.BI", "\\\\?\\C:\\WORK\\x.bi"},
      {"\\foo.bi", "C:\\FOO.BI", "\\\\?\\C:\\foo.bi"},
      // Another drive: its own current directory, or its root.
      {"d:foo.bi", "D:\\SRC\\BASIC\\FOO.BI", "\\\\?\\D:\\Src\\basic\\foo.bi"},
      {"D:..\\x", "D:\\SRC\\X", "\\\\?\\D:\\Src\\x"},
      {"D:\\foo.bi", "D:\\FOO.BI", "\\\\?\\D:\\foo.bi"},
      // An absolute path on a drive the system may lack is the system's to refuse.
      {"E:\\foo.bi", "E:\\FOO.BI", "\\\\?\\E:\\foo.bi"},
      // The drive itself, its root, and a path that ends in a separator.
      {"C:", "C:\\WORK", "\\\\?\\C:\\WORK"},
      {"C:\\", "C:\\", "\\\\?\\C:\\"},
      {"\\", "C:\\", "\\\\?\\C:\\"},
      {"sub\\", "C:\\WORK\\SUB\\", "\\\\?\\C:\\WORK\\sub\\"},
      // Refused: no such drive, a drive that is no letter.
      {"e:foo.bi", nullptr, nullptr, SystemReason::kNoDevice},
      {"E:", nullptr, nullptr, SystemReason::kNoDevice},
      {"1:foo", nullptr, nullptr, SystemReason::kNoDevice},
      // Refused: climbing above the root.
      {"\\..\\x.bi", nullptr, nullptr, SystemReason::kBadName},
      {"..\\..\\x.bi", nullptr, nullptr, SystemReason::kBadName},
      {"C:\\..", nullptr, nullptr, SystemReason::kBadName},
      {"", nullptr, nullptr, SystemReason::kBadName},
  };
  for (const Case& c : cases) Check(OnDriveC(), c);
}

TEST(DosPathTest, LongNamesAndTheSystemsNameRules) {
  const Case cases[] = {
      // Long names, several dots and leading dots are ordinary names.
      {"longfilename", "C:\\WORK\\LONGFILENAME", "\\\\?\\C:\\WORK\\longfilename"},
      {"longfilename.bi", "C:\\WORK\\LONGFILENAME.BI", "\\\\?\\C:\\WORK\\longfilename.bi"},
      {"a.bcde", "C:\\WORK\\A.BCDE", "\\\\?\\C:\\WORK\\a.bcde"},
      {".bi", "C:\\WORK\\.BI", "\\\\?\\C:\\WORK\\.bi"},
      {"a.b.c", "C:\\WORK\\A.B.C", "\\\\?\\C:\\WORK\\a.b.c"},
      // Trailing dots and spaces of a name go, as the system drops them.
      {"foo.", "C:\\WORK\\FOO", "\\\\?\\C:\\WORK\\foo"},
      {"foo . ", "C:\\WORK\\FOO", "\\\\?\\C:\\WORK\\foo"},
      {"dir.\\x", "C:\\WORK\\DIR\\X", "\\\\?\\C:\\WORK\\dir\\x"},
      // Only a to z change case; bytes above 0x7F and spaces are ordinary.
      {"m\x81ll le.bi", "C:\\WORK\\M\x81LL LE.BI", "\\\\?\\C:\\WORK\\m\x81ll le.bi"},
      // Refused characters, names of dots or spaces only.
      {"a+b.bi", nullptr, nullptr, SystemReason::kBadName},
      {"a;b", nullptr, nullptr, SystemReason::kBadName},
      {"a\tb", nullptr, nullptr, SystemReason::kBadName},
      {"a|b", nullptr, nullptr, SystemReason::kBadName},
      {"ABCD:", nullptr, nullptr, SystemReason::kBadName},
      {"C:a:b", nullptr, nullptr, SystemReason::kBadName},
      {"...", nullptr, nullptr, SystemReason::kBadName},
      {"x\\ \\y", nullptr, nullptr, SystemReason::kBadName},
  };
  for (const Case& c : cases) Check(OnDriveC(), c);
}

TEST(DosPathTest, NetworkPaths) {
  const Case on_drive[] = {
      {"\\\\server\\share\\dir\\f.bi", "\\\\SERVER\\SHARE\\DIR\\F.BI",
       "\\\\?\\UNC\\server\\share\\dir\\f.bi"},
      {"//server/share/f.bi", "\\\\SERVER\\SHARE\\F.BI", "\\\\?\\UNC\\server\\share\\f.bi"},
      {"\\\\server\\share", "\\\\SERVER\\SHARE\\", "\\\\?\\UNC\\server\\share\\"},
      {"\\\\server\\share\\a\\..\\b", "\\\\SERVER\\SHARE\\B", "\\\\?\\UNC\\server\\share\\b"},
      {"\\\\server\\share\\..\\x", nullptr, nullptr, SystemReason::kBadName},
      {"\\\\server", nullptr, nullptr, SystemReason::kBadName},
      {"\\\\server\\", nullptr, nullptr, SystemReason::kBadName},
      {"\\\\.\\COM1", nullptr, nullptr, SystemReason::kBadName},
      {"\\\\?\\C:\\x", nullptr, nullptr, SystemReason::kBadName},
      {"\\\\s*\\share\\x", nullptr, nullptr, SystemReason::kBadName},
      {"\\\\a;b\\share\\x", nullptr, nullptr, SystemReason::kBadName},
  };
  for (const Case& c : on_drive) Check(OnDriveC(), c);

  // The current directory on a share: the share is the current drive's root.
  const Case on_share[] = {
      {"foo.bi", "\\\\SRV\\PUB\\LIB\\FOO.BI", "\\\\?\\UNC\\srv\\pub\\lib\\foo.bi"},
      {"\\foo.bi", "\\\\SRV\\PUB\\FOO.BI", "\\\\?\\UNC\\srv\\pub\\foo.bi"},
      {"..\\foo.bi", "\\\\SRV\\PUB\\FOO.BI", "\\\\?\\UNC\\srv\\pub\\foo.bi"},
      {"c:foo.bi", "C:\\FOO.BI", "\\\\?\\C:\\foo.bi"},
      {"..\\..\\foo.bi", nullptr, nullptr, SystemReason::kBadName},
      {"d:foo.bi", nullptr, nullptr, SystemReason::kNoDevice},
  };
  for (const Case& c : on_share) Check(OnShare(), c);
}

TEST(DosPathTest, ReportedDirectoriesInTheLongForm) {
  DosDirectories directories = OnDriveC();
  directories.current = "\\\\?\\C:\\Deep\\Tree";
  Check(directories, {"x.bi", "C:\\DEEP\\TREE\\X.BI", "\\\\?\\C:\\Deep\\Tree\\x.bi"});
  directories.current = "\\\\?\\UNC\\srv\\pub";
  Check(directories, {"x.bi", "\\\\SRV\\PUB\\X.BI", "\\\\?\\UNC\\srv\\pub\\x.bi"});
  directories.current = "C:\\";
  Check(directories, {"x.bi", "C:\\X.BI", "\\\\?\\C:\\x.bi"});
  // A directory the system cannot report in a form of its own leaves relative paths nowhere.
  directories.current = "";
  Check(directories, {"x.bi", nullptr, nullptr, SystemReason::kNoDevice});
  Check(directories, {"C:\\x.bi", "C:\\X.BI", "\\\\?\\C:\\x.bi"});
}

TEST(DosPathTest, ReservedDeviceNamesInAnyDirectory) {
  const Case cases[] = {
      {"NUL", "\\\\.\\NUL", "\\\\.\\NUL"},
      {"nul.txt", "\\\\.\\NUL", "\\\\.\\NUL"},
      {"C:\\WORK\\con", "\\\\.\\CON", "\\\\.\\CON"},
      {"sub\\Prn.bi", "\\\\.\\PRN", "\\\\.\\PRN"},
      {"aux .x", "\\\\.\\AUX", "\\\\.\\AUX"},
      {"COM1", "\\\\.\\COM1", "\\\\.\\COM1"},
      {"lpt9.bi", "\\\\.\\LPT9", "\\\\.\\LPT9"},
      // Names that only look like devices, and a device name as a directory.
      {"COM0", "C:\\WORK\\COM0", "\\\\?\\C:\\WORK\\COM0"},
      {"COM10", "C:\\WORK\\COM10", "\\\\?\\C:\\WORK\\COM10"},
      {"NULL", "C:\\WORK\\NULL", "\\\\?\\C:\\WORK\\NULL"},
      {"xnul", "C:\\WORK\\XNUL", "\\\\?\\C:\\WORK\\xnul"},
      {"NUL\\x", "C:\\WORK\\NUL\\X", "\\\\?\\C:\\WORK\\NUL\\x"},
      {"NUL\\", "C:\\WORK\\NUL\\", "\\\\?\\C:\\WORK\\NUL\\"},
  };
  for (const Case& c : cases) {
    Check(OnDriveC(), c);
    DosPath resolved;
    ASSERT_EQ(SystemReason::kNone, ResolveDosPath(c.path, OnDriveC(), &resolved));
    EXPECT_EQ(c.system[2] == '.', resolved.is_device) << c.path;
  }
}

TEST(DosPathTest, WildcardsAndLongPaths) {
  DosPath resolved;
  ASSERT_EQ(SystemReason::kNone, ResolveDosPath("x*.bi", OnDriveC(), &resolved));
  EXPECT_TRUE(resolved.has_wildcard);
  EXPECT_EQ("C:\\WORK\\X*.BI", resolved.identity);
  ASSERT_EQ(SystemReason::kNone, ResolveDosPath("dir\\?.bi", OnDriveC(), &resolved));
  EXPECT_TRUE(resolved.has_wildcard);
  ASSERT_EQ(SystemReason::kNone, ResolveDosPath("x.bi", OnDriveC(), &resolved));
  EXPECT_FALSE(resolved.has_wildcard);

  // Far beyond the old 260 characters: the long-path form carries it to the system.
  std::string path;
  for (int i = 0; i < 40; ++i) path += "directory" + std::to_string(i) + "\\";
  path += "file.bi";
  ASSERT_EQ(SystemReason::kNone, ResolveDosPath(path, OnDriveC(), &resolved));
  EXPECT_EQ("\\\\?\\C:\\WORK\\" + path, resolved.system);
  EXPECT_GT(resolved.identity.size(), 400u);
}

}  // namespace
}  // namespace incjoin

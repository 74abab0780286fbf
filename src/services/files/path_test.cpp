#include "services/files/path.h"

#include <gtest/gtest.h>

#include <string>

#include "services/errors/fatal_error.h"
#include "testing/faulty_system.h"
#include "testing/memory_system.h"

namespace incjoin {
namespace {

TEST(IdentityPathTest, Table) {
  struct Case {
    std::string path;
    std::string expected;  // the identity path, or "error N"
    bool wildcard = false;
  };
  const Case cases[] = {
      {"foo.bi", "/work/foo.bi"},
      {"FOO.BI", "/work/FOO.BI"},
      {"./foo.bi", "/work/foo.bi"},
      {".\\foo.bi", "/work/foo.bi"},
      {"/work/foo.bi", "/work/foo.bi"},
      {"\\work\\foo.bi", "/work/foo.bi"},
      {"a\\b/c", "/work/a/b/c"},
      {"a//b", "/work/a/b"},
      {"../x.bi", "/x.bi"},
      {"a/../b", "/work/b"},
      {"a/..", "/work"},
      {".", "/work"},
      {"..", "/"},
      {"/", "/"},
      {"dir/", "/work/dir/"},
      {"/../x.bi", "error 64"},
      {"../../x.bi", "error 64"},
      {"\\..", "error 64"},
      {"longfilename.bi.bak", "/work/longfilename.bi.bak"},
      {".bi", "/work/.bi"},
      {"...", "/work/..."},
      {"my out.bi", "/work/my out.bi"},
      {"caf\xE9.bi", "/work/caf\xE9.bi"},
      {"del\x7F", "/work/del\x7F"},
      {"a+b.bi", "error 64"},
      {"a;b", "error 64"},
      {"a\"b", "error 64"},
      {"a,b", "error 64"},
      {"a:b", "error 64"},
      {"a<b", "error 64"},
      {"a=b", "error 64"},
      {"a>b", "error 64"},
      {"a[b", "error 64"},
      {"a]b", "error 64"},
      {"a|b", "error 64"},
      {"tab\there", "error 64"},
      {"\tlead.bi", "error 64"},
      {"ctl\x01", "error 64"},
      {"line\nfeed", "error 64"},
      {"C:\\work\\foo.bi", "error 64"},
      {"ABCD:", "error 64"},
      {"SCRN:", "error 64"},
      {"LPT1", "/work/LPT1"},
      {"", "error 64"},
      {"x*.bi", "/work/x*.bi", true},
      {"x?.bi", "/work/x?.bi", true},
      {"*", "/work/*", true},
      {std::string(4089, 'n'), "/work/" + std::string(4089, 'n')},
      {std::string(4090, 'n'), "error 64"},
  };
  MemorySystem posix;  // whose paths are POSIX ones on every platform
  FaultySystem system(posix);
  system.SetCurrentDirectory("/work");
  for (const Case& c : cases) {
    IdentityPath identity;
    int error_number = BuildIdentityPath(c.path, system, &identity);
    std::string got = error_number != 0 ? "error " + std::to_string(error_number) : identity.path;
    EXPECT_EQ(c.expected, got) << "path: " << c.path.substr(0, 40);
    if (error_number == 0) {
      EXPECT_EQ(c.wildcard, identity.has_wildcard) << c.path;
    }
  }
}

// A path as a listing prints it: as given, relative or absolute, with the names of the file
// found and without "." and ".." where they can go.
TEST(ListedPathTest, Table) {
  // `found` plays the file a look-up led to and supplies the letter case. In "sub//inc/../c.bi"
  // the empty name is skipped and "inc" is cancelled, so two names are kept and the last two of
  // `found` are listed.
  const struct {
    std::string given;
    std::string found;
    std::string listed;
  } cases[] = {
      {"a.bi", "/work/a.bi", "a.bi"},
      {"A.BI", "/work/a.bi", "a.bi"},
      {"Sub\\B.BI", "/work/sub/b.bi", "sub/b.bi"},
      {"./sub/../sub/b.bi", "/work/sub/b.bi", "sub/b.bi"},
      {"sub//inc/../c.bi", "/work/sub/c.bi", "sub/c.bi"},
      {"../lib/D.bi", "/lib/d.bi", "../lib/d.bi"},
      {"../../x.bi", "/x.bi", "../../x.bi"},
      {"/work/A.bi", "/work/a.bi", "/work/a.bi"},
      {"\\work\\a.bi", "/work/a.bi", "/work/a.bi"},
      // More names kept than the path found has: the path found, whole.
      {"a/b/c/d.bi", "/d.bi", "/d.bi"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.listed, ListedPath(c.given, c.found)) << c.given;
}

// The form of an identity path, not the platform the tool is built for, decides how it is taken
// apart, shown and joined: "/" in the POSIX form, "\" in the Windows forms.
TEST(PathFormTest, EachFormIsTakenApartByItsOwnSeparator) {
  const struct {
    std::string identity;
    std::string directory;
    std::string name;
    std::string shown;
  } cases[] = {
      {"/work/a.bi", "/work", "a.bi", "/work/a.bi"},
      {"/a.bi", "/", "a.bi", "/a.bi"},
      {"/", "/", "", "/"},
      {"\\\\?\\C:\\WORK\\a.bi", "\\\\?\\C:\\WORK", "a.bi", "C:\\WORK\\a.bi"},
      {"\\\\?\\UNC\\srv\\pub\\a.bi", "\\\\?\\UNC\\srv\\pub", "a.bi", "\\\\srv\\pub\\a.bi"},
      {"\\\\.\\NUL", "\\\\.", "NUL", "\\\\.\\NUL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.directory, DirectoryOf(c.identity)) << c.identity;
    EXPECT_EQ(c.name, NameOf(c.identity)) << c.identity;
    EXPECT_EQ(c.shown, ShownPath(c.identity)) << c.identity;
  }
  EXPECT_EQ('/', SeparatorOf("/work"));
  EXPECT_EQ('\\', SeparatorOf("\\\\?\\C:\\WORK"));
  // The root's form, and the empty folder's, is the POSIX one.
  EXPECT_EQ('/', SeparatorOf("/"));
  EXPECT_EQ('/', SeparatorOf(""));
  // A listing in the Windows form: the names of the path found, "\" between them.
  EXPECT_EQ("sub\\b.bi", ListedPath("Sub/B.BI", "\\\\?\\C:\\WORK\\sub\\b.bi"));
  EXPECT_EQ("..\\x.bi", ListedPath("..\\X.BI", "\\\\?\\C:\\x.bi"));
  EXPECT_EQ("C:\\WORK\\a.bi", ListedPath("C:\\work\\A.BI", "\\\\?\\C:\\WORK\\a.bi"));
}

TEST(IdentityPathTest, UnknownCurrentDirectoryRefusesOnlyRelativePaths) {
  MemorySystem posix;  // whose paths are POSIX ones on every platform
  FaultySystem system(posix);
  system.Add(Fail(Call::kCurrentDirectory, 1, SystemReason::kMissingFile).Sticky());
  IdentityPath identity;
  EXPECT_EQ(68, BuildIdentityPath("foo.bi", system, &identity));
  EXPECT_EQ(68, BuildIdentityPath("a+b.bi", system, &identity));  // the directory comes first
  EXPECT_EQ(0, BuildIdentityPath("/tmp/foo.bi", system, &identity));
  EXPECT_EQ("/tmp/foo.bi", identity.path);
}

TEST(IdentityPathTest, RaisingFormCarriesTheErrorNumber) {
  MemorySystem posix;  // whose paths are POSIX ones on every platform
  try {
    MakeIdentityPath("a|b", posix);
    FAIL() << "no error raised";
  } catch (const FatalError& failure) {
    EXPECT_EQ(64, failure.error_number());
  }
}

TEST(IdentityPathTest, ChangesNothingOnDisk) {
  MemorySystem posix;  // whose paths are POSIX ones on every platform
  FaultySystem system(posix);
  system.SetCurrentDirectory("/work");
  IdentityPath identity;
  BuildIdentityPath("some/new/dir/file.bi", system, &identity);
  BuildIdentityPath("a|b", system, &identity);
  for (Call call : {Call::kOpen, Call::kRemove, Call::kWrite, Call::kTruncate, Call::kStatus}) {
    EXPECT_EQ(0, system.count(call));
  }
}

TEST(DeviceTestTest, Table) {
  struct Case {
    const char* path;
    Device device;
    const char* options;
  };
  // The rows with kNone each break one condition: "SCR:" is too short, "SCRNX" has no colon, "
  // LPT1:" and "dir/scrn:" have it too late, and "LPT4:" has the right shape but no entry. Options
  // keep their spaces and letter case, as " bin" shows.
  const Case cases[] = {
      {"scrn:", Device::kScreen, ""},
      {"SCRN:xyz", Device::kScreen, "xyz"},
      {"Lpt1:", Device::kLpt1, ""},
      {"LPT1: bin", Device::kLpt1, " bin"},
      {"kybd:", Device::kKeyboard, ""},
      {"CONS:", Device::kConsole, ""},
      {"com2:9600,N,8,1", Device::kCom2, "9600,N,8,1"},
      {"LPT3:", Device::kLpt3, ""},
      {"pipe:", Device::kPipe, ""},
      {"LPT1", Device::kNone, ""},
      {"ABCD:", Device::kNone, ""},
      {"SCRNX", Device::kNone, ""},
      {"SCR:", Device::kNone, ""},
      {"LPT4:", Device::kNone, ""},
      {" LPT1:", Device::kNone, ""},
      {"dir/scrn:", Device::kNone, ""},
  };
  for (const Case& c : cases) {
    DevicePath found = DeviceNamed(c.path);
    EXPECT_EQ(c.device, found.device) << c.path;
    if (c.device != Device::kNone) {
      EXPECT_EQ(c.options, found.options) << c.path;
    }
  }
}

}  // namespace
}  // namespace incjoin

#include "services/errors/starting_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/faulty_system.h"
#include "testing/memory_system.h"

namespace incjoin {
namespace {

// A path the run uses, and how it is seen from the folder the tool was started in.
struct Seen {
  std::vector<std::string> entered;  // the folders of -C, in order
  std::string path;
  std::string named;   // as a diagnostic names it
  std::string listed;  // as a listing prints it (`path` in the listed form)
};

void ExpectSeen(char separator, const std::vector<Seen>& cases) {
  for (const Seen& c : cases) {
    StartingFolder start(separator);
    for (const std::string& folder : c.entered) start.Enter(folder);
    const std::string shown = testing::PrintToString(c.entered) + " " + c.path;
    EXPECT_EQ(c.named, start.Named(c.path)) << shown;
    EXPECT_EQ(c.listed, start.Listed(c.path)) << shown;
  }
}

// A path the run uses, named from the folder the tool was started in after the folders of -C.
TEST(StartingFolderTest, PathsAsSeenFromTheStartingFolder) {
  ExpectSeen(
      '/', {
               // Not moved: every path as it is.
               {{}, "a.bi", "a.bi", "a.bi"},
               {{"."}, "../a.bi", "../a.bi", "../a.bi"},
               {{"./", ""}, "a.bi", "a.bi", "a.bi"},
               // A relative folder goes in front of a relative path, not of an absolute one.
               {{"lib"}, "screen.bi", "lib/screen.bi", "lib/screen.bi"},
               {{"lib"}, "core/a.bi", "lib/core/a.bi", "lib/core/a.bi"},
               {{"lib"}, "/abs/a.bi", "/abs/a.bi", "/abs/a.bi"},
               {{"lib"}, "\\abs\\a.bi", "\\abs\\a.bi", "\\abs\\a.bi"},
               {{"lib"}, "C:\\x\\a.bi", "C:\\x\\a.bi", "C:\\x\\a.bi"},
               {{"lib"}, "", "", "lib"},
               // "." and empty names of the folder go; a listing takes ".." out against its names.
               {{"./lib//src/"}, "a.bi", "lib/src/a.bi", "lib/src/a.bi"},
               {{"lib"}, "../a.bi", "lib/../a.bi", "a.bi"},
               {{"lib"}, "../../a.bi", "lib/../../a.bi", "../a.bi"},
               {{"../proj"}, "../x/a.bi", "../proj/../x/a.bi", "../x/a.bi"},
               {{"lib"}, ".", "lib/.", "lib"},
               {{"lib", ".."}, "a.bi", "lib/../a.bi", "a.bi"},
               // Each folder from the one before; an absolute one starts the way again.
               {{"a", "b"}, "c.bi", "a/b/c.bi", "a/b/c.bi"},
               {{"a", "/srv/lib", "src"}, "c.bi", "/srv/lib/src/c.bi", "/srv/lib/src/c.bi"},
               {{"/srv/lib/"}, "../c.bi", "/srv/lib/../c.bi", "/srv/c.bi"},
               {{"/"}, "c.bi", "/c.bi", "/c.bi"},
               {{"/"}, "../c.bi", "/../c.bi", "/c.bi"},
               {{"//server/share"}, "c.bi", "//server/share/c.bi", "//server/share/c.bi"},
               // The folder is the system's: "\\" and a colon are bytes of its names, no
               // separator and no drive, while "\\" still separates the paths the run uses.
               {{"\\"}, "c.bi", "\\/c.bi", "\\/c.bi"},
               {{"a\\b"}, "c.bi", "a\\b/c.bi", "a\\b/c.bi"},
               {{"a\\b"}, "../c.bi", "a\\b/../c.bi", "c.bi"},
               {{"q:"}, "incJoin.dat", "q:/incJoin.dat", "q:/incJoin.dat"},
               {{"q:\\x"}, "sub\\c.bi", "q:\\x/sub\\c.bi", "q:\\x/sub/c.bi"},
               {{"/srv", "q:"}, "c.bi", "/srv/q:/c.bi", "/srv/q:/c.bi"},
           });
}

// The Windows forms: "\" between the names the way adds, drives and servers as roots.
TEST(StartingFolderTest, WindowsFormsWithTheirSeparator) {
  ExpectSeen(
      '\\',
      {
          {{"lib"}, "core\\a.bi", "lib\\core\\a.bi", "lib\\core\\a.bi"},
          {{"lib/src"}, "a.bi", "lib\\src\\a.bi", "lib\\src\\a.bi"},
          {{"C:\\proj"}, "a.bi", "C:\\proj\\a.bi", "C:\\proj\\a.bi"},
          {{"C:\\proj"}, "..\\a.bi", "C:\\proj\\..\\a.bi", "C:\\a.bi"},
          {{"C:\\"}, "a.bi", "C:\\a.bi", "C:\\a.bi"},
          {{"C:\\"}, "..\\a.bi", "C:\\..\\a.bi", "C:\\a.bi"},
          // Drive D's current folder: the way is "D:", and ".." cannot go above what is unknown.
          {{"D:"}, "a.bi", "D:a.bi", "D:a.bi"},
          {{"D:"}, "..\\a.bi", "D:..\\a.bi", "D:..\\a.bi"},
          {{"D:", "sub"}, "a.bi", "D:sub\\a.bi", "D:sub\\a.bi"},
          {{"\\\\srv\\pub"}, "a.bi", "\\\\srv\\pub\\a.bi", "\\\\srv\\pub\\a.bi"},
          // Both separators and drive letters are the system's here.
          {{"\\"}, "c.bi", "\\c.bi", "\\c.bi"},
          {{"a\\b"}, "c.bi", "a\\b\\c.bi", "a\\b\\c.bi"},
          {{"a\\b"}, "..\\c.bi", "a\\b\\..\\c.bi", "a\\c.bi"},
          {{"/srv", "q:"}, "c.bi", "q:c.bi", "q:c.bi"},
      });
}

// Through a symbolic link the way's text leads elsewhere than the system goes: the ".." after
// the link is the parent of where the link leads. A path that would take a ".." out against the
// way is given from the system's own folder then; one that stays below the way keeps it.
TEST(StartingFolderTest, PathsThroughASymbolicLink) {
  struct Linked {
    std::vector<std::string> entered;
    std::string path;
    std::string named;
    std::string listed;
  };
  const std::vector<Linked> cases = {
      {{"lnk"}, "a.bi", "lnk/a.bi", "lnk/a.bi"},
      {{"lnk"}, "core\\a.bi", "lnk/core\\a.bi", "lnk/core/a.bi"},
      {{"lnk"}, "../up.bi", "/p/real/lib/../up.bi", "/p/real/up.bi"},
      {{"lnk"}, "../../top.bi", "/p/real/lib/../../top.bi", "/p/top.bi"},
      {{"lnk"}, "", "", "lnk"},
      {{"/p/w/lnk/"}, "a.bi", "/p/w/lnk/a.bi", "/p/w/lnk/a.bi"},
      {{"/p/w/lnk"}, "../up.bi", "/p/real/lib/../up.bi", "/p/real/up.bi"},
      // The way itself goes up after the link.
      {{"lnk", ".."}, "a.bi", "/p/real/a.bi", "/p/real/a.bi"},
      {{"lnk", ".."}, "", "", "/p/real"},
      {{"lnk/../lib"}, "a.bi", "/p/real/lib/a.bi", "/p/real/lib/a.bi"},
      {{"..", "w/lnk"}, "a.bi", "../w/lnk/a.bi", "../w/lnk/a.bi"},
      {{"..", "w/lnk"}, "../up.bi", "/p/real/lib/../up.bi", "/p/real/up.bi"},
      // No link on the way: its text is where the system goes, and ".." is taken out by it.
      {{"sub"}, "../a.bi", "sub/../a.bi", "a.bi"},
      {{"sub", ".."}, "a.bi", "sub/../a.bi", "a.bi"},
      {{"/p/w/sub"}, "../a.bi", "/p/w/sub/../a.bi", "/p/w/a.bi"},
      {{"../real/lib"}, "../up.bi", "../real/lib/../up.bi", "../real/up.bi"},
  };
  for (const Linked& c : cases) {
    MemorySystem fs;
    for (const char* folder : {"/p", "/p/w", "/p/w/sub", "/p/real", "/p/real/lib"}) {
      ASSERT_EQ(SystemReason::kNone, fs.MakeDirectory(folder));
    }
    ASSERT_EQ(SystemReason::kNone, fs.MakeSymbolicLink("../real/lib", "/p/w/lnk"));
    ASSERT_EQ(SystemReason::kNone, fs.ChangeDirectory("/p/w"));
    StartingFolder start;
    size_t failed = 0;
    ASSERT_EQ(SystemReason::kNone, start.Move(fs, c.entered, &failed));
    const std::string shown = testing::PrintToString(c.entered) + " " + c.path;
    EXPECT_EQ(c.named, start.Named(c.path)) << shown;
    EXPECT_EQ(c.listed, start.Listed(c.path)) << shown;
  }
}

// The system asks nothing of a run without -C, and twice where the run starts of one with it;
// a folder that cannot be entered stops the way before it. Where the current folder is
// unknown, the way's text is all there is.
TEST(StartingFolderTest, MovesThroughTheSystem) {
  MemorySystem fs;
  ASSERT_EQ(SystemReason::kNone, fs.MakeDirectory("/lib"));
  FaultySystem faulty(fs);
  StartingFolder start;
  size_t failed = 9;
  EXPECT_EQ(SystemReason::kNone, start.Move(faulty, {}, &failed));
  EXPECT_EQ(0, faulty.count(Call::kCurrentDirectory));
  EXPECT_EQ(0, faulty.count(Call::kChangeDirectory));
  EXPECT_FALSE(start.moved());

  EXPECT_EQ(SystemReason::kMissingFile, start.Move(faulty, {"lib", "none", "x"}, &failed));
  EXPECT_EQ(1u, failed);
  EXPECT_EQ("lib/a.bi", start.Named("a.bi"));
  EXPECT_EQ(1, faulty.count(Call::kCurrentDirectory));
  EXPECT_EQ(2, faulty.count(Call::kChangeDirectory));

  MemorySystem unknown;
  ASSERT_EQ(SystemReason::kNone, unknown.MakeDirectory("/lib"));
  unknown.SetCurrentDirectoryError(SystemReason::kMissingDirectory);
  StartingFolder lib;
  EXPECT_EQ(SystemReason::kNone, lib.Move(unknown, {"lib"}, &failed));
  EXPECT_EQ("lib/../a.bi", lib.Named("../a.bi"));
  EXPECT_EQ("a.bi", lib.Listed("../a.bi"));
}

// On Windows the system's folder is compared blind to letter case, and "\\" separates it.
TEST(StartingFolderTest, WindowsFoldersThroughALink) {
  StartingFolder same('\\');
  same.Enter("lib");
  same.Arrived("C:\\Proj", "c:\\PROJ\\Lib");
  EXPECT_EQ("lib\\..\\a.bi", same.Named("..\\a.bi"));
  EXPECT_EQ("a.bi", same.Listed("..\\a.bi"));
  StartingFolder linked('\\');
  linked.Enter("lib");
  linked.Arrived("C:\\Proj", "D:\\real\\lib");
  EXPECT_EQ("D:\\real\\lib\\..\\a.bi", linked.Named("..\\a.bi"));
  EXPECT_EQ("D:\\real\\a.bi", linked.Listed("..\\a.bi"));
  EXPECT_EQ("lib\\a.bi", linked.Listed("a.bi"));
  StartingFolder root('\\');
  root.Enter("up");
  root.Arrived("C:\\", "E:\\");
  EXPECT_EQ("E:\\..\\a.bi", root.Named("..\\a.bi"));
  EXPECT_EQ("E:\\a.bi", root.Listed("..\\a.bi"));
}

TEST(StartingFolderTest, MovedOnlyByAFolderThatLeadsSomewhere) {
  StartingFolder start;
  EXPECT_FALSE(start.moved());
  start.Enter(".");
  start.Enter("");
  EXPECT_FALSE(start.moved());
  start.Enter("lib");
  EXPECT_TRUE(start.moved());
  StartingFolder root;
  root.Enter("/");
  EXPECT_TRUE(root.moved());
}

}  // namespace
}  // namespace incjoin

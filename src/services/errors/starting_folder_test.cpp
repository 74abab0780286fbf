#include "services/errors/starting_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

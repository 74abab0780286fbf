#include "services/files/letter_case.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "testing/faulty_system.h"
#include "testing/memory_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

TEST(EqualIgnoringCaseTest, OnlyAsciiLettersFold) {
  EXPECT_TRUE(EqualIgnoringCase("MOUSE.BI", "mouse.bi"));
  EXPECT_TRUE(EqualIgnoringCase("Sub", "sUB"));
  EXPECT_TRUE(EqualIgnoringCase("", ""));
  EXPECT_FALSE(EqualIgnoringCase("mouse.bi", "mouse.bis"));
  // '@' and '`', '[' and '{' differ by the case bit but are no letters.
  EXPECT_FALSE(EqualIgnoringCase("A@", "a`"));
  EXPECT_FALSE(EqualIgnoringCase("[", "{"));
  // Bytes above 0x7F compare exactly.
  EXPECT_FALSE(EqualIgnoringCase("\xc3\x84", "\xc3\xa4"));
  EXPECT_FALSE(EqualIgnoringCase("\xc1", "\xe1"));
}

// The folder the tree is made in.
struct Folder {
  std::string At(const std::string& name) const { return "/work/" + name; }
};

// A tree of names in several letter cases in a folder of the file system in memory, which
// tells names apart by case on every platform, looked up through a double that counts the
// listings and keeps standard error.
class LetterCaseTest : public testing::Test {
 protected:
  LetterCaseTest() : system_(memory_), diagnostics_(system_), cases_(system_, &diagnostics_) {
    system_.Capture(2);
    memory_.MakeDirectory("/work");
    for (const char* directory : {"SUB", "Lib", "Lib/Audio", "Twin", "TWIN"}) {
      memory_.MakeDirectory(dir_.At(directory));
    }
    for (const char* file : {"MOUSE.BI", "SUB/KEYS.BI", "Lib/Audio/ModPlayer.bi", "Dup.bi",
                             "DUP.BI", "Same.bi", "same.bi", "x@.bi", "\xc3\xa4.bi"}) {
      memory_.WriteFile(dir_.At(file), "");
    }
  }

  Folder dir_;
  MemorySystem memory_;
  FaultySystem system_;
  Diagnostics diagnostics_;
  LetterCase cases_;
};

TEST_F(LetterCaseTest, Table) {
  struct Case {
    std::string path;   // below the directory
    std::string found;  // what the lookup makes of it
    bool directory_present;
    long listings;
  };
  const Case cases[] = {
      {"mouse.bi", "MOUSE.BI", true, 1},
      {"Mouse.Bi", "MOUSE.BI", true, 1},
      {"sub/keys.bi", "SUB/KEYS.BI", true, 3},
      {"SUB/keys.bi", "SUB/KEYS.BI", true, 1},
      {"sub/NEW.BI", "SUB/NEW.BI", true, 3},
      {"new.bi", "new.bi", true, 1},
      {"LIB/AUDIO/MODPLAYER.BI", "Lib/Audio/ModPlayer.bi", true, 5},
      {"lib/AUDIO/none/x.bi", "Lib/Audio/none/x.bi", false, 6},
      {"nodir/x.bi", "nodir/x.bi", false, 2},
      {"MOUSE.BI/x", "MOUSE.BI/x", false, 2},
      {"mouse.bi/x", "MOUSE.BI/x", false, 3},
      // Several candidates and none exact: the name stays as spelled.
      {"dup.bi", "dup.bi", true, 1},
      {"twin/x.bi", "twin/x.bi", false, 2},
      // The exact spelling wins over the other candidates. (A lookup follows a call that did
      // not find the path: one the listing holds as spelled is listed again.)
      {"Same.bi", "Same.bi", true, 2},
      {"X@.BI", "x@.bi", true, 1},
      {"X`.BI", "X`.BI", true, 1},
      {"\xc3\x84.BI", "\xc3\x84.BI", true, 1},
  };
  for (const Case& c : cases) {
    // Each case with a table of its own: listings are kept for the run.
    LetterCase cases(system_, &diagnostics_);
    CasedPath path{dir_.At(c.path)};
    long before = system_.count(Call::kListDirectory);
    bool changed = cases.LookUp(&path);
    EXPECT_EQ(dir_.At(c.found), path.path) << c.path;
    EXPECT_EQ(c.found != c.path, changed) << c.path;
    EXPECT_TRUE(path.looked_up) << c.path;
    EXPECT_EQ(SystemReason::kNone, path.lookup_error) << c.path;
    EXPECT_EQ(c.directory_present, path.directory_present) << c.path;
    EXPECT_EQ(c.listings, system_.count(Call::kListDirectory) - before) << c.path;
    // Looked up once: a second call lists nothing and changes nothing.
    before = system_.count(Call::kListDirectory);
    EXPECT_FALSE(cases.LookUp(&path)) << c.path;
    EXPECT_EQ(before, system_.count(Call::kListDirectory)) << c.path;
  }
  EXPECT_EQ(0, system_.open_descriptors());
}

TEST_F(LetterCaseTest, SeveralCandidatesAreNamedOncePerName) {
  for (int i = 0; i < 3; ++i) {
    CasedPath path{dir_.At("dup.bi")};
    cases_.LookUp(&path);
  }
  CasedPath other{dir_.At("DUP.bi")};
  cases_.LookUp(&other);
  CasedPath directory{dir_.At("twin/a.bi")};
  cases_.LookUp(&directory);
  CasedPath same_directory{dir_.At("twin/b.bi")};
  cases_.LookUp(&same_directory);
  EXPECT_EQ(
      "incjoin: 'dup.bi' matches several names in another letter case: 'DUP.BI', 'Dup.bi'; none "
      "is taken\n"
      "incjoin: 'DUP.bi' matches several names in another letter case: 'DUP.BI', 'Dup.bi'; none "
      "is taken\n"
      "incjoin: 'twin' matches several names in another letter case: 'TWIN', 'Twin'; none is "
      "taken\n",
      system_.captured);
}

// One table for the run: each directory is listed once, however many names are looked up in
// it, and names that are not there are known to be missing from that listing.
TEST_F(LetterCaseTest, EachDirectoryIsListedOnce) {
  const char* const paths[] = {"mouse.bi",       "sub/keys.bi", "Sub/Keys.bi",
                               "none.bi",        "sub/none.bi", "lib/audio/modplayer.bi",
                               "LIB/AUDIO/x.bi", "nodir/x.bi",  "NODIR/y.bi",
                               "same.BI"};
  const char* const found[] = {"MOUSE.BI",       "SUB/KEYS.BI", "SUB/KEYS.BI",
                               "none.bi",        "SUB/none.bi", "Lib/Audio/ModPlayer.bi",
                               "Lib/Audio/x.bi", "nodir/x.bi",  "NODIR/y.bi",
                               "same.BI"};
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(paths); ++i) {
      CasedPath path{dir_.At(paths[i])};
      cases_.LookUp(&path);
      EXPECT_EQ(dir_.At(found[i]), path.path) << paths[i];
    }
  }
  // The folder itself, sub, Sub and SUB, lib/audio, lib, Lib, Lib/Audio, LIB/AUDIO and LIB,
  // nodir and NODIR: a directory missing as spelled is known missing after its first listing.
  EXPECT_EQ(12, system_.count(Call::kListDirectory));
}

// The names the run makes and removes itself are kept in the table: a listing made before
// a file was made finds it, and one made before a file was removed does not.
TEST_F(LetterCaseTest, TheRunsOwnNamesAreKeptInTheTable) {
  CasedPath first{dir_.At("SUB/NEW.BI")};
  cases_.LookUp(&first);
  EXPECT_EQ(dir_.At("SUB/NEW.BI"), first.path);
  const long listed = system_.count(Call::kListDirectory);

  memory_.WriteFile(dir_.At("SUB/new.bi"), "");
  cases_.Added(dir_.At("SUB/new.bi"));
  CasedPath made{dir_.At("SUB/New.Bi")};
  EXPECT_TRUE(cases_.LookUp(&made));
  EXPECT_EQ(dir_.At("SUB/new.bi"), made.path);

  memory_.Remove(dir_.At("SUB/KEYS.BI"));
  cases_.Removed(dir_.At("SUB/KEYS.BI"));
  CasedPath removed{dir_.At("SUB/Keys.bi")};
  EXPECT_FALSE(cases_.LookUp(&removed));
  EXPECT_TRUE(removed.directory_present);
  EXPECT_EQ(listed, system_.count(Call::kListDirectory));

  // A directory not listed yet is listed as it is then.
  cases_.Added(dir_.At("Lib/made.bi"));
  CasedPath unlisted{dir_.At("LIB/MADE.BI")};
  cases_.LookUp(&unlisted);
  EXPECT_EQ(dir_.At("Lib/MADE.BI"), unlisted.path);
}

// Another process renames a file after its directory was listed: the name the table gives
// is not there, so the directories on its way are listed again, once, and the call made on
// what that listing gives.
TEST_F(LetterCaseTest, ANameTheTableGaveThatIsGoneIsLookedUpAgain) {
  FileStatus status;
  CasedPath first{dir_.At("mouse.bi")};
  auto stat = [&](CasedPath* path) {
    return cases_.Find(path, [&] { return system_.Status(path->path, &status); });
  };
  EXPECT_EQ(SystemReason::kNone, stat(&first));
  EXPECT_EQ(1, system_.count(Call::kListDirectory));

  memory_.Rename(dir_.At("MOUSE.BI"), dir_.At("Mouse.bi"), RenameGuard());
  CasedPath renamed{dir_.At("mouse.bi")};
  EXPECT_EQ(SystemReason::kNone, stat(&renamed));
  EXPECT_EQ(dir_.At("Mouse.bi"), renamed.path);
  EXPECT_EQ(2, system_.count(Call::kListDirectory));
  // As spelled, as the table gave it, as the new listing gave it.
  EXPECT_EQ(2 + 3, system_.count(Call::kStatus));

  // Removed: listed again, nothing found; the next lookup keeps to that listing.
  memory_.Remove(dir_.At("Mouse.bi"));
  CasedPath gone{dir_.At("MOUSE.bi")};
  EXPECT_EQ(SystemReason::kMissingFile, stat(&gone));
  EXPECT_EQ(dir_.At("MOUSE.bi"), gone.path);
  CasedPath again{dir_.At("mouse.BI")};
  EXPECT_EQ(SystemReason::kMissingFile, stat(&again));
  EXPECT_EQ(3, system_.count(Call::kListDirectory));

  // A name that exists as spelled costs no listing.
  CasedPath exact{dir_.At("Dup.bi")};
  EXPECT_EQ(SystemReason::kNone, stat(&exact));
  EXPECT_EQ(3, system_.count(Call::kListDirectory));

  // The table holds the name as spelled, and the system does not find it: listed again.
  memory_.Rename(dir_.At("Same.bi"), dir_.At("SAME.BI"), RenameGuard());
  memory_.Remove(dir_.At("same.bi"));
  CasedPath stale{dir_.At("Same.bi")};
  EXPECT_EQ(SystemReason::kNone, stat(&stale));
  EXPECT_EQ(dir_.At("SAME.BI"), stale.path);
  EXPECT_EQ(4, system_.count(Call::kListDirectory));

  // A name the table does not hold is missing, in a directory found in another case too.
  for (const char* missing : {"none.bi", "NONE.BI", "sub/none.bi", "Sub/NONE.bi"}) {
    CasedPath path{dir_.At(missing)};
    EXPECT_EQ(SystemReason::kMissingFile, stat(&path)) << missing;
  }
  EXPECT_EQ(7, system_.count(Call::kListDirectory));  // sub, Sub and SUB
}

TEST_F(LetterCaseTest, AFailingListingIsKept) {
  struct Case {
    Fault fault;
    std::string path;
    SystemReason error;
  };
  const Case cases[] = {
      {Fail(Call::kListDirectory, 1, SystemReason::kAccessRefused), "mouse.bi",
       SystemReason::kAccessRefused},
      {Fail(Call::kListDirectory, 1, SystemReason::kIoError), "mouse.bi", SystemReason::kIoError},
      // The walk back finds "sub" missing, then the listing of the directory fails.
      {Fail(Call::kListDirectory, 2, SystemReason::kTooManyOpenFiles), "sub/keys.bi",
       SystemReason::kTooManyOpenFiles},
      // Forward again, the listing of SUB fails.
      {Fail(Call::kListDirectory, 3, SystemReason::kIoError), "sub/keys.bi",
       SystemReason::kIoError},
  };
  for (const Case& c : cases) {
    FaultySystem system(memory_);
    system.Add(c.fault);
    LetterCase cases(system, nullptr);
    CasedPath path{dir_.At(c.path)};
    cases.LookUp(&path);
    EXPECT_EQ(c.error, path.lookup_error) << c.path;
  }
}

}  // namespace
}  // namespace incjoin

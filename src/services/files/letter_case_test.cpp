#include "services/files/letter_case.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/faulty_system.h"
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

// A tree of names in several letter cases in a fresh directory, looked up through a double
// that counts the listings and keeps standard error.
class LetterCaseTest : public testing::Test {
 protected:
  LetterCaseTest() : system_(real_), diagnostics_(system_), cases_(system_, &diagnostics_) {
    system_.Capture(2);
    for (const char* directory : {"SUB", "Lib", "Lib/Audio", "Twin", "TWIN"}) {
      mkdir(dir_.At(directory).c_str(), 0755);
    }
    for (const char* file : {"MOUSE.BI", "SUB/KEYS.BI", "Lib/Audio/ModPlayer.bi", "Dup.bi",
                             "DUP.BI", "Same.bi", "same.bi", "x@.bi", "\xc3\xa4.bi"}) {
      dir_.Write(file, "");
    }
  }

  TempDir dir_;
  RealSystem real_;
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
      // The exact spelling wins over the other candidates.
      {"Same.bi", "Same.bi", true, 1},
      {"X@.BI", "x@.bi", true, 1},
      {"X`.BI", "X`.BI", true, 1},
      {"\xc3\x84.BI", "\xc3\x84.BI", true, 1},
  };
  for (const Case& c : cases) {
    CasedPath path{dir_.At(c.path)};
    long before = system_.count(Call::kListDirectory);
    bool changed = cases_.LookUp(&path);
    EXPECT_EQ(dir_.At(c.found), path.path) << c.path;
    EXPECT_EQ(c.found != c.path, changed) << c.path;
    EXPECT_TRUE(path.looked_up) << c.path;
    EXPECT_EQ(SystemReason::kNone, path.lookup_error) << c.path;
    EXPECT_EQ(c.directory_present, path.directory_present) << c.path;
    EXPECT_EQ(c.listings, system_.count(Call::kListDirectory) - before) << c.path;
    // Looked up once: a second call lists nothing and changes nothing.
    before = system_.count(Call::kListDirectory);
    EXPECT_FALSE(cases_.LookUp(&path)) << c.path;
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
    FaultySystem system(real_);
    system.Add(c.fault);
    LetterCase cases(system, nullptr);
    CasedPath path{dir_.At(c.path)};
    cases.LookUp(&path);
    EXPECT_EQ(c.error, path.lookup_error) << c.path;
  }
}

}  // namespace
}  // namespace incjoin

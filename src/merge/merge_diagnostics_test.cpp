#include "merge/merge_diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace incjoin {
namespace {

// Which control-file lines are taken for entries gone wrong, and which are left alone: a warning
// on a comment would teach users to ignore the warning.
TEST(LooksLikeEntryTest, MistakesAndWhatIsNone) {
  const char* const kKeys = "the keys are 'outf=' and 'file='";
  const char* const kColon = "a key has '=' right after it, not ':'";
  const char* const kTab = "a key has '=' right after it, not a tab";
  const char* const kSpaced = "a key begins its line and has '=' right after it";
  struct Case {
    std::string line;
    const char* why;  // nullptr: no look-alike
  };
  const Case cases[] = {
      // Entries themselves, in any letter case.
      {"file=a.bi", nullptr},
      {"OUTF=out.bi", nullptr},
      {"File=  a.bi", nullptr},
      // Keys misspelt: letters swapped, left out, put in, changed; a longer word.
      {"flie=sound.bi", kKeys},
      {"fle=a.bi", kKeys},
      {"fiile=a.bi", kKeys},
      {"files=x.bi", kKeys},
      {"outf1le=x.bi", nullptr},
      {"otuf=out.bi", kKeys},
      {"outfile=out.bi", kKeys},
      {"Filename: a.bi", kKeys},
      // The right key with the wrong separator.
      {"FILE:sprites.bi", kColon},
      {"outf: out.bi", kColon},
      {"file\ta.bi", kTab},
      // Blanks before the key or around the "=".
      {"file =a.bi", kSpaced},
      {" file=a.bi", kSpaced},
      {"\tFILE=a.bi", kSpaced},
      {"file\t= a.bi", kSpaced},
      {"outf  =  out.bi", kSpaced},
      // No value, no separator, or words that are no key.
      {"file=", nullptr},
      {" file=", nullptr},
      {"file =", nullptr},
      {"files", nullptr},
      {"filed", nullptr},
      {"' file: the list", nullptr},
      {"rem file=a.bi", nullptr},
      {"title: the game", nullptr},
      {"fi=a.bi", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* why = LooksLikeEntry(c.line);
    EXPECT_EQ(std::string(c.why ? c.why : "(none)"), std::string(why ? why : "(none)"))
        << "'" << c.line << "'";
  }
}

}  // namespace
}  // namespace incjoin

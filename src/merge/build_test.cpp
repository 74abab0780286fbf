#include "merge/build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace incjoin {
namespace {

// What make would take apart in a path is escaped, and nothing else: a path make reads back
// is the path the run read.
TEST(MakeRuleTest, PathsAreEscapedForMake) {
  const struct {
    std::string path;
    std::string escaped;
  } cases[] = {
      {"a.bi", "a.bi"},
      {"my lib/a b.bi", "my\\ lib/a\\ b.bi"},
      {"#1.bi", "\\#1.bi"},
      {"$x$.bi", "$$x$$.bi"},
      {"c:x.bi", "c\\:x.bi"},
      {"sub\\a.bi", "sub\\a.bi"},
      {"~root.bi", "./~root.bi"},
      {"lib/~a.bi", "lib/~a.bi"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.escaped, MakeEscaped(c.path)) << c.path;
}

// One rule for the targets, then one without a recipe for each prerequisite, each escaped.
TEST(MakeRuleTest, RuleThenAnEmptyRuleForEachPrerequisite) {
  EXPECT_EQ(
      "out\\ 1.bi: \\\n  incJoin.dat \\\n  a$$.bi\n"
      "\n"
      "incJoin.dat:\n"
      "\n"
      "a$$.bi:\n",
      MakeRule({"out 1.bi"}, {"incJoin.dat", "a$.bi"}));
  EXPECT_EQ("out.bi:\n", MakeRule({"out.bi"}, {}));
  // Several targets on the rule's line, the first first.
  EXPECT_EQ("a.bi b\\#.bi: \\\n  x.bi\n\nx.bi:\n", MakeRule({"a.bi", "b#.bi"}, {"x.bi"}));
}

TEST(MakeRuleTest, NamesMakeMisreadsAreTold) {
  for (const char* path : {"v(1).bi", "50%.bi", "lib)x.bi"}) EXPECT_TRUE(MakeCannotState(path));
  for (const char* path : {"a.bi", "~a.bi", "a b#$:.bi"}) EXPECT_FALSE(MakeCannotState(path));
}

}  // namespace
}  // namespace incjoin

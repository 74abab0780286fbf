#include "services/files/folder_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "services/files/letter_case.h"

namespace incjoin {
namespace {

std::vector<std::string> Sorted(const std::vector<std::string_view>& views) {
  std::vector<std::string> names(views.begin(), views.end());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FolderNamesTest, FindsEveryNameEqualInAnotherCase) {
  FolderNames names;
  names.Assign({"MOUSE.BI", "Dup.bi", "DUP.BI", "x@.bi", "\xc3\xa4.bi", "keys.bi"});
  std::vector<std::string_view> found;
  struct Case {
    std::string name;
    std::vector<std::string> matches;
  };
  const Case cases[] = {
      {"mouse.bi", {"MOUSE.BI"}},
      {"MOUSE.BI", {"MOUSE.BI"}},
      {"dup.BI", {"DUP.BI", "Dup.bi"}},
      {"X@.BI", {"x@.bi"}},
      // '`' is no letter, and neither is a byte above 0x7F.
      {"X`.BI", {}},
      {"\xc3\x84.bi", {}},
      {"mouse.b", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    names.Matches(c.name, &found);
    EXPECT_EQ(c.matches, Sorted(found)) << c.name;
  }
  EXPECT_EQ(6u, names.size());
}

// The table against a plain list of names, through additions and removals that grow it and
// leave removed slots in its probes; each name is drawn from a few letters in both cases, so
// that many share their folded form and their hash.
TEST(FolderNamesTest, AgreesWithAPlainListThroughAdditionsAndRemovals) {
  std::mt19937 random(7);
  auto draw = [&] {
    std::string name;
    const size_t length = 1 + random() % 3;
    for (size_t i = 0; i < length; ++i) name += "aAbB"[random() % 4];
    return name;
  };
  std::vector<std::string> start;
  for (int i = 0; i < 20; ++i) start.push_back(draw());
  FolderNames names;
  names.Assign(start);
  std::set<std::string> plain(start.begin(), start.end());
  std::vector<std::string_view> found;
  for (int step = 0; step < 5000; ++step) {
    const std::string name = draw();
    if (random() % 2 == 0) {
      names.Add(name);
      plain.insert(name);
    } else {
      names.Remove(name);
      plain.erase(name);
    }
    const std::string probe = draw();
    std::vector<std::string> expected;
    for (const std::string& entry : plain) {
      if (EqualIgnoringCase(entry, probe)) expected.push_back(entry);
    }
    names.Matches(probe, &found);
    ASSERT_EQ(expected, Sorted(found)) << "step " << step << ", " << probe;
    ASSERT_EQ(plain.count(probe) != 0, names.Holds(probe)) << "step " << step << ", " << probe;
    ASSERT_EQ(plain.size(), names.size()) << "step " << step;
  }
}

TEST(FolderNamesTest, ALargeListingIsFoundWhole) {
  std::vector<std::string> listing;
  for (int i = 0; i < 50000; ++i) listing.push_back("file" + std::to_string(i) + ".bi");
  FolderNames names;
  names.Assign(listing);
  std::vector<std::string_view> found;
  for (int i = 0; i < 50000; i += 997) {
    names.Matches("FILE" + std::to_string(i) + ".BI", &found);
    ASSERT_EQ(1u, found.size()) << i;
    EXPECT_EQ(listing[i], found[0]);
  }
  // A new listing takes the place of the old.
  names.Assign({"one.bi"});
  names.Matches("FILE0.BI", &found);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(1u, names.size());
}

}  // namespace
}  // namespace incjoin

// The table of the merge code's places: the numbers a failure address shows, and the words of
// the diagnostic line that follows it.
#include "merge/places.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "services/errors/fatal_error.h"

namespace incjoin {
namespace {

struct Row {
  const char* name;
  uint16_t number;
  PlaceFile file;
  const char* doing;
};

// The table as it is written, in its order.
constexpr Row kRows[] = {
#define INCJOIN_PLACE_ROW(name, number, file, doing) {#name, number, PlaceFile::file, doing},
    INCJOIN_MERGE_PLACES(INCJOIN_PLACE_ROW)
#undef INCJOIN_PLACE_ROW
};

int UnitOf(uint16_t number) { return number >> 12; }

uint16_t StepOf(uint16_t number) { return number >> 8; }

// The table is written in groups, a merge unit's steps one after the other, each step's places
// together: a place written into a group that is not its number's stands out among its
// neighbours. Within a step (the first two hex digits) the places count from 1 without a gap,
// in any order.
TEST(PlacesTest, EachPlaceIsNumberedInTheGroupItIsWrittenIn) {
  const size_t count = std::size(kRows);
  std::map<uint16_t, std::set<int>> numbers_of_step;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t step = StepOf(kRows[i].number);
    numbers_of_step[step].insert(kRows[i].number & 0xFF);
    if (i == 0) continue;
    const uint16_t before = StepOf(kRows[i - 1].number);
    // Each step once, in the order of the numbers.
    EXPECT_GE(step, before) << std::hex << kRows[i].name << " (step " << step
                            << ") is written after the places of step " << before;
    if (i + 1 < count) {
      EXPECT_FALSE(step != before && before == StepOf(kRows[i + 1].number))
          << std::hex << kRows[i].name << " is numbered in step " << step
          << " but written among the places of step " << before;
    }
  }
  for (const auto& [step, numbers] : numbers_of_step) {
    EXPECT_EQ(1, *numbers.begin()) << "step " << std::hex << step;
    EXPECT_EQ(static_cast<int>(numbers.size()), *numbers.rbegin())
        << "step " << std::hex << step << " skips a number";
  }
}

// The first hex digit is the merge unit, and a unit works on its own files only: the run
// driver on the control file, the line merges on the files they read and the output's parts,
// the output's composition on the output and the files it is put together from, the build
// steps on the finished output and the depfile. 0 is the run frame's.
TEST(PlacesTest, EachPlaceWorksOnTheFilesOfItsUnit) {
  using F = PlaceFile;
  const std::map<int, std::set<PlaceFile>> files_of_unit = {
      {1, {F::kNone, F::kControl, F::kControlLine}},
      {2, {F::kNone, F::kInclude, F::kOutput, F::kSpill, F::kMerged, F::kExpansion, F::kSection}},
      {3, {F::kNone, F::kInclude, F::kOutput, F::kSpill, F::kSection, F::kProcedures}},
      {4, {F::kNone, F::kOutput, F::kDepfile}},
  };
  for (const Row& row : kRows) {
    auto unit = files_of_unit.find(UnitOf(row.number));
    ASSERT_NE(files_of_unit.end(), unit) << row.name << " is in no merge unit";
    EXPECT_EQ(1u, unit->second.count(row.file))
        << row.name << " works on a file unit " << unit->first << " does not";
  }
  EXPECT_EQ(0, UnitOf(kDirectoryLockPlace));
}

// The doing text is put in front of the file's name ("opening include file 'a.bi'"), or is
// the whole phrase for a place on no file.
TEST(PlacesTest, EachDoingTextReadsInTheDiagnosticLine) {
  for (const Row& row : kRows) {
    const std::string doing = row.doing;
    ASSERT_FALSE(doing.empty()) << row.name;
    EXPECT_TRUE(doing[0] >= 'a' && doing[0] <= 'z') << row.name << ": " << doing;
    EXPECT_NE(' ', doing.back()) << row.name;
    EXPECT_EQ(std::string::npos, doing.find("  ")) << row.name << ": " << doing;
    if (row.file == PlaceFile::kNone) {
      // Nothing follows: the text names what it works on itself.
      for (const char* open : {" of", " for", " at", " in", " with"}) {
        const std::string tail = open;
        EXPECT_FALSE(doing.size() > tail.size() &&
                     doing.compare(doing.size() - tail.size(), tail.size(), tail) == 0)
            << row.name << " works on no file but its text waits for one: " << doing;
      }
    }
  }
}

// DoingOf answers for each place what its row says, and for a number that is no place of the
// merge code (the run frame's, or none at all) that there is nothing to say.
TEST(PlacesTest, DoingOfIsTheRowOfThePlace) {
  for (const Row& row : kRows) {
    const PlaceDoing said = DoingOf(static_cast<Place>(row.number));
    EXPECT_EQ(row.file, said.file) << row.name;
    EXPECT_STREQ(row.doing, said.doing) << row.name;
  }
  for (uint16_t none : {uint16_t{0}, kDirectoryLockPlace, uint16_t{0x1100}, uint16_t{0xFFFF}}) {
    const PlaceDoing said = DoingOf(static_cast<Place>(none));
    EXPECT_EQ(PlaceFile::kNone, said.file) << none;
    EXPECT_STREQ("", said.doing) << none;
  }
}

}  // namespace
}  // namespace incjoin

// The modern merge on random sets of include files built from the units of today's BASIC:
// lines of every section, TYPE and library blocks, procedures, continued lines, conditional
// and checking regions (nested, with $ELSE), $INCLUDE lines that reach other files of the set
// (cycles among them), $INCLUDEONCE lines and guarded files. Each set is merged over a file
// system in memory and the output is held to what the units make of it:
// - every line of every merged file stands in the output exactly once, but the dropped ones
//   ($INCLUDEONCE, $INCLUDE and a guard's $IF and $END IF lines);
// - every unit's lines stand together and in their own order;
// - declarations come before statements before procedures;
// - within a section, the units stand in the order their files are merged in (an included
//   file where its $INCLUDE stands), and a file's units in their own order.
// Each set is also merged line by line, which must make the same calls and leave the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "merge/units.h"
#include "testing/faulty_system.h"
#include "testing/memory_system.h"
#include "tool.h"

namespace incjoin {
namespace {

// A unit as the output holds it: its lines, its section, and whether it decides the section of
// a region it stands in (blank and comment lines do not).
struct Unit {
  std::vector<std::string> lines;
  Section section = Section::kDeclarations;
  bool decides = true;
};

// One thing a file holds.
struct Item {
  enum Kind { kUnit, kInclude, kIncludeOnce, kRegion };
  Kind kind = kUnit;
  Unit unit;                // kUnit
  int target = 0;           // kInclude: the file it names
  std::string open;         // kRegion: its first line
  std::vector<Item> inner;  // kRegion: what it holds
  std::string middle;       // kRegion: an $ELSE line, or empty
  std::vector<Item> other;  // kRegion: what the $ELSE holds
  std::string close;        // kRegion: its last line (empty: a checking region to the file's end)
};

struct File {
  std::vector<Item> items;
  bool guarded = false;
};

class Generator {
 public:
  explicit Generator(std::mt19937& random) : random_(random) {}

  // A unit of one of the kinds, its lines tagged so that each is its own.
  Unit RandomUnit() {
    const std::string n = std::to_string(++id_);
    // Longer lines now and then, so that lines fall across the ends of blocks.
    const std::string pad = random_() % 4 == 0 ? " ' " + std::string(random_() % 300, 'p') : "";
    Unit unit;
    switch (random_() % 16) {
      case 0:
        unit.lines = {"CONST C" + n + " = 1" + pad};
        break;
      case 1:
        unit.lines = {"DECLARE SUB S" + n + " ()"};
        break;
      case 2:
        unit.lines = {"' note " + n + pad};
        unit.decides = false;
        break;
      case 3:
        unit.lines = {"\tDEFINT A-Z ' " + n};
        break;
      case 4:
        unit.lines = {"$LET L" + n + " = 1"};
        break;
      case 5:
        unit.lines = {"DIM SHARED x" + n + pad};
        unit.section = Section::kStatements;
        break;
      case 6:
        unit.lines = {"constmax" + n + " = 100"};
        unit.section = Section::kStatements;
        break;
      case 7:
        unit.lines = {"REM old " + n};
        unit.section = Section::kStatements;
        unit.decides = false;  // a comment, though a statement to the line rules
        break;
      case 8:
        unit.lines = {"TYPE T" + n, "  f AS LONG ' " + n + pad, "", "END TYPE ' " + n};
        break;
      case 9:
        unit.lines = {"DECLARE LIBRARY \"L" + n + "\"", "  SUB l" + n + " ()",
                      "END DECLARE ' " + n};
        break;
      case 10:
        unit.lines = {"SUB P" + n, "  CONST IN" + n + " = 1", "  ' inner " + n + pad, "",
                      "END SUB ' " + n};
        unit.section = Section::kProcedures;
        break;
      case 11:
        unit.lines = {"FUNCTION F" + n + "&", "  F" + n + " = 1", "end function ' " + n};
        unit.section = Section::kProcedures;
        break;
      case 12:
        unit.lines = {"CONST K" + n + " = _", "  " + n + " + _", "  2 ' " + n};
        break;
      case 13:
        unit.lines = {"y" + n + " = 1 + _", "  CONST_LIKE" + n};
        unit.section = Section::kStatements;
        break;
      case 14:
        unit.lines = {"OPTION _EXPLICIT ' " + n};
        break;
      default:
        unit.lines = {"type_count" + n + " = 3"};
        unit.section = Section::kStatements;
        break;
    }
    return unit;
  }

  // What a file or region holds: `count` items, regions `depth` deep at most.
  std::vector<Item> RandomItems(int count, int depth, int files) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
      Item item;
      const unsigned pick = random_() % 20;
      if (pick < 2 && files > 1) {
        item.kind = Item::kInclude;
        item.target = static_cast<int>(random_() % files);
      } else if (pick == 2) {
        item.kind = Item::kIncludeOnce;
      } else if (pick < 5 && depth > 0) {
        const std::string n = std::to_string(++id_);
        item.kind = Item::kRegion;
        if (random_() % 3 == 0) {
          item.open = "$CHECKING:OFF ' " + n;
          item.close = "$CHECKING:ON ' " + n;
        } else {
          item.open = "$IF R" + n + " THEN";
          item.close = random_() % 2 ? "$END IF ' " + n : "$endif";
          if (random_() % 2) {
            item.middle = "$ELSE ' " + n;
            item.other = RandomItems(static_cast<int>(random_() % 3), depth - 1, files);
          }
        }
        item.inner = RandomItems(static_cast<int>(random_() % 4), depth - 1, files);
      } else {
        item.unit = RandomUnit();
      }
      items.push_back(std::move(item));
    }
    return items;
  }

  int next_id() { return ++id_; }

 private:
  std::mt19937& random_;
  int id_ = 0;
};

void Render(const std::vector<Item>& items, int file, std::vector<std::string>* lines) {
  for (const Item& item : items) {
    switch (item.kind) {
      case Item::kUnit:
        lines->insert(lines->end(), item.unit.lines.begin(), item.unit.lines.end());
        break;
      case Item::kInclude:
        lines->push_back("'$INCLUDE: 'f" + std::to_string(item.target) + ".bi'");
        break;
      case Item::kIncludeOnce:
        lines->push_back("$INCLUDEONCE");
        break;
      case Item::kRegion:
        lines->push_back(item.open);
        Render(item.inner, file, lines);
        if (!item.middle.empty()) {
          lines->push_back(item.middle);
          Render(item.other, file, lines);
        }
        lines->push_back(item.close);
        break;
    }
  }
}

std::vector<std::string> Rendered(const File& file, int index) {
  std::vector<std::string> lines;
  if (file.guarded) {
    lines.push_back("$IF G" + std::to_string(index) + "_BI = UNDEFINED THEN");
    lines.push_back("$LET G" + std::to_string(index) + "_BI = TRUE");
  }
  Render(file.items, index, &lines);
  if (file.guarded) lines.push_back("$END IF");
  return lines;
}

// The units in the order the merge meets them, each with the section it goes to: the model of
// what the output must be.
class Placing {
 public:
  explicit Placing(const std::vector<File>& files) : files_(files) {}

  void Listed(int index) {
    if (!merged_.insert(index).second) return;
    MergeFile(index, nullptr);
    placed_.push_back({{""}, Section::kDeclarations, false});  // the empty line after each
  }
  std::vector<std::string> Output() const {
    std::vector<std::string> lines;
    if (include_once_) lines.push_back("$INCLUDEONCE");
    for (Section section : {Section::kDeclarations, Section::kStatements, Section::kProcedures}) {
      for (const Unit& unit : placed_) {
        if (unit.section == section)
          lines.insert(lines.end(), unit.lines.begin(), unit.lines.end());
      }
    }
    return lines;
  }
  const std::vector<Unit>& placed() const { return placed_; }

 private:
  // A region being read: its lines as they stand, and the sections of its units.
  struct Held {
    std::vector<std::string> lines;
    unsigned sections = 0;
  };

  void MergeFile(int index, Held* held) {
    const File& file = files_[static_cast<size_t>(index)];
    if (file.guarded) {
      include_once_ = true;
      Place({{"$LET G" + std::to_string(index) + "_BI = TRUE"}, Section::kDeclarations, true},
            held);
    }
    for (const Item& item : file.items) Place(item, held);
  }
  void Place(const Unit& unit, Held* held) {
    if (held == nullptr) {
      placed_.push_back(unit);
      return;
    }
    held->lines.insert(held->lines.end(), unit.lines.begin(), unit.lines.end());
    if (unit.decides) held->sections |= 1u << static_cast<int>(unit.section);
  }
  void Place(const Item& item, Held* held) {
    switch (item.kind) {
      case Item::kUnit:
        Place(item.unit, held);
        break;
      case Item::kInclude:
        if (merged_.insert(item.target).second) MergeFile(item.target, held);
        break;
      case Item::kIncludeOnce:
        include_once_ = true;
        break;
      case Item::kRegion: {
        Held own;
        Held* into = held != nullptr ? held : &own;
        into->lines.push_back(item.open);
        for (const Item& inner : item.inner) Place(inner, into);
        if (!item.middle.empty()) {
          into->lines.push_back(item.middle);
          for (const Item& inner : item.other) Place(inner, into);
        }
        into->lines.push_back(item.close);
        if (held != nullptr) break;
        Section section = Section::kDeclarations;
        for (int i = 0; i < 3; ++i) {
          if ((own.sections & (1u << i)) != 0) section = static_cast<Section>(i);
        }
        placed_.push_back({own.lines, section, true});
        break;
      }
    }
  }

  const std::vector<File>& files_;
  std::set<int> merged_;
  std::vector<Unit> placed_;
  bool include_once_ = false;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct Outcome {
  int status = 0;
  std::string console;
  std::string errors;
  std::string output;
  std::string calls;
  std::vector<std::string> names;
  bool operator==(const Outcome&) const = default;
};

Outcome MergeSet(const std::vector<File>& files, const std::vector<int>& listed,
                 bool line_by_line) {
  MemorySystem fs;
  fs.MakeDirectory("/work");
  fs.ChangeDirectory("/work");
  for (size_t i = 0; i < files.size(); ++i) {
    fs.WriteFile("f" + std::to_string(i) + ".bi", Joined(Rendered(files[i], static_cast<int>(i))));
  }
  std::string control = "outf=out.bi\r\n";
  for (int index : listed) control += "file=f" + std::to_string(index) + ".bi\r\n";
  fs.WriteFile("incJoin.dat", control);
  FaultySystem logged(fs);
  logged.keep_log = true;
  RunOptions options;
  options.modern = true;
  options.line_by_line = line_by_line;
  Outcome outcome;
  outcome.status = RunTool(logged, options);
  outcome.console = fs.standard_output();
  outcome.errors = fs.standard_error();
  outcome.output = fs.Contents("out.bi");
  outcome.calls = logged.log;
  outcome.names = fs.Names("/work");
  return outcome;
}

// The output's lines after the header block.
std::vector<std::string> BodyOf(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find("\r\n", at);
    lines.push_back(output.substr(at, end - at));
    at = end + 2;
  }
  return std::vector<std::string>(lines.begin() + std::min<size_t>(6, lines.size()), lines.end());
}

TEST(ModernModelTest, RandomSetsMergeWithEveryUnitWholeInItsSection) {
  std::mt19937 random(21);
  int guarded = 0, with_regions = 0;
  for (int run = 0; run < 2000; ++run) {
    Generator generator(random);
    const int count = 1 + static_cast<int>(random() % 4);
    std::vector<File> files(static_cast<size_t>(count));
    for (File& file : files) {
      file.items = generator.RandomItems(static_cast<int>(1 + random() % 8), 2, count);
      file.guarded = random() % 5 == 0;
      guarded += file.guarded;
    }
    std::vector<int> listed;
    for (int i = 0; i < count; ++i) listed.push_back(i);
    if (random() % 4 == 0) listed.push_back(static_cast<int>(random() % count));  // twice
    const std::string where = "run " + std::to_string(run);

    const Outcome outcome = MergeSet(files, listed, false);
    ASSERT_EQ(0, outcome.status) << where << "\n" << outcome.errors;
    Placing placing(files);
    for (int index : listed) placing.Listed(index);
    const std::vector<std::string> body = BodyOf(outcome.output);
    ASSERT_EQ(placing.Output(), body) << where;

    // The properties, looked at in the output itself: each line of a merged file once, each
    // unit whole and in order, the sections in order and each in the order of merging.
    std::map<std::string, int> seen;
    for (const std::string& line : body) ++seen[line];
    std::vector<size_t> starts[3];
    for (const Unit& unit : placing.placed()) {
      if (unit.lines[0].empty()) continue;  // the empty line after a listed file
      with_regions += unit.lines.size() > 1 && unit.lines[0][0] == '$';
      for (const std::string& line : unit.lines) {
        if (!line.empty() && line != "$endif") {
          ASSERT_EQ(1, seen[line]) << where << ": " << line;
        }
      }
      auto first = std::find(body.begin(), body.end(), unit.lines[0]);
      ASSERT_NE(body.end(), first) << where;
      ASSERT_TRUE(std::equal(unit.lines.begin(), unit.lines.end(), first)) << where;
      starts[static_cast<int>(unit.section)].push_back(static_cast<size_t>(first - body.begin()));
    }
    for (int s = 0; s < 3; ++s) {
      ASSERT_TRUE(std::is_sorted(starts[s].begin(), starts[s].end())) << where << ", section " << s;
      for (int later = s + 1; later < 3; ++later) {
        if (!starts[s].empty() && !starts[later].empty()) {
          ASSERT_LT(starts[s].back(), starts[later].front()) << where;
        }
      }
    }
    // Nothing is left behind.
    EXPECT_EQ(static_cast<size_t>(count) + 2, outcome.names.size()) << where;

    if (run % 10 == 0) {
      ASSERT_EQ(outcome, MergeSet(files, listed, true)) << where << ": line by line";
    }
  }
  EXPECT_GT(guarded, 100);
  EXPECT_GT(with_regions, 100);
}

}  // namespace
}  // namespace incjoin

// The modern merge on random sets of include files built from the units of today's BASIC:
// lines of every section, TYPE and library blocks, procedures (of one line, closed by a last
// statement, with tabs between the words of their keywords), continued lines, conditional and
// checking regions (nested, with $ELSE, a checking region that ends with its branch, its file
// or in a file included in it, a region that chooses the opening line of a procedure), $INCLUDE
// lines that reach other files of the set (cycles among them), $INCLUDEONCE lines and guarded
// files. Each set is merged over a file system in memory and the output is held to what the
// units make of it:
// - every line of every merged file stands in the output exactly once, but the dropped ones
//   ($INCLUDEONCE at the top, $INCLUDE and a guard's $IF and $END IF lines) and the lines of a
//   checking region split by section, which stand in each piece;
// - every unit's lines stand together and in their own order;
// - declarations come before statements before procedures;
// - within a section, the units stand in the order their files are merged in (an included
//   file where its $INCLUDE stands), and a file's units in their own order;
// - every comment run that stood directly above a unit still stands directly above it;
// - for every precompiler name, no test ($IF, $ELSEIF) reads another set of $LET lines before
//   it than in the merge order of the inputs: a unit goes no earlier than the section of an
//   earlier one that set a name it sets or tests, or tested a name it sets.
// Each set is also merged as a pair of outputs, where no procedure line stands in the first and
// every procedure line in the second, the first holding the rest; and line by line, which must
// make the same calls and leave the same files.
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
  std::string line;         // kInclude, kIncludeOnce: the line as written
  std::string open;         // kRegion: its first line
  std::vector<Item> inner;  // kRegion: what it holds
  std::string middle;       // kRegion: an $ELSE line, or empty
  std::vector<Item> other;  // kRegion: what the $ELSE holds
  std::string close;        // kRegion: its last line (empty: a checking region that runs to the
                            // end of its branch or file)
  // kRegion: the opening line of a procedure that ends each branch, and the procedure's other
  // lines after the region (empty: none).
  std::string inner_header;
  std::string other_header;
  std::vector<std::string> body;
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
    // A name of the precompiler, from a few that the units of a set share.
    const std::string name = "N" + std::to_string(random_() % 4);
    switch (random_() % 25) {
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
      case 15:
        unit.lines = {"SUB Q" + n + ": q = 1: END SUB ' " + n};
        unit.section = Section::kProcedures;
        break;
      case 16:
        unit.lines = {"SUB E" + n + " (x)", "  IF x" + n + " THEN", "    x" + n + " = 0",
                      "  End If: End Sub ' " + n};
        unit.section = Section::kProcedures;
        break;
      case 17:
        unit.lines = {"FUNCTION\tT" + n + "&", "  T" + n + " = 1", "END \tFUNCTION ' " + n};
        unit.section = Section::kProcedures;
        break;
      case 18:
        unit.lines = {"z" + n + " = 1 ' see _"};
        unit.section = Section::kStatements;
        break;
      case 19:
        unit.lines = {"DECLARE\tLIBRARY ' " + n, "  FUNCTION t" + n + "& ()",
                      "END\tDECLARE ' " + n};
        break;
      case 20:
        unit.lines = {""};
        unit.decides = false;
        break;
      case 21:
        unit.lines = {"$LET " + name + " = " + n};
        break;
      case 22:
        unit.lines = {"SUB V" + n, "  $LET " + name + " = " + n, "END SUB ' " + n};
        unit.section = Section::kProcedures;
        break;
      case 23:
        unit.lines = {"TYPE Y" + n, "$IF " + name + " THEN ' " + n, "  a AS LONG ' " + n,
                      "$END IF ' " + n, "END TYPE ' " + n};
        break;
      default:
        unit.lines = {"type_count" + n + " = 3"};
        unit.section = Section::kStatements;
        break;
    }
    return unit;
  }

  // What a file or region holds: `count` items, regions `depth` deep at most; with
  // `may_end_open`, the last may be a checking region that runs to the end of the branch or
  // file it stands in. Right inside a checking region (`checking`) a $CHECKING:OFF opens none,
  // and no checking region is made there.
  std::vector<Item> RandomItems(int count, int depth, int files, bool may_end_open,
                                bool checking = false) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) {
      Item item;
      const unsigned pick = random_() % 20;
      if (pick < 2 && files > 1) {
        item.kind = Item::kInclude;
        item.target = static_cast<int>(random_() % files);
        const std::string name = "f" + std::to_string(item.target) + ".bi";
        item.line = random_() % 3 == 0 ? "$INCLUDE:'" + name + "'" : "'$INCLUDE: '" + name + "'";
      } else if (pick == 2) {
        item.kind = Item::kIncludeOnce;
        item.line = "$INCLUDEONCE ' " + std::to_string(++id_);
      } else if (pick < 5 && depth > 0) {
        const std::string n = std::to_string(++id_);
        item.kind = Item::kRegion;
        if (!checking && random_() % 3 == 0) {
          item.open = "$CHECKING:OFF ' " + n;
          const bool open_end = may_end_open && i == count - 1 && random_() % 2 == 0;
          item.close = open_end ? "" : "$CHECKING:ON ' " + n;
          item.inner = RandomItems(static_cast<int>(random_() % 4), depth - 1, files, false, true);
        } else {
          // Most regions test a name of their own; some one that other units set or test.
          item.open = random_() % 3 == 0 ? "$IF N" + std::to_string(random_() % 4) + " THEN ' " + n
                                         : "$IF R" + n + " THEN";
          item.close = random_() % 2 ? "$END IF ' " + n : "$endif";
          item.inner = RandomItems(static_cast<int>(random_() % 4), depth - 1, files, true);
          if (random_() % 4 == 0) {
            item.middle = "$ELSEIF N" + std::to_string(random_() % 4) + " THEN ' " + n;
            item.other = RandomItems(static_cast<int>(random_() % 3), depth - 1, files, true);
          } else if (random_() % 2) {
            item.middle = "$ELSE ' " + n;
            item.other = RandomItems(static_cast<int>(random_() % 3), depth - 1, files, true);
            if (random_() % 3 == 0) {
              // The region chooses the opening line of a procedure.
              item.inner_header = "SUB H" + n + " (a AS LONG)";
              item.other_header = "SUB\tH" + n + " (a AS INTEGER)";
              item.body = {"  h" + n + " = a", "END SUB ' " + n};
            }
          }
        }
      } else {
        item.unit = RandomUnit();
      }
      items.push_back(std::move(item));
    }
    return items;
  }

 private:
  std::mt19937& random_;
  int id_ = 0;
};

void Render(const std::vector<Item>& items, std::vector<std::string>* lines);

void Render(const Item& item, std::vector<std::string>* lines) {
  switch (item.kind) {
    case Item::kUnit:
      lines->insert(lines->end(), item.unit.lines.begin(), item.unit.lines.end());
      break;
    case Item::kInclude:
    case Item::kIncludeOnce:
      lines->push_back(item.line);
      break;
    case Item::kRegion:
      lines->push_back(item.open);
      Render(item.inner, lines);
      if (!item.inner_header.empty()) lines->push_back(item.inner_header);
      if (!item.middle.empty()) {
        lines->push_back(item.middle);
        Render(item.other, lines);
        if (!item.other_header.empty()) lines->push_back(item.other_header);
      }
      if (!item.close.empty()) lines->push_back(item.close);
      lines->insert(lines->end(), item.body.begin(), item.body.end());
      break;
  }
}

void Render(const std::vector<Item>& items, std::vector<std::string>* lines) {
  for (const Item& item : items) Render(item, lines);
}

std::string GuardName(int index) { return "G" + std::to_string(index) + "_BI"; }

std::vector<std::string> Rendered(const File& file, int index) {
  std::vector<std::string> lines;
  if (file.guarded) {
    lines.push_back("$IF " + GuardName(index) + " = UNDEFINED THEN");
    lines.push_back("$LET " + GuardName(index) + " = TRUE");
  }
  Render(file.items, &lines);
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
    MergeFile(index, Sink{Sink::kTop, nullptr});
    placed_.push_back({{""}, Section::kDeclarations, false});  // the empty line after each
  }
  // The one output after its header block; or the first of a pair (declarations and
  // statements) and the second (procedures).
  std::vector<std::string> Output() const {
    return Sections({Section::kDeclarations, Section::kStatements, Section::kProcedures});
  }
  std::vector<std::string> Top() const {
    return Sections({Section::kDeclarations, Section::kStatements});
  }
  std::vector<std::string> Bottom() const { return Sections({Section::kProcedures}); }
  const std::vector<Unit>& placed() const { return placed_; }

 private:
  std::vector<std::string> Sections(const std::vector<Section>& sections) const {
    std::vector<std::string> lines;
    if (include_once_) lines.push_back("$INCLUDEONCE");
    for (Section section : sections) {
      for (const Unit& unit : placed_) {
        if (unit.section == section)
          lines.insert(lines.end(), unit.lines.begin(), unit.lines.end());
      }
    }
    return lines;
  }

  // A region being read: its lines as they stand, and the sections of its units.
  struct Held {
    std::vector<std::string> lines;
    unsigned sections = 0;
  };
  // Where units go: to their sections, to the pieces of a checking region at the top of its
  // file, or whole into a region.
  struct Sink {
    enum Kind { kTop, kPieces, kWhole };
    Kind kind;
    Held* held;
  };
  // The checking region at the top of a file being read.
  struct Pieces {
    std::string open;
    std::vector<std::string> piece[3];
    bool made[3] = {};
    std::vector<std::string> held;
    long mark = 0;
    Section last = Section::kDeclarations;
  };

  // The section the precompiler's order gives a unit of section `own` whose lines are
  // `lines`, in merge order: no earlier than that of an earlier unit that set a name it sets or
  // tests, nor of one that tested a name it sets.
  Section InOrder(const std::vector<std::string>& lines, Section own) {
    std::set<std::string> sets, tests;
    for (const std::string& line : lines) {
      if (TrimBlanks(line).empty() || TrimBlanks(line)[0] != '$') continue;
      const LineKind kind = Classify(line).kind;
      if (kind == LineKind::kLet) sets.insert(SetName(line));
      if (kind == LineKind::kIf || kind == LineKind::kElseIf) {
        for (const std::string& name : TestedNames(line)) tests.insert(name);
      }
    }
    auto latest = [](std::map<std::string, int>& by, const std::string& name) -> int& {
      return by.try_emplace(name, -1).first->second;
    };
    int section = static_cast<int>(own);
    for (const std::string& name : sets) {
      section = std::max({section, latest(set_, name), latest(tested_, name)});
    }
    for (const std::string& name : tests) section = std::max(section, latest(set_, name));
    for (const std::string& name : sets) latest(set_, name) = std::max(set_[name], section);
    for (const std::string& name : tests) latest(tested_, name) = std::max(tested_[name], section);
    return static_cast<Section>(section);
  }

  static Section LatestOf(unsigned sections) {
    Section section = Section::kDeclarations;
    for (int i = 0; i < 3; ++i) {
      if ((sections & (1u << i)) != 0) section = static_cast<Section>(i);
    }
    return section;
  }

  void MergeFile(int index, Sink sink) {
    const File& file = files_[static_cast<size_t>(index)];
    const bool pieces = sink.kind == Sink::kPieces;
    const Unit let{{"$LET " + GuardName(index) + " = TRUE"}, Section::kDeclarations, true};
    if (sink.kind == Sink::kTop) {
      include_once_ = include_once_ || file.guarded;
      if (file.guarded) Place(let, sink);
      for (const Item& item : file.items) Place(item, sink);
      // The end of the file (or the guard's $END IF).
      WhereTheyStand();
      return;
    }
    if (file.guarded) {
      // Merged first inside a region, the file keeps its guard: a region of its own.
      Item guard;
      guard.kind = Item::kRegion;
      guard.open = "$IF " + GuardName(index) + " = UNDEFINED THEN";
      guard.inner.push_back(Item{});
      guard.inner.back().unit = let;
      guard.inner.insert(guard.inner.end(), file.items.begin(), file.items.end());
      guard.close = "$END IF";
      Place(guard, sink);
      return;
    }
    for (const Item& item : file.items) Place(item, sink);
    // A checking region that ended in the file: its end is the end of a file at the top.
    if (pieces && !pieces_open_) WhereTheyStand();
  }
  // The comments held at the top go each where the line rules put it.
  void WhereTheyStand() {
    placed_.insert(placed_.end(), held_.begin(), held_.end());
    held_.clear();
  }
  void Place(const Unit& unit, Sink sink) {
    if (sink.kind == Sink::kPieces && !pieces_open_) sink.kind = Sink::kTop;
    switch (sink.kind) {
      case Sink::kTop:
        if (!unit.decides && !unit.lines[0].empty()) {
          held_.push_back(unit);  // a comment, which goes with the unit below it
        } else if (!unit.decides) {
          WhereTheyStand();
          placed_.push_back(unit);
        } else {
          Unit with = unit;
          with.section = InOrder(unit.lines, unit.section);
          with.lines.clear();
          for (const Unit& comment : held_) with.lines.push_back(comment.lines[0]);
          with.lines.insert(with.lines.end(), unit.lines.begin(), unit.lines.end());
          held_.clear();
          placed_.push_back(with);
        }
        break;
      case Sink::kPieces:
        if (!unit.decides && unit.lines.size() == 1) {
          pieces_.held.push_back(unit.lines[0]);
          break;
        }
        {
          std::vector<std::string>& piece = Piece(InOrder(unit.lines, unit.section));
          piece.insert(piece.end(), unit.lines.begin(), unit.lines.end());
        }
        break;
      case Sink::kWhole:
        sink.held->lines.insert(sink.held->lines.end(), unit.lines.begin(), unit.lines.end());
        if (unit.decides) sink.held->sections |= 1u << static_cast<int>(unit.section);
        break;
    }
  }
  std::vector<std::string>& Piece(Section section) {
    const int i = static_cast<int>(section);
    pieces_.last = section;
    if (!pieces_.made[i]) {
      pieces_.made[i] = true;
      if (pieces_.mark < 0) pieces_.piece[i].push_back(pieces_.open);
    }
    if (!pieces_.held.empty() || pieces_.mark >= 0) {
      for (size_t j = 0; j <= pieces_.held.size(); ++j) {
        if (static_cast<long>(j) == pieces_.mark) pieces_.piece[i].push_back(pieces_.open);
        if (j < pieces_.held.size()) pieces_.piece[i].push_back(pieces_.held[j]);
      }
      pieces_.held.clear();
      pieces_.mark = -1;
    }
    return pieces_.piece[i];
  }
  void Place(const Item& item, Sink sink) {
    if (sink.kind == Sink::kPieces && !pieces_open_) sink.kind = Sink::kTop;
    switch (item.kind) {
      case Item::kUnit:
        Place(item.unit, sink);
        break;
      case Item::kInclude:
        // A dropped line: the comments above it stay where they go without it.
        if (sink.kind == Sink::kTop) WhereTheyStand();
        if (merged_.insert(item.target).second) MergeFile(item.target, sink);
        break;
      case Item::kIncludeOnce:
        if (sink.kind == Sink::kTop) {
          include_once_ = true;
          WhereTheyStand();
        } else {
          Place(Unit{{item.line}, Section::kDeclarations, true}, sink);
        }
        break;
      case Item::kRegion: {
        if (sink.kind == Sink::kTop && item.open.starts_with("$CHECKING")) {
          CheckingRegion(item);
          break;
        }
        if (sink.kind == Sink::kPieces && item.open.starts_with("$CHECKING")) {
          // At the top of a file included in a checking region, whose lines stand where its
          // $INCLUDE did: the $CHECKING:OFF is a metacommand, and the $CHECKING:ON ends the
          // region around.
          Place(Unit{{item.open}, Section::kDeclarations, true}, sink);
          for (const Item& inner : item.inner) Place(inner, sink);
          if (!item.close.empty()) Close(item.close);
          break;
        }
        Held own;
        Held* into = sink.kind == Sink::kWhole ? sink.held : &own;
        const Sink inside{Sink::kWhole, into};
        into->lines.push_back(item.open);
        for (const Item& inner : item.inner) Place(inner, inside);
        if (!item.inner_header.empty()) {
          into->lines.push_back(item.inner_header);
          into->sections |= 1u << static_cast<int>(Section::kProcedures);
        }
        if (!item.middle.empty()) {
          into->lines.push_back(item.middle);
          for (const Item& inner : item.other) Place(inner, inside);
          if (!item.other_header.empty()) into->lines.push_back(item.other_header);
        }
        if (!item.close.empty()) into->lines.push_back(item.close);
        into->lines.insert(into->lines.end(), item.body.begin(), item.body.end());
        if (sink.kind == Sink::kWhole) break;
        Place(Unit{own.lines, LatestOf(own.sections), true}, sink);
        break;
      }
    }
  }
  void CheckingRegion(const Item& item) {
    pieces_ = Pieces();
    pieces_.open = item.open;
    // The comments above it stand before its opening line in its first piece.
    for (const Unit& comment : held_) pieces_.held.push_back(comment.lines[0]);
    pieces_.mark = static_cast<long>(held_.size());
    held_.clear();
    pieces_open_ = true;
    for (const Item& inner : item.inner) Place(inner, Sink{Sink::kPieces, nullptr});
    // Unless a file included in it ended it.
    if (pieces_open_) {
      EndPieces(item.close);
    } else if (!item.close.empty()) {
      Close(item.close);
    }
  }
  // A $CHECKING:ON: the end of the checking region open, else a metacommand at the top.
  void Close(const std::string& close) {
    if (pieces_open_) {
      EndPieces(close);
    } else {
      Place(Unit{{close}, Section::kDeclarations, true}, Sink{Sink::kTop, nullptr});
    }
  }
  // The end of the checking region at `close` (empty: at the end of its file).
  void EndPieces(const std::string& close) {
    pieces_open_ = false;
    Piece(pieces_.last);
    int made = 0;
    for (bool piece : pieces_.made) made += piece;
    for (int i = 0; i < 3; ++i) {
      if (!pieces_.made[i]) continue;
      if (made > 1 || !close.empty()) {
        pieces_.piece[i].push_back(close.empty() ? "$CHECKING:ON" : close);
      }
      placed_.push_back({pieces_.piece[i], static_cast<Section>(i), true});
    }
  }

  const std::vector<File>& files_;
  std::set<int> merged_;
  std::vector<Unit> placed_;
  /// The comments read at the top and not yet placed.
  std::vector<Unit> held_;
  /// The latest section of a unit that set each name, and of one that tested it.
  std::map<std::string, int> set_, tested_;
  Pieces pieces_;
  /// Whether the units go to the pieces of a checking region.
  bool pieces_open_ = false;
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
  std::string procedures;  // the second output of a pair
  std::string calls;
  std::vector<std::string> names;
  bool operator==(const Outcome&) const = default;
};

// Merges the set into out.bi, or with `pair` into out.bi and procs.bi.
Outcome MergeSet(const std::vector<File>& files, const std::vector<int>& listed, bool line_by_line,
                 bool pair = false) {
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
  if (pair) options.named.procedures = "procs.bi";
  Outcome outcome;
  outcome.status = RunTool(logged, options);
  outcome.console = fs.standard_output();
  outcome.errors = fs.standard_error();
  outcome.output = fs.Contents("out.bi");
  outcome.procedures = fs.Contents("procs.bi");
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

// Whether a line may stand in the output more than once: an empty line, a line that is the
// same in every file ($endif, a guard's $END IF, $INCLUDEONCE after the header), or a line
// of a checking region, which each piece of a split one holds.
bool MayRepeat(const std::string& line) {
  return line.empty() || line == "$endif" || line == "$END IF" || line == "$INCLUDEONCE" ||
         line.starts_with("$CHECKING:");
}

// The comment runs of a file that stand directly above a unit: the last line of each, and the
// first line of the unit below it (no blank line, no dropped $INCLUDE or $INCLUDEONCE line, no
// line that ends a region).
std::vector<std::pair<std::string, std::string>> CommentsAboveUnits(
    const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, std::string>> above;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& next = lines[i + 1];
    if (!IsComment(lines[i]) || IsComment(next) || IsBlank(next)) continue;
    switch (Classify(next).kind) {
      case LineKind::kInclude:
      case LineKind::kIncludeOnce:
      case LineKind::kElse:
      case LineKind::kElseIf:
      case LineKind::kEndIf:
      case LineKind::kCheckingOn:
        continue;
      default:
        above.emplace_back(lines[i], next);
    }
  }
  return above;
}

// The lines of a set in the order they are merged: each listed file in turn, an included file
// where its first $INCLUDE line stands.
void InMergeOrder(const std::vector<File>& files, int index, std::set<int>* merged,
                  std::vector<std::string>* lines) {
  for (const std::string& line : Rendered(files[static_cast<size_t>(index)], index)) {
    const LineClass found = Classify(line);
    if (found.kind != LineKind::kInclude) {
      lines->push_back(line);
      continue;
    }
    // "fN.bi"
    const int target = std::stoi(std::string(found.path.substr(1)));
    if (merged->insert(target).second) InMergeOrder(files, target, merged, lines);
  }
}

// For every name a test ($IF or $ELSEIF) in `body` reads, the $LET lines of that name before it
// there, by the test; only tests and $LET lines that stand in `body` once are looked at.
std::map<std::string, std::set<std::string>> LetsBeforeTests(
    const std::vector<std::string>& lines, const std::map<std::string, int>& once) {
  std::map<std::string, std::set<std::string>> before;
  std::vector<std::string> lets;
  for (const std::string& line : lines) {
    if (TrimBlanks(line).empty() || TrimBlanks(line)[0] != '$') continue;
    auto found = once.find(line);
    if (found == once.end() || found->second != 1) continue;
    const LineKind kind = Classify(line).kind;
    if (kind == LineKind::kLet) lets.push_back(line);
    if (kind != LineKind::kIf && kind != LineKind::kElseIf) continue;
    for (const std::string& name : TestedNames(line)) {
      for (const std::string& let : lets) {
        if (SetName(let) == name) before[line].insert(let);
      }
      before[line];
    }
  }
  return before;
}

TEST(ModernModelTest, RandomSetsMergeWithEveryUnitWholeInItsSection) {
  std::mt19937 random(21);
  int guarded = 0, with_regions = 0, split = 0, chosen = 0, comments_above = 0, tests_read = 0;
  int procedure_lines = 0;
  for (int run = 0; run < 4000; ++run) {
    Generator generator(random);
    const int count = 1 + static_cast<int>(random() % 4);
    std::vector<File> files(static_cast<size_t>(count));
    for (File& file : files) {
      file.items = generator.RandomItems(static_cast<int>(1 + random() % 8), 2, count, true);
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
    for (const auto& [line, times] : seen) {
      if (!MayRepeat(line)) {
        ASSERT_EQ(1, times) << where << ": " << line;
      }
    }
    split += seen["$CHECKING:ON"] > 0;
    std::vector<size_t> starts[3];
    for (const Unit& unit : placing.placed()) {
      if (unit.lines[0].empty()) continue;  // the empty line after a listed file
      with_regions += unit.lines.size() > 1 && unit.lines[0][0] == '$';
      chosen += unit.lines.size() > 1 && unit.lines[0].starts_with("$IF R") &&
                unit.lines.back().starts_with("END SUB");
      // A piece of a split checking region begins as the other pieces do.
      if (seen[unit.lines[0]] != 1) continue;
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
    // Every comment run that stood directly above a unit still stands directly above it.
    for (size_t i = 0; i < files.size(); ++i) {
      for (const auto& [comment, unit] :
           CommentsAboveUnits(Rendered(files[i], static_cast<int>(i)))) {
        auto at = std::find(body.begin(), body.end(), comment);
        ASSERT_NE(body.end(), at) << where << ": " << comment;
        ASSERT_NE(body.end(), at + 1) << where << ": " << comment;
        ASSERT_EQ(unit, at[1]) << where << ": below " << comment;
        ++comments_above;
      }
    }
    // For every precompiler name, no test reads another set of $LET lines before it than in
    // the merge order of the inputs.
    std::vector<std::string> merge_order;
    std::set<int> merged;
    for (int index : listed) {
      if (merged.insert(index).second) InMergeOrder(files, index, &merged, &merge_order);
    }
    const auto read_in_output = LetsBeforeTests(body, seen);
    ASSERT_EQ(LetsBeforeTests(merge_order, seen), read_in_output) << where;
    for (const auto& [test, lets] : read_in_output) tests_read += !lets.empty();
    // Nothing is left behind.
    EXPECT_EQ(static_cast<size_t>(count) + 2, outcome.names.size()) << where;

    // As a pair: no procedure line in the first output, every procedure line in the second
    // (once), and every other line in the first; each has its own header block.
    const Outcome pair = MergeSet(files, listed, false, true);
    ASSERT_EQ(0, pair.status) << where << ": pair\n" << pair.errors;
    ASSERT_EQ(outcome.errors, pair.errors) << where << ": pair";
    ASSERT_EQ(outcome.output.substr(0, outcome.output.size() - Joined(body).size()),
              pair.output.substr(0, pair.output.size() - Joined(BodyOf(pair.output)).size()))
        << where << ": the header block of the first";
    ASSERT_EQ(0u, pair.procedures.find("'\r\n' procs.bi\r\n")) << where;
    const std::vector<std::string> top = BodyOf(pair.output);
    const std::vector<std::string> bottom = BodyOf(pair.procedures);
    ASSERT_EQ(placing.Top(), top) << where << ": pair";
    ASSERT_EQ(placing.Bottom(), bottom) << where << ": pair";
    std::map<std::string, int> in_top, in_bottom;
    for (const std::string& line : top) ++in_top[line];
    for (const std::string& line : bottom) ++in_bottom[line];
    for (const Unit& unit : placing.placed()) {
      const bool procedure = unit.section == Section::kProcedures;
      for (const std::string& line : unit.lines) {
        if (MayRepeat(line)) continue;
        ASSERT_EQ(procedure ? 0 : 1, in_top[line]) << where << ": first output, " << line;
        ASSERT_EQ(procedure ? 1 : 0, in_bottom[line]) << where << ": second output, " << line;
        procedure_lines += procedure;
      }
    }
    // Together they are the one output's lines: the second's after its $INCLUDEONCE.
    std::vector<std::string> both = top;
    const size_t once = !bottom.empty() && bottom[0] == "$INCLUDEONCE" ? 1 : 0;
    both.insert(both.end(), bottom.begin() + static_cast<long>(once), bottom.end());
    ASSERT_EQ(body, both) << where << ": pair";
    EXPECT_EQ(static_cast<size_t>(count) + 3, pair.names.size()) << where << ": pair";

    if (run % 10 == 0) {
      ASSERT_EQ(outcome, MergeSet(files, listed, true)) << where << ": line by line";
      ASSERT_EQ(pair, MergeSet(files, listed, true, true)) << where << ": pair, line by line";
    }
  }
  EXPECT_GT(procedure_lines, 10000);
  EXPECT_GT(guarded, 100);
  EXPECT_GT(with_regions, 100);
  EXPECT_GT(split, 20);
  EXPECT_GT(chosen, 20);
  EXPECT_GT(comments_above, 800);
  EXPECT_GT(tests_read, 200);
}

}  // namespace
}  // namespace incjoin

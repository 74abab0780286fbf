#include "merge/modern.h"

#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include "merge/build.h"
#include "merge/compose.h"
#include "merge/driver.h"
#include "merge/units.h"

namespace incjoin {

namespace {

constexpr int kSections = 3;

int IndexOf(Section section) { return static_cast<int>(section); }

unsigned BitOf(Section section) { return 1u << IndexOf(section); }

const char* WordsOf(Section section) {
  switch (section) {
    case Section::kDeclarations:
      return "declarations";
    case Section::kStatements:
      return "statements";
    case Section::kProcedures:
      break;
  }
  return "procedures";
}

// Where the units of a file go as they are read.
enum class Context {
  /// To their sections.
  kTop,
  /// To the file that holds a conditional region: the top of a file that an $INCLUDE inside a
  /// region brought in.
  kHeld,
  /// To that file, inside a $IF region of this file (which must end in it).
  kIf,
  /// To that file, inside a $CHECKING:OFF region of this file (which may run to its end).
  kChecking,
};

// Whether the units read stand at the top of their file, in no region of its own.
bool AtFileTop(Context context) { return context == Context::kTop || context == Context::kHeld; }

// One file being merged: a listed include, or a file that an $INCLUDE brought in.
struct FileState {
  /// The number it is open under.
  int number = 0;
  /// Its path as the user named it: as listed, or as its $INCLUDE line names it from the folder
  /// of the file that holds the line.
  std::string shown;
  /// The lines read so far.
  long line = 0;
  /// The NAME of the guard around the whole file, if there is one.
  std::string guard;
  /// Whether the guard's $IF line has been read and its $END IF not yet.
  bool guard_open = false;
  /// Whether the guard's $END IF has been read.
  bool guard_done = false;
  /// The section of a unit that goes on in the next line (a line that ends in " _"), or -1.
  int continuing = -1;
  /// The warnings given for it, by kind: one line of a kind per file.
  unsigned warned = 0;

  /// "a.bi:12": the line read last.
  std::string Where() const { return PlaceIn(shown, line); }
};

// The kinds of warning, one line each per file.
enum Warning : unsigned {
  kStrayEnd = 1,
  kStrayEndIf = 2,
  kStrayElse = 4,
  kMixedRegion = 8,
  kStaysConditional = 16,
};

// What a line is to the routers: a unit of one line, the line after one that goes on, or a line
// the unit logic has to see (a block, a region, an $INCLUDE, ...).
enum class Taken { kNo, kUnitLine, kContinuation };

// Whether a path stands on its own, from the root or a drive.
bool IsAbsolute(std::string_view path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() >= 2 && path[1] == ':');
}

// `path` with its "." components dropped and each ".." taken with the name before it where
// there is one, "/" between the names.
std::string Tidied(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = 0;
  const bool rooted = !path.empty() && (path[0] == '/' || path[0] == '\\');
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (name == "..") {
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!rooted) {
        names.push_back(name);
      }
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::string tidied = rooted ? "/" : "";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) tidied += '/';
    tidied += names[i];
  }
  return tidied.empty() ? "." : tidied;
}

// The path an $INCLUDE line's `path` names from the folder of the file `including` (as the
// user named that one).
std::string JoinedPath(std::string_view including, std::string_view path) {
  if (IsAbsolute(path)) return std::string(path);
  const size_t slash = including.find_last_of("/\\");
  if (slash == std::string_view::npos) return Tidied(path);
  return Tidied(std::string(including.substr(0, slash + 1)) + std::string(path));
}

bool StartsWithByteOrderMark(std::string_view line) {
  return line.substr(0, kByteOrderMark.size()) == kByteOrderMark;
}

// The words of a block for the diagnostics: what it is, and the line that ends it.
// A file merged in this run, to merge none twice.
struct MergedFile {
  uint64_t volume = 0;
  uint64_t file_id = 0;
  /// Where it was merged: the control file's line of a listed include, or the $INCLUDE line.
  std::string by;
  /// Whether it was merged inside a conditional region.
  bool conditional = false;
};

class ModernMerge {
 public:
  // A merge into the output open under `output` at `output_path`. The declarations go straight
  // to a regular output file; to any other they are held, as the other sections are.
  ModernMerge(Runtime& rt, int output, const Text& output_path, const std::vector<Text>& includes,
              const std::vector<Text>& section_names)
      : rt_(rt),
        output_(output),
        output_path_(output_path),
        includes_(includes),
        names_(section_names),
        hold_declarations_(!rt.IsRegularFile(Place::kOutputCheck, output)) {}

  // Merges the listed include at `index`; the first makes the section files.
  void MergeListed(long index);
  // Writes the sections to the output after the header block, and removes their files.
  void Finish();

  // The routers of Runtime::PassLines, which take the lines that need no unit logic. Decide
  // leaves in `found` the class of a line it did not take for a continuation, for the caller that
  // goes on with the line.
  Taken Decide(FileState& file, Context context, std::string_view line, Section* section,
               LineClass* found);
  void NoteInRegion(Taken taken, std::string_view line, Section section);
  int DestinationOf(Context context, Section section) const {
    return context == Context::kTop ? section_files_[IndexOf(section)] : region_file_;
  }
  static Place WritePlaceOf(Context context, Section section) {
    if (context != Context::kTop) return Place::kWriteRegion;
    switch (section) {
      case Section::kDeclarations:
        return Place::kWriteDeclarations;
      case Section::kStatements:
        return Place::kWriteStatements;
      case Section::kProcedures:
        break;
    }
    return Place::kWriteProcedures;
  }

 private:
  void MakeSections();
  // Moves the declarations written to the output into their section file, and starts the
  // output over with its header block: for the $INCLUDEONCE line that must come before them.
  void HoldDeclarations();
  void MergeFile(FileState& file, const Text& path, Context context);
  void ScanGuard(FileState& file, const Text& path);
  void Units(FileState& file, Context context);
  void Put(Context context, std::string_view line, Section section, Taken taken);
  void Block(FileState& file, Context context, LineKind kind, std::string_view line);
  // A conditional region at the top of a file, kept whole in the section it belongs to.
  void Region(FileState& file, LineKind kind, std::string_view line);
  void Expand(FileState& file, Context context, std::string_view path);
  void Warn(FileState& file, Warning kind, const std::string& where, const std::string& text);
  // The file merged earlier that the file open under `number` is, or nullptr.
  const MergedFile* EarlierMerge(int number) const;
  void Record(int number, std::string by, bool conditional);

  Runtime& rt_;
  int output_;
  const Text& output_path_;
  const std::vector<Text>& includes_;
  /// The names of the section files: declarations, statements (the spill file), procedures,
  /// and the region file.
  const std::vector<Text>& names_;
  /// Whether the declarations are held in their section file (else written to the output).
  bool hold_declarations_;
  /// The section files, open for writing from the first include on (0: not yet made); the
  /// output for the declarations, unless they are held.
  int section_files_[kSections] = {};
  /// The region file while a region is read, else 0.
  int region_file_ = 0;
  /// Whether the region file was made in this run.
  bool region_made_ = false;
  /// The sections of the units read in the region so far.
  unsigned region_sections_ = 0;
  /// Whether a file merged had an $INCLUDEONCE line or a guard.
  bool include_once_ = false;
  /// Whether a $NOPREFIX line was merged: DEFINE is _DEFINE from then on.
  bool no_prefix_ = false;
  std::vector<MergedFile> merged_;
};

// Routes the lines of a file that are units of one line to their sections (kTop: the
// declarations first, the statements second), or to the region file; stops at every other.
struct UnitRouter {
  ModernMerge& merge;
  FileState& file;
  Context context;
  Section taken = Section::kDeclarations;

  LineRoute operator()(std::string_view line) {
    // A first line that begins with a byte-order mark is read alone, which drops the mark.
    if (file.line == 0 && StartsWithByteOrderMark(line)) return LineRoute::kStop;
    Section section;
    LineClass found;
    const Taken how = merge.Decide(file, context, line, &section, &found);
    if (how == Taken::kNo) return LineRoute::kStop;
    ++file.line;
    taken = section;
    if (context != Context::kTop) {
      merge.NoteInRegion(how, line, section);
      return LineRoute::kFirst;
    }
    if (section == Section::kStatements) return LineRoute::kSecond;
    return how == Taken::kUnitLine && IsBlank(line) ? LineRoute::kFirstAsEmpty : LineRoute::kFirst;
  }
  Place PlaceOf(PassStep step) const {
    const Place read = context == Context::kIf ? Place::kRegionRead : Place::kUnitsRead;
    const Place at_end = context == Context::kIf ? Place::kRegionRead : Place::kUnitsAtEnd;
    return PassPlaces{at_end, read, ModernMerge::WritePlaceOf(context, taken)}.Of(step);
  }
};

// Routes the lines of a block to where its opening line went, up to and with its closing line.
struct BlockRouter {
  FileState& file;
  LineKind kind;
  Place write;

  LineRoute operator()(std::string_view line) {
    ++file.line;
    return ClosesBlock(kind, line) ? LineRoute::kFirstThenEnd : LineRoute::kFirst;
  }
  Place PlaceOf(PassStep step) const {
    return PassPlaces{Place::kUnitBlockRead, Place::kUnitBlockRead, write}.Of(step);
  }
};

Taken ModernMerge::Decide(FileState& file, Context context, std::string_view line, Section* section,
                          LineClass* found) {
  if (file.continuing >= 0) {
    *section = static_cast<Section>(file.continuing);
    if (!Continues(line)) file.continuing = -1;
    return Taken::kContinuation;
  }
  *found = Classify(line, no_prefix_);
  no_prefix_ = no_prefix_ || found->no_prefix;
  if (found->kind == LineKind::kLine) {
    *section = found->declaration ? Section::kDeclarations : Section::kStatements;
  } else if (found->kind == LineKind::kMetacommand ||
             (found->kind == LineKind::kCheckingOn && context != Context::kChecking)) {
    *section = Section::kDeclarations;
  } else {
    return Taken::kNo;
  }
  if (found->continues) file.continuing = IndexOf(*section);
  return Taken::kUnitLine;
}

void ModernMerge::NoteInRegion(Taken taken, std::string_view line, Section section) {
  // Blank and comment lines stand anywhere: they decide no region's section.
  if (taken == Taken::kUnitLine && !IsBlank(line) && !IsComment(line)) {
    region_sections_ |= BitOf(section);
  }
}

void ModernMerge::Put(Context context, std::string_view line, Section section, Taken taken) {
  const bool empty = context == Context::kTop && taken == Taken::kUnitLine &&
                     section == Section::kDeclarations && IsBlank(line);
  rt_.WriteLine(WritePlaceOf(context, section), DestinationOf(context, section),
                empty ? std::string_view() : line);
  if (context != Context::kTop) NoteInRegion(taken, line, section);
}

void ModernMerge::Warn(FileState& file, Warning kind, const std::string& where,
                       const std::string& text) {
  if ((file.warned & kind) != 0) return;
  file.warned |= kind;
  rt_.At(where, "warning", text);
}

void ModernMerge::Units(FileState& file, Context context) {
  // A region that opens inside a region goes on in this loop, not in a call of its own: how
  // deep regions nest is bounded by nothing but the file's length. The regions around the
  // innermost one wait here, with what the notes said of them.
  struct Around {
    Context context;
    long line;
    const char* what;
    const char* end;
  };
  std::vector<Around> around;
  RunNotes& notes = rt_.notes();
  auto enter = [&](LineKind kind, std::string_view line) {
    around.push_back({context, notes.open_unit_line, notes.open_unit, notes.open_unit_end});
    rt_.WriteLine(Place::kWriteRegion, region_file_, line);
    notes.open_unit_line = file.line;
    notes.open_unit = WordsOf(kind).what;
    notes.open_unit_end = WordsOf(kind).end;
    context = kind == LineKind::kIf ? Context::kIf : Context::kChecking;
  };
  // The innermost region has ended: false when it was this call's own.
  auto leave = [&] {
    if (around.empty()) return false;
    context = around.back().context;
    notes.open_unit_line = around.back().line;
    notes.open_unit = around.back().what;
    notes.open_unit_end = around.back().end;
    around.pop_back();
    return true;
  };
  for (;;) {
    // The lines that are units of their own are passed from block to block, many at a time.
    UnitRouter router{*this, file, context};
    rt_.PassLines(file.number, DestinationOf(context, Section::kDeclarations),
                  DestinationOf(context, Section::kStatements), false, router);
    Text raw;
    if (context == Context::kIf) {
      // A $IF region must end in its file: reading past the end is error 62.
      raw = rt_.ReadLine(Place::kRegionRead, file.number);
    } else {
      if (rt_.AtEnd(Place::kUnitsAtEnd, file.number)) {
        // A checking region may run to the end; the region around it may not.
        if (leave()) continue;
        return;
      }
      raw = rt_.ReadLine(Place::kUnitsRead, file.number);
    }
    std::string_view line = raw.view();
    if (file.line == 0 && StartsWithByteOrderMark(line)) line.remove_prefix(kByteOrderMark.size());
    Section section;
    LineClass found;
    const Taken taken = Decide(file, context, line, &section, &found);
    ++file.line;
    if (taken != Taken::kNo) {
      Put(context, line, section, taken);
      continue;
    }
    switch (found.kind) {
      case LineKind::kType:
      case LineKind::kLibrary:
      case LineKind::kSub:
      case LineKind::kFunction:
        Block(file, context, found.kind, line);
        break;
      case LineKind::kIf:
        if (AtFileTop(context) && !file.guard.empty() && !file.guard_open && !file.guard_done) {
          file.guard_open = true;  // the guard's own $IF: its lines are sorted as any
          break;
        }
        [[fallthrough]];
      case LineKind::kCheckingOff:
        if (context == Context::kTop) {
          Region(file, found.kind, line);
        } else {
          enter(found.kind, line);
        }
        break;
      case LineKind::kEndIf:
        if (context == Context::kIf) {
          rt_.WriteLine(Place::kWriteRegion, region_file_, line);
          if (leave()) break;
          return;
        }
        if (AtFileTop(context) && file.guard_open) {
          file.guard_open = false;
          file.guard_done = true;
          break;
        }
        Warn(file, kStrayEndIf, file.Where(),
             Quoted(TrimBlanks(line)) + " ends no $IF region; taken as a line of its own");
        Put(context, line, Section::kDeclarations, Taken::kUnitLine);
        break;
      case LineKind::kElse:
        if (context == Context::kIf) {
          rt_.WriteLine(Place::kWriteRegion, region_file_, line);
          break;
        }
        Warn(file, kStrayElse, file.Where(),
             Quoted(TrimBlanks(line)) + " stands in no $IF region; taken as a line of its own");
        Put(context, line, Section::kDeclarations, Taken::kUnitLine);
        break;
      case LineKind::kCheckingOn:
        // Only here inside a checking region, which it ends.
        rt_.WriteLine(Place::kWriteRegion, region_file_, line);
        if (leave()) break;
        return;
      case LineKind::kIncludeOnce:
        include_once_ = true;
        break;
      case LineKind::kInclude:
        Expand(file, context, found.path);
        break;
      case LineKind::kStrayEnd:
        Warn(file, kStrayEnd, file.Where(),
             Quoted(TrimBlanks(line)) + " ends no block; taken as a line of its own");
        Put(context, line, Section::kStatements, Taken::kUnitLine);
        if (Continues(line)) file.continuing = IndexOf(Section::kStatements);
        break;
      case LineKind::kLine:
      case LineKind::kMetacommand:
        break;  // taken above
    }
  }
}

void ModernMerge::Block(FileState& file, Context context, LineKind kind, std::string_view line) {
  const Section section = kind == LineKind::kSub || kind == LineKind::kFunction
                              ? Section::kProcedures
                              : Section::kDeclarations;
  const int destination = DestinationOf(context, section);
  const Place write = WritePlaceOf(context, section);
  if (context != Context::kTop) region_sections_ |= BitOf(section);
  rt_.WriteLine(write, destination, line);
  // A procedure of one line: SUB P: x = 1: END SUB.
  if (ClosesBlock(kind, line)) return;
  // A block that reaches the end of its file ends the run (error 62), naming its first line.
  OpenUnitNote open(rt_.notes(), file.line, kind);
  for (;;) {
    BlockRouter router{file, kind, write};
    if (rt_.PassLines(file.number, destination, destination, false, router).ended) break;
    Text raw = rt_.ReadLine(Place::kUnitBlockRead, file.number);
    ++file.line;
    rt_.WriteLine(write, destination, raw);
    if (ClosesBlock(kind, raw.view())) break;
  }
}

void ModernMerge::Region(FileState& file, LineKind kind, std::string_view line) {
  const long at = file.line;
  region_file_ = rt_.FreeFile(Place::kRegionNumber);
  rt_.OpenSpill(Place::kRegionMake, names_[3], region_file_, Mode::kOutput);
  region_made_ = true;
  region_sections_ = 0;
  rt_.WriteLine(Place::kWriteRegion, region_file_, line);
  {
    OpenUnitNote open(rt_.notes(), at, kind);
    Units(file, kind == LineKind::kIf ? Context::kIf : Context::kChecking);
  }

  rt_.Close(Place::kRegionClose, region_file_);
  region_file_ = 0;
  Section section = Section::kDeclarations;
  if (region_sections_ != 0) {
    section = static_cast<Section>(std::bit_width(region_sections_) - 1);
  }
  if (std::popcount(region_sections_) > 1) {
    std::string kinds;
    for (int i = 0; i < kSections; ++i) {
      if ((region_sections_ & (1u << i)) == 0) continue;
      if (!kinds.empty()) kinds += " and ";
      kinds += WordsOf(static_cast<Section>(i));
    }
    Warn(file, kMixedRegion, PlaceIn(file.shown, at),
         "this conditional region holds " + kinds + "; it is kept whole among the " +
             WordsOf(section));
  }
  const int held = rt_.FreeFile(Place::kRegionCopyNumber);
  rt_.OpenSpill(Place::kRegionCopyOpen, names_[3], held, Mode::kInput);
  CopyAllLines(rt_, held, section_files_[IndexOf(section)],
               {Place::kRegionCopyAtEnd, Place::kRegionCopyRead, Place::kRegionCopyWrite});
  rt_.Close(Place::kRegionCopyClose, held);
}

void ModernMerge::Expand(FileState& file, Context context, std::string_view path) {
  // The folder of the file that holds the line first, then the working folder.
  std::string shown = JoinedPath(file.shown, path);
  RunNotes& notes = rt_.notes();
  notes.expansion_first.clear();
  notes.expansion_path = shown;
  notes.expanding_from = file.Where();
  // A path that cannot be looked at ends the run: it is never passed over for another file.
  if (shown != Tidied(path) &&
      !rt_.Exists(Place::kExpandLook, rt_.Literal(Place::kExpandLook, shown))) {
    notes.expansion_first = shown;
    shown = std::string(path);
    notes.expansion_path = shown;
  }
  const Text named = rt_.Literal(Place::kExpandNumber, shown);
  const int number = rt_.FreeFile(Place::kExpandNumber);
  rt_.Open(Place::kExpandOpen, named, number, Mode::kInput);
  rt_.RefuseWrittenFile(Place::kExpandCheck, number);
  const std::string by = file.Where();
  if (const MergedFile* earlier = EarlierMerge(number)) {
    // Each file is merged once: this $INCLUDE adds nothing.
    if (context == Context::kTop && earlier->conditional) {
      Warn(file, kStaysConditional, by,
           Quoted(shown) + " was merged first inside a conditional region (by " + earlier->by +
               "), so its content stays conditional");
    }
    rt_.Close(Place::kExpandClose, number);
    return;
  }
  Record(number, by, context != Context::kTop);

  FileState included;
  included.number = number;
  included.shown = shown;
  KeptNote<std::string> outer_path(notes.merged_path);
  KeptNote<const long*> outer_line(notes.merged_line);
  notes.merged_path = shown;
  notes.merged_line = &included.line;
  MergeFile(included, named, context == Context::kTop ? Context::kTop : Context::kHeld);
  rt_.Close(Place::kExpandClose, number);
}

void ModernMerge::ScanGuard(FileState& file, const Text& path) {
  // Only a file of the file system can be read twice; it is read again under a number of its
  // own, which must be the same file.
  if (!rt_.IsRegularFile(Place::kGuardNumber, file.number)) return;
  const int again = rt_.FreeFile(Place::kGuardNumber);
  rt_.Open(Place::kGuardOpen, path, again, Mode::kInput);
  uint64_t volume = 0, file_id = 0, again_volume = 0, again_file_id = 0;
  GuardScan scan;
  if (rt_.FileOnDisk(file.number, &volume, &file_id) &&
      rt_.FileOnDisk(again, &again_volume, &again_file_id) && volume == again_volume &&
      file_id == again_file_id) {
    bool first = true;
    while (!rt_.AtEnd(Place::kGuardAtEnd, again)) {
      Text raw = rt_.ReadLine(Place::kGuardRead, again);
      std::string_view line = raw.view();
      if (first && StartsWithByteOrderMark(line)) line.remove_prefix(kByteOrderMark.size());
      first = false;
      if (!scan.Take(line)) break;
    }
  }
  rt_.Close(Place::kGuardClose, again);
  if (!scan.guarded()) return;
  file.guard = scan.name();
  // Every file is merged once per run: the guard has done its work, and the output keeps its
  // meaning with one $INCLUDEONCE.
  include_once_ = true;
}

void ModernMerge::MergeFile(FileState& file, const Text& path, Context context) {
  ScanGuard(file, path);
  Units(file, context);
  // A byte-order mark at the start is dropped here.
  rt_.NoteFileRead(file.number, file.shown, file.line, true);
}

const MergedFile* ModernMerge::EarlierMerge(int number) const {
  uint64_t volume = 0, file_id = 0;
  if (!rt_.FileOnDisk(number, &volume, &file_id)) return nullptr;
  for (const MergedFile& merged : merged_) {
    if (merged.volume == volume && merged.file_id == file_id) return &merged;
  }
  return nullptr;
}

void ModernMerge::Record(int number, std::string by, bool conditional) {
  MergedFile merged;
  if (!rt_.FileOnDisk(number, &merged.volume, &merged.file_id)) return;
  merged.by = std::move(by);
  merged.conditional = conditional;
  merged_.push_back(std::move(merged));
}

void ModernMerge::MakeSections() {
  for (int i = 0; i < kSections; ++i) {
    if (i == IndexOf(Section::kDeclarations) && !hold_declarations_) {
      section_files_[i] = output_;
      continue;
    }
    section_files_[i] = rt_.FreeFile(Place::kSectionNumber);
    rt_.OpenSpill(Place::kSectionMake, names_[i], section_files_[i], Mode::kOutput);
  }
}

// The lines of the header block, as the line reader reads them back.
constexpr int kHeaderLines = 6;

void ModernMerge::HoldDeclarations() {
  // What waits in the output's block goes to the file first; the output is then read back by
  // its name, which must still lead to it.
  rt_.FileLength(Place::kRewindLength, output_);
  const int again = rt_.FreeFile(Place::kRewindNumber);
  rt_.Open(Place::kRewindOpen, output_path_, again, Mode::kInput);
  rt_.RequireSameFile(Place::kRewindCheck, output_, again);
  for (int i = 0; i < kHeaderLines; ++i) rt_.ReadLine(Place::kRewindHeader, again);
  const int held = rt_.FreeFile(Place::kSectionNumber);
  rt_.OpenSpill(Place::kSectionMake, names_[0], held, Mode::kOutput);
  CopyAllLines(rt_, again, held, {Place::kRewindAtEnd, Place::kRewindRead, Place::kRewindWrite});
  rt_.Close(Place::kRewindClose, again);
  rt_.Close(Place::kSectionClose, held);
  rt_.Rewind(Place::kRewindStart, output_);
  WriteHeader(rt_, output_, output_path_);
  hold_declarations_ = true;
}

void ModernMerge::MergeListed(long index) {
  RunNotes& notes = rt_.notes();
  notes.include_index = index;
  const Text& path = includes_[index];
  const int number = rt_.FreeFile(Place::kIncludeNumber);
  rt_.Open(Place::kIncludeOpen, path, number, Mode::kInput);
  rt_.RefuseWrittenFile(Place::kIncludeCheck, number);
  if (section_files_[0] == 0) MakeSections();
  const std::string by =
      PlaceIn(notes.control_name, notes.include_lines[static_cast<size_t>(index)]);
  if (const MergedFile* earlier = EarlierMerge(number)) {
    rt_.At(by, "note",
           Quoted(path.view()) + " was merged already (by " + earlier->by + "); it adds nothing");
    rt_.Close(Place::kIncludeClose, number);
    return;
  }
  Record(number, by, false);
  {
    FileState file;
    file.number = number;
    file.shown = std::string(path.view());
    KeptNote<std::string> outer_path(notes.merged_path);
    KeptNote<const long*> outer_line(notes.merged_line);
    notes.merged_path = file.shown;
    notes.merged_line = &file.line;
    MergeFile(file, path, Context::kTop);
    rt_.Close(Place::kIncludeClose, number);
  }
  rt_.WriteLine(Place::kListedEnd, section_files_[IndexOf(Section::kDeclarations)], Text());
}

void ModernMerge::Finish() {
  for (int file : section_files_) {
    if (file != output_) rt_.Close(Place::kSectionClose, file);
  }
  // The $INCLUDEONCE line comes right after the header block, before every declaration: those
  // written to the output already move into their section file. Most merges need none, and
  // their declarations stay where they were written.
  if (include_once_ && !hold_declarations_) HoldDeclarations();
  if (include_once_) {
    rt_.WriteLine(Place::kIncludeOnceLine, output_, std::string_view("$INCLUDEONCE"));
  }
  for (int i = 0; i < kSections; ++i) {
    if (i == IndexOf(Section::kDeclarations) && !hold_declarations_) continue;
    const int held = rt_.FreeFile(Place::kSectionCopyNumber);
    rt_.OpenSpill(Place::kSectionCopyOpen, names_[i], held, Mode::kInput);
    CopyAllLines(rt_, held, output_,
                 {Place::kSectionCopyAtEnd, Place::kSectionCopyRead, Place::kSectionCopyWrite});
    rt_.Close(Place::kSectionCopyClose, held);
  }
  for (int i = 0; i < kSections; ++i) {
    if (i == IndexOf(Section::kDeclarations) && !hold_declarations_) continue;
    rt_.DeleteSpill(Place::kSectionDelete, names_[i]);
  }
  if (region_made_) rt_.DeleteSpill(Place::kSectionDelete, names_[3]);
}

}  // namespace

void ComposeModern(Runtime& rt, const Text& control, const Text& output_path,
                   const std::vector<Text>& includes, long include_count) {
  const std::vector<Text> names = {rt.Literal(Place::kSectionNames, kDeclarationsFileName),
                                   rt.Literal(Place::kSpillName, kSpillFileName),
                                   rt.Literal(Place::kSectionNames, kProceduresFileName),
                                   rt.Literal(Place::kSectionNames, kRegionFileName)};
  // The section files are the run's own, as the spill file is.
  for (const Text& name : names) {
    rt.RefuseSameFile(name.view() == kSpillFileName ? Place::kSpillRefuse : Place::kSectionRefuse,
                      name, includes, output_path);
  }
  RefuseDepfileOverInputs(rt, control, output_path, includes);
  // The output's open takes the path this last test looked up.
  rt.RefuseSameFile(Place::kRefuseSameFile, output_path, includes, control);
  const int output = rt.FreeFile(Place::kOutputNumber);
  rt.Open(Place::kOutputOpen, output_path, output, Mode::kOutput);
  std::vector<Text> guarded = names;
  guarded.push_back(control);
  rt.RefuseOpenSameFile(Place::kOutputCheck, output, includes, guarded);
  WriteHeader(rt, output, output_path);
  ModernMerge merge(rt, output, output_path, includes, names);
  for (long index = 0; index < include_count; ++index) {
    rt.notes().include_index = index;
    PrintProgress(rt, includes[index], index, include_count - 1);
    merge.MergeListed(index);
  }
  merge.Finish();
  rt.Close(Place::kOutputClose, output);
}

}  // namespace incjoin

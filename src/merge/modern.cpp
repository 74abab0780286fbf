#include "merge/modern.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "merge/build.h"
#include "merge/output_steps.h"
#include "merge/run_files.h"
#include "merge/units.h"

namespace incjoin {

namespace {

constexpr int kSections = 3;

int IndexOf(Section section) { return static_cast<int>(section); }

unsigned BitOf(Section section) { return 1u << IndexOf(section); }

// The latest of the sections in `sections` (declarations when none).
Section LatestOf(unsigned sections) {
  return sections == 0 ? Section::kDeclarations
                       : static_cast<Section>(std::bit_width(sections) - 1);
}

const char* SectionWords(Section section) {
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

// The files of the run's own, by their place in the list of names ComposeModern makes.
enum FileName : int {
  kDeclarationsFile = 0,
  kStatementsFile = 1,
  kProceduresFile = 2,
  kRegionFile = 3,
  kHeldFile = 4,
  kFirstPieceFile = 5,
  kFileNames = kFirstPieceFile + kSections,
};

// Where the units read at the base of a file (in no region of its own) go.
enum class Context {
  /// To their sections.
  kTop,
  /// To the pieces of a checking region that opened at the top of its file: one per section,
  /// each wrapped in the region's lines, when its units are of more than one section.
  kPieces,
  /// To those pieces, from the top of a file that an $INCLUDE at kPieces brought in: its lines
  /// stand where the $INCLUDE did, so a $CHECKING:ON there ends the region, and the rest of the
  /// file goes to the sections.
  kPiecesHeld,
  /// To the file that holds a region, in their order: the top of a file that an $INCLUDE inside
  /// a region brought in.
  kHeld,
};

bool InPieces(Context context) {
  return context == Context::kPieces || context == Context::kPiecesHeld;
}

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
  /// A line read (and counted) inside a block that ends the branch of a region around the
  /// block: it is the next line to take.
  Text pending;
  bool has_pending = false;

  /// "a.bi:12": the line read last.
  std::string Where() const { return LocationIn(shown, line); }
  /// "a.bi:12" for line `at`.
  std::string At(long at) const { return LocationIn(shown, at); }
};

// What a line is to the routers: a unit of one line, the line after one that goes on, or a line
// the unit logic has to see (a block, a region, an $INCLUDE, ...).
enum class Taken { kNo, kUnitLine, kContinuation };

// A region open in the file being read, whose lines are held whole: a conditional region or a
// checking region.
struct Level {
  /// kIf or kCheckingOff.
  LineKind kind = LineKind::kIf;
  /// Its opening line.
  long line = 0;
  /// What the notes said of the block or region open around it.
  long outer_line = 0;
  const char* outer_what = "";
  const char* outer_end = "";
  // For a conditional region: its branches, to tell one that chooses the opening line of a
  // procedure.
  /// The line that began the branch being read ($IF, $ELSEIF or $ELSE).
  long branch = 0;
  /// The procedure the branch being read leaves open (kSub, kFunction), else kLine.
  LineKind open = LineKind::kLine;
  /// Whether it has an $ELSE.
  bool has_else = false;
  /// The procedure the first branch that left one open left open, and that branch's line.
  LineKind opened = LineKind::kLine;
  long opened_branch = 0;
  /// A branch that left none open, and one that left the other kind open (0: none).
  long closed_branch = 0;
  long other_branch = 0;
};

// Where a run of lines passed by a router stopped: inside a block (its kind and opening line,
// else kLine), or before a blank line that the comments held stand before.
struct PassedBlock {
  LineKind block = LineKind::kLine;
  long block_line = 0;
  bool where_they_stand = false;
};

// Whether a line is a metacommand ("$" first once blanks are skipped).
bool IsMetacommandLine(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at < line.size() && line[at] == '$';
}

// Whether a held line goes to the declarations when no unit takes it: a blank line, or a
// comment that begins with an apostrophe (a REM line is a statement).
bool HeldAmongDeclarations(std::string_view line) {
  const std::string_view text = TrimBlanks(line);
  return text.empty() || text[0] == '\'';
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
  if (IsAbsolutePath(path)) return std::string(path);
  const size_t slash = including.find_last_of("/\\");
  if (slash == std::string_view::npos) return Tidied(path);
  return Tidied(std::string(including.substr(0, slash + 1)) + std::string(path));
}

bool StartsWithByteOrderMark(std::string_view line) {
  return line.substr(0, kByteOrderMark.size()) == kByteOrderMark;
}

// A file merged in this run, to merge none twice.
struct MergedFile {
  uint64_t volume = 0;
  uint64_t file_id = 0;
  /// Where it was merged: the control file's line of a listed include, or the $INCLUDE line.
  std::string by;
  /// Whether it was merged inside a conditional region (a checking region alone makes nothing
  /// conditional).
  bool conditional = false;
};

class ModernMerge {
 public:
  // A merge into the output open under `output` at `output_path`, and its procedures into the
  // procedures output open under `procedures` at `procedures_path` (0: none, they go to the
  // output). The declarations go straight to a regular output file; to any other they are held,
  // as the other sections are.
  ModernMerge(Runtime& rt, int output, const Text& output_path, int procedures,
              const Text& procedures_path, const std::vector<Text>& includes,
              const std::vector<Text>& file_names)
      : rt_(rt),
        output_(output),
        output_path_(output_path),
        procedures_(procedures),
        procedures_path_(procedures_path),
        includes_(includes),
        names_(file_names),
        hold_declarations_(!rt.IsRegularFile(Place::kOutputCheck, output)) {}

  // Merges the listed include at `index`; the first makes the section files.
  void MergeListed(long index);
  // Writes the sections to the output after the header block, and removes their files.
  void Finish();
  // After a failure or an interruption: closes the files only --modern makes and removes
  // them, whatever fails on the way.
  void RemoveOwnFiles() noexcept;

  // The routers of Runtime::PassLines, which take the lines that need no unit logic. Decide
  // leaves in `found` the class of a line it did not take for a continuation, for the caller that
  // goes on with the line; `checking_ends` says whether a checking region is open there, which
  // a $CHECKING:ON ends and a $CHECKING:OFF leaves as it is.
  Taken Decide(FileState& file, bool checking_ends, std::string_view line, Section* section,
               LineClass* found);
  // Decide for a line that is no continuation, classified as `found`.
  Taken Sort(FileState& file, bool checking_ends, const LineClass& found, Section* section);
  bool no_prefix() const { return no_prefix_; }
  // Whether lines are held, waiting for the line after them.
  bool holding() const { return held_lines_ > 0; }
  bool held_on_disk() const { return held_file_ != 0; }
  bool later_names() const { return later_names_; }
  // Holds a comment line at the top of a file in memory; false when the line would take more
  // room than is left there, or once the lines held have gone to the held file (the lines that
  // follow them are held there too).
  bool HoldInMemory(std::string_view line);
  // The lines held in memory, each with its line end, to be written at once: none are held
  // then.
  std::string_view TakeHeld();
  void NoteInRegion(Taken taken, std::string_view line, Section section);
  void NoteBlockInRegion(Section section) { region_sections_ |= BitOf(section); }
  int SectionFile(Section section) const { return section_files_[IndexOf(section)]; }
  static Place WritePlaceOf(Section section) {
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
  // Where the lines of a unit go: the context of the file's base, and whether a region is open
  // in the file (its lines then go whole to the region file).
  struct Sink {
    Context context;
    bool whole;
  };

  void MakeSections();
  // Moves the declarations written to the output into their section file, and starts the
  // output over with its header block: for the $INCLUDEONCE line that must come before them.
  void HoldDeclarations();
  void MergeFile(FileState& file, const Text& path, Context context);
  void ScanGuard(FileState& file, const Text& path);
  void Units(FileState& file, Context context);
  // Passes the lines that are units of one line from block to block, many at a time, at the top
  // of a file or in a region; `read` and `at_end` name the places of the reads of the next block.
  // Each is a function of its own, so that the line loop inside is compiled tight for its
  // router.
  [[gnu::noinline]] PassedBlock PassTopLines(FileState& file, Place read, Place at_end);
  [[gnu::noinline]] PassedBlock PassRegionLines(FileState& file, bool checking_ends, Place read,
                                                Place at_end);
  // A unit of one line, or a line of one that goes on.
  void Put(Sink sink, std::string_view line, Section section, Taken taken);
  // A block whose opening line `line` was read: false when the branch of the region around it
  // ends with the block still open.
  bool Block(FileState& file, Sink sink, long ifs, LineKind kind, std::string_view line);
  // Reads the lines of a block after its first to `destination`, up to its closing line: true;
  // with `watch`, false at a line that ends the branch of the region around the block, which
  // is left pending. A block that reaches the end of its file ends the run (error 62), naming
  // its line `first`.
  bool Body(FileState& file, LineKind kind, int destination, Place write, bool watch, long first);
  // A region at the base of a file: the region file is made, and the region's lines go there.
  void StartRegion(std::string_view line);
  // Its end: it goes whole to the latest section of its units (at least `least`).
  void FinishRegion(FileState& file, Context context, long at, Section least);
  // A checking region at the top of a file, whose units are sorted into pieces by section.
  void CheckingRegion(FileState& file, std::string_view line);
  // Its end: each piece, closed when the region is split or has its $CHECKING:ON, goes to its
  // section.
  void WritePieces();
  // The branch being read of the conditional region `level` has ended.
  static void EndBranch(Level& level);
  // At the $END IF of `level`: the kind of procedure whose opening line it chooses (every
  // branch leaves one of that kind open), else kLine; error 62 when only some branches leave
  // one open, or procedures of two kinds.
  LineKind ChosenProcedure(const FileState& file, const Level& level);
  void Expand(FileState& file, Context context, std::string_view path);
  // Notes the names a $LET, $IF or $ELSEIF line (of kind `kind`) of the unit being read sets
  // or tests.
  void NoteNames(std::string_view line, LineKind kind);
  void NoteName(std::string name, bool sets);
  // The unit being read, whose first line is line `first` of `file` and whose section is
  // `own`, has ended: the section the precompiler's order puts it in, in merge order, no
  // earlier than that of each earlier unit that set a name it sets or tests, nor of each
  // earlier unit that tested a name it sets. A note says when that is a later one.
  Section EndUnit(const FileState& file, long first, Section own);
  // A warning at `where`: each names one unit or region, so each is given, however many a file
  // holds.
  void Warn(const std::string& where, const std::string& text);
  // The file merged earlier that the file open under `number` is, or nullptr.
  const MergedFile* EarlierMerge(int number) const;
  void Record(int number, std::string by, bool conditional);

  // Lines held until it is known where they go, in their order: in memory while they fit in
  // one block, else all in the held file.
  void Hold(std::string_view line);
  // At the top of a file: the comment lines held go in front of a unit of `section`; or, when
  // a blank line, the end of the file or a dropped line follows them, each where the line
  // rules put it (an apostrophe comment among the declarations, a REM line among the
  // statements).
  void WriteHeldBefore(Section section);
  void WriteHeldWhereTheyStand();
  // Writes the lines held to `destination`; `opening` where the lines held before a checking
  // region end (when the mark is set).
  void WriteHeld(int destination, Place write, std::string_view opening);
  // Closes the held file and opens it again for reading: the number it is open under.
  int ReadHeld();
  // Moves `count` lines (all when negative) of the held file open for reading under `from` to
  // `first`, with `split` those the line rules defer to `second`.
  void MoveHeld(int from, int first, int second, long count, bool split);
  // The piece of the checking region being read for `section`, made when it is the first
  // line of it, with the lines held written to it.
  int Piece(Section section);
  // Opens the run's own file `name` under a new number in `mode` (kOutput makes it, noted for
  // its removal); CloseOwn closes it.
  int OpenOwn(Place number, Place open, FileName name, Mode mode);
  void CloseOwn(Place place, FileName name);
  // Copies the run's own file `name`, written and closed, to `to`.
  void CopyOwn(FileName name, int to, Place number, Place open, const PassPlaces& places,
               Place close);

  Runtime& rt_;
  int output_;
  const Text& output_path_;
  /// The procedures output (0: none) and its path.
  int procedures_;
  const Text& procedures_path_;
  const std::vector<Text>& includes_;
  /// The names of the run's own files, by FileName.
  const std::vector<Text>& names_;
  /// Whether the declarations are held in their section file (else written to the output).
  bool hold_declarations_;
  /// The section files, open for writing from the first include on (0: not yet made); the
  /// output for the declarations, unless they are held.
  int section_files_[kSections] = {};
  /// The region file while a region is read, else 0.
  int region_file_ = 0;
  /// The sections of the units read in the region so far.
  unsigned region_sections_ = 0;
  /// The run's own files made in this run, by FileName bit, and the numbers they are open
  /// under (0: not open).
  unsigned made_ = 0;
  int open_[kFileNames] = {};
  /// Whether a file merged had an $INCLUDEONCE line or a guard.
  bool include_once_ = false;
  /// Whether a $NOPREFIX line was merged: DEFINE is _DEFINE from then on.
  bool no_prefix_ = false;
  std::vector<MergedFile> merged_;

  /// The lines held: in memory, each with its CR LF as the line writer writes it, or in the
  /// held file (open for writing under held_file_).
  std::array<char, kBlockSize> held_bytes_ = {};
  size_t held_used_ = 0;
  /// Where each line held in memory ends, its CR LF taken: a line may hold a CR of its own
  /// (one right after an LF, which the line reader keeps).
  std::array<uint16_t, kBlockSize / 2> held_ends_ = {};
  long held_lines_ = 0;
  int held_file_ = 0;
  /// How many of the lines held stand before the opening line of the checking region being
  /// read, which is written between them and the rest; -1 when it is written already.
  long held_mark_ = -1;

  /// The precompiler names met so far, each with what the units that set and tested it became
  /// (see EndUnit), and the names that the unit being read sets or tests, by their index there.
  struct NameUse {
    std::string name;
    /// The latest section of a unit that set it, and where that unit begins; -1: none yet.
    int set = -1;
    std::string set_by;
    /// The same for the units that tested it.
    int tested = -1;
    std::string tested_by;
    /// Whether the unit being read sets it, and whether it tests it.
    bool sets = false;
    bool tests = false;
  };
  std::vector<NameUse> uses_;
  std::unordered_map<std::string, size_t> use_of_;
  std::vector<size_t> unit_names_;
  /// Whether a unit after the declarations set or tested a name: a declaration block may then
  /// have to go after them too, and is held until its end.
  bool later_names_ = false;

  /// The checking region being read at the top of a file: its pieces by section (0: none yet),
  /// its opening line, and its closing line once read.
  int pieces_[kSections] = {};
  /// Which checking region that is, by the count of those begun (0: none is read): one may end
  /// in a file that an $INCLUDE inside brought in.
  long checking_region_ = 0;
  long checking_regions_ = 0;
  std::string checking_open_;
  std::string checking_close_;
  /// The section of the last unit put in a piece.
  Section last_piece_ = Section::kDeclarations;
};

// What the routers of the units of one line share: the TYPE or library block whose lines they
// pass with the lines around it (its lines go where its opening line went: the declarations),
// and the places of their system calls.
struct PassingRouter {
  FileState& file;
  Place read;
  Place at_end;
  Place write;
  /// The block whose lines are passed (kLine: none), and its opening line.
  LineKind block = LineKind::kLine;
  long block_line = 0;

  // The lines of a block, where no rule is tested; one with a metacommand is for the unit
  // logic (its names count).
  LineRoute BlockLine(std::string_view line) {
    const std::string_view text = TrimBlanks(line);
    if (!text.empty() && text[0] == '$') return LineRoute::kStop;
    ++file.line;
    if (ClosesBlock(block, text)) block = LineKind::kLine;
    return LineRoute::kFirst;
  }
  // Takes the opening line of a TYPE or library block.
  void Opens(LineKind kind) {
    ++file.line;
    block = kind;
    block_line = file.line;
  }
  Place PlaceOf(PassStep step) const {
    if (block != LineKind::kLine) {
      return PassPlaces{Place::kUnitBlockRead, Place::kUnitBlockRead, write}.Of(step);
    }
    return PassPlaces{at_end, read, write}.Of(step);
  }
};

// Routes the lines at the top of a file that are units of one line to their sections, the
// declarations first, the statements second; holds a run of comments until the line after it
// shows where it goes. Stops at every other line.
struct TopRouter : PassingRouter {
  ModernMerge& merge;
  /// Whether the comment lines held go each where the line rules put it before the line it
  /// stopped at (a blank line).
  bool where_they_stand = false;

  LineRoute operator()(std::string_view line) {
    if (block != LineKind::kLine) return BlockLine(line);
    if (file.continuing >= 0) {
      // A line that a line before goes on in.
      const Section section = static_cast<Section>(file.continuing);
      if (!Continues(line)) file.continuing = -1;
      return Taking(section, LineRoute::kFirst);
    }
    const LineClass found = Classify(line, merge.no_prefix());
    if (found.comment) {
      // A run of comments goes with the unit below it.
      if (!merge.HoldInMemory(line)) return LineRoute::kStop;
      ++file.line;
      return LineRoute::kTaken;
    }
    Section section;
    const Taken how = merge.Sort(file, false, found, &section);
    if (how == Taken::kNo) {
      // A TYPE or library block goes whole to the declarations, the comments held in front.
      if ((found.kind != LineKind::kType && found.kind != LineKind::kLibrary) ||
          merge.held_on_disk() || merge.later_names()) {
        return LineRoute::kStop;
      }
      Opens(found.kind);
      write = ModernMerge::WritePlaceOf(Section::kDeclarations);
      return merge.holding() ? LineRoute::kFirstAfterHeld : LineRoute::kFirst;
    }
    const bool blank = found.blank;
    if (merge.holding()) {
      // The comments held go in front of a unit of one line, which takes them along to its
      // section; a blank line after them leaves them where they stand.
      if (blank || merge.held_on_disk()) {
        file.continuing = -1;  // decided again when the line is read
        where_they_stand = blank;
        return LineRoute::kStop;
      }
      return Taking(section, LineRoute::kFirstAfterHeld);
    }
    return Taking(section, blank ? LineRoute::kFirstAsEmpty : LineRoute::kFirst);
  }
  // Takes a line of `section`: to the second file for a statement, else routed `first`.
  LineRoute Taking(Section section, LineRoute first) {
    ++file.line;
    write = ModernMerge::WritePlaceOf(section);
    if (section != Section::kStatements) return first;
    return first == LineRoute::kFirstAfterHeld ? LineRoute::kSecondAfterHeld : LineRoute::kSecond;
  }
  std::string_view TakeHeld() { return merge.TakeHeld(); }
};

// Routes the lines of a region that are units of one line whole to the region file, noting their
// sections; stops at every other.
struct RegionRouter : PassingRouter {
  ModernMerge& merge;
  bool checking_ends;

  LineRoute operator()(std::string_view line) {
    if (block != LineKind::kLine) return BlockLine(line);
    Section section;
    LineClass found;
    const Taken how = merge.Decide(file, checking_ends, line, &section, &found);
    if (how == Taken::kNo) {
      if (found.kind != LineKind::kType && found.kind != LineKind::kLibrary) {
        return LineRoute::kStop;
      }
      Opens(found.kind);
      merge.NoteBlockInRegion(Section::kDeclarations);
      return LineRoute::kFirst;
    }
    ++file.line;
    merge.NoteInRegion(how, line, section);
    return LineRoute::kFirst;
  }
};

// Routes the lines of a block to where its opening line went, up to and with its closing line;
// stops at a line that begins with "$", which the unit logic reads.
struct UnitBlockRouter {
  FileState& file;
  LineKind kind;
  Place write;

  LineRoute operator()(std::string_view line) {
    if (IsMetacommandLine(line)) return LineRoute::kStop;
    ++file.line;
    return ClosesBlock(kind, line) ? LineRoute::kFirstThenEnd : LineRoute::kFirst;
  }
  Place PlaceOf(PassStep step) const {
    return PassPlaces{Place::kUnitBlockRead, Place::kUnitBlockRead, write}.Of(step);
  }
};

// Routes the lines of the held file: `*left` of them (all when negative), the comments that the
// line rules defer to the second file with `split`.
struct HeldRouter {
  long* left;
  bool split;

  LineRoute operator()(std::string_view line) const {
    if (*left == 0) return LineRoute::kStop;
    if (*left > 0) --*left;
    return split && !HeldAmongDeclarations(line) ? LineRoute::kSecond : LineRoute::kFirst;
  }
  Place PlaceOf(PassStep step) const {
    return PassPlaces{Place::kHeldCopyAtEnd, Place::kHeldCopyRead, Place::kHeldCopyWrite}.Of(step);
  }
};

Taken ModernMerge::Decide(FileState& file, bool checking_ends, std::string_view line,
                          Section* section, LineClass* found) {
  if (file.continuing >= 0) {
    *section = static_cast<Section>(file.continuing);
    if (!Continues(line)) file.continuing = -1;
    return Taken::kContinuation;
  }
  *found = Classify(line, no_prefix_);
  return Sort(file, checking_ends, *found, section);
}

Taken ModernMerge::Sort(FileState& file, bool checking_ends, const LineClass& found,
                        Section* section) {
  if (found.no_prefix) no_prefix_ = true;
  if (found.kind == LineKind::kLine) {
    *section = found.declaration ? Section::kDeclarations : Section::kStatements;
  } else if (found.kind == LineKind::kMetacommand ||
             (found.kind == LineKind::kCheckingOn && !checking_ends) ||
             (found.kind == LineKind::kCheckingOff && checking_ends)) {
    // A $CHECKING:ON that ends no region, and a $CHECKING:OFF inside an open checking region
    // (which opens none: the next $CHECKING:ON still ends the region open), are metacommands.
    *section = Section::kDeclarations;
  } else {
    return Taken::kNo;
  }
  if (found.continues) file.continuing = IndexOf(*section);
  return Taken::kUnitLine;
}

void ModernMerge::NoteInRegion(Taken taken, std::string_view line, Section section) {
  // Blank and comment lines stand anywhere: they decide no region's section.
  if (taken == Taken::kUnitLine && !IsBlank(line) && !IsComment(line)) {
    region_sections_ |= BitOf(section);
  }
}

void ModernMerge::Put(Sink sink, std::string_view line, Section section, Taken taken) {
  if (sink.whole) {
    rt_.WriteLine(Place::kWriteRegion, region_file_, line);
    NoteInRegion(taken, line, section);
  } else if (InPieces(sink.context)) {
    // In a checking region split by section, the lines that decide none go with the unit after
    // them, so that a region of one section stays whole.
    if (taken == Taken::kUnitLine && (IsBlank(line) || IsComment(line))) {
      Hold(line);
    } else {
      rt_.WriteLine(Place::kWritePiece, Piece(section), line);
    }
  } else {
    if (taken == Taken::kUnitLine && IsComment(line)) {
      Hold(line);
      return;
    }
    const bool empty =
        taken == Taken::kUnitLine && section == Section::kDeclarations && IsBlank(line);
    if (empty) {
      WriteHeldWhereTheyStand();
    } else {
      WriteHeldBefore(section);
    }
    rt_.WriteLine(WritePlaceOf(section), SectionFile(section), empty ? std::string_view() : line);
  }
}

void ModernMerge::Warn(const std::string& where, const std::string& text) {
  rt_.diagnostics().Tell(where, "warning", text);
}

void ModernMerge::EndBranch(Level& level) {
  if (level.open == LineKind::kLine) {
    if (level.closed_branch == 0) level.closed_branch = level.branch;
  } else if (level.opened == LineKind::kLine) {
    level.opened = level.open;
    level.opened_branch = level.branch;
  } else if (level.open != level.opened && level.other_branch == 0) {
    level.other_branch = level.branch;
  }
  level.open = LineKind::kLine;
}

LineKind ModernMerge::ChosenProcedure(const FileState& file, const Level& level) {
  if (level.opened == LineKind::kLine) return LineKind::kLine;
  const std::string opened = std::string("a ") + WordsOf(level.opened).what + " open in its " +
                             "branch at line " + std::to_string(level.opened_branch);
  std::string why;
  if (!level.has_else) {
    why = " but has no $ELSE, where none is left open";
  } else if (level.closed_branch != 0) {
    why = " but none in its branch at line " + std::to_string(level.closed_branch);
  } else if (level.other_branch != 0) {
    why = std::string(" and a ") +
          WordsOf(level.opened == LineKind::kSub ? LineKind::kFunction : LineKind::kSub).what +
          " in its branch at line " + std::to_string(level.other_branch);
  } else {
    return level.opened;
  }
  rt_.Fail(Place::kRegionBranches, error::kInputPastEndOfFile, file.At(level.line),
           "the $IF region that begins here leaves " + opened + why +
               "; a region that chooses the first line of a procedure opens one of the same kind "
               "in every branch");
}

void ModernMerge::Units(FileState& file, Context context) {
  // A region that opens inside a region goes on in this loop, not in a call of its own: how
  // deep regions nest is bounded by nothing but the file's length.
  std::vector<Level> levels;
  // The conditional regions among them.
  long ifs = 0;
  // Whether the outermost of them is a region at the base of the file, which the region file
  // was made for.
  bool started = false;
  RunNotes& notes = rt_.notes();
  // The checking region whose pieces the units go to, in pieces.
  const long region = checking_region_;
  auto enter = [&](LineKind kind, std::string_view line) {
    Level level;
    level.kind = kind;
    level.line = file.line;
    level.branch = file.line;
    level.outer_line = notes.open_unit_line;
    level.outer_what = notes.open_unit;
    level.outer_end = notes.open_unit_end;
    if (levels.empty() && context != Context::kHeld) {
      StartRegion(line);
      started = true;
    } else {
      rt_.WriteLine(Place::kWriteRegion, region_file_, line);
    }
    NoteNames(line, kind);
    notes.open_unit_line = file.line;
    notes.open_unit = WordsOf(kind).what;
    notes.open_unit_end = WordsOf(kind).end;
    ifs += kind == LineKind::kIf;
    levels.push_back(level);
  };
  // The innermost region has ended; a region at the base of the file goes to its section
  // (at least `least`) unless `finish` is false.
  auto leave = [&](bool finish, Section least) {
    const Level level = levels.back();
    levels.pop_back();
    ifs -= level.kind == LineKind::kIf;
    notes.open_unit_line = level.outer_line;
    notes.open_unit = level.outer_what;
    notes.open_unit_end = level.outer_end;
    if (levels.empty() && started && finish) {
      started = false;
      FinishRegion(file, context, level.line, least);
    }
  };
  // The checking regions inside the innermost conditional region end with its branch.
  auto end_checking = [&] {
    while (levels.back().kind != LineKind::kIf) leave(true, Section::kDeclarations);
  };
  auto innermost_if = [&]() -> Level& {
    size_t at = levels.size();
    while (levels[at - 1].kind != LineKind::kIf) --at;
    return levels[at - 1];
  };
  for (;;) {
    const Sink sink{context, !levels.empty() || context == Context::kHeld};
    const bool checking_ends =
        levels.empty() ? InPieces(context) : levels.back().kind == LineKind::kCheckingOff;
    // A conditional region must end in its file: reading past the end is error 62.
    const bool at_if = !levels.empty() && levels.back().kind == LineKind::kIf;
    const Place read = at_if ? Place::kRegionRead : Place::kUnitsRead;
    Text raw;
    if (file.has_pending) {
      raw = std::move(file.pending);
      file.has_pending = false;
    } else {
      // The lines that are units of their own are passed from block to block, many at a time;
      // the first line of a file is read alone (a byte-order mark may begin it), and the lines
      // for the pieces of a checking region one at a time.
      const Place at_end = at_if ? Place::kRegionRead : Place::kUnitsAtEnd;
      PassedBlock passed;
      if (file.line > 0 && sink.whole) {
        passed = PassRegionLines(file, checking_ends, read, at_end);
      } else if (file.line > 0 && !InPieces(context)) {
        passed = PassTopLines(file, read, at_end);
      }
      if (passed.block != LineKind::kLine) {
        // The run stopped inside a block: its other lines are read here.
        Body(file, passed.block, sink.whole ? region_file_ : SectionFile(Section::kDeclarations),
             sink.whole ? Place::kWriteRegion : WritePlaceOf(Section::kDeclarations), false,
             passed.block_line);
        if (!sink.whole) EndUnit(file, passed.block_line, Section::kDeclarations);
        continue;
      }
      if (passed.where_they_stand) {
        WriteHeldWhereTheyStand();
        continue;
      }
      if (!at_if && rt_.AtEnd(Place::kUnitsAtEnd, file.number)) {
        // A checking region may run to the end; the region around it may not.
        if (!levels.empty()) {
          leave(true, Section::kDeclarations);
          continue;
        }
        if (context == Context::kTop) WriteHeldWhereTheyStand();
        return;
      }
      raw = rt_.ReadLine(read, file.number);
      ++file.line;
    }
    std::string_view line = raw.view();
    if (file.line == 1 && StartsWithByteOrderMark(line)) line.remove_prefix(kByteOrderMark.size());
    Section section;
    LineClass found;
    const Taken taken = Decide(file, checking_ends, line, &section, &found);
    if (taken != Taken::kNo) {
      Put(sink, line, section, taken);
      continue;
    }
    switch (found.kind) {
      case LineKind::kType:
      case LineKind::kLibrary:
      case LineKind::kSub:
      case LineKind::kFunction:
        // A procedure that its branch leaves open stays open in the innermost $IF region.
        if (!Block(file, sink, ifs, found.kind, line)) innermost_if().open = found.kind;
        break;
      case LineKind::kIf:
        if (context == Context::kTop && levels.empty() && !file.guard.empty() && !file.guard_open &&
            !file.guard_done) {
          file.guard_open = true;  // the guard's own $IF: its lines are sorted as any
          WriteHeldWhereTheyStand();
          break;
        }
        enter(LineKind::kIf, line);
        break;
      case LineKind::kCheckingOff:
        if (context == Context::kTop && levels.empty()) {
          CheckingRegion(file, line);
        } else {
          enter(LineKind::kCheckingOff, line);
        }
        break;
      case LineKind::kCheckingOn:
        // Only here where it ends a checking region.
        if (levels.empty()) {
          checking_close_ = std::string(line);
          if (context == Context::kPieces) return;
          // In a file that an $INCLUDE inside the region brought in: the region ends here, and
          // the units after it go to their sections.
          WritePieces();
          notes.open_unit_line = 0;
          context = Context::kTop;
          break;
        }
        rt_.WriteLine(Place::kWriteRegion, region_file_, line);
        leave(true, Section::kDeclarations);
        break;
      case LineKind::kElse:
      case LineKind::kElseIf:
        NoteNames(line, found.kind);
        if (ifs > 0) {
          end_checking();
          Level& level = levels.back();
          EndBranch(level);
          level.branch = file.line;
          level.has_else = level.has_else || found.kind == LineKind::kElse;
          rt_.WriteLine(Place::kWriteRegion, region_file_, line);
          break;
        }
        Warn(file.Where(),
             Quoted(TrimBlanks(line)) + " stands in no $IF region; taken as a line of its own");
        Put(sink, line,
            sink.whole ? Section::kDeclarations : EndUnit(file, file.line, Section::kDeclarations),
            Taken::kUnitLine);
        break;
      case LineKind::kEndIf: {
        if (ifs > 0) {
          end_checking();
          EndBranch(levels.back());
          rt_.WriteLine(Place::kWriteRegion, region_file_, line);
          const LineKind chosen = ChosenProcedure(file, levels.back());
          const long at = levels.back().line;
          if (chosen == LineKind::kLine) {
            leave(true, Section::kDeclarations);
            break;
          }
          // The region chooses the opening line of a procedure: with the lines up to its
          // closing line it is one procedure unit.
          leave(false, Section::kProcedures);
          region_sections_ |= BitOf(Section::kProcedures);
          if (!Body(file, chosen, region_file_, Place::kWriteRegion, ifs > 0, at)) {
            innermost_if().open = chosen;
          } else if (levels.empty() && started) {
            started = false;
            FinishRegion(file, context, at, Section::kProcedures);
          }
          break;
        }
        if (file.guard_open && (context == Context::kTop || context == Context::kPieces)) {
          // The guard's $END IF, which also ends a checking region open inside it.
          while (!levels.empty()) leave(true, Section::kDeclarations);
          file.guard_open = false;
          file.guard_done = true;
          if (context == Context::kPieces) return;
          WriteHeldWhereTheyStand();
          break;
        }
        Warn(file.Where(),
             Quoted(TrimBlanks(line)) + " ends no $IF region; taken as a line of its own");
        Put(sink, line, Section::kDeclarations, Taken::kUnitLine);
        break;
      }
      case LineKind::kLet:
        NoteNames(line, LineKind::kLet);
        Put(sink, line,
            sink.whole ? Section::kDeclarations : EndUnit(file, file.line, Section::kDeclarations),
            Taken::kUnitLine);
        break;
      case LineKind::kIncludeOnce:
        if (context == Context::kTop && !sink.whole) {
          include_once_ = true;
          WriteHeldWhereTheyStand();
          break;
        }
        // Inside a region it stays as written, and makes nothing include-once.
        Put(sink, line, Section::kDeclarations, Taken::kUnitLine);
        break;
      case LineKind::kInclude:
        if (context == Context::kTop && !sink.whole) WriteHeldWhereTheyStand();
        Expand(file,
               sink.whole          ? Context::kHeld
               : InPieces(context) ? Context::kPiecesHeld
                                   : Context::kTop,
               found.path);
        if (!sink.whole && InPieces(context) && checking_region_ != region) {
          // The region ended in the file brought in: what follows goes to the sections.
          if (context == Context::kPieces) return;
          context = Context::kTop;
        }
        break;
      case LineKind::kStrayEnd:
        Warn(file.Where(), Quoted(TrimBlanks(line)) + " ends no block; taken as a line of its own");
        Put(sink, line, Section::kStatements, Taken::kUnitLine);
        if (Continues(line)) file.continuing = IndexOf(Section::kStatements);
        break;
      case LineKind::kLine:
      case LineKind::kMetacommand:
        break;  // taken above
    }
  }
}

PassedBlock ModernMerge::PassTopLines(FileState& file, Place read, Place at_end) {
  TopRouter router{{file, read, at_end, Place::kWriteDeclarations}, *this};
  rt_.PassLines(file.number, SectionFile(Section::kDeclarations), SectionFile(Section::kStatements),
                false, router);
  return {router.block, router.block_line, router.where_they_stand};
}

PassedBlock ModernMerge::PassRegionLines(FileState& file, bool checking_ends, Place read,
                                         Place at_end) {
  RegionRouter router{{file, read, at_end, Place::kWriteRegion}, *this, checking_ends};
  rt_.PassLines(file.number, region_file_, region_file_, false, router);
  return {router.block, router.block_line, false};
}

bool ModernMerge::Block(FileState& file, Sink sink, long ifs, LineKind kind,
                        std::string_view line) {
  const bool procedure = kind == LineKind::kSub || kind == LineKind::kFunction;
  const Section section = procedure ? Section::kProcedures : Section::kDeclarations;
  const long first = file.line;
  if (!sink.whole && !procedure && later_names_) {
    // A declaration block may set or test a name that puts it after the declarations: it is
    // held to its end.
    StartRegion(line);
    NoteBlockInRegion(section);
    Body(file, kind, region_file_, Place::kWriteRegion, false, first);
    FinishRegion(file, sink.context, first, section);
    return true;
  }
  int destination;
  Place write;
  if (sink.whole) {
    destination = region_file_;
    write = Place::kWriteRegion;
    NoteBlockInRegion(section);
  } else if (InPieces(sink.context)) {
    destination = Piece(section);
    write = Place::kWritePiece;
  } else {
    WriteHeldBefore(section);
    destination = SectionFile(section);
    write = WritePlaceOf(section);
  }
  rt_.WriteLine(write, destination, line);
  // A procedure inside a conditional region may be left open by its branch.
  const bool watch = procedure && ifs > 0;
  // A procedure of one line (SUB P: x = 1: END SUB) has no more.
  if (ClosesBlock(kind, line) || Body(file, kind, destination, write, watch, first)) {
    // A block at the top goes no later than its section: a declaration block that could go
    // later is held above.
    if (!sink.whole) EndUnit(file, first, section);
    return true;
  }
  return false;
}

bool ModernMerge::Body(FileState& file, LineKind kind, int destination, Place write, bool watch,
                       long first) {
  OpenUnitNote open(rt_.notes(), first, WordsOf(kind).what, WordsOf(kind).end);
  // The conditional regions opened inside the block, which its own $END IF lines end.
  long depth = 0;
  for (;;) {
    // The metacommands inside are read here: the names they set or test count.
    UnitBlockRouter router{file, kind, write};
    if (rt_.PassLines(file.number, destination, destination, false, router).ended) return true;
    Text raw = rt_.ReadLine(Place::kUnitBlockRead, file.number);
    ++file.line;
    if (IsMetacommandLine(raw.view())) {
      const LineKind met = Classify(raw.view()).kind;
      NoteNames(raw.view(), met);
      const bool ends_branch = depth == 0 && (met == LineKind::kElse || met == LineKind::kElseIf ||
                                              met == LineKind::kEndIf);
      if (watch && ends_branch) {
        file.pending = std::move(raw);
        file.has_pending = true;
        return false;
      }
      depth += met == LineKind::kIf;
      depth -= met == LineKind::kEndIf;
    }
    rt_.WriteLine(write, destination, raw);
    if (ClosesBlock(kind, raw.view())) return true;
  }
}

void ModernMerge::StartRegion(std::string_view line) {
  region_file_ = OpenOwn(Place::kRegionNumber, Place::kRegionMake, kRegionFile, Mode::kOutput);
  region_sections_ = 0;
  rt_.WriteLine(Place::kWriteRegion, region_file_, line);
}

void ModernMerge::FinishRegion(FileState& file, Context context, long at, Section least) {
  CloseOwn(Place::kRegionClose, kRegionFile);
  region_file_ = 0;
  const Section section = EndUnit(file, at, LatestOf(region_sections_ | BitOf(least)));
  if (std::popcount(region_sections_) > 1) {
    std::string kinds;
    for (int i = 0; i < kSections; ++i) {
      if ((region_sections_ & (1u << i)) == 0) continue;
      if (!kinds.empty()) kinds += " and ";
      kinds += SectionWords(static_cast<Section>(i));
    }
    Warn(file.At(at), "this conditional region holds " + kinds + "; it is kept whole among the " +
                          SectionWords(section));
  }
  if (!InPieces(context)) WriteHeldBefore(section);
  const int to = InPieces(context) ? Piece(section) : SectionFile(section);
  CopyOwn(kRegionFile, to, Place::kRegionCopyNumber, Place::kRegionCopyOpen,
          {Place::kRegionCopyAtEnd, Place::kRegionCopyRead, Place::kRegionCopyWrite},
          Place::kRegionCopyClose);
}

void ModernMerge::CheckingRegion(FileState& file, std::string_view line) {
  checking_open_ = std::string(line);
  checking_close_.clear();
  last_piece_ = Section::kDeclarations;
  // The lines held now stand before the region's opening line.
  held_mark_ = held_lines_;
  const long region = ++checking_regions_;
  checking_region_ = region;
  {
    OpenUnitNote open(rt_.notes(), file.line, WordsOf(LineKind::kCheckingOff).what,
                      WordsOf(LineKind::kCheckingOff).end);
    Units(file, Context::kPieces);
  }
  // Unless a file that an $INCLUDE inside brought in ended it.
  if (checking_region_ == region) WritePieces();
}

void ModernMerge::WritePieces() {
  checking_region_ = 0;
  // The lines held at its end go with its last unit.
  Piece(last_piece_);
  int made = 0;
  for (int piece : pieces_) made += piece != 0;
  for (int i = 0; i < kSections; ++i) {
    if (pieces_[i] == 0) continue;
    // Each piece of a split region is closed; a region of one section stays as it was.
    const bool closed = !checking_close_.empty();
    if (made > 1 || closed) {
      rt_.WriteLine(Place::kWritePiece, pieces_[i],
                    closed ? std::string_view(checking_close_) : "$CHECKING:ON");
    }
    pieces_[i] = 0;
    CloseOwn(Place::kPieceClose, static_cast<FileName>(kFirstPieceFile + i));
    CopyOwn(static_cast<FileName>(kFirstPieceFile + i), section_files_[i], Place::kPieceCopyNumber,
            Place::kPieceCopyOpen,
            {Place::kPieceCopyAtEnd, Place::kPieceCopyRead, Place::kPieceCopyWrite},
            Place::kPieceCopyClose);
  }
}

int ModernMerge::Piece(Section section) {
  last_piece_ = section;
  int& piece = pieces_[IndexOf(section)];
  if (piece == 0) {
    piece = OpenOwn(Place::kPieceNumber, Place::kPieceMake,
                    static_cast<FileName>(kFirstPieceFile + IndexOf(section)), Mode::kOutput);
    if (held_mark_ < 0) rt_.WriteLine(Place::kWritePiece, piece, checking_open_);
  }
  if (held_lines_ > 0 || held_mark_ >= 0) WriteHeld(piece, Place::kWritePiece, checking_open_);
  return piece;
}

int ModernMerge::OpenOwn(Place number, Place open, FileName name, Mode mode) {
  const int file = rt_.FreeFile(number);
  // Noted before it is made: a make that fails on its way may leave the file.
  if (mode == Mode::kOutput) made_ |= 1u << name;
  rt_.OpenOwn(open, names_[name], file, mode);
  open_[name] = file;
  return file;
}

void ModernMerge::CloseOwn(Place place, FileName name) {
  const int file = open_[name];
  open_[name] = 0;
  rt_.Close(place, file);
}

void ModernMerge::CopyOwn(FileName name, int to, Place number, Place open, const PassPlaces& places,
                          Place close) {
  const int from = OpenOwn(number, open, name, Mode::kInput);
  CopyAllLines(rt_, from, to, places);
  CloseOwn(close, name);
}

void ModernMerge::RemoveOwnFiles() noexcept {
  // The run ends with the failure that brought it here: one on the way out changes nothing.
  for (int i = 0; i < kFileNames; ++i) {
    if (open_[i] == 0) continue;
    try {
      CloseOwn(Place::kSectionClose, FileName(i));
    } catch (...) {
      // Closed all the same.
    }
  }
  // The spill file stays, as after a failed run of the line rules.
  for (int i = 0; i < kFileNames; ++i) {
    if ((made_ & (1u << i)) == 0 || i == kStatementsFile) continue;
    try {
      rt_.DeleteOwn(Place::kSectionDelete, names_[i]);
    } catch (...) {
      // Left behind: another process holds it, or put another file at its name.
    }
  }
  made_ = 0;
}

bool ModernMerge::HoldInMemory(std::string_view line) {
  if (held_file_ != 0 || held_bytes_.size() - held_used_ < line.size() + 2) return false;
  if (!line.empty()) std::memcpy(held_bytes_.data() + held_used_, line.data(), line.size());
  held_bytes_[held_used_ + line.size()] = '\r';
  held_bytes_[held_used_ + line.size() + 1] = '\n';
  held_used_ += line.size() + 2;
  held_ends_[static_cast<size_t>(held_lines_)] = static_cast<uint16_t>(held_used_);
  ++held_lines_;
  return true;
}

std::string_view ModernMerge::TakeHeld() {
  const std::string_view held(held_bytes_.data(), held_used_);
  held_used_ = 0;
  held_lines_ = 0;
  return held;
}

namespace {

// The lines held in memory, `bytes` each with its CR LF and ending at `ends`, to `take(line)`
// in turn.
template <typename Take>
void ForEachHeld(const char* bytes, const uint16_t* ends, long lines, Take&& take) {
  size_t at = 0;
  for (long i = 0; i < lines; ++i) {
    take(std::string_view(bytes + at, ends[i] - at - 2));
    at = ends[i];
  }
}

}  // namespace

void ModernMerge::Hold(std::string_view line) {
  if (HoldInMemory(line)) return;
  if (held_file_ == 0) {
    // Beyond one block the lines wait on disk, those in memory first.
    held_file_ = OpenOwn(Place::kHeldNumber, Place::kHeldMake, kHeldFile, Mode::kOutput);
    ForEachHeld(held_bytes_.data(), held_ends_.data(), held_lines_,
                [&](std::string_view held) { rt_.WriteLine(Place::kHeldWrite, held_file_, held); });
    held_used_ = 0;
  }
  rt_.WriteLine(Place::kHeldWrite, held_file_, line);
  ++held_lines_;
}

void ModernMerge::WriteHeld(int destination, Place write, std::string_view opening) {
  long before = held_mark_;
  held_mark_ = -1;
  const long lines = held_lines_;
  held_lines_ = 0;
  if (held_file_ == 0) {
    ForEachHeld(held_bytes_.data(), held_ends_.data(), lines, [&](std::string_view held) {
      if (before-- == 0) rt_.WriteLine(write, destination, opening);
      rt_.WriteLine(write, destination, held);
    });
    if (before == 0) rt_.WriteLine(write, destination, opening);
    held_used_ = 0;
    return;
  }
  const int from = ReadHeld();
  // The lines before the mark, then the opening line, then the rest.
  if (before >= 0) {
    MoveHeld(from, destination, destination, before, false);
    rt_.WriteLine(write, destination, opening);
  }
  MoveHeld(from, destination, destination, -1, false);
  CloseOwn(Place::kHeldCopyClose, kHeldFile);
}

void ModernMerge::WriteHeldBefore(Section section) {
  if (held_lines_ > 0) WriteHeld(SectionFile(section), WritePlaceOf(section), {});
}

void ModernMerge::WriteHeldWhereTheyStand() {
  const long lines = held_lines_;
  if (lines == 0) return;
  held_lines_ = 0;
  if (held_file_ == 0) {
    ForEachHeld(held_bytes_.data(), held_ends_.data(), lines, [&](std::string_view held) {
      const Section section =
          HeldAmongDeclarations(held) ? Section::kDeclarations : Section::kStatements;
      rt_.WriteLine(WritePlaceOf(section), SectionFile(section), held);
    });
    held_used_ = 0;
    return;
  }
  const int from = ReadHeld();
  MoveHeld(from, SectionFile(Section::kDeclarations), SectionFile(Section::kStatements), -1, true);
  CloseOwn(Place::kHeldCopyClose, kHeldFile);
}

int ModernMerge::ReadHeld() {
  held_file_ = 0;
  CloseOwn(Place::kHeldClose, kHeldFile);
  return OpenOwn(Place::kHeldCopyNumber, Place::kHeldCopyOpen, kHeldFile, Mode::kInput);
}

void ModernMerge::MoveHeld(int from, int first, int second, long count, bool split) {
  for (;;) {
    HeldRouter router{&count, split};
    rt_.PassLines(from, first, second, false, router);
    if (count == 0 || rt_.AtEnd(Place::kHeldCopyAtEnd, from)) return;
    Text raw = rt_.ReadLine(Place::kHeldCopyRead, from);
    rt_.WriteLine(Place::kHeldCopyWrite,
                  split && !HeldAmongDeclarations(raw.view()) ? second : first, raw);
    if (count > 0) --count;
  }
}

void ModernMerge::NoteNames(std::string_view line, LineKind kind) {
  if (kind == LineKind::kLet) {
    std::string name = SetName(line);
    if (!name.empty()) NoteName(std::move(name), true);
  } else if (kind == LineKind::kIf || kind == LineKind::kElseIf) {
    for (std::string& name : TestedNames(line)) NoteName(std::move(name), false);
  }
}

void ModernMerge::NoteName(std::string name, bool sets) {
  const auto [entry, added] = use_of_.try_emplace(name, uses_.size());
  if (added) {
    uses_.emplace_back();
    uses_.back().name = std::move(name);
  }
  NameUse& use = uses_[entry->second];
  if (!use.sets && !use.tests) unit_names_.push_back(entry->second);
  (sets ? use.sets : use.tests) = true;
}

Section ModernMerge::EndUnit(const FileState& file, long first, Section own) {
  if (unit_names_.empty()) return own;
  int section = IndexOf(own);
  const NameUse* after = nullptr;
  bool after_set = false;
  for (size_t index : unit_names_) {
    const NameUse& use = uses_[index];
    if (use.set > section) {
      section = use.set;
      after = &use;
      after_set = true;
    }
    if (use.sets && use.tested > section) {
      section = use.tested;
      after = &use;
      after_set = false;
    }
  }
  const std::string where = file.At(first);
  if (after != nullptr) {
    rt_.diagnostics().Tell(where, "note",
                           std::string("moved from the ") + SectionWords(own) + " to the " +
                               SectionWords(static_cast<Section>(section)) +
                               ", to stay after the unit at " +
                               (after_set ? after->set_by : after->tested_by) + ", which " +
                               (after_set ? "sets " : "tests ") + after->name + " first");
  }
  for (size_t index : unit_names_) {
    NameUse& use = uses_[index];
    if (use.sets && section >= use.set) {
      use.set = section;
      use.set_by = where;
    }
    if (use.tests && section >= use.tested) {
      use.tested = section;
      use.tested_by = where;
    }
    use.sets = false;
    use.tests = false;
    later_names_ = later_names_ || use.set > 0 || use.tested > 0;
  }
  unit_names_.clear();
  return static_cast<Section>(section);
}

void ModernMerge::Expand(FileState& file, Context context, std::string_view path) {
  // The folder of the file that holds the line first, then the working folder.
  std::string shown = JoinedPath(file.shown, path);
  RunNotes& notes = rt_.notes();
  notes.expansion_path = shown;
  notes.expanding_from = file.Where();
  // A path that cannot be looked at ends the run: it is never passed over for another file.
  // A file that is in neither place is reported as missing from the first.
  notes.expansion_second.clear();
  if (shown != Tidied(path) &&
      !rt_.Exists(Place::kExpandLook, rt_.Literal(Place::kExpandLook, shown))) {
    if (rt_.Exists(Place::kExpandLook, rt_.Literal(Place::kExpandLook, path))) {
      shown = std::string(path);
      notes.expansion_path = shown;
    } else {
      notes.expansion_second = std::string(path);
    }
  }
  const Text named = rt_.Literal(Place::kExpandNumber, shown);
  const int number = rt_.FreeFile(Place::kExpandNumber);
  rt_.Open(Place::kExpandOpen, named, number, Mode::kInput);
  rt_.RefuseWrittenFile(Place::kExpandCheck, number);
  const std::string by = file.Where();
  if (const MergedFile* earlier = EarlierMerge(number)) {
    // Each file is merged once: this $INCLUDE adds nothing.
    if (context == Context::kTop && earlier->conditional) {
      Warn(by, QuotedPath(shown) + " was merged first inside a conditional region (by " +
                   earlier->by + "), so its content stays conditional");
    }
    rt_.Close(Place::kExpandClose, number);
    return;
  }
  // Its lines go whole into a region only when an $IF region is open around the $INCLUDE.
  Record(number, by, context == Context::kHeld);

  FileState included;
  included.number = number;
  included.shown = shown;
  MergedFileNote reading(notes, shown, &included.line, notes.expansion_depth + 1);
  MergeFile(included, named, context);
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
  // A file first merged inside a region keeps its guard: it stays a region of its own.
  if (context == Context::kTop) ScanGuard(file, path);
  Units(file, context);
  // A byte-order mark at the start was dropped as the first line was read (and by the look
  // for a guard): no warning of one.
  rt_.diagnostics().FileRead(file.number, file.shown, file.line, true);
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
    section_files_[i] =
        OpenOwn(Place::kSectionNumber, Place::kSectionMake, FileName(i), Mode::kOutput);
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
  const int held =
      OpenOwn(Place::kSectionNumber, Place::kSectionMake, kDeclarationsFile, Mode::kOutput);
  CopyAllLines(rt_, again, held, {Place::kRewindAtEnd, Place::kRewindRead, Place::kRewindWrite});
  rt_.Close(Place::kRewindClose, again);
  CloseOwn(Place::kSectionClose, kDeclarationsFile);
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
  const std::string by = rt_.diagnostics().ListedLocation(index);
  if (const MergedFile* earlier = EarlierMerge(number)) {
    rt_.diagnostics().Tell(
        by, "note",
        QuotedPath(path.view()) + " was merged already (by " + earlier->by + "); it adds nothing");
    rt_.Close(Place::kIncludeClose, number);
    return;
  }
  Record(number, by, false);
  {
    FileState file;
    file.number = number;
    file.shown = std::string(path.view());
    MergedFileNote reading(notes, file.shown, &file.line, 1);
    notes.chain_first = file.shown;
    MergeFile(file, path, Context::kTop);
    rt_.Close(Place::kIncludeClose, number);
  }
  rt_.WriteLine(Place::kListedEnd, section_files_[IndexOf(Section::kDeclarations)], Text());
}

void ModernMerge::Finish() {
  for (int i = 0; i < kSections; ++i) {
    if (section_files_[i] != output_) CloseOwn(Place::kSectionClose, FileName(i));
  }
  // The $INCLUDEONCE line comes right after the header block, before every declaration: those
  // written to the output already move into their section file. Most merges need none, and
  // their declarations stay where they were written.
  if (include_once_ && !hold_declarations_) HoldDeclarations();
  if (include_once_) {
    rt_.WriteLine(Place::kIncludeOnceLine, output_, std::string_view("$INCLUDEONCE"));
  }
  if (procedures_ != 0) {
    // The pair: the procedures output gets its header block (which names it), its $INCLUDEONCE
    // line, and the procedures.
    WriteHeader(rt_, procedures_, procedures_path_);
    if (include_once_) {
      rt_.WriteLine(Place::kIncludeOnceLine, procedures_, std::string_view("$INCLUDEONCE"));
    }
  }
  for (int i = 0; i < kSections; ++i) {
    if (i == IndexOf(Section::kDeclarations) && !hold_declarations_) continue;
    const bool procedures = i == IndexOf(Section::kProcedures) && procedures_ != 0;
    CopyOwn(FileName(i), procedures ? procedures_ : output_, Place::kSectionCopyNumber,
            Place::kSectionCopyOpen,
            {Place::kSectionCopyAtEnd, Place::kSectionCopyRead, Place::kSectionCopyWrite},
            Place::kSectionCopyClose);
  }
  for (int i = 0; i < kFileNames; ++i) {
    if ((made_ & (1u << i)) != 0) rt_.DeleteOwn(Place::kSectionDelete, names_[i]);
  }
  made_ = 0;
}

// Before the output is opened: the files that the $INCLUDE lines of the listed includes bring
// in, and the files those bring in, found by a quick look at the regular files (a device or a
// FIFO is not read). One that is a file the run writes or reads as its control file
// (`refused`, named by `words`) ends the run with error 55 at its $INCLUDE line, before
// anything is made or written. The look takes every $INCLUDE line, also one that a block makes
// an ordinary line: such a line naming one of those files is a slip all the same. Nothing else
// it meets ends the run: the merge meets it in its turn.
void RefuseIncludedRunFiles(Runtime& rt, const std::vector<Text>& includes, long include_count,
                            const std::vector<Text>& refused,
                            const std::vector<std::string>& words) {
  std::vector<std::string> files;
  for (long index = 0; index < include_count; ++index) {
    files.emplace_back(includes[index].view());
  }
  std::vector<FileAt> seen;
  std::vector<ScannedLine> lines;
  RunNotes& notes = rt.notes();
  KeptNote<std::string> outer_file(notes.expanding_file);
  KeptNote<int64_t> outer_offset(notes.expanding_offset);
  KeptNote<std::string> outer_path(notes.expansion_path);
  for (size_t next = 0; next < files.size(); ++next) {
    const std::string file = files[next];
    lines.clear();
    if (rt.ScanFile(Place::kExpandScan, file, "$INCLUDE", &seen, &lines) !=
        FileLayer::Scanned::kRead) {
      continue;
    }
    for (const ScannedLine& line : lines) {
      const LineClass found = Classify(line.text);
      if (found.kind != LineKind::kInclude) continue;
      // Looked for as the merge looks for it: in the folder of the file first. A file the run
      // writes is there by the time the merge looks, whether or not it is there now: that place
      // is tested before the working folder is tried in its stead.
      std::string shown = JoinedPath(file, found.path);
      // The line's number is found only for a diagnostic.
      notes.expanding_file = file;
      notes.expanding_offset = line.offset;
      notes.expansion_path = shown;
      rt.RefuseIfOneOf(Place::kExpandRefuse, rt.Literal(Place::kExpandRefuse, shown), refused,
                       words);
      if (shown != Tidied(found.path) && rt.ScanFile(Place::kExpandScan, shown, "", &seen,
                                                     nullptr) == FileLayer::Scanned::kMissing) {
        shown = std::string(found.path);
        notes.expansion_path = shown;
        rt.RefuseIfOneOf(Place::kExpandRefuse, rt.Literal(Place::kExpandRefuse, shown), refused,
                         words);
      }
      files.push_back(std::move(shown));
    }
  }
}

}  // namespace

void ComposeModern(Runtime& rt, const Text& control, const Text& output_path,
                   const Text& procedures_path, const std::vector<Text>& includes,
                   long include_count) {
  const bool pair = !procedures_path.empty();
  const std::vector<Text> names = {rt.Literal(Place::kSectionNames, kDeclarationsFileName),
                                   rt.Literal(Place::kSpillName, kSpillFileName),
                                   rt.Literal(Place::kSectionNames, kProceduresFileName),
                                   rt.Literal(Place::kSectionNames, kRegionFileName),
                                   rt.Literal(Place::kSectionNames, kHeldFileName),
                                   rt.Literal(Place::kSectionNames, kPieceFileNames[0]),
                                   rt.Literal(Place::kSectionNames, kPieceFileNames[1]),
                                   rt.Literal(Place::kSectionNames, kPieceFileNames[2])};
  // The section files are the run's own, as the spill file is.
  for (const Text& name : names) {
    rt.RefuseSameFile(name.view() == kSpillFileName ? Place::kSpillRefuse : Place::kSectionRefuse,
                      name, includes, output_path);
    if (pair) {
      rt.RefuseSameFile(name.view() == kSpillFileName ? Place::kSpillRefuse : Place::kSectionRefuse,
                        name, {}, procedures_path);
    }
  }
  // The procedures output is an output: it may be no include, the control file or the other
  // output.
  if (pair) {
    rt.RefuseSameFile(Place::kProceduresRefuse, procedures_path, includes, control);
    rt.RefuseSameFile(Place::kProceduresRefuse, procedures_path, {}, output_path);
  }
  RefuseDepfileOverInputs(rt, control, output_path, includes, procedures_path);
  {
    // What the files the run writes and reads as its control file are called when an $INCLUDE
    // leads to one of them.
    std::vector<Text> refused = {output_path, control};
    std::vector<std::string> words = {"the output file " + QuotedPath(output_path.view()),
                                      "the control file " + QuotedPath(control.view())};
    if (pair) {
      refused.push_back(procedures_path);
      words.push_back("the procedures output " + QuotedPath(procedures_path.view()));
    }
    for (const Text& name : names) {
      refused.push_back(name);
      words.push_back("the run's own file " + QuotedPath(name.view()));
    }
    if (!rt.options().depfile.empty()) {
      refused.push_back(rt.Literal(Place::kDepfileName, rt.options().depfile));
      words.push_back("the depfile " + QuotedPath(rt.options().depfile));
    }
    RefuseIncludedRunFiles(rt, includes, include_count, refused, words);
  }
  // The output's open takes the path this last test looked up.
  rt.RefuseSameFile(Place::kRefuseSameFile, output_path, includes, control);
  const int output = rt.FreeFile(Place::kOutputNumber);
  rt.Open(Place::kOutputOpen, output_path, output, Mode::kOutput);
  std::vector<Text> guarded = names;
  guarded.push_back(control);
  if (pair) guarded.push_back(procedures_path);
  rt.RefuseOpenSameFile(Place::kOutputCheck, output, includes, guarded);
  rt.LockOutput(Place::kOutputLock, output);
  int procedures = 0;
  if (pair) {
    // Made when the output is, written only at the end; its open takes the path this test
    // looked up. Until it is open, checked and locked nothing has gone to the output, and a
    // failure leaves an output that was there with its bytes.
    try {
      rt.RefuseSameFile(Place::kProceduresRefuse, procedures_path, includes, control);
      procedures = rt.FreeFile(Place::kProceduresNumber);
      rt.Open(Place::kProceduresOpen, procedures_path, procedures, Mode::kOutput);
      rt.notes().procedures_number = procedures;
      guarded.back() = output_path;
      rt.RefuseOpenSameFile(Place::kProceduresCheck, procedures, includes, guarded);
      rt.LockOutput(Place::kProceduresLock, procedures);
    } catch (...) {
      rt.LeaveUnwritten(output);
      throw;
    }
  }
  WriteHeader(rt, output, output_path);
  ModernMerge merge(rt, output, output_path, procedures, procedures_path, includes, names);
  try {
    for (long index = 0; index < include_count; ++index) {
      rt.notes().include_index = index;
      PrintProgress(rt, includes[index], index, include_count - 1);
      merge.MergeListed(index);
    }
    merge.Finish();
  } catch (...) {
    // The files that only a modern merge makes go on every way out.
    merge.RemoveOwnFiles();
    throw;
  }
  if (pair) rt.Close(Place::kProceduresClose, procedures);
  rt.Close(Place::kOutputClose, output);
}

}  // namespace incjoin

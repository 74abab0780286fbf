// The units of today's BASIC (--modern): what a line opens, closes or is, told from its text
// alone. The merge (modern.cpp) keeps the state: which block or region is open, where each
// unit goes.
//
// A line is looked at as its normalised text: trimmed of spaces and tabs at both ends, letters
// compared without regard to case. Keywords are whole words: followed by a space, a tab or the
// end of the line, and the words of one keyword (END SUB, DECLARE LIBRARY, $END IF) stand apart
// by one or more spaces or tabs. A line holds statements separated by colons; a colon in a
// string literal ("...") or in a comment (after an apostrophe, or REM as a statement) separates
// nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace incjoin {

/// The sections of a modern merge, in the order they follow the header block.
enum class Section { kDeclarations, kStatements, kProcedures };

/// What a line is at the top of a file or inside a conditional region.
enum class LineKind {
  /// A line of its own, classified by the declaration rules (LineClass::declaration tells
  /// whether it is a declaration or a statement).
  kLine,
  /// A metacommand or option line ($LET, $CONSOLE, OPTION ..., _DEFINE ...): a declaration.
  kMetacommand,
  /// TYPE: a TYPE block up to its END TYPE line.
  kType,
  /// DECLARE [CUSTOMTYPE | DYNAMIC | STATIC] LIBRARY: a library block up to END DECLARE.
  kLibrary,
  /// SUB: a procedure up to END SUB.
  kSub,
  /// FUNCTION: a procedure up to END FUNCTION.
  kFunction,
  /// $IF: a conditional region up to its matching $END IF (or $ENDIF).
  kIf,
  /// $ELSE: a line of the conditional region around it, which begins its last branch.
  kElse,
  /// $ELSEIF: a line of the conditional region around it, which begins a branch.
  kElseIf,
  /// $END IF or $ENDIF.
  kEndIf,
  /// $CHECKING:OFF: a checking region up to $CHECKING:ON or the end of its file.
  kCheckingOff,
  /// $CHECKING:ON.
  kCheckingOn,
  /// $LET NAME = ...: a metacommand line that sets a name of the precompiler.
  kLet,
  /// $INCLUDEONCE: dropped.
  kIncludeOnce,
  /// '$INCLUDE: 'path', REM $INCLUDE: 'path' or $INCLUDE: 'path' (without the comment in
  /// front): the named file is merged in its place.
  kInclude,
  /// END TYPE, END DECLARE, END SUB or END FUNCTION where no such block is open.
  kStrayEnd,
};

/// `raw` trimmed of spaces and tabs at both ends, for a line that begins or ends with one.
std::string_view TrimSomeBlanks(std::string_view raw);

/// `raw` trimmed of spaces and tabs at both ends.
inline std::string_view TrimBlanks(std::string_view raw) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // The common line: nothing to trim.
  if (!raw.empty() && !blank(raw.front()) && !blank(raw.back())) return raw;
  return TrimSomeBlanks(raw);
}

/// All that the merge asks of a line that stands at the top of a file or inside a conditional
/// region, found in one look at its first word.
struct LineClass {
  /// What the line is.
  LineKind kind = LineKind::kLine;
  /// For kLine: a declaration (else a statement): blank, a comment that begins with an
  /// apostrophe, or a line that begins with the whole word DECLARE, DEFINT, DEFLNG, DEFSNG,
  /// DEFDBL, DEFSTR or CONST.
  bool declaration = false;
  /// The line goes on in the next one (see Continues).
  bool continues = false;
  /// For kLine: the line is a comment (see IsComment).
  bool comment = false;
  /// For kLine: the line is blank once trimmed (see IsBlank).
  bool blank = false;
  /// For kMetacommand: the line is $NOPREFIX, after which DEFINE stands for _DEFINE.
  bool no_prefix = false;
  /// For kInclude: the path between the quotes, as written.
  std::string_view path;
};

/// The class of `raw`; with `no_prefix` (a $NOPREFIX line was merged), a line that begins with
/// the word DEFINE is the metacommand _DEFINE.
LineClass Classify(std::string_view raw, bool no_prefix = false);

/// Whether `raw`, blank once trimmed, is written as an empty line.
inline bool IsBlank(std::string_view raw) {
  return raw.empty() || ((raw[0] == ' ' || raw[0] == '\t') && TrimSomeBlanks(raw).empty());
}

/// Whether a line is a comment: its normalised text begins with an apostrophe or the word REM,
/// and what follows them is no metacommand ('$INCLUDE: 'x.bi', REM $DYNAMIC).
bool IsComment(std::string_view raw);

/// Continues for a line that ends in "_", a space or a tab, or holds an apostrophe.
bool ContinuesAfterAll(std::string_view raw);

/// Whether a line continues on the next one: its code, trailing spaces and tabs taken off,
/// ends in a space or tab and "_".
inline bool Continues(std::string_view raw) {
  // The common line neither ends so nor holds a comment after its code: two quick looks tell.
  if (raw.empty()) return false;
  const char last = raw.back();
  if (last != '_' && last != ' ' && last != '\t' &&
      std::char_traits<char>::find(raw.data(), raw.size(), '\'') == nullptr) {
    return false;
  }
  return ContinuesAfterAll(raw);
}

/// Whether `raw` closes a block opened by a line of kind `opened` (kType, kLibrary, kSub,
/// kFunction): END TYPE (as the first words, whatever follows), END DECLARE, or a last
/// statement END SUB or END FUNCTION (`End If: End Sub`; and `SUB P: x = 1: END SUB` closes the
/// procedure its first statement opens).
bool ClosesBlock(LineKind opened, std::string_view raw);

/// The precompiler name that a line `$LET NAME = ...` sets, upper-cased; else empty.
std::string SetName(std::string_view raw);

/// The precompiler names that a line `$IF ... THEN` or `$ELSEIF ... THEN` tests, upper-cased,
/// in their order: the words of its condition but numbers, AND, OR, NOT, XOR, DEFINED,
/// UNDEFINED and THEN, and but what stands in a string literal or a comment.
std::vector<std::string> TestedNames(std::string_view raw);

/// For a file guard: the NAME of a line `$IF NAME = UNDEFINED THEN`, else empty.
std::string GuardName(std::string_view raw);

/// Whether `raw` is `$LET NAME = ...` for `name` (as GuardName gives it).
bool SetsGuard(std::string_view raw, std::string_view name);

/// Tells, line after line, whether a file is guarded as older libraries guard their files
/// (include-once): its lines, blank and comment lines aside, are one conditional region that
/// opens with `$IF NAME = UNDEFINED THEN`, whose first line inside is `$LET NAME = ...`, which
/// holds no $ELSEIF or $ELSE of its own, and which ends with the file.
class GuardScan {
 public:
  /// Takes the next line of the file; false once the file can no longer be guarded (the rest
  /// need not be read).
  bool Take(std::string_view raw);
  /// After the last line: whether the file is guarded.
  bool guarded() const { return state_ == kAfter; }
  /// The guard's NAME (upper case), once its $IF line was taken.
  const std::string& name() const { return name_; }

 private:
  enum State { kBefore, kFirstInside, kInside, kAfter, kNone };
  State state_ = kBefore;
  /// The regions open inside, the guard's own counted.
  int depth_ = 0;
  std::string name_;
};

/// The UTF-8 byte-order mark that may begin a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// What the DOS rules split of today's BASIC, for the warning of a run without --modern: the
/// construct `raw` begins ("a library block", "a procedure", "a conditional region",
/// "$INCLUDEONCE", "an $INCLUDE metacommand", "a continued line"), or nullptr.
const char* SplitConstruct(std::string_view raw);

/// How a failure names a block or region: what it is ("SUB block") and its closing line
/// ("END SUB").
struct BlockWords {
  const char* what;
  const char* end;
};

/// The words of the block or region that a line of `kind` opens.
BlockWords WordsOf(LineKind kind);

}  // namespace incjoin

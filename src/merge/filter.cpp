#include "merge/filter.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "merge/head_word.h"
#include "merge/units.h"

namespace incjoin {

namespace {

// Byte `i` of the first characters of a line, read as one word as they lie in memory.
inline unsigned char ByteOf(uint64_t head, int i) {
  const int shift = std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
  return static_cast<unsigned char>(head >> shift);
}

// The declaration rules, and the deferred line that passes none. At most one rule passes a
// line: they differ in their first characters (see RuleFor).
enum class Rule { kBlank, kComment, kDeclare, kDef, kType, kConst, kDeferred };

// Whether a DECLARE line may open a library block: the word after "DECLARE " begins as
// LIBRARY, CUSTOMTYPE, DYNAMIC or STATIC. A line that does not begin with its DECLARE, or has
// another blank than one space after it, is looked at in full.
inline bool MayDeclareLibrary(uint64_t head, std::string_view raw) {
  if (head != WordOf("DECLARE ") || raw[0] == ' ' || raw.size() < 10) return true;
  const unsigned char c = static_cast<unsigned char>(raw[8]) & ~0x20;
  return c == 'L' || c == 'C' || c == 'D' || c == 0 || c == '\t' ||
         (c == 'S' && (static_cast<unsigned char>(raw[9]) & ~0x20) == 'T');
}

// Whether the word `keyword` (upper case, at most seven characters) begins a normalised line
// whose first eight characters are `head`, followed by a space or a tab.
inline bool BeginsWord(uint64_t head, std::string_view keyword) {
  const uint64_t mask = MaskOf(keyword.size());
  const unsigned char next = ByteOf(head, static_cast<int>(keyword.size()));
  return (head & mask) == WordOf(keyword) && (next == ' ' || next == '\t');
}

// Whether a line that passes `rule`, and whose normalised form begins with the eight characters
// `head` (upper-cased, as they lie in memory), is worth a full look for a construct of today's
// BASIC that the line rules split (see SplitConstruct): a DECLARE line whose next word may be
// LIBRARY or one before it, a comment whose text begins with "$", a deferred line that begins
// with "$", a tab, REM, SUB or FUNCTION, and any line that ends in "_". Most lines are none.
inline bool WorthALook(Rule rule, uint64_t head, std::string_view raw) {
  if (!raw.empty() && raw.back() == '_') return true;
  switch (rule) {
    case Rule::kDeclare:
      return MayDeclareLibrary(head, raw);
    case Rule::kComment: {
      const unsigned char second = ByteOf(head, 1);
      return second == '$' || ((second == ' ' || second == '\t') && ByteOf(head, 2) == '$');
    }
    case Rule::kDeferred:
      switch (ByteOf(head, 0)) {
        case '$':
        case '\t':
          return true;
        case 'R':
          return BeginsWord(head, "REM");
        case 'S':
          return BeginsWord(head, "SUB");
        case 'F':
          return head == WordOf("FUNCTION");
        default:
          return false;
      }
    default:
      return false;
  }
}

// Counts the lines of an include file and warns, once, of the first construct of today's BASIC
// in it that the line-by-line rules split, with its place. The lines passed from block to block
// are counted after each pass; a line that begins such a construct is left to be read alone.
class SplitWatch {
 public:
  explicit SplitWatch(Runtime& rt) : rt_(rt) {}

  // Whether a line to be passed, which passes `rule` and whose normalised form begins with the
  // eight characters `head` (upper-cased, as they lie in memory), begins the construct to warn
  // of.
  bool Splits(Rule rule, std::string_view raw, uint64_t head) const {
    return watching_ && WorthALook(rule, head, raw) && Construct(raw) != nullptr;
  }
  // Lines passed from block to block.
  void Passed(long lines) { line_ += lines; }
  // A line read alone that the rules classify.
  void Read(Rule rule, std::string_view raw, uint64_t head) {
    ++line_;
    if (watching_ && WorthALook(rule, head, raw)) Look(raw);
  }
  // A line of a TYPE block read alone, which no rule classifies.
  void Counted() { ++line_; }
  // The lines counted so far, which the diagnostics look at after a failure.
  const long* lines() const { return &line_; }
  // The line counted last.
  long line() const { return line_; }

 private:
  // Out of line: the rare line that gets here must not weigh on the common ones.
  [[gnu::noinline]] static const char* Construct(std::string_view raw) {
    return SplitConstruct(raw);
  }
  [[gnu::noinline]] void Look(std::string_view raw) {
    const char* construct = Construct(raw);
    if (construct == nullptr) return;
    watching_ = false;
    const RunNotes& notes = rt_.notes();
    std::string path;
    if (notes.includes != nullptr && notes.include_index >= 0) {
      path = std::string((*notes.includes)[static_cast<size_t>(notes.include_index)].view());
    }
    rt_.diagnostics().Tell(
        LocationIn(path, line_), "warning",
        std::string(construct) + " is split by the line-by-line rules; --modern keeps it whole");
  }

  Runtime& rt_;
  long line_ = 0;
  bool watching_ = true;
};

// The letters of the DEF keyword string; a line with another among its first six characters
// cannot pass the DEF rule.
struct DefLetters {
  bool is[256] = {};
  constexpr DefLetters() {
    for (const char* c = kDefKeywords; *c != '\0'; ++c) is[static_cast<unsigned char>(*c)] = true;
  }
};
constexpr DefLetters kDefLetters;

// Whether the first six characters of a line stand anywhere in the DEF keyword string. Out of
// line: the rare line that gets here must not make the common ones keep theirs in memory.
[[gnu::noinline]] bool StandsInDefKeywords(uint64_t head) {
  char first[sizeof head];
  std::memcpy(first, &head, sizeof head);
  return SearchText(kDefKeywords, std::string_view(first, 6)) > 0;
}

// Whether a normalised line longer than six whose first characters are `head` passes the DEF
// rule. All six letters are looked up, without a branch for each.
inline bool PassesDef(uint64_t head, int length) {
  bool letters = length > 6;
  for (int i = 0; i < 6; ++i) letters &= kDefLetters.is[ByteOf(head, i)];
  return letters && StandsInDefKeywords(head);
}

// The test of a normalised line by its first character: the rule whose keyword begins with it
// passes when the line is longer than `shorter` and its first `mask` bytes are `keyword`'s;
// else the DEF rule is tried when `def` (the character is a letter of the DEF keywords).
struct FirstCharacterTest {
  uint64_t keyword = 0;
  uint64_t mask = 0;
  int shorter = INT_MAX;  // no keyword: no line is longer
  Rule rule = Rule::kDeferred;
  bool def = false;
};

// The tests by first character. At most one rule can pass a line: the blank rule needs length
// 0 (its head then begins with NUL, which no line holds) and the others at least 1; only the
// comment rule takes an apostrophe first; the DEF keyword string holds no C, O, Y, P or A, so
// no piece of it begins like DECLARE, TYPE or CONST; and those three differ in their first
// letters. So the first character picks the one keyword worth comparing, and whether the DEF
// rule is worth testing.
struct FirstCharacterTests {
  FirstCharacterTest by[256];
  constexpr FirstCharacterTests() {
    // A character with no keyword compares its line's first byte with another byte, which
    // never matches (see RuleForLong).
    for (int c = 0; c < 256; ++c) {
      const char other = static_cast<char>(c ^ 1);
      by[c].keyword = WordOf(std::string_view(&other, 1));
      by[c].mask = MaskOf(1);
    }
    by[0] = {0, 0, -1, Rule::kBlank, false};
    by[static_cast<unsigned char>('\'')] = {0, 0, -1, Rule::kComment, false};
    for (const char* c = kDefKeywords; *c != '\0'; ++c)
      by[static_cast<unsigned char>(*c)].def = true;
    by['C'] = {WordOf("CONST"), MaskOf(5), 5, Rule::kConst, false};
    by['D'] = {WordOf("DECLARE"), MaskOf(7), 7, Rule::kDeclare, true};
    by['T'] = {WordOf("TYPE"), MaskOf(4), 4, Rule::kType, true};
  }
};
constexpr FirstCharacterTests kFirstCharacter;

// The rule that passes a line (see FirstCharacterTests).
inline Rule RuleFor(const NormalisedHead& normal) {
  uint64_t head;
  std::memcpy(&head, normal.head, sizeof head);
  const FirstCharacterTest& test = kFirstCharacter.by[ByteOf(head, 0)];
  if (normal.length > test.shorter && (head & test.mask) == test.keyword) return test.rule;
  return test.def && PassesDef(head, normal.length) ? Rule::kDef : Rule::kDeferred;
}

// The rule that passes a line whose normalised form is eight characters or more and begins with
// the eight characters `head` (see QuickHead): every keyword's length test passes, and a
// character without keyword never matches.
inline Rule RuleForLong(uint64_t head) {
  const FirstCharacterTest& test = kFirstCharacter.by[ByteOf(head, 0)];
  if ((head & test.mask) == test.keyword) return test.rule;
  return test.def && PassesDef(head, NormalisedHead::kSize) ? Rule::kDef : Rule::kDeferred;
}

// Where each rule writes its line, by Rule.
constexpr Place kWritePlace[] = {Place::kWriteBlank,   Place::kWriteComment, Place::kWriteDeclare,
                                 Place::kWriteDef,     Place::kWriteType,    Place::kWriteConst,
                                 Place::kWriteDeferred};

// Where a line that passes each rule goes, by Rule.
constexpr LineRoute kRouteOf[] = {LineRoute::kFirstAsEmpty, LineRoute::kFirst, LineRoute::kFirst,
                                  LineRoute::kFirst,        LineRoute::kFirst, LineRoute::kFirst,
                                  LineRoute::kSecond};

// The room that a TYPE line of `size` bytes and the normalised copy kept of it take in the
// string memory while its block is copied line by line (see FilterIncludeFile).
size_t TypeLineRoom(size_t size) { return 2 * (StringMemory::kHeaderSize + size); }

// Whether a line of a TYPE block ends it: it begins with END TYPE.
inline bool EndsTypeBlock(std::string_view line) {
  uint64_t head;
  return QuickHead(line, &head) ? head == WordOf("END TYPE") : HeadOf(line).Begins("END TYPE");
}

// Routes an include file's lines: declarations to the output (first), the others to the spill
// file (second), and a TYPE line and the lines of its block to the output, up to and with
// the END TYPE line. Its system calls stand for those the filter loop and the block loop make
// one line at a time: the end-of-file test, the read, and the write of the line's rule.
//
// Line by line, a TYPE line and its normalised copy are kept in the string memory while its
// block is copied, which leaves less room for the block's lines: a line the block loop would
// not take from the block is left to it (kStop), and it goes on from there (see
// FilterIncludeFile).
struct LineRouter {
  Runtime& rt;
  SplitWatch& watch;
  /// The lines of the include file counted before this pass.
  long counted = 0;
  /// The lines routed in this pass.
  long routed = 0;
  /// Whether the lines routed are in a TYPE block, whose line is `type_line`.
  bool in_block = false;
  std::string type_line = {};
  /// The line number of the TYPE line.
  long type_line_number = 0;
  /// The longest line of the block that the block loop would take.
  size_t block_longest = 0;
  /// Where the write of the last line routed stands.
  Place write = Place::kWriteDeferred;

  LineRoute operator()(std::string_view line) {
    if (in_block) return InBlock(line);
    uint64_t head;
    Rule rule;
    if (QuickHead(line, &head)) {
      rule = RuleForLong(head);
    } else {
      const NormalisedHead normal = HeadOf(line);
      rule = RuleFor(normal);
      std::memcpy(&head, normal.head, sizeof head);
    }
    // The line that begins a construct to warn of is read alone, with its line number.
    if (watch.Splits(rule, line, head)) return LineRoute::kStop;
    write = kWritePlace[static_cast<int>(rule)];
    ++routed;
    if (rule == Rule::kType) OpenBlock(line);
    return kRouteOf[static_cast<int>(rule)];
  }
  Place PlaceOf(PassStep step) const {
    if (step == PassStep::kWriteOut) return write;
    return in_block ? Place::kBlockRead
                    : PassPlaces{Place::kFilterAtEnd, Place::kFilterRead, write}.Of(step);
  }

 private:
  [[gnu::noinline]] void OpenBlock(std::string_view line) {
    in_block = true;
    type_line.assign(line);
    type_line_number = counted + routed;
    block_longest = rt.LongestPassedBeside(TypeLineRoom(line.size()));
  }
  LineRoute InBlock(std::string_view line) {
    if (line.size() > block_longest) return LineRoute::kStop;
    write = Place::kBlockWrite;
    ++routed;
    in_block = !EndsTypeBlock(line);
    return LineRoute::kFirst;
  }
};

// Routes a TYPE block's lines to the output; the block ends with the line that begins with
// END TYPE. Its system calls stand for the block loop's read and write.
struct TypeBlockRouter {
  LineRoute operator()(std::string_view line) const {
    return EndsTypeBlock(line) ? LineRoute::kFirstThenEnd : LineRoute::kFirst;
  }
  Place PlaceOf(PassStep step) const {
    return PassPlaces{Place::kBlockRead, Place::kBlockRead, Place::kBlockWrite}.Of(step);
  }
};

// Writes a line that is no TYPE line where its rule sends it: a blank line as an empty line,
// a declaration to the output, any other line to the spill file, counted.
void Deliver(Runtime& rt, Rule rule, std::string_view raw, int output, int spill,
             long long* deferred) {
  Place place = kWritePlace[static_cast<int>(rule)];
  if (rule == Rule::kDeferred) {
    rt.WriteLine(place, spill, raw);
    ++*deferred;
    return;
  }
  rt.WriteLine(place, output, rule == Rule::kBlank ? std::string_view() : raw);
}

// Copies the lines after a TYPE line to the output, up to and with the line that begins
// with END TYPE. There is no test for the end of the file: a block that never ends runs
// into error 62.
void CopyTypeBlock(Runtime& rt, int include, int output, SplitWatch& watch) {
  for (;;) {
    // Common block lines are copied where they stand, as in the filter's loop.
    TypeBlockRouter router;
    const PassedLines passed = rt.PassLines(include, output, output, true, router);
    watch.Passed(passed.lines);
    if (passed.ended) return;
    Text line = rt.ReadLine(Place::kBlockRead, include);
    watch.Counted();
    rt.WriteLine(Place::kBlockWrite, output, line);
    if (rt.Normalise(Place::kBlockNormalise, line).Begins("END TYPE")) return;
  }
}

// CopyTypeBlock for the block of the TYPE line at line `type_line`, which a failure to find
// its end names.
void CopyBlockAfter(Runtime& rt, int include, int output, SplitWatch& watch, long type_line) {
  OpenUnitNote open(rt.notes(), type_line, WordsOf(LineKind::kType).what,
                    WordsOf(LineKind::kType).end);
  CopyTypeBlock(rt, include, output, watch);
}

}  // namespace

void FilterIncludeFile(Runtime& rt, int include, int output, int spill, long long* deferred) {
  SplitWatch watch(rt);
  // A line too long, or a TYPE block that runs to the end, is reported at its place.
  RunNotes& notes = rt.notes();
  const bool listed = notes.includes != nullptr && notes.include_index >= 0;
  MergedFileNote reading(
      notes,
      listed ? std::string((*notes.includes)[static_cast<size_t>(notes.include_index)].view())
             : notes.merged_path,
      watch.lines(), 0);
  LineRouter router{rt, watch};
  for (;;) {
    // The common lines are classified and written where they stand in the include file's
    // blocks, many at a time, TYPE blocks among them; the rest one by one.
    router.counted = watch.line();
    router.routed = 0;
    const PassedLines passed = rt.PassLines(include, output, spill, true, router);
    *deferred += passed.second;
    watch.Passed(passed.lines);
    if (router.in_block) {
      // The pass stopped in a TYPE block: the block loop goes on from there, with the TYPE
      // line and its copy kept as when it read the TYPE line itself.
      router.in_block = false;
      const Text raw(rt.memory(), router.type_line);
      const Text type_copy = TrimLeft(TrimRight(UpperCase(raw)));
      CopyBlockAfter(rt, include, output, watch, router.type_line_number);
      continue;
    }
    if (rt.AtEnd(Place::kFilterAtEnd, include)) {
      rt.diagnostics().FileRead(include, notes.merged_path, watch.line(), false);
      return;
    }
    Text raw = rt.ReadLine(Place::kFilterRead, include);
    const NormalisedHead normal = rt.Normalise(Place::kFilterNormalise, raw);
    uint64_t head;
    std::memcpy(&head, normal.head, sizeof head);
    Rule rule = RuleFor(normal);
    watch.Read(rule, raw.view(), head);
    if (rule != Rule::kType) {
      Deliver(rt, rule, raw.view(), output, spill, deferred);
      continue;
    }
    // The TYPE line's normalised copy is kept while its block is copied, and the room it
    // takes in the string memory is the block lines' less. Normalise has found room for it.
    const Text type_copy = TrimLeft(TrimRight(UpperCase(raw)));
    rt.WriteLine(Place::kWriteType, output, raw);
    CopyBlockAfter(rt, include, output, watch, watch.line());
  }
}

}  // namespace incjoin

#include "merge/units.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "merge/head_word.h"
#include "services/text/ascii.h"

namespace incjoin {

namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t'; }

// A character that can stand in a name: a word that one follows has not ended.
bool IsNameByte(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_'; }

// The words of a normalised line, taken from its start; keywords are given in upper case.
class Words {
 public:
  explicit Words(std::string_view text) : rest_(text) {}

  // Takes `keyword` when the text goes on with it, in any letter case.
  bool Take(std::string_view keyword) {
    if (rest_.size() < keyword.size()) return false;
    for (size_t i = 0; i < keyword.size(); ++i) {
      if (AsciiUpper(rest_[i]) != keyword[i]) return false;
    }
    rest_.remove_prefix(keyword.size());
    return true;
  }
  // Takes `keyword` as a word of its own: followed by a space or a tab (or, when `at_end`,
  // nothing); the blanks after it are taken too.
  bool TakeWord(std::string_view keyword, bool at_end = false) {
    Words trial = *this;
    if (!trial.Take(keyword)) return false;
    if (trial.rest_.empty() ? !at_end : !IsBlankByte(trial.rest_[0])) return false;
    *this = trial;
    SkipBlanks();
    return true;
  }
  // Takes `keyword` when no character of a name follows it.
  bool TakeEnding(std::string_view keyword) {
    Words trial = *this;
    if (!trial.Take(keyword) || (!trial.rest_.empty() && IsNameByte(trial.rest_[0]))) return false;
    *this = trial;
    SkipBlanks();
    return true;
  }
  // Takes the characters of a name (letters, digits, "_"), upper-cased.
  std::string TakeName() {
    std::string name;
    while (!rest_.empty() && IsNameByte(rest_[0])) {
      name += AsciiUpper(rest_[0]);
      rest_.remove_prefix(1);
    }
    return name;
  }
  void SkipBlanks() {
    while (!rest_.empty() && IsBlankByte(rest_[0])) rest_.remove_prefix(1);
  }
  bool AtEnd() const { return rest_.empty(); }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// "$INCLUDE", ":" and the path in apostrophes, with blanks anywhere between (after the
// apostrophe or REM of a comment, or at the start of the line); the path, or false.
bool TakeIncludePath(Words words, std::string_view* path) {
  words.SkipBlanks();
  if (!words.Take("$INCLUDE")) return false;
  words.SkipBlanks();
  if (!words.Take(":")) return false;
  words.SkipBlanks();
  if (!words.Take("'")) return false;
  const std::string_view rest = words.rest();
  const size_t close = rest.find('\'');
  if (close == std::string_view::npos) return false;
  *path = rest.substr(0, close);
  return true;
}

// After "$CHECKING": ":" and OFF or ON, blanks allowed around the colon.
LineKind CheckingKind(Words words) {
  words.SkipBlanks();
  if (!words.Take(":")) return LineKind::kMetacommand;
  words.SkipBlanks();
  if (words.TakeEnding("OFF")) return LineKind::kCheckingOff;
  if (words.TakeEnding("ON")) return LineKind::kCheckingOn;
  return LineKind::kMetacommand;
}

// Takes END and the word after it, blanks between: "END", " \t", `keyword`, no character of a
// name after it.
bool TakeEndWords(Words& words, std::string_view keyword) {
  Words trial = words;
  if (!trial.TakeWord("END") || !trial.TakeEnding(keyword)) return false;
  words = trial;
  return true;
}

void ClassifyMetacommand(std::string_view text, LineClass* line) {
  Words words(text);
  Words end = words;
  if (words.TakeEnding("$INCLUDEONCE")) {
    line->kind = LineKind::kIncludeOnce;
  } else if (TakeIncludePath(words, &line->path)) {
    line->kind = LineKind::kInclude;
  } else if (words.TakeWord("$IF")) {
    line->kind = LineKind::kIf;
  } else if (words.TakeEnding("$ELSEIF")) {
    line->kind = LineKind::kElseIf;
  } else if (words.TakeEnding("$ELSE")) {
    line->kind = LineKind::kElse;
  } else if ((end.TakeWord("$END") && end.TakeEnding("IF")) || words.TakeEnding("$ENDIF")) {
    line->kind = LineKind::kEndIf;
  } else if (words.TakeEnding("$CHECKING")) {
    line->kind = CheckingKind(words);
  } else if (words.TakeWord("$LET")) {
    line->kind = LineKind::kLet;
  } else {
    line->kind = LineKind::kMetacommand;
    line->no_prefix = words.TakeEnding("$NOPREFIX");
  }
}

// After DECLARE: LIBRARY, or CUSTOMTYPE, DYNAMIC or STATIC and then LIBRARY, ending the word.
bool IsLibraryBlock(Words words) {
  if (!words.TakeEnding("LIBRARY")) {
    if (!words.TakeWord("CUSTOMTYPE") && !words.TakeWord("DYNAMIC") && !words.TakeWord("STATIC")) {
      return false;
    }
    if (!words.TakeEnding("LIBRARY")) return false;
  }
  return true;
}

}  // namespace

std::string_view TrimSomeBlanks(std::string_view raw) {
  size_t begin = 0;
  size_t end = raw.size();
  while (begin < end && IsBlankByte(raw[begin])) ++begin;
  while (end > begin && IsBlankByte(raw[end - 1])) --end;
  return raw.substr(begin, end - begin);
}

bool IsComment(std::string_view raw) {
  Words words(TrimBlanks(raw));
  if (!words.Take("'") && !words.TakeWord("REM", true)) return false;
  // What follows a metacommand's apostrophe or REM is its "$".
  words.SkipBlanks();
  return words.AtEnd() || words.rest()[0] != '$';
}

namespace {

// Where the statement that begins at `at` of `raw` begins once blanks are skipped, when it is
// REM (a comment); else npos.
size_t RemAt(std::string_view raw, size_t at) {
  while (at < raw.size() && IsBlankByte(raw[at])) ++at;
  return Words(raw.substr(at)).TakeWord("REM", true) ? at : std::string_view::npos;
}

// The code of `raw` before its comment, and where its last statement that is not empty begins
// and ends (npos: at the end of the code): the blanks of both ends left on.
struct Code {
  std::string_view text;
  size_t last_statement = 0;
  size_t last_end = std::string_view::npos;
};

Code CodeOf(std::string_view raw) {
  Code code;
  code.text = raw;
  size_t rem = RemAt(raw, 0);
  bool in_string = false;
  // The last statement before the colon last met that is not empty (previous_end 0: none).
  size_t previous = 0;
  size_t previous_end = 0;
  for (size_t i = 0; rem == std::string_view::npos && i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      in_string = !in_string;
    } else if (in_string) {
      continue;
    } else if (c == '\'') {
      rem = i;
    } else if (c == ':') {
      // An empty statement (blanks up to the next colon, the comment or the end) is passed
      // over, so the one before it stays the last.
      if (!IsBlank(raw.substr(code.last_statement, i - code.last_statement))) {
        previous = code.last_statement;
        previous_end = i;
      }
      code.last_statement = i + 1;
      rem = RemAt(raw, i + 1);
    }
  }
  if (rem != std::string_view::npos) code.text = raw.substr(0, rem);
  if (IsBlank(code.text.substr(code.last_statement)) && previous_end != 0) {
    code.last_statement = previous;
    code.last_end = previous_end;
  }
  return code;
}

// Whether `code` (trailing blanks aside) ends in a blank and "_".
bool EndsInContinuation(std::string_view code) {
  size_t end = code.size();
  while (end > 0 && IsBlankByte(code[end - 1])) --end;
  return end >= 2 && code[end - 1] == '_' && IsBlankByte(code[end - 2]);
}

// A keyword of eight characters or fewer as a word of memory, for one compare.
struct Keyword {
  constexpr explicit Keyword(std::string_view text)
      : word(WordOf(text)), mask(MaskOf(text.size())), size(text.size()) {}
  uint64_t word;
  uint64_t mask;
  size_t size;
};

constexpr Keyword kRem("REM");
constexpr Keyword kOption("OPTION");
constexpr Keyword kDefine("_DEFINE");
constexpr Keyword kDefineWithoutPrefix("DEFINE");
constexpr Keyword kSub("SUB");
constexpr Keyword kFunction("FUNCTION");
constexpr Keyword kEnd("END");
constexpr Keyword kDeclare("DECLARE");
constexpr Keyword kDefs[] = {Keyword("DEFINT"), Keyword("DEFLNG"), Keyword("DEFSNG"),
                             Keyword("DEFDBL"), Keyword("DEFSTR")};
constexpr Keyword kType("TYPE");
constexpr Keyword kConst("CONST");
constexpr Keyword kEndType("END TYPE");

// The first eight characters of a normalised line, upper-cased, as one word.
class Head {
 public:
  explicit Head(std::string_view text) : text_(text) {
    uint64_t word = 0;
    if (text.size() >= sizeof word) {
      std::memcpy(&word, text.data(), sizeof word);
    } else if (!text.empty()) {  // an empty view may hold no pointer
      std::memcpy(&word, text.data(), text.size());
    }
    word_ = UpperCaseWord(word);
  }
  // Whether the line begins with `keyword`.
  bool Begins(const Keyword& keyword) const {
    return text_.size() >= keyword.size && (word_ & keyword.mask) == keyword.word;
  }
  // Whether it begins with `keyword` as a word followed by a space or a tab.
  bool BeginsWord(const Keyword& keyword) const {
    return text_.size() > keyword.size && IsBlankByte(text_[keyword.size]) && Begins(keyword);
  }

 private:
  std::string_view text_;
  uint64_t word_ = 0;
};

// Whether the normalised `text` of a DECLARE line opens a library block; only a word after
// DECLARE that begins like one of theirs is compared in full.
bool OpensLibraryBlock(std::string_view text) {
  size_t at = kDeclare.size;
  while (at < text.size() && IsBlankByte(text[at])) ++at;
  if (at == text.size()) return false;
  const char first = AsciiUpper(text[at]);
  if (first != 'L' && first != 'C' && first != 'D' &&
      !(first == 'S' && at + 1 < text.size() && AsciiUpper(text[at + 1]) == 'T')) {
    return false;
  }
  return IsLibraryBlock(Words(text.substr(at)));
}

}  // namespace

LineClass Classify(std::string_view raw, bool no_prefix) {
  LineClass line;
  const std::string_view text = TrimBlanks(raw);
  if (text.empty()) {
    line.declaration = true;
    line.blank = true;
    return line;
  }
  const Head head(text);
  // Only the keywords that begin with the line's first character are worth comparing.
  switch (AsciiUpper(text[0])) {
    case '\'': {
      // A comment: an $INCLUDE metacommand when "$" is the first character after blanks.
      line.declaration = true;
      Words words(text);
      words.Take("'");
      words.SkipBlanks();
      line.comment = words.AtEnd() || words.rest()[0] != '$';
      if (!line.comment && TakeIncludePath(words, &line.path)) line.kind = LineKind::kInclude;
      return line;
    }
    case 'R':
      if (head.BeginsWord(kRem) || text.size() == 3) {
        Words words(text);
        if (words.TakeWord("REM", true)) {
          line.comment = words.AtEnd() || words.rest()[0] != '$';
          if (!line.comment && TakeIncludePath(words, &line.path)) line.kind = LineKind::kInclude;
          return line;
        }
      }
      break;
    case '$':
      ClassifyMetacommand(text, &line);
      line.declaration = true;
      break;
    case 'O':
      if (head.BeginsWord(kOption)) line.kind = LineKind::kMetacommand;
      break;
    case '_':
      if (head.BeginsWord(kDefine)) line.kind = LineKind::kMetacommand;
      break;
    case 'S':
      if (head.BeginsWord(kSub)) line.kind = LineKind::kSub;
      break;
    case 'F':
      if (head.BeginsWord(kFunction)) line.kind = LineKind::kFunction;
      break;
    case 'E':
      if (head.BeginsWord(kEnd)) {
        Words words(text);
        if (TakeEndWords(words, "TYPE") || TakeEndWords(words, "DECLARE") ||
            TakeEndWords(words, "SUB") || TakeEndWords(words, "FUNCTION")) {
          line.kind = LineKind::kStrayEnd;
        }
      }
      break;
    case 'D':
      if (head.BeginsWord(kDeclare)) {
        line.declaration = true;
        if (OpensLibraryBlock(text)) line.kind = LineKind::kLibrary;
      } else if (no_prefix && head.BeginsWord(kDefineWithoutPrefix)) {
        line.kind = LineKind::kMetacommand;
      } else {
        for (const Keyword& def : kDefs)
          line.declaration = line.declaration || head.BeginsWord(def);
      }
      break;
    case 'T':
      if (head.BeginsWord(kType)) line.kind = LineKind::kType;
      break;
    case 'C':
      line.declaration = head.BeginsWord(kConst);
      break;
    default:
      break;
  }
  // A comment, which returned above, goes on in no line.
  line.continues = Continues(raw);
  return line;
}

bool ContinuesAfterAll(std::string_view raw) { return EndsInContinuation(CodeOf(raw).text); }

bool ClosesBlock(LineKind opened, std::string_view raw) {
  switch (opened) {
    case LineKind::kType: {
      const std::string_view text = TrimBlanks(raw);
      // Most lines of a block begin with another letter.
      if (text.empty() || AsciiUpper(text[0]) != 'E') return false;
      // As the line rules close it, "END TYPE" as the first eight characters, whatever
      // follows; and so with more blanks between the words.
      const Head head(text);
      if (head.Begins(kEndType)) return true;
      if (!head.BeginsWord(kEnd)) return false;
      Words words(text);
      return words.TakeWord("END") && words.Take("TYPE");
    }
    case LineKind::kLibrary: {
      Words words(TrimBlanks(raw));
      return TakeEndWords(words, "DECLARE");
    }
    case LineKind::kSub:
    case LineKind::kFunction: {
      // The last statement closes; a line without a colon is one statement.
      std::string_view last = raw;
      if (!raw.empty() && std::memchr(raw.data(), ':', raw.size()) != nullptr) {
        const Code code = CodeOf(raw);
        last = code.text.substr(code.last_statement, code.last_end == std::string_view::npos
                                                         ? std::string_view::npos
                                                         : code.last_end - code.last_statement);
      }
      const std::string_view text = TrimBlanks(last);
      if (text.empty() || AsciiUpper(text[0]) != 'E' || !Head(text).BeginsWord(kEnd)) return false;
      Words words(text);
      return TakeEndWords(words, opened == LineKind::kSub ? "SUB" : "FUNCTION");
    }
    default:
      return false;
  }
}

std::string SetName(std::string_view raw) {
  Words words(TrimBlanks(raw));
  if (!words.TakeWord("$LET")) return "";
  return words.TakeName();
}

std::vector<std::string> TestedNames(std::string_view raw) {
  std::vector<std::string> names;
  Words words(TrimBlanks(raw));
  if (!words.TakeWord("$IF") && !words.TakeWord("$ELSEIF")) return names;
  static constexpr std::string_view kNotNames[] = {"AND",     "OR",        "NOT", "XOR",
                                                   "DEFINED", "UNDEFINED", "THEN"};
  for (std::string_view rest = words.rest(); !rest.empty();) {
    const char c = rest[0];
    if (c == '\'') break;
    if (c == '"') {
      // A string literal, to its closing quote or the end of the line.
      const size_t close = rest.find('"', 1);
      rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
      continue;
    }
    if (!IsNameByte(c)) {
      rest.remove_prefix(1);
      continue;
    }
    Words word(rest);
    std::string name = word.TakeName();
    rest = word.rest();
    const bool number = name.find_first_not_of("0123456789") == std::string::npos;
    if (number ||
        std::find(std::begin(kNotNames), std::end(kNotNames), name) != std::end(kNotNames)) {
      continue;
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::string GuardName(std::string_view raw) {
  Words words(TrimBlanks(raw));
  if (!words.TakeWord("$IF")) return "";
  std::string name = words.TakeName();
  words.SkipBlanks();
  if (name.empty() || !words.Take("=")) return "";
  words.SkipBlanks();
  if (!words.TakeWord("UNDEFINED") || !words.TakeEnding("THEN")) return "";
  // A comment may follow.
  if (!words.AtEnd() && words.rest()[0] != '\'') return "";
  return name;
}

bool SetsGuard(std::string_view raw, std::string_view name) {
  Words words(TrimBlanks(raw));
  if (!words.TakeWord("$LET") || words.TakeName() != name) return false;
  words.SkipBlanks();
  return words.Take("=");
}

bool GuardScan::Take(std::string_view raw) {
  if (state_ == kNone) return false;
  if (IsBlank(raw) || IsComment(raw)) return true;
  switch (state_) {
    case kBefore:
      name_ = GuardName(raw);
      state_ = name_.empty() ? kNone : kFirstInside;
      depth_ = 1;
      break;
    case kFirstInside:
      state_ = SetsGuard(raw, name_) ? kInside : kNone;
      break;
    case kInside:
      switch (Classify(raw).kind) {
        case LineKind::kIf:
          ++depth_;
          break;
        case LineKind::kElse:
        case LineKind::kElseIf:
          if (depth_ == 1) state_ = kNone;
          break;
        case LineKind::kEndIf:
          if (--depth_ == 0) state_ = kAfter;
          break;
        default:
          break;
      }
      break;
    case kAfter:
    case kNone:
      state_ = kNone;
      break;
  }
  return state_ != kNone;
}

const char* SplitConstruct(std::string_view raw) {
  const LineClass line = Classify(raw);
  switch (line.kind) {
    case LineKind::kLibrary:
      return "a library block";
    case LineKind::kSub:
    case LineKind::kFunction:
      return "a procedure";
    case LineKind::kIf:
    case LineKind::kCheckingOff:
      return "a conditional region";
    case LineKind::kIncludeOnce:
      return "$INCLUDEONCE";
    case LineKind::kInclude:
      return "an $INCLUDE metacommand";
    default:
      return line.continues ? "a continued line" : nullptr;
  }
}

BlockWords WordsOf(LineKind kind) {
  switch (kind) {
    case LineKind::kType:
      return {"TYPE block", "END TYPE"};
    case LineKind::kLibrary:
      return {"library block", "END DECLARE"};
    case LineKind::kSub:
      return {"SUB block", "END SUB"};
    case LineKind::kFunction:
      return {"FUNCTION block", "END FUNCTION"};
    case LineKind::kIf:
      return {"$IF region", "$END IF"};
    default:
      return {"$CHECKING:OFF region", "$CHECKING:ON"};
  }
}

}  // namespace incjoin

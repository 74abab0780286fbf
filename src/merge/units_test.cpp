/*
 * Table-driven tests of the functions that read source text one line at a time, from Classify and
 * its narrower relatives to the guard and precompiler helpers. A row gives a line and the answer
 * wanted, and the loop below the table compares the two and prints the row on a mismatch. Two
 * tests hold Classify against Continues, IsComment and IsBlank, so that the quick questions and
 * the full classification cannot drift apart. GuardScan is the exception to the line-by-line
 * pattern: it is fed a whole list of lines in order and asked for its verdict afterwards.
 */
#include "merge/units.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace incjoin {
namespace {

// Keywords match in any letter case, with blanks or tabs around them, and only as whole words:
// "TYPEFACE = 1" and "SUBTOTAL = 1" stay plain lines. A block opener also needs something after
// it, so "TYPE" and "SUB" alone open nothing, while "DECLARE LIBRARY" is complete without a name.
TEST(UnitsTest, WhatALineIs) {
  struct Case {
    std::string line;
    LineKind kind;
    std::string path;  // for kInclude
  };
  // Near misses stand beside the lines they resemble. An unknown word after a dollar sign falls
  // back to kMetacommand ("$IFX = 1", "$CHECKING:MAYBE"), whereas a broken include inside a
  // comment falls back to kLine. "REM$INCLUDE" fails because REM needs a blank after it; the
  // apostrophe needs none.
  const Case cases[] = {
      {"", LineKind::kLine, ""},
      {"DIM SHARED x AS LONG", LineKind::kLine, ""},
      {"TYPE Point", LineKind::kType, ""},
      {"\t  type  Point  ", LineKind::kType, ""},
      {"TYPE\tPoint", LineKind::kType, ""},
      {"TYPE", LineKind::kLine, ""},
      {"type_count = 3", LineKind::kLine, ""},
      {"TYPEFACE = 1", LineKind::kLine, ""},
      {"DECLARE LIBRARY", LineKind::kLibrary, ""},
      {"DECLARE LIBRARY \"mylib\"", LineKind::kLibrary, ""},
      {"declare   customtype   library", LineKind::kLibrary, ""},
      {"DECLARE DYNAMIC LIBRARY \"user32\"", LineKind::kLibrary, ""},
      {"DECLARE STATIC LIBRARY", LineKind::kLibrary, ""},
      {"DECLARE LIBRARYX", LineKind::kLine, ""},
      {"DECLARE DYNAMIC", LineKind::kLine, ""},
      {"DECLARE SUB Draw ()", LineKind::kLine, ""},
      {"SUB Draw (x AS INTEGER)", LineKind::kSub, ""},
      {"  sub draw", LineKind::kSub, ""},
      {"SUBTOTAL = 1", LineKind::kLine, ""},
      {"SUB", LineKind::kLine, ""},
      {"FUNCTION Area& (r)", LineKind::kFunction, ""},
      {"FUNCTIONS = 2", LineKind::kLine, ""},
      {"$IF WIN THEN", LineKind::kIf, ""},
      {"$if x = undefined then", LineKind::kIf, ""},
      {"$IFX = 1", LineKind::kMetacommand, ""},
      {"$ELSEIF LINUX THEN", LineKind::kElseIf, ""},
      {"$ELSE", LineKind::kElse, ""},
      {"$END IF", LineKind::kEndIf, ""},
      {"$ENDIF", LineKind::kEndIf, ""},
      {"$endif ' closes", LineKind::kEndIf, ""},
      {"$CHECKING:OFF", LineKind::kCheckingOff, ""},
      {"$CHECKING : off", LineKind::kCheckingOff, ""},
      {"$CHECKING:ON", LineKind::kCheckingOn, ""},
      {"$CHECKING:MAYBE", LineKind::kMetacommand, ""},
      {"$INCLUDEONCE", LineKind::kIncludeOnce, ""},
      {"$LET X_BI = 1", LineKind::kLet, ""},
      {"$CONSOLE", LineKind::kMetacommand, ""},
      {"$NOPREFIX", LineKind::kMetacommand, ""},
      {"OPTION _EXPLICIT", LineKind::kMetacommand, ""},
      {"OPTIONAL = 1", LineKind::kLine, ""},
      {"_DEFINE A-Z AS LONG", LineKind::kMetacommand, ""},
      {"'$INCLUDE: 'core/common.bi'", LineKind::kInclude, "core/common.bi"},
      {"'$include:'Core\\Common.bi'", LineKind::kInclude, "Core\\Common.bi"},
      {"' $INCLUDE : 'x.bi' ' trailing", LineKind::kInclude, "x.bi"},
      {"REM $INCLUDE: 'x.bi'", LineKind::kInclude, "x.bi"},
      {"rem\t$include:'x.bi'", LineKind::kInclude, "x.bi"},
      {"'$INCLUDE: 'no end", LineKind::kLine, ""},
      {"'$INCLUDE 'no colon'", LineKind::kLine, ""},
      {"REM$INCLUDE: 'x.bi'", LineKind::kLine, ""},
      {"' a comment", LineKind::kLine, ""},
      {"END TYPE", LineKind::kStrayEnd, ""},
      {"END DECLARE", LineKind::kStrayEnd, ""},
      {"end sub ' done", LineKind::kStrayEnd, ""},
      {"END FUNCTION", LineKind::kStrayEnd, ""},
      {"END SUBS", LineKind::kLine, ""},
      {"END", LineKind::kLine, ""},
  };
  for (const Case& c : cases) {
    const LineClass found = Classify(c.line);
    EXPECT_EQ(c.kind, found.kind) << c.line;
    // The path is compared for every row, so a line of another kind must leave it empty. For an
    // include it is the text between the quotes exactly as written: "Core\Common.bi" keeps its
    // capitals and its backslash.
    EXPECT_EQ(c.path, std::string(found.path)) << c.line;
  }
}

// Classify tells a continued line as Continues does, which reads the lines inside a unit.
TEST(UnitsTest, ClassifyAgreesWithContinues) {
  // The lines cover the kinds where the two functions could part: comments and metacommands ending
  // in an underscore, tabs between words, and words that merely begin like a keyword. No answer is
  // written here, only agreement is asked for; ContinuedLinesAndComments has the fixed answers.
  const std::vector<std::string> lines = {"",
                                          "  ",
                                          "CONST A = 1",
                                          "const\ta = _",
                                          "DIM a",
                                          "x = 1 + _",
                                          "' c _",
                                          "REM x _",
                                          "REM $INCLUDE: 'a'",
                                          "'$include:'b'",
                                          "$IF X THEN",
                                          "$END IF",
                                          "$LET A = 1 _",
                                          "OPTION _EXPLICIT",
                                          "_DEFINE A",
                                          "SUB S _",
                                          "FUNCTION F",
                                          "END SUB",
                                          "END DECLARE",
                                          "DECLARE SUB X ()",
                                          "DECLARE LIBRARY",
                                          "DEFINT A-Z",
                                          "DEFINTX",
                                          "TYPE T",
                                          "TYPE",
                                          "CONSTANT",
                                          "\tTYPE\tT",
                                          "  end type  ",
                                          "$CHECKING:OFF",
                                          "$INCLUDEONCE",
                                          "REMARK = 1 _"};
  for (const std::string& line : lines) {
    EXPECT_EQ(Continues(line), Classify(line).continues) << line;
  }
}

// Blank lines and apostrophe comments count as declarations, so they do not end a run of them. A
// REM comment does not count, although IsComment accepts it, and neither do TYPE and COMMON
// SHARED.
TEST(UnitsTest, DeclarationsAreWholeWords) {
  const std::vector<std::string> declarations = {"",
                                                 "   \t ",
                                                 "' comment",
                                                 "\t' indented",
                                                 "DECLARE SUB X ()",
                                                 "CONST A = 1",
                                                 "\tCONST B = 2",
                                                 "const\tc = 3",
                                                 "DEFINT A-Z",
                                                 "defstr s",
                                                 "DEFLNG L",
                                                 "DEFSNG S",
                                                 "DEFDBL D",
                                                 "DECLARE\tFUNCTION F"};
  // The keyword must be a whole word with something after it: "CONST", "DECLARE" and "DEFINT"
  // alone are statements, as are "CONSTANT = 1" and "DEFINTX = 1". "DEF SEG" shows that DEF by
  // itself is not one of the type-default keywords.
  const std::vector<std::string> statements = {
      "constmax = 100", "CONSTANT = 1", "CONST",          "DECLARED = 2", "DECLARE",
      "DEFINTX = 1",    "INTDEF x",     "DEFINT",         "DEF SEG",      "REM old comment",
      "x = 1",          "TYPE",         "COMMON SHARED y"};
  for (const std::string& line : declarations) EXPECT_TRUE(Classify(line).declaration) << line;
  for (const std::string& line : statements) EXPECT_FALSE(Classify(line).declaration) << line;
}

// A continuation needs a blank directly before the underscore, so a lone "_" continues nothing.
// Inside a comment the underscore is only text, whether the comment starts with an apostrophe or
// with REM.
TEST(UnitsTest, ContinuedLinesAndComments) {
  EXPECT_TRUE(Continues("CONST X = _"));
  EXPECT_TRUE(Continues("  a = b +\t_"));
  EXPECT_FALSE(Continues("CONST X =_")) << "the _ must follow a blank";
  EXPECT_TRUE(Continues("CONST X = _ ")) << "the blanks after the _ are taken off";
  EXPECT_FALSE(Continues("' a comment _"));
  EXPECT_FALSE(Continues("REM a comment _"));
  EXPECT_FALSE(Continues("_"));
  EXPECT_TRUE(IsComment("  ' x"));
  EXPECT_TRUE(IsComment("REM"));
  EXPECT_TRUE(IsComment("rem x"));
  EXPECT_FALSE(IsComment("REMARK = 1"));
  // Classify tells a comment as IsComment does (one that a unit below it takes along), and a
  // blank line as IsBlank does.
  for (const std::string line : {"' x", "  REM", "rem\ty", "'$DYNAMIC", "REM $STATIC", "x = 1 ' y",
                                 "REMARK = 1", "", "'", "\t'\t$INCLUDE: 'a.bi'", " \t ", "\t_"}) {
    // The list mixes comments with metacommands hidden in comments, such as "'$DYNAMIC", and with
    // code followed by a comment, such as "x = 1 ' y". These are the lines on which a simple look
    // at the first character would give a wrong answer.
    EXPECT_EQ(IsComment(line), Classify(line).comment) << line;
    EXPECT_EQ(IsBlank(line), Classify(line).blank) << line;
  }
}

// The END line must name the kind of block that is open: "END FUNCTION" does not close a SUB, nor
// "END SUB" a FUNCTION. Letter case, blanks in front, a second blank between the words and a
// comment behind make no difference.
TEST(UnitsTest, ClosingLines) {
  struct Case {
    LineKind opened;
    std::string line;
    bool closes;
  };
  // The kinds differ in how strictly they read the end of the word. "END TYPEX" still closes a
  // TYPE, but "END DECLARED" does not close a library block, so the two cannot share one
  // whole-word test.
  const Case cases[] = {
      {LineKind::kType, "END TYPE", true},         {LineKind::kType, "\t end type ' done", true},
      {LineKind::kType, "END TYPEX", true},  // the first eight characters, as the line rules
      {LineKind::kType, "END  TYPE", true},        {LineKind::kLibrary, "END DECLARE", true},
      {LineKind::kLibrary, "END DECLARED", false}, {LineKind::kLibrary, "END TYPE", false},
      {LineKind::kSub, "END SUB", true},           {LineKind::kSub, "  End Sub 'x", true},
      {LineKind::kSub, "END FUNCTION", false},     {LineKind::kFunction, "END FUNCTION", true},
      {LineKind::kFunction, "END SUB", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.closes, ClosesBlock(c.opened, c.line)) << c.line;
}

// Lines as today's compilers read them: spaces and tabs alike between the words of a keyword,
// statements split at colons outside string literals and comments, a line continued only when
// its code ends in " _", $INCLUDE with or without the comment in front, DEFINE after $NOPREFIX.
TEST(UnitsTest, LinesAsTodaysCompilersReadThem) {
  // The defaults let a row name only what is special about its line. In the closes field kLine
  // stands for "closes nothing", not for a block of that kind.
  struct Case {
    std::string line;
    LineKind kind;
    bool continues = false;
    /// The kind of block the line closes (kLine: none).
    LineKind closes = LineKind::kLine;
    /// Read after a $NOPREFIX line.
    bool no_prefix = false;
  };
  // What a line is and what it closes are separate answers. "SUB P: x = 1: END SUB" opens a
  // procedure and closes it again, so it has kSub in both places. The END must be the last real
  // statement: after it "REM done", an apostrophe comment or empty statements are passed over, but
  // in "x = 1: END SUB: y = 2" the trailing assignment means that nothing is closed. A colon or an
  // apostrophe inside a string literal neither splits the line nor starts a comment.
  const Case cases[] = {
      {"FUNCTION\tArea& (r)", LineKind::kFunction},
      {"END\tFUNCTION", LineKind::kStrayEnd, false, LineKind::kFunction},
      {"END  SUB", LineKind::kStrayEnd, false, LineKind::kSub},
      {"  end \t sub ' done", LineKind::kStrayEnd, false, LineKind::kSub},
      {"END\tTYPE", LineKind::kStrayEnd, false, LineKind::kType},
      {"END \tDECLARE", LineKind::kStrayEnd, false, LineKind::kLibrary},
      {"ENDSUB", LineKind::kLine},
      {"DECLARE\tLIBRARY \"x\"", LineKind::kLibrary},
      {"DECLARE \t DYNAMIC\tLIBRARY", LineKind::kLibrary},
      {"$END\tIF", LineKind::kEndIf},
      {"$END  IF ' x", LineKind::kEndIf},
      {"$ENDIFX", LineKind::kMetacommand},
      {"End If: End Sub", LineKind::kLine, false, LineKind::kSub},
      {"  x = 1 : END\tFUNCTION ' back", LineKind::kLine, false, LineKind::kFunction},
      {"PRINT \"a:b\": END SUB", LineKind::kLine, false, LineKind::kSub},
      {"PRINT \"a: END SUB\"", LineKind::kLine},
      {"END SUB: x = 1", LineKind::kStrayEnd},
      {"x = 1 ' then: END SUB", LineKind::kLine},
      {"x = 1: REM then: END SUB", LineKind::kLine},
      {"x = 1: END SUB: REM done", LineKind::kLine, false, LineKind::kSub},
      {"x = 1: END SUB:REM", LineKind::kLine, false, LineKind::kSub},
      {"x = 1: END SUB: ' done", LineKind::kLine, false, LineKind::kSub},
      {"x = 1: END SUB:", LineKind::kLine, false, LineKind::kSub},
      {"x = 1: END SUB: :", LineKind::kLine, false, LineKind::kSub},
      {"x = 1: END SUB: y = 2", LineKind::kLine},
      {"SUB P: x = 1: END SUB", LineKind::kSub, false, LineKind::kSub},
      {"FUNCTION F%: F = 1: END FUNCTION", LineKind::kFunction, false, LineKind::kFunction},
      {"x = 1 ' see _", LineKind::kLine},
      {"x = 1: REM see _", LineKind::kLine},
      {"  REM x _", LineKind::kLine},
      {"PRINT \"'\": x _", LineKind::kLine, true},
      {"x = 1 + _ ' and then", LineKind::kLine, true},
      {"PRINT \"it's\"; _", LineKind::kLine, true},
      {"PRINT \"' _\"", LineKind::kLine},
      {"CONST X = _ \t", LineKind::kLine, true},
      {"$INCLUDE:'x.bi'", LineKind::kInclude},
      {"\t$include : 'x.bi' ' the rest", LineKind::kInclude},
      {"$INCLUDE 'x.bi'", LineKind::kMetacommand},
      {"$NOPREFIX", LineKind::kMetacommand},
      {"DEFINE A-Z AS LONG", LineKind::kLine},
      {"DEFINE A-Z AS LONG", LineKind::kMetacommand, false, LineKind::kLine, true},
      {"\tdefine\tB AS _BYTE", LineKind::kMetacommand, false, LineKind::kLine, true},
      {"DEFINED = 1", LineKind::kLine, false, LineKind::kLine, true},
      {"DEFINT A-Z", LineKind::kLine, false, LineKind::kLine, true},
  };
  for (const Case& c : cases) {
    // The second argument says that a $NOPREFIX line came earlier. It changes "DEFINE A-Z AS LONG"
    // from a plain line into a metacommand, while "DEFINED = 1" and "DEFINT A-Z" keep their kind.
    const LineClass found = Classify(c.line, c.no_prefix);
    EXPECT_EQ(c.kind, found.kind) << c.line;
    EXPECT_EQ(c.continues, found.continues) << c.line;
    // Continues is asked without the $NOPREFIX flag and must still give the same answer as
    // Classify.
    EXPECT_EQ(c.continues, Continues(c.line)) << c.line;
    // Each line is tried against all four kinds of block. A row that closes a SUB thereby also
    // demands that the line leaves a TYPE, a library and a FUNCTION open, and a row with kLine
    // demands four refusals.
    for (LineKind opened :
         {LineKind::kType, LineKind::kLibrary, LineKind::kSub, LineKind::kFunction}) {
      EXPECT_EQ(c.closes == opened, ClosesBlock(opened, c.line)) << c.line;
    }
  }
  // In the result, no_prefix reports that this very line is $NOPREFIX; the argument of that name
  // speaks of an earlier line. The longer word "$NOPREFIXED" must not switch it on.
  EXPECT_TRUE(Classify("$NOPREFIX").no_prefix);
  EXPECT_FALSE(Classify("$NOPREFIXED").no_prefix);
  EXPECT_EQ("x.bi", std::string(Classify("$INCLUDE:'x.bi'").path));
  // A metacommand in a comment is no comment.
  EXPECT_FALSE(IsComment("'$DYNAMIC"));
  EXPECT_FALSE(IsComment("REM\t$STATIC"));
  EXPECT_FALSE(IsComment("' $INCLUDE: 'a.bi'"));
  // The dollar sign here comes after other text. Only one that directly follows the comment mark,
  // blanks aside, makes the line a metacommand.
  EXPECT_TRUE(IsComment("' costs $5"));
}

// Names come back in upper case whatever the source has, so "$let x=1" gives "X" and can be
// compared with a name from a test line. An empty string means that the line sets no name.
TEST(UnitsTest, PrecompilerNames) {
  EXPECT_EQ("HAVE_LIB", SetName("$LET HAVE_LIB = 1"));
  EXPECT_EQ("X", SetName("\t$let x=1"));
  EXPECT_EQ("", SetName("$LETX = 1"));
  EXPECT_EQ("", SetName("x = 1"));
  struct Case {
    std::string line;
    std::vector<std::string> names;
  };
  // Wanted are the names in the order they are tested, without the operator words, UNDEFINED,
  // DEFINED, THEN, numbers, string contents and comment text. "2" is a number and is dropped, but
  // "64BIT" is a name although it starts with digits. In "$IF A = "B C" OR d_1 THEN ' E F" just A
  // and D_1 remain.
  const Case cases[] = {
      {"$IF WIN THEN", {"WIN"}},
      {"$IF WIN AND VERSION = 2 THEN", {"WIN", "VERSION"}},
      {"$elseif not defined(z) or xor_ then", {"Z", "XOR_"}},
      {"$IF A = \"B C\" OR d_1 THEN ' E F", {"A", "D_1"}},
      {"$IF 64BIT THEN", {"64BIT"}},
      {"$IF X = UNDEFINED THEN", {"X"}},
      {"$IF\tX<>1 THEN", {"X"}},
      {"$ELSE", {}},
      {"x = 1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.names, TestedNames(c.line)) << c.line;
}

// A guard test must have the full form: a name, an equals sign, UNDEFINED and THEN. Without THEN,
// or with DEFINED in place of UNDEFINED, GuardName returns an empty string. SetsGuard looks at the
// name alone, so both TRUE and 1 are accepted as the value.
TEST(UnitsTest, Guards) {
  EXPECT_EQ("X_BI", GuardName("$IF X_BI = UNDEFINED THEN"));
  EXPECT_EQ("X_BI", GuardName("  $if x_bi=undefined then ' guard"));
  EXPECT_EQ("", GuardName("$IF X_BI = DEFINED THEN"));
  EXPECT_EQ("", GuardName("$IF X_BI = UNDEFINED"));
  EXPECT_EQ("", GuardName("$IF WIN THEN"));
  EXPECT_TRUE(SetsGuard("$LET X_BI = TRUE", "X_BI"));
  EXPECT_TRUE(SetsGuard("$let x_bi=1", "X_BI"));
  EXPECT_FALSE(SetsGuard("$LET Y_BI = TRUE", "X_BI"));

  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool guarded;
  };
  // To be guarded, a file may have only comments and blank lines outside the region, and the $LET
  // of the tested name must come first inside it. An $ELSE is allowed only in a nested region: in
  // the second row it belongs to "$IF WIN THEN", the first $END IF closes that one, and the second
  // closes the guard. A region still open at the end of the file does not count.
  const Case cases[] = {
      {"a guard",
       {"' header", "", "$IF X = UNDEFINED THEN", "$LET X = TRUE", "CONST A = 1", "$END IF"},
       true},
      {"nested regions, comments after",
       {"$IF X = UNDEFINED THEN", "$LET X = 1", "$IF WIN THEN", "$ELSE", "$END IF", "$END IF",
        "' end"},
       true},
      {"no $LET first", {"$IF X = UNDEFINED THEN", "CONST A = 1", "$LET X = 1", "$END IF"}, false},
      {"an $ELSE of its own", {"$IF X = UNDEFINED THEN", "$LET X = 1", "$ELSE", "$END IF"}, false},
      {"a line after it", {"$IF X = UNDEFINED THEN", "$LET X = 1", "$END IF", "DIM a"}, false},
      {"a line before it", {"DIM a", "$IF X = UNDEFINED THEN", "$LET X = 1", "$END IF"}, false},
      {"never closed", {"$IF X = UNDEFINED THEN", "$LET X = 1", "CONST A = 1"}, false},
      {"another $LET", {"$IF X = UNDEFINED THEN", "$LET Y = 1", "$END IF"}, false},
  };
  for (const Case& c : cases) {
    GuardScan scan;
    bool going = true;
    // Once Take returns false, the short circuit keeps the remaining lines from the scan.
    // guarded() is read after the loop in either case, so a refused line and a file that simply
    // ends must both leave the right verdict.
    for (const std::string& line : c.lines) going = going && scan.Take(line);
    EXPECT_EQ(c.guarded, scan.guarded()) << c.what;
    // The name is checked only for guarded files; these rows promise nothing about it after a
    // failed scan.
    if (c.guarded) {
      EXPECT_EQ("X", scan.name()) << c.what;
    }
  }
}

// SplitConstruct gives a phrase that names what stands in the way, or a null pointer when nothing
// does. "TYPE T" and "END SUB" give null although Classify has kinds of their own for them, and an
// underscore at the end of a comment is not a continued line.
TEST(UnitsTest, WhatTheLineRulesSplit) {
  struct Case {
    std::string line;
    const char* construct;  // nullptr: none
  };
  const Case cases[] = {
      {"DECLARE LIBRARY \"x\"", "a library block"},
      {"SUB Draw", "a procedure"},
      {"\tFUNCTION F", "a procedure"},
      {"$IF WIN THEN", "a conditional region"},
      {"$CHECKING:OFF", "a conditional region"},
      {"$INCLUDEONCE", "$INCLUDEONCE"},
      {"'$INCLUDE: 'x.bi'", "an $INCLUDE metacommand"},
      {"CONST X = _", "a continued line"},
      {"DECLARE SUB X ()", nullptr},
      {"' just a comment _", nullptr},
      {"$LET X = 1", nullptr},
      {"TYPE T", nullptr},
      {"END SUB", nullptr},
  };
  for (const Case& c : cases) {
    const char* found = SplitConstruct(c.line);
    // Both sides become strings, so the text is compared and not the addresses. The "-" takes the
    // place of null because a std::string must not be built from a null pointer.
    EXPECT_EQ(std::string(c.construct ? c.construct : "-"), std::string(found ? found : "-"))
        << c.line;
  }
}

}  // namespace
}  // namespace incjoin

// The modern merge (--modern) in-process over a file system in memory: each kind of unit, the
// sections, the expansion of $INCLUDE lines, guards, the errors and the warnings, as tables of
// small cases; and what a run without --modern warns of.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "testing/faulty_system.h"
#include "testing/memory_system.h"
#include "tool.h"

namespace incjoin {
namespace {

using Lines = std::vector<std::string>;

// Each element gets its own CR LF, the last one too, so an element that is an empty string stands
// for one empty line and an empty list gives empty text. The tables use this for the input files
// and for the expected output alike.
std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The header block that names `path`.
std::string HeaderOf(const std::string& path) {
  // The block is six lines: a lone comment mark, the path, two fixed lines, another lone mark and
  // an empty line. The path is the only part that varies, and it is the name the output was given,
  // so with two outputs each header differs.
  return "'\r\n' " + path +
         "\r\n' This BI File was automatically composed by:\r\n"
         "'   incJoin.exe,  by Quorvath\r\n'\r\n\r\n";
}

const std::string kHeader = HeaderOf("out.bi");

// Everything a test may ask about one run, copied out before the file system in memory goes away
// with the call that made it. The output reads "<missing>" when out.bi was not there at the end.
struct Merged {
  int status = 0;
  std::string output;
  std::string errors;
  std::string console;
  std::vector<std::string> names;  // what the working folder holds afterwards
};

// Merges in a fresh working folder /work that holds `files`: the control file names out.bi and
// the `listed` files in turn.
Merged Merge(const std::vector<std::pair<std::string, Lines>>& files, const Lines& listed,
             bool modern = true) {
  MemorySystem fs;
  fs.MakeDirectory("/work");
  fs.ChangeDirectory("/work");
  for (const auto& [name, lines] : files) {
    // Makes each folder on the way to the file, outermost first, before the file is written. For
    // sub/util/y.bi the slashes at 3 and 8 give "sub" and then "sub/util"; a name without a slash
    // skips the loop. Two files in one folder ask for that folder twice, and the answer is not
    // looked at.
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      fs.MakeDirectory(name.substr(0, slash));
    }
    fs.WriteFile(name, Joined(lines));
  }
  Lines control = {"outf=out.bi"};
  for (const std::string& path : listed) control.push_back("file=" + path);
  fs.WriteFile("incJoin.dat", Joined(control));
  RunOptions options;
  options.modern = modern;
  options.exit_prompt = false;
  // No fault is added to this wrapper; it is here for its count of open descriptors, which is
  // compared with zero after the run, whether the run succeeded or failed.
  FaultySystem counted(fs);
  Merged merged;
  merged.status = RunTool(counted, options);
  merged.output = fs.Contents("out.bi");
  merged.errors = fs.standard_error();
  merged.console = fs.standard_output();
  merged.names = fs.Names("/work");
  // This has to be an EXPECT_ macro: the ASSERT_ ones return without a value, which does not
  // compile in a function that returns a Merged.
  EXPECT_EQ(0, counted.open_descriptors());
  return merged;
}

// A case of one listed file, a.bi, and perhaps files it includes.
struct Case {
  const char* what;
  Lines a;
  Lines body;  // the output after the header block
  // The complete text of standard error, not a part to look for, so the default demands a run
  // without any warning or note. A case that needs the next member has to spell this one out,
  // which is why the tables hold bare "" entries.
  std::string errors = "";
  // Further files by name, which may include folders. They are written but not listed in the
  // control file, so they reach the output just through an $INCLUDE line.
  std::vector<std::pair<std::string, Lines>> more = {};
};

// Runs one case and compares the status, the whole output, the whole of standard error and the
// names left in the folder. It uses EXPECT_ macros, so one failing case still lets the rest of its
// table run, and the label tells which one failed.
void Check(const Case& c) {
  std::vector<std::pair<std::string, Lines>> files = {{"a.bi", c.a}};
  files.insert(files.end(), c.more.begin(), c.more.end());
  Merged merged = Merge(files, {"a.bi"});
  EXPECT_EQ(0, merged.status) << c.what << "\n" << merged.errors;
  EXPECT_EQ(kHeader + Joined(c.body), merged.output) << c.what;
  EXPECT_EQ(c.errors, merged.errors) << c.what;
  // Nothing is left behind: the section files are gone.
  std::vector<std::string> names = {"a.bi", "incJoin.dat", "out.bi"};
  // The listing of the working folder shows a folder, not the files in it, so sub/b.bi is expected
  // as "sub". Without a slash find gives npos, and substr then keeps the whole name.
  for (const auto& [name, lines] : c.more) names.push_back(name.substr(0, name.find('/')));
  std::sort(names.begin(), names.end());
  // Two files in one folder have added its name twice. unique removes neighbours that are equal,
  // so the sort has to come first; it also puts the names in the order of the listing.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  EXPECT_EQ(names, merged.names) << c.what;
}

// A block is one unit: the lines between its first and last line are neither sorted into sections
// nor changed, so a CONST or SUB line, a comment or a line of spaces inside stays where it is. The
// closing keyword is matched in any letter case, as "end function" shows.
TEST(ModernTest, BlocksAreKeptWholeInTheirSection) {
  // How to read the expected bodies: first come the declarations, then an empty line, then the
  // statements, then the procedures with no empty line before them. The empty line closes the
  // declarations of the listed file and is written even when a section is empty. So a body that
  // begins with "" has no declarations, and one that ends with "" has neither statements nor
  // procedures.
  const Case cases[] = {
      {"a TYPE block, its blank line with its spaces",
       {"DIM a", "TYPE T", "  x AS LONG", "  ", "  CONST IN_BLOCK = 1", "END TYPE"},
       {"TYPE T", "  x AS LONG", "  ", "  CONST IN_BLOCK = 1", "END TYPE", "", "DIM a"}},
      {"a library block, whose SUB lines would be deferred line by line",
       {"DIM a", "DECLARE LIBRARY \"mylib\"", "  SUB lib_init ()", "  FUNCTION lib_n& ()",
        "END DECLARE"},
       {"DECLARE LIBRARY \"mylib\"", "  SUB lib_init ()", "  FUNCTION lib_n& ()", "END DECLARE", "",
        "DIM a"}},
      {"the other library blocks",
       {"DECLARE CUSTOMTYPE LIBRARY", "  SUB a ()", "END DECLARE",
        "DECLARE DYNAMIC LIBRARY \"user32\"", "  FUNCTION b& ()", "END DECLARE",
        "DECLARE STATIC LIBRARY", "END DECLARE"},
       {"DECLARE CUSTOMTYPE LIBRARY", "  SUB a ()", "END DECLARE",
        "DECLARE DYNAMIC LIBRARY \"user32\"", "  FUNCTION b& ()", "END DECLARE",
        "DECLARE STATIC LIBRARY", "END DECLARE", ""}},
      {"procedures last, with their comments, blank lines and CONST lines",
       {"SUB Draw", "  ' draws", "", "  CONST STEP_ = 2", "  x = 1", "END SUB", "CONST A = 1",
        "FUNCTION F%", "  F = 1", "end function", "DIM b"},
       {"CONST A = 1", "", "DIM b", "SUB Draw", "  ' draws", "", "  CONST STEP_ = 2", "  x = 1",
        "END SUB", "FUNCTION F%", "  F = 1", "end function"}},
      {"tab-indented units",
       {"\tCONST A = 1", "\tTYPE T", "\t\tx AS LONG", "\tEND TYPE", "\tDECLARE SUB S ()", "\tSUB S",
        "\tEND SUB"},
       {"\tCONST A = 1", "\tTYPE T", "\t\tx AS LONG", "\tEND TYPE", "\tDECLARE SUB S ()", "",
        "\tSUB S", "\tEND SUB"}},
  };
  for (const Case& c : cases) Check(c);
}

// Covers the units of one line, or of one line and its continuations. A declaration keyword counts
// as a whole word alone, so constmax and type_count stay statements, while metacommands, OPTION
// and _DEFINE lines join the declarations.
TEST(ModernTest, LinesOfTheirOwn) {
  // The literals with a byte-order mark are cut in two on purpose. A hex escape takes in every hex
  // digit after it, so in "\xBFCONST" the C would become part of the escape, as would the D of
  // DIM; joining two literals ends the escape where it should end.
  const Case cases[] = {
      {"keywords are whole words",
       {"constmax = 100", "type_count = 3", "DEFINTX = 1", "INTDEF y", "CONST MAX = 1",
        "DEFINT A-Z"},
       {"CONST MAX = 1", "DEFINT A-Z", "", "constmax = 100", "type_count = 3", "DEFINTX = 1",
        "INTDEF y"}},
      {"metacommands and options are declarations",
       {"x = 1", "$CONSOLE", "$LET DEBUG = 1", "OPTION _EXPLICIT", "_DEFINE A-Z AS LONG",
        "$CHECKING:ON"},
       {"$CONSOLE", "$LET DEBUG = 1", "OPTION _EXPLICIT", "_DEFINE A-Z AS LONG", "$CHECKING:ON", "",
        "x = 1"}},
      {"a continued line is one unit with the lines it goes on in",
       {"CONST DATA_X = _", "  1 + _", "  2", "total = 1 + _", "  CONST_LOOKING_LINE",
        "' a comment _", "CONST AFTER = 3"},
       {"CONST DATA_X = _", "  1 + _", "  2", "' a comment _", "CONST AFTER = 3", "",
        "total = 1 + _", "  CONST_LOOKING_LINE"}},
      {"blank lines are empty lines, as the line rules write them",
       {"   ", "x = 1"},
       {"", "", "x = 1"}},
      {"a byte-order mark at the start is dropped",
       {"\xEF\xBB\xBF"
        "CONST A = 1",
        "x = 1"},
       {"CONST A = 1", "", "x = 1"}},
      {"only the first of two byte-order marks is dropped; the line stays",
       {"\xEF\xBB\xBF\xEF\xBB\xBF"
        "DIM x",
        "CONST A = 1"},
       {"CONST A = 1", "",
        "\xEF\xBB\xBF"
        "DIM x"}},
      {"$INCLUDEONCE is dropped, and one stands after the header",
       {"$INCLUDEONCE", "CONST A = 1"},
       {"$INCLUDEONCE", "CONST A = 1", ""}},
  };
  for (const Case& c : cases) Check(c);
}

// Checks the finer points of reading a line: statements parted by colons, tabs between the words
// of a keyword, an underscore before a trailing comment, and keywords whose meaning depends on
// what was merged before.
TEST(ModernTest, LinesAsTodaysCompilersReadThem) {
  const Case cases[] = {
      {"a last statement END SUB closes the procedure",
       {"SUB P (x)", "  IF x THEN", "    x = 0", "  End If: End Sub", "DIM a"},
       {"", "DIM a", "SUB P (x)", "  IF x THEN", "    x = 0", "  End If: End Sub"}},
      {"a procedure of one line",
       {"SUB P: x = 1: END SUB", "DIM a", "FUNCTION F%: F = 1: END FUNCTION", "CONST B = 1"},
       {"CONST B = 1", "", "DIM a", "SUB P: x = 1: END SUB", "FUNCTION F%: F = 1: END FUNCTION"}},
      {"a colon in a string or a comment ends no statement",
       {"SUB P", "  PRINT \"a: END SUB\"", "  x = 1 ' b: END SUB", "END SUB", "DIM a"},
       {"", "DIM a", "SUB P", "  PRINT \"a: END SUB\"", "  x = 1 ' b: END SUB", "END SUB"}},
      {"spaces and tabs alike between the words of a keyword",
       {"FUNCTION\tF&", "  F = 1", "END\tFUNCTION", "SUB S", "END  SUB", "DECLARE\tLIBRARY",
        "END \t DECLARE", "$IF A THEN", "CONST C = 1", "$END\tIF", "TYPE\tT", " x AS LONG",
        "END\tTYPE"},
       {"DECLARE\tLIBRARY", "END \t DECLARE", "$IF A THEN", "CONST C = 1", "$END\tIF", "TYPE\tT",
        " x AS LONG", "END\tTYPE", "", "FUNCTION\tF&", "  F = 1", "END\tFUNCTION", "SUB S",
        "END  SUB"}},
      {"only code continues",
       {"x = 1 ' see _", "CONST A = 1", "y = 2 + _ ' more", "  CONST_LIKE"},
       {"CONST A = 1", "", "x = 1 ' see _", "y = 2 + _ ' more", "  CONST_LIKE"}},
      {"$INCLUDE without the comment in front",
       {"$INCLUDE:'b.bi'", "DIM a"},
       {"CONST B = 1", "", "DIM a"},
       "",
       {{"b.bi", {"CONST B = 1"}}}},
      {"DEFINE is _DEFINE once a $NOPREFIX line was merged, in a file before too",
       {"DEFINE A AS LONG", "'$INCLUDE: 'b.bi'", "define\tB AS LONG"},
       {"$NOPREFIX", "define\tB AS LONG", "", "DEFINE A AS LONG"},
       "",
       {{"b.bi", {"$NOPREFIX"}}}},
  };
  for (const Case& c : cases) Check(c);
}

// A conditional region cannot be taken apart without changing what its condition governs, so it
// moves as one piece to the latest section that a unit inside it belongs to, in the order
// declarations, statements, procedures. A warning tells when it holds units of more than one
// section.
TEST(ModernTest, RegionsAreKeptWholeAmongTheirLatestSection) {
  // In the nested case SUB P pulls the whole $IF A region, with its CONST C, down to the
  // procedures, while CONST D after it stays a declaration and so comes out first. The warning
  // names the line of the outer region. Comments and blank lines inside a region do not count as
  // another section: the region with just DIM h gives no warning.
  const Case cases[] = {
      {"a region of declarations",
       {"x = 1", "$IF WIN THEN", "  CONST EOL = 1", "$ELSE", "  CONST EOL = 2", "$END IF"},
       {"$IF WIN THEN", "  CONST EOL = 1", "$ELSE", "  CONST EOL = 2", "$END IF", "", "x = 1"}},
      {"a region of statements, its comments and blank lines as they are",
       {"$if WIN then", "  ' windows", "", "  DIM h AS LONG", "$endif", "CONST A = 1"},
       {"CONST A = 1", "", "$if WIN then", "  ' windows", "", "  DIM h AS LONG", "$endif"}},
      {"nested regions, a procedure inside",
       {"$IF A THEN", "  $IF B THEN", "    CONST C = 1", "  $END IF", "  SUB P", "  END SUB",
        "$END IF", "CONST D = 1"},
       {"CONST D = 1", "", "$IF A THEN", "  $IF B THEN", "    CONST C = 1", "  $END IF", "  SUB P",
        "  END SUB", "$END IF"},
       "a.bi:1: warning: this conditional region holds declarations and procedures; it is kept "
       "whole among the procedures\n"},
      {"a checking region to its $CHECKING:ON",
       {"$CHECKING:OFF", "SUB Fast", "END SUB", "$CHECKING:ON", "CONST A = 1"},
       {"CONST A = 1", "", "$CHECKING:OFF", "SUB Fast", "END SUB", "$CHECKING:ON"}},
      {"a checking region to the end of its file",
       {"CONST A = 1", "$CHECKING:OFF", "x = 1"},
       {"CONST A = 1", "", "$CHECKING:OFF", "x = 1"}},
      {"an $INCLUDE line inside a region is merged inside it",
       {"$IF WIN THEN", "'$INCLUDE: 'win.bi'", "$END IF"},
       {"", "$IF WIN THEN", "DIM w", "x = 2", "$END IF"},
       "",
       {{"win.bi", {"DIM w", "x = 2"}}}},
  };
  for (const Case& c : cases) Check(c);
}

// A checking region, unlike a conditional one, can be split: each section gets a piece with the
// units that belong there, between a $CHECKING:OFF and a $CHECKING:ON of its own. These cases fix
// where such a region ends and what travels with each piece.
TEST(ModernTest, RegionsAsTodaysCompilersReadThem) {
  // In the split of several sections, CONST FAST, DIM buf and SUB Plot come out in three pieces,
  // and the blank line and comment above SUB Plot go with it. A trailing comment with no unit
  // after it stays in the piece of the unit before. A $CHECKING:ON ends the region when it stands
  // at the region's own level, also when an included file brings it; inside a SUB or a nested $IF
  // it is just one of the lines there.
  const Case cases[] = {
      {"a $CHECKING:ON inside a block or a nested region ends no checking region",
       {"$CHECKING:OFF", "SUB Fast", "  $CHECKING:ON", "END SUB", "$IF X THEN", "$CHECKING:ON",
        "$END IF", "SUB Fast2", "END SUB", "$CHECKING:ON", "CONST A = 1"},
       {"$CHECKING:OFF", "$IF X THEN", "$CHECKING:ON", "$END IF", "$CHECKING:ON", "CONST A = 1", "",
        "$CHECKING:OFF", "SUB Fast", "  $CHECKING:ON", "END SUB", "SUB Fast2", "END SUB",
        "$CHECKING:ON"}},
      {"a $CHECKING:OFF inside an open checking region opens none: the next $CHECKING:ON ends "
       "the region",
       {"$CHECKING:OFF", "CONST A = 1", "$CHECKING:OFF", "$CHECKING:ON", "x = 1", "SUB Q",
        "END SUB"},
       {"$CHECKING:OFF", "CONST A = 1", "$CHECKING:OFF", "$CHECKING:ON", "", "x = 1", "SUB Q",
        "END SUB"}},
      {"a checking region inside a branch ends with the branch",
       {"$IF FAST THEN", "$CHECKING:OFF", "SUB P", "END SUB", "$ELSE", "SUB P", "END SUB",
        "$END IF", "CONST A = 1"},
       {"CONST A = 1", "", "$IF FAST THEN", "$CHECKING:OFF", "SUB P", "END SUB", "$ELSE", "SUB P",
        "END SUB", "$END IF"}},
      {"a checking region of several sections, split into one piece per section; the lines "
       "that decide none go with the unit after them",
       {"$CHECKING:OFF", "CONST FAST = 1", "", "' draws", "SUB Plot", "END SUB", "DIM buf",
        "$CHECKING:ON", "x = 1"},
       {"$CHECKING:OFF", "CONST FAST = 1", "$CHECKING:ON", "", "$CHECKING:OFF", "DIM buf",
        "$CHECKING:ON", "x = 1", "$CHECKING:OFF", "", "' draws", "SUB Plot", "END SUB",
        "$CHECKING:ON"}},
      {"a split checking region that runs to the end of its file gets its $CHECKING:ON",
       {"CONST A = 1", "$CHECKING:OFF", "CONST B = 1", "SUB P", "END SUB", "' the end"},
       {"CONST A = 1", "$CHECKING:OFF", "CONST B = 1", "$CHECKING:ON", "", "$CHECKING:OFF", "SUB P",
        "END SUB", "' the end", "$CHECKING:ON"}},
      {"the units of a file included in a checking region are split too",
       {"$CHECKING:OFF", "'$INCLUDE: 'fast.bi'", "$CHECKING:ON"},
       {"$CHECKING:OFF", "CONST F = 1", "$CHECKING:ON", "", "$CHECKING:OFF", "SUB P", "END SUB",
        "$CHECKING:ON"},
       "",
       {{"fast.bi", {"CONST F = 1", "SUB P", "END SUB"}}}},
      {"a $CHECKING:ON in a file included in a checking region ends it there; the units after it "
       "go to their sections",
       {"$CHECKING:OFF", "CONST A = 1", "'$INCLUDE: 'on.bi'", "x = 1", "SUB R", "END SUB"},
       {"$CHECKING:OFF", "CONST A = 1", "CONST B = 1", "$CHECKING:ON", "", "x = 1", "SUB Q",
        "END SUB", "SUB R", "END SUB"},
       "",
       {{"on.bi", {"CONST B = 1", "$CHECKING:ON", "SUB Q", "END SUB"}}}},
      {"a checking region inside a file guard ends with it",
       {"$IF A_BI = UNDEFINED THEN", "$LET A_BI = 1", "$CHECKING:OFF", "CONST C = 1", "SUB P",
        "END SUB", "$END IF"},
       {"$INCLUDEONCE", "$LET A_BI = 1", "$CHECKING:OFF", "CONST C = 1", "$CHECKING:ON", "",
        "$CHECKING:OFF", "SUB P", "END SUB", "$CHECKING:ON"}},
      {"a region that chooses the opening line of a SUB is one procedure with its lines",
       {"$IF WIN THEN", "SUB Draw (h AS _OFFSET)", "$ELSEIF LNX THEN", "SUB Draw (h AS LONG)",
        "$ELSE", "SUB Draw (h AS INTEGER)", "$END IF", "  x = h", "END SUB", "CONST A = 1"},
       {"CONST A = 1", "", "$IF WIN THEN", "SUB Draw (h AS _OFFSET)", "$ELSEIF LNX THEN",
        "SUB Draw (h AS LONG)", "$ELSE", "SUB Draw (h AS INTEGER)", "$END IF", "  x = h",
        "END SUB"}},
      {"a chosen opening line inside the branch of a region that chooses it too",
       {"$IF A THEN", "$IF B THEN", "FUNCTION F% (x)", "$ELSE", "FUNCTION F% (y)", "$END IF",
        "$ELSE", "FUNCTION F% (z)", "$END IF", "  F = 1", "END FUNCTION", "DIM q"},
       {"", "DIM q", "$IF A THEN", "$IF B THEN", "FUNCTION F% (x)", "$ELSE", "FUNCTION F% (y)",
        "$END IF", "$ELSE", "FUNCTION F% (z)", "$END IF", "  F = 1", "END FUNCTION"}},
      {"a procedure in a region, with a region of its own inside",
       {"$IF A THEN", "SUB P", "  $IF B THEN", "  x = 1", "  $ELSE", "  x = 2", "  $END IF",
        "END SUB", "$END IF"},
       {"", "$IF A THEN", "SUB P", "  $IF B THEN", "  x = 1", "  $ELSE", "  x = 2", "  $END IF",
        "END SUB", "$END IF"}},
      {"$INCLUDEONCE and a guard inside a region stay there, and make nothing include-once",
       {"$IF X THEN", "'$INCLUDE: 'g.bi'", "$INCLUDEONCE", "$END IF"},
       {"$IF X THEN", "$IF G_BI = UNDEFINED THEN", "$LET G_BI = 1", "CONST G = 1", "$END IF",
        "$INCLUDEONCE", "$END IF", ""},
       "",
       {{"g.bi", {"$IF G_BI = UNDEFINED THEN", "$LET G_BI = 1", "CONST G = 1", "$END IF"}}}},
  };
  for (const Case& c : cases) Check(c);
}

// A comment goes to the section of the unit directly below it. When a blank line, a dropped line
// or the end of the file follows instead, it is sorted by itself: an apostrophe comment to the
// declarations, a REM line to the statements.
TEST(ModernTest, CommentsStayWithWhatTheyDescribe) {
  // A comment block longer than a block of the file layer waits on disk.
  Lines long_run;
  // Ten lines of 26 bytes and twenty of 27, CR LF included, make 800 bytes. That is more than one
  // block of 512, so this comment cannot be held in memory alone until the SUB below it shows
  // where it belongs.
  for (int i = 0; i < 30; ++i)
    long_run.push_back("' line " + std::to_string(i) + " of a long block");
  Lines long_a = long_run;
  long_a.insert(long_a.end(), {"SUB Draw", "END SUB", "DIM a"});
  // The file has no declarations, so the body starts with the empty line that closes them. DIM a
  // moves ahead of the comment and its SUB, which stay together.
  Lines long_body = {"", "DIM a"};
  long_body.insert(long_body.end(), long_run.begin(), long_run.end());
  long_body.insert(long_body.end(), {"SUB Draw", "END SUB"});
  // In the case with a blank line after each comment the three empty strings are the two blank
  // lines, which go to the declarations, and the line that closes that section. So "' file header"
  // stands above them and "REM a note" below, among the statements. In the split checking region
  // the comment goes in front of the $CHECKING:OFF of the piece with SUB P, since that unit came
  // first in the region, though another piece is printed before it.
  const Case cases[] = {
      {"a comment block above a SUB goes with it",
       {"' Draws the sprite.", "' x, y: where", "SUB Draw (x, y)", "END SUB", "DIM a"},
       {"", "DIM a", "' Draws the sprite.", "' x, y: where", "SUB Draw (x, y)", "END SUB"}},
      {"above a statement, REM lines too",
       {"REM the counter", "\t' starts at 0", "DIM n", "CONST A = 1"},
       {"CONST A = 1", "", "REM the counter", "\t' starts at 0", "DIM n"}},
      {"followed by a blank line, where the line rules put it",
       {"' file header", "", "SUB P", "END SUB", "REM a note", "  ", "DIM a"},
       {"' file header", "", "", "", "REM a note", "DIM a", "SUB P", "END SUB"}},
      {"at the end of the file, where the line rules put it",
       {"DIM a", "' the end"},
       {"' the end", "", "DIM a"}},
      {"above a dropped line, where the line rules put it",
       {"' includes b", "'$INCLUDE: 'b.bi'", "REM once", "$INCLUDEONCE", "DIM a"},
       {"$INCLUDEONCE", "' includes b", "", "REM once", "DIM a", "SUB B", "END SUB"},
       "",
       {{"b.bi", {"SUB B", "END SUB"}}}},
      {"above a region, in front of it",
       {"' windows only", "$IF WIN THEN", "SUB W", "END SUB", "$END IF", "CONST A = 1"},
       {"CONST A = 1", "", "' windows only", "$IF WIN THEN", "SUB W", "END SUB", "$END IF"}},
      {"above a split checking region, before its opening line in its first piece",
       {"' fast code", "$CHECKING:OFF", "SUB P", "END SUB", "CONST F = 1", "$CHECKING:ON"},
       {"$CHECKING:OFF", "CONST F = 1", "$CHECKING:ON", "", "' fast code", "$CHECKING:OFF", "SUB P",
        "END SUB", "$CHECKING:ON"}},
      {"a metacommand in a comment is a unit of its own, which a comment goes with",
       {"REM arrays are dynamic", "'$DYNAMIC", "DIM a(10)"},
       {"REM arrays are dynamic", "'$DYNAMIC", "", "DIM a(10)"}},
      {"a long comment block", long_a, long_body},
      // Found by fuzzing: the lines held were told apart by their CR, but a line keeps a CR
      // that follows an LF, and the held lines ran on for ever.
      {"a comment that holds a CR after an LF, which the line reader keeps",
       {"' a\n\r b", "DIM x", "REM c\n\r"},
       {"", "' a\n\r b", "DIM x", "REM c\n\r"},
       "incJoin.dat:2: warning: include file 'a.bi' has lines that end in LF alone; --lf reads "
       "them as lines\n"},
  };
  for (const Case& c : cases) Check(c);
}

// Sorting must not change what a precompiler test sees. A unit that sets a name an earlier unit
// set or tested, or that tests a name an earlier unit set, is moved to that unit's section when
// its own section would come out before it, and a note tells both places.
TEST(ModernTest, PrecompilerOrder) {
  // In the first case the $IF region holds a library block and would be a declaration, printed
  // before SUB Init and its $LET. Moved to the procedures, it follows the $LET as in the input. In
  // the last case the $LET and its test are both declarations, and since a section keeps the input
  // order, nothing moves and no note is given. Two units that merely test a name may change
  // places.
  const Case cases[] = {
      {"a region switched on by a $LET inside a procedure goes after it",
       {"SUB Init", "  $LET HAVE_LIB = 1", "END SUB", "$IF HAVE_LIB THEN", "DECLARE LIBRARY \"x\"",
        "END DECLARE", "$END IF", "CONST A = 1"},
       {"CONST A = 1", "", "SUB Init", "  $LET HAVE_LIB = 1", "END SUB", "$IF HAVE_LIB THEN",
        "DECLARE LIBRARY \"x\"", "END DECLARE", "$END IF"},
       "a.bi:4: note: moved from the declarations to the procedures, to stay after the unit at "
       "a.bi:1, which sets HAVE_LIB first\n"},
      {"a $LET after a region that tested its name stays after it",
       {"$IF DEBUG THEN", "DIM log", "$END IF", "$LET DEBUG = 1", "CONST A = 1"},
       {"CONST A = 1", "", "$IF DEBUG THEN", "DIM log", "$END IF", "$LET DEBUG = 1"},
       "a.bi:4: note: moved from the declarations to the statements, to stay after the unit at "
       "a.bi:1, which tests DEBUG first\n"},
      {"a $LET after a $LET of its name in a later section",
       {"SUB P", "  $LET MODE = 1", "END SUB", "$LET MODE = 2", "DIM a"},
       {"", "DIM a", "SUB P", "  $LET MODE = 1", "END SUB", "$LET MODE = 2"},
       "a.bi:4: note: moved from the declarations to the procedures, to stay after the unit at "
       "a.bi:1, which sets MODE first\n"},
      {"two tests of one name do not hold each other back",
       {"$IF WIN THEN", "DIM w", "$END IF", "$IF WIN THEN", "CONST W = 1", "$END IF"},
       {"$IF WIN THEN", "CONST W = 1", "$END IF", "", "$IF WIN THEN", "DIM w", "$END IF"}},
      {"a TYPE block that tests a name a procedure before it set",
       {"SUB P", "  $LET BIG = 1", "END SUB", "TYPE T", "$IF BIG THEN", "  x AS LONG", "$ELSE",
        "  x AS INTEGER", "$END IF", "END TYPE", "CONST A = 1"},
       {"CONST A = 1", "", "SUB P", "  $LET BIG = 1", "END SUB", "TYPE T", "$IF BIG THEN",
        "  x AS LONG", "$ELSE", "  x AS INTEGER", "$END IF", "END TYPE"},
       "a.bi:4: note: moved from the declarations to the procedures, to stay after the unit at "
       "a.bi:1, which sets BIG first\n"},
      {"the names of an included file count where it is merged",
       {"'$INCLUDE: 'b.bi'", "$IF FAST THEN", "CONST F = 1", "$END IF"},
       {"", "SUB S", "$LET FAST = 1", "END SUB", "$IF FAST THEN", "CONST F = 1", "$END IF"},
       "a.bi:2: note: moved from the declarations to the procedures, to stay after the unit at "
       "b.bi:1, which sets FAST first\n",
       {{"b.bi", {"SUB S", "$LET FAST = 1", "END SUB"}}}},
      {"a test after a $LET of a name that no unit moved stays",
       {"$LET WIN = 1", "$IF WIN THEN", "CONST C = 1", "$END IF", "DIM a"},
       {"$LET WIN = 1", "$IF WIN THEN", "CONST C = 1", "$END IF", "", "DIM a"}},
  };
  for (const Case& c : cases) Check(c);
}

// An $INCLUDE line is replaced by the units of its file, which are sorted like those around it. A
// file is merged once in a run, under whatever spelling or path it is reached, and this also ends
// a cycle of includes.
TEST(ModernTest, IncludedFilesAreMergedInPlaceOncePerRun) {
  // In the first case sub/b.bi asks for c.bi while both sub/c.bi and c.bi exist; the output has
  // SUB_C and not TOP_C, so the folder of the including file wins. In the guard case the $IF and
  // $END IF lines go away and an $INCLUDEONCE takes over their task, but the $LET stays, as other
  // files may test A_BI. An $ELSE in the region means it is no guard, and it is kept as an
  // ordinary region.
  const Case cases[] = {
      {"from the folder of the file that holds the line first",
       {"'$INCLUDE: 'sub/b.bi'", "DIM a"},
       {"CONST SUB_B = 1", "CONST SUB_C = 1", "", "DIM a"},
       "",
       {{"sub/b.bi", {"CONST SUB_B = 1", "'$include:'c.bi'"}},
        {"sub/c.bi", {"CONST SUB_C = 1"}},
        {"c.bi", {"CONST TOP_C = 1"}}}},
      {"then from the working folder",
       {"'$INCLUDE: 'sub/b.bi'"},
       {"CONST TOP_C = 1", ""},
       "",
       {{"sub/b.bi", {"REM $INCLUDE: 'c.bi'"}}, {"c.bi", {"CONST TOP_C = 1"}}}},
      {"'..' from the including file's folder, and a cycle merged once",
       {"'$INCLUDE: 'lib/x.bi'"},
       {"CONST X = 1", "CONST Y = 1", ""},
       "",
       {{"lib/x.bi", {"CONST X = 1", "'$INCLUDE: '../lib/y.bi'"}},
        {"lib/y.bi", {"'$INCLUDE: 'x.bi'", "CONST Y = 1"}}}},
      {"a file included twice adds its units once",
       {"'$INCLUDE: 'b.bi'", "'$INCLUDE: 'B.BI'", "DIM a"},
       {"CONST B = 1", "", "DIM a"},
       "",
       {{"b.bi", {"CONST B = 1"}}}},
      {"an included file's units join their sections where it stands",
       {"CONST A1 = 1", "DIM a1", "'$INCLUDE: 'b.bi'", "CONST A2 = 1", "DIM a2"},
       {"CONST A1 = 1", "CONST B = 1", "CONST A2 = 1", "", "DIM a1", "DIM b", "DIM a2", "SUB PB",
        "END SUB"},
       "",
       {{"b.bi", {"DIM b", "SUB PB", "END SUB", "CONST B = 1"}}}},
      {"a guarded file is merged as if the guard were not there",
       {"' guarded", "$IF A_BI = UNDEFINED THEN", "$LET A_BI = TRUE", "DIM a", "CONST A = 1",
        "SUB P", "END SUB", "$END IF", "' done"},
       {"$INCLUDEONCE", "' guarded", "$LET A_BI = TRUE", "CONST A = 1", "' done", "", "DIM a",
        "SUB P", "END SUB"}},
      {"no guard with an $ELSE of its own: one region among the procedures",
       {"$IF A_BI = UNDEFINED THEN", "$LET A_BI = TRUE", "SUB P", "END SUB", "$ELSE", "$END IF"},
       {"", "$IF A_BI = UNDEFINED THEN", "$LET A_BI = TRUE", "SUB P", "END SUB", "$ELSE",
        "$END IF"},
       "a.bi:1: warning: this conditional region holds declarations and procedures; it is kept "
       "whole among the procedures\n"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ModernTest, ListedFileMergedAlreadyAddsNothing) {
  Merged merged = Merge({{"a.bi", {"'$INCLUDE: 'b.bi'", "DIM a"}}, {"b.bi", {"DIM b"}}},
                        {"a.bi", "b.bi", "a.bi"});
  EXPECT_EQ(0, merged.status);
  EXPECT_EQ(kHeader + Joined({"", "DIM b", "DIM a"}), merged.output);
  EXPECT_EQ(
      "incJoin.dat:3: note: 'b.bi' was merged already (by a.bi:1); it adds nothing\n"
      "incJoin.dat:4: note: 'a.bi' was merged already (by incJoin.dat:2); it adds nothing\n",
      merged.errors);
  // Each still has its progress line.
  EXPECT_EQ(3u, std::count(merged.console.begin(), merged.console.end(), '\n'));
}

// A block left open ends the run with the place of its first line, not the end of the file where
// the run noticed it, so that the message leads to the line to mend.
TEST(ModernTest, BlocksThatReachTheEndOfTheirFileAndMissingIncludes) {
  struct Failing {
    const char* what;
    Lines a;
    int status;
    std::string errors;
  };
  // The status is the BASIC error number that the message shows in parentheses: 62 for a block
  // without its end, 53 for a missing file, 76 for a missing folder. An END FUNCTION does not
  // close a SUB. A region that opens a procedure has to open one of the same kind in each branch
  // and needs an $ELSE, as otherwise there is a way through it with no procedure open.
  const Failing cases[] = {
      {"a TYPE block",
       {"DIM x", "TYPE T", "  a AS LONG"},
       62,
       "a.bi:2: error: the TYPE block that begins here runs to the end of 'a.bi' without its "
       "END TYPE line (error 62, Input past end of file)\n"},
      {"a library block",
       {"DECLARE LIBRARY", "  SUB f ()"},
       62,
       "a.bi:1: error: the library block that begins here runs to the end of 'a.bi' without its "
       "END DECLARE line (error 62, Input past end of file)\n"},
      {"a procedure",
       {"SUB P", "  x = 1", "END FUNCTION"},
       62,
       "a.bi:1: error: the SUB block that begins here runs to the end of 'a.bi' without its END "
       "SUB line (error 62, Input past end of file)\n"},
      {"a region, nested ones closed",
       {"$IF A THEN", "$IF B THEN", "$END IF"},
       62,
       "a.bi:1: error: the $IF region that begins here runs to the end of 'a.bi' without its "
       "$END IF line (error 62, Input past end of file)\n"},
      {"a block inside an included file",
       {"'$INCLUDE: 'b.bi'"},
       62,
       "b.bi:2: error: the FUNCTION block that begins here runs to the end of 'b.bi' without "
       "its END FUNCTION line (error 62, Input past end of file)\n"},
      {"a region that leaves a procedure open in some branches only",
       {"$IF WIN THEN", "SUB Draw (a)", "$ELSE", "DIM x", "$END IF", "END SUB"},
       62,
       "a.bi:1: error: the $IF region that begins here leaves a SUB block open in its branch at "
       "line 1 but none in its branch at line 3; a region that chooses the first line of a "
       "procedure opens one of the same kind in every branch (error 62, Input past end of "
       "file)\n"},
      {"a region without $ELSE that leaves a procedure open",
       {"DIM a", "$IF WIN THEN", "DIM b", "$ELSEIF LNX THEN", "FUNCTION F%", "$END IF",
        "END FUNCTION"},
       62,
       "a.bi:2: error: the $IF region that begins here leaves a FUNCTION block open in its branch "
       "at line 4 but has no $ELSE, where none is left open; a region that chooses the first line "
       "of a procedure opens one of the same kind in every branch (error 62, Input past end of "
       "file)\n"},
      {"a region that leaves procedures of two kinds open",
       {"$IF WIN THEN", "SUB Draw", "$ELSE", "FUNCTION Draw%", "$END IF", "END SUB"},
       62,
       "a.bi:1: error: the $IF region that begins here leaves a SUB block open in its branch at "
       "line 1 and a FUNCTION block in its branch at line 3; a region that chooses the first line "
       "of a procedure opens one of the same kind in every branch (error 62, Input past end of "
       "file)\n"},
      {"a chosen procedure that runs to the end of its file",
       {"$IF WIN THEN", "SUB Draw (a)", "$ELSE", "SUB Draw (b)", "$END IF", "  x = 1"},
       62,
       "a.bi:1: error: the SUB block that begins here runs to the end of 'a.bi' without its END "
       "SUB line (error 62, Input past end of file)\n"},
      {"a missing included file",
       {"DIM a", "'$INCLUDE: 'gone.bi'"},
       53,
       "a.bi:2: error: include file 'gone.bi' does not exist (error 53, File not found)\n"},
      {"a missing included file, from a file in a folder: the error of the first place",
       {"'$INCLUDE: 'sub/b.bi'"},
       53,
       "sub/b.bi:1: error: include file 'sub/gone.bi' does not exist; not found as 'gone.bi' in "
       "the working folder either (error 53, File not found)\n"},
      {"a file missing in a folder beside the including file, whose folder the working folder "
       "lacks",
       {"'$INCLUDE: 'sub/c.bi'"},
       53,
       "sub/c.bi:1: error: include file 'sub/util/x.bi' does not exist; not found as 'util/x.bi' "
       "in the working folder either (error 53, File not found)\n"},
      {"a folder missing beside the including file, which the working folder has",
       {"'$INCLUDE: 'sub/d.bi'"},
       76,
       "sub/d.bi:1: error: opening include file 'sub/none/x.bi'; a folder on its path does not "
       "exist, and not found as 'none/x.bi' in the working folder either (error 76, Path not "
       "found)\n"},
  };
  for (const Failing& c : cases) {
    // All cases get the same helper files and reach those they include. The two files that no case
    // includes are there for their folders: sub/util/y.bi makes sub/util exist, so x.bi is a
    // missing file there (53), and none/z.bi gives the working folder a "none" that sub lacks, so
    // the first place fails on its folder (76). In both cases the first place decides the error.
    Merged merged = Merge({{"a.bi", c.a},
                           {"b.bi", {"CONST B = 1", "FUNCTION F"}},
                           {"sub/b.bi", {"'$INCLUDE:'gone.bi'"}},
                           {"sub/c.bi", {"'$INCLUDE:'util/x.bi'"}},
                           {"sub/util/y.bi", {"DIM y"}},
                           {"sub/d.bi", {"'$INCLUDE:'none/x.bi'"}},
                           {"none/z.bi", {"DIM z"}}},
                          {"a.bi"});
    EXPECT_EQ(c.status, merged.status) << c.what;
    EXPECT_EQ(c.errors, merged.errors) << c.what;
    // A failed run also reports on the console; just this fixed part of the text is looked for.
    EXPECT_NE(std::string::npos, merged.console.find(" in module INCJOIN ")) << c.what;
  }
}

// Found by fuzzing: regions nested in regions were taken one call deeper each, so a few
// thousand of them ran out of stack. Nesting is bounded by nothing but the file: a hundred
// thousand regions inside each other merge, and one left open is named by its own line, also
// when a checking region inside it runs to the end of the file as it may.
TEST(ModernTest, RegionsNestedAsDeepAsTheFileGoes) {
  const int kDepth = 100000;
  Lines a;
  // Even depths open an $IF and odd ones a checking region, so both kinds nest in each other. Each
  // $CHECKING:OFF stands in the branch of a new $IF and therefore opens a region of its own, which
  // it would not do directly inside another checking region.
  for (int i = 0; i < kDepth; ++i) a.push_back(i % 2 == 0 ? "$IF A THEN" : "$CHECKING:OFF");
  a.push_back("DIM x");
  // Closes in reverse order: depth 99999 is odd and gets the first $CHECKING:ON, depth 0 the last
  // $END IF. With the wrong closing line at any depth the regions would not match up.
  for (int i = kDepth - 1; i >= 0; --i) a.push_back(i % 2 == 0 ? "$END IF" : "$CHECKING:ON");
  a.push_back("CONST B = 1");
  Merged merged = Merge({{"a.bi", a}}, {"a.bi"});
  // An ASSERT_ here, so that a failed run shows its errors and stops before the comparison of some
  // two hundred thousand lines.
  ASSERT_EQ(0, merged.status) << merged.errors;
  EXPECT_EQ("", merged.errors);
  // The region is kept whole, in its order, with the statement it holds; the constant after it.
  Lines whole(a.begin(), a.end() - 1);
  EXPECT_EQ(kHeader + Joined({"CONST B = 1", ""}) + Joined(whole), merged.output);

  Lines open = {"DIM y", "$IF A THEN", "$IF B THEN", "$CHECKING:OFF", "DIM z"};
  merged = Merge({{"a.bi", open}}, {"a.bi"});
  EXPECT_EQ(62, merged.status);
  EXPECT_EQ(
      "a.bi:3: error: the $IF region that begins here runs to the end of 'a.bi' without its "
      "$END IF line (error 62, Input past end of file)\n",
      merged.errors);
}

// Found by fuzzing: a device path whose option text holds LF bytes (a control file with LF line
// ends read without --lf) broke a diagnostic at a place into several lines. The place shows
// them escaped.
TEST(ModernTest, PlaceWithControlBytesStaysOneLine) {
  // No file is made here, as the path names a device. The LF inside the entry is written to the
  // control file as it is, in a line that ends in CR LF, so that the one entry is read back with
  // the LF still in its path.
  Merged merged = Merge({}, {"KYBD:a\nb\x01"});
  EXPECT_EQ(5, merged.status);
  const std::string error =
      "KYBD:a\\nb\\x01:1: error: reading include file 'KYBD:a\\nb\\x01' "
      "(error 5, Illegal function call)\n";
  // After the warning of the control file's LF line ends, the error on a line of its own.
  ASSERT_GE(merged.errors.size(), error.size()) << merged.errors;
  // The error must be the very end of standard error. The size check before it keeps the
  // subtraction from wrapping around, which would make substr throw instead of showing what was
  // printed.
  EXPECT_EQ(error, merged.errors.substr(merged.errors.size() - error.size())) << merged.errors;
  // Two LF bytes in all, one for the warning and one for the error: an LF of the path that got
  // through unescaped would raise the count.
  EXPECT_EQ(2, std::count(merged.errors.begin(), merged.errors.end(), '\n')) << merged.errors;
}

// These inputs are odd but can still be merged, so the status stays 0 and the lines are kept. The
// warnings come in the order of the input, one for each place and not one for each kind.
TEST(ModernTest, Warnings) {
  // Stray closing lines are sorted like single lines: the metacommands go to the declarations, END
  // DECLARE and END SUB to the statements. When b.bi was first merged inside an $IF region, a
  // later $INCLUDE outside adds nothing, so each such line warns that the content stays
  // conditional. A checking region sets no condition, so h.bi gets no such warning.
  const Case cases[] = {
      {"closing lines without their opening lines, a warning for each, two of a kind in a file",
       {"END DECLARE", "END SUB", "$END IF", "$ENDIF", "$ELSE", "$ELSEIF X THEN"},
       {"$END IF", "$ENDIF", "$ELSE", "$ELSEIF X THEN", "", "END DECLARE", "END SUB"},
       "a.bi:1: warning: 'END DECLARE' ends no block; taken as a line of its own\n"
       "a.bi:2: warning: 'END SUB' ends no block; taken as a line of its own\n"
       "a.bi:3: warning: '$END IF' ends no $IF region; taken as a line of its own\n"
       "a.bi:4: warning: '$ENDIF' ends no $IF region; taken as a line of its own\n"
       "a.bi:5: warning: '$ELSE' stands in no $IF region; taken as a line of its own\n"
       "a.bi:6: warning: '$ELSEIF X THEN' stands in no $IF region; taken as a line of its own\n"},
      {"two regions of mixed sections in a file, a warning for each",
       {"$IF A THEN", "CONST B = 1", "x = 1", "$END IF", "$IF C THEN", "CONST D = 1", "SUB P",
        "END SUB", "$END IF"},
       {"", "$IF A THEN", "CONST B = 1", "x = 1", "$END IF", "$IF C THEN", "CONST D = 1", "SUB P",
        "END SUB", "$END IF"},
       "a.bi:1: warning: this conditional region holds declarations and statements; it is kept "
       "whole among the statements\n"
       "a.bi:5: warning: this conditional region holds declarations and procedures; it is kept "
       "whole among the procedures\n"},
      {"a file merged inside a region first, then twice outside: a warning at each $INCLUDE",
       {"$IF WIN THEN", "'$INCLUDE: 'b.bi'", "$END IF", "'$INCLUDE: 'b.bi'", "'$INCLUDE: 'b.bi'"},
       {"", "$IF WIN THEN", "DIM b", "$END IF"},
       "a.bi:4: warning: 'b.bi' was merged first inside a conditional region (by a.bi:2), so "
       "its content stays conditional\n"
       "a.bi:5: warning: 'b.bi' was merged first inside a conditional region (by a.bi:2), so "
       "its content stays conditional\n",
       {{"b.bi", {"DIM b"}}}},
      {"a file merged inside a checking region first, then outside: it is no conditional content",
       {"$CHECKING:OFF", "'$INCLUDE: 'h.bi'", "$CHECKING:ON", "'$INCLUDE: 'h.bi'"},
       {"$CHECKING:OFF", "CONST H = 1", "$CHECKING:ON", ""},
       "",
       {{"h.bi", {"CONST H = 1"}}}},
  };
  for (const Case& c : cases) Check(c);
}

// The section files are the run's own, as the spill file is: each is made anew, and another
// file put at its name during the run is left as it is and ends the run.
TEST(ModernTest, SectionFilesAreTheRunsOwn) {
  const std::string kTheirs = "DIM SHARED theirs\r\n";
  // The run has to open each of the seven files below, or the fault would never be reached. Hence
  // units of all three sections, a conditional region, a checking region with a unit of each
  // section, and a comment block of 950 bytes, held above DIM z, which does not fit in one block
  // of 512.
  Lines a = {"$INCLUDEONCE",  "CONST A = 1", "SUB P", "END SUB", "$IF X THEN", "$END IF",
             "$CHECKING:OFF", "CONST C = 1", "DIM c", "SUB Q",   "END SUB",    "$CHECKING:ON"};
  for (int i = 0; i < 20; ++i)
    a.push_back("' a comment block longer than a block, line " + std::to_string(i));
  a.push_back("DIM z");
  for (const char* name : {"merging.dcl", "merging.prc", "merging.rgn", "merging.cmt",
                           "merging.ckd", "merging.cks", "merging.ckp"}) {
    // Each name gets a file system of its own, so that one file is replaced in each run and
    // nothing is left over from the run before.
    MemorySystem fs;
    fs.MakeDirectory("/work");
    fs.MakeDirectory("/elsewhere");
    fs.ChangeDirectory("/work");
    fs.WriteFile("/elsewhere/victim.txt", kTheirs);
    // Left by an earlier run: a link to a file elsewhere, which is never written through.
    fs.MakeSymbolicLink("/elsewhere/victim.txt", name);
    fs.WriteFile("a.bi", Joined(a));
    fs.WriteFile("incJoin.dat", Joined({"outf=out.bi", "file=a.bi"}));
    FaultySystem faulty(fs);
    // The file is made (1) and opened (2); before it is opened again (3) another takes its
    // name.
    faulty.Add(Before(Call::kOpen, 3, [&] {
                 // Removing first matters: a write to the existing name could change the run's own
                 // file in place, whereas this puts a different file under the same name. The
                 // lambda holds fs and name by reference, and both outlive the run.
                 fs.Remove(std::string("/work/") + name);
                 fs.WriteFile(std::string("/work/") + name, kTheirs);
               }).OnPath(name));
    RunOptions options;
    options.modern = true;
    EXPECT_EQ(75, RunTool(faulty, options)) << name;
    EXPECT_EQ(kTheirs, fs.Contents("/elsewhere/victim.txt")) << name;
    // The clean-up of a failed run must not remove by name alone: the file that now stands there
    // belongs to another, so it has to be left with all its bytes.
    EXPECT_EQ(kTheirs, fs.Contents(std::string("/work/") + name)) << name;
    EXPECT_NE(std::string::npos, fs.standard_error().find("removed or replaced")) << name;
    EXPECT_EQ(0, faulty.open_descriptors()) << name;
  }
  // Named as an include, a section file is refused before anything is written.
  Merged merged =
      Merge({{"a.bi", {"CONST A = 1"}}, {"merging.prc", {"x = 1"}}}, {"a.bi", "merging.prc"});
  EXPECT_EQ(55, merged.status);
  // This is what Contents gives for a file that does not exist, so the refusal came before the
  // output was made.
  EXPECT_EQ("<missing>", merged.output);
}

// The files of the pair cases: a.bi has an $INCLUDEONCE and a procedure with its comment, b.bi
// a function, a TYPE block and a statement; c.bi is for the line rules.
const std::vector<std::pair<std::string, Lines>> kPairFiles = {
    {"a.bi", {"$INCLUDEONCE", "' draws", "SUB Draw", "END SUB", "CONST A = 1", "DIM a"}},
    {"b.bi",
     {"FUNCTION F%", "  F = 1", "END FUNCTION", "TYPE T", "  x AS LONG", "END TYPE", "PRINT b"}},
    {"c.bi", {"CONST C = 1", "PRINT c"}},
};
// Each listed file closes its own declarations with an empty line. The one after CONST A belongs
// to a.bi and the last one to b.bi, so the statements can follow without another.
const Lines kPairDeclarations = {"CONST A = 1", "", "TYPE T", "  x AS LONG", "END TYPE", ""};
const Lines kPairStatements = {"DIM a", "PRINT b"};
const Lines kPairProcedures = {"' draws",     "SUB Draw", "END SUB",
                               "FUNCTION F%", "  F = 1",  "END FUNCTION"};
const std::string kOnce = "$INCLUDEONCE\r\n";

// The first output of a pair of a.bi and b.bi: the header, $INCLUDEONCE, the declarations and
// the statements; the second: its own header, $INCLUDEONCE and the procedures; one output: all.
std::string TopOf(const std::string& path) {
  // The order is fixed: header, $INCLUDEONCE, declarations, statements. The $INCLUDEONCE of a.bi
  // was its first line, but here it speaks for the whole output, and the procedures output repeats
  // it.
  return HeaderOf(path) + kOnce + Joined(kPairDeclarations) + Joined(kPairStatements);
}
std::string BottomOf(const std::string& path) {
  return HeaderOf(path) + kOnce + Joined(kPairProcedures);
}
// With a single output the procedures follow the statements directly, without the second header
// and the second $INCLUDEONCE that a file of their own would get.
std::string WholeOf(const std::string& path) { return TopOf(path) + Joined(kPairProcedures); }

const Lines kPairControl = {"outf=out.bi", "file=a.bi", "file=b.bi", "proc=procs.bi"};

// The control file of the pair cases, its lines `extra` after the entries of a.bi and b.bi.
Lines PairControl(const Lines& extra) {
  Lines control = {"outf=out.bi", "file=a.bi", "file=b.bi"};
  control.insert(control.end(), extra.begin(), extra.end());
  return control;
}

// Runs through the command line rather than RunTool, since part of what is checked is how
// --procedures, -o and proc= work together and which of them wins.
TEST(ModernTest, PairOfOutputs) {
  // The members after the map have defaults, and a case spells them out up to the last one it
  // needs. A case with links, for example, passes an empty list of faults and an empty locked
  // name.
  struct PairCase {
    const char* what;
    Lines control;  // none when empty
    std::vector<std::string> arguments;
    int status;
    // What the working folder holds afterwards besides the files above and the control file.
    std::map<std::string, std::string> written;
    std::string errors = "";
    std::vector<Fault> faults = {};
    // Besides more includes this may hold out.bi, as an output that was there before the run. It
    // then counts as an input, which must keep its bytes, and does not appear in the map of
    // written files.
    std::vector<std::pair<std::string, Lines>> more = {};
    // A file of another run's, which that run holds locked.
    std::string locked = "";
    // Hard links made before the run: {existing file, new name}.
    std::vector<std::pair<std::string, std::string>> links = {};
  };
  // The twenty lines in the middle come to 650 bytes, so the output passes 512 before the
  // procedures are complete and its first write happens while they are being copied. The shorter
  // procedures of the other cases are first written when the file is closed, which is why their
  // errors say "closing" and this one says "writing".
  Lines long_procedure = {"SUB Long"};
  for (int i = 0; i < 20; ++i)
    long_procedure.push_back("  x = " + std::to_string(i) + " ' a line of a long SUB");
  long_procedure.push_back("END SUB");
  // Starts with the quote that closes the name, because the cases put the beginning of the message
  // and the name, in two spellings, in front of it.
  const std::string kRefusedBySpill = "' names the spill file 'merging.ok', which is the run's own";
  // The cases go from what is written, through names refused in advance, to failures on the second
  // output. A refused name leaves the map empty: nothing was made. Once the run opens its outputs,
  // out.bi comes first, so a failure to open procs.bi leaves a new out.bi with no bytes, but one
  // that existed keeps its old content. When just the close of procs.bi fails, out.bi is already
  // complete.
  const PairCase cases[] = {
      {"the split",
       kPairControl,
       {"--modern"},
       0,
       {{"out.bi", TopOf("out.bi")}, {"procs.bi", BottomOf("procs.bi")}}},
      {"no $INCLUDEONCE in either when no file had one",
       {"outf=out.bi", "file=b.bi", "proc=procs.bi"},
       {"--modern"},
       0,
       {{"out.bi",
         HeaderOf("out.bi") + Joined({"TYPE T", "  x AS LONG", "END TYPE", "", "PRINT b"})},
        {"procs.bi", HeaderOf("procs.bi") + Joined({"FUNCTION F%", "  F = 1", "END FUNCTION"})}}},
      {"one output when there is no proc=",
       PairControl({}),
       {"--modern"},
       0,
       {{"out.bi", WholeOf("out.bi")}}},
      {"the last proc= counts",
       PairControl({"proc=first.bi", "proc=procs.bi"}),
       {"--modern"},
       0,
       {{"out.bi", TopOf("out.bi")}, {"procs.bi", BottomOf("procs.bi")}}},
      {"an empty proc= value names none",
       PairControl({"proc=procs.bi", "proc=  "}),
       {"--modern"},
       0,
       {{"out.bi", WholeOf("out.bi")}}},
      {"proc= alone is no entry, as outf= alone is none: the one before counts",
       PairControl({"proc=procs.bi", "proc="}),
       {"--modern"},
       0,
       {{"out.bi", TopOf("out.bi")}, {"procs.bi", BottomOf("procs.bi")}}},
      {"--procedures wins over proc=",
       kPairControl,
       {"--modern", "--procedures", "cmd.bi"},
       0,
       {{"out.bi", TopOf("out.bi")}, {"cmd.bi", BottomOf("cmd.bi")}}},
      {"-o with --procedures",
       {},
       {"--modern", "-o", "out.bi", "--procedures=procs.bi", "a.bi", "b.bi"},
       0,
       {{"out.bi", TopOf("out.bi")}, {"procs.bi", BottomOf("procs.bi")}}},
      {"proc= without --modern is ignored, with one warning",
       {"outf=out.bi", "proc=procs.bi", "file=c.bi", "proc=other.bi"},
       {},
       0,
       {{"out.bi", HeaderOf("out.bi") + Joined({"CONST C = 1", "", "PRINT c"})}},
       "incJoin.dat:2: warning: 'proc=' names the procedures output of a --modern merge; without "
       "--modern the line is ignored\n"},
      {"--procedures without --modern is refused",
       kPairControl,
       {"--procedures", "procs.bi"},
       2,
       {},
       "incjoin: --procedures needs --modern: only a modern merge writes a procedures output\n"
       "incjoin: try 'incjoin --help' for the options\n"},
      // Refused before anything is made or written.
      {"naming an include, in another letter case",
       PairControl({"proc=A.BI"}),
       {"--modern"},
       55,
       {},
       "incJoin.dat:4: error: checking procedures output 'A.BI'; it is include file 'a.bi' "
       "(incJoin.dat:2) as well (error 55, File already open)\n"},
      {"naming an include of -o",
       {},
       {"--modern", "-o", "out.bi", "--procedures", "b.bi", "a.bi", "b.bi"},
       55,
       {},
       "incjoin: error 55 (File already open): checking procedures output 'b.bi'; it is include "
       "file 'b.bi' (argument 2) as well\n"},
      {"naming the control file",
       PairControl({"proc=INCJOIN.DAT"}),
       {"--modern"},
       55,
       {},
       "incJoin.dat:4: error: checking procedures output 'INCJOIN.DAT'; it is the control file "
       "'incJoin.dat' as well (error 55, File already open)\n"},
      {"naming the spill file",
       PairControl({"proc=merging.ok"}),
       {"--modern"},
       55,
       {},
       "incJoin.dat:4: error: procedures output 'merging.ok" + kRefusedBySpill +
           " (error 55, File already open)\n"},
      {"naming the spill file on the command line",
       kPairControl,
       {"--modern", "--procedures", "MERGING.OK"},
       55,
       {},
       "incjoin: error 55 (File already open): procedures output 'MERGING.OK" + kRefusedBySpill +
           "\n"},
      {"naming a section file",
       PairControl({"proc=MERGING.PRC"}),
       {"--modern"},
       55,
       {},
       "incJoin.dat:4: error: procedures output 'MERGING.PRC' names the section file "
       "'merging.prc', which is the run's own (error 55, File already open)\n"},
      {"naming the output",
       PairControl({"proc=OUT.BI"}),
       {"--modern"},
       55,
       {},
       "incJoin.dat:4: error: checking procedures output 'OUT.BI'; it is the output file as well "
       "(error 55, File already open)\n"},
      {"an $INCLUDE that leads to it",
       {"outf=out.bi", "file=a.bi", "file=d.bi", "proc=procs.bi"},
       {"--modern"},
       55,
       {},
       "d.bi:2: error: checking include file 'procs.bi'; it is the procedures output 'procs.bi' "
       "(error 55, File already open)\n",
       {},
       {{"d.bi", {"DIM d", "'$INCLUDE: 'procs.bi'"}}}},
      // Failures on it name it, at its line.
      {"its open failing",
       kPairControl,
       {"--modern"},
       75,
       {{"out.bi", ""}},
       "incJoin.dat:4: error: opening procedures output 'procs.bi' (error 75, Path/File access "
       "error)\n",
       {Fail(Call::kOpen, 1, SystemReason::kAccessRefused).OnPath("procs.bi")}},
      {"its write failing as its last block goes out",
       kPairControl,
       {"--modern"},
       61,
       {{"out.bi", TopOf("out.bi")}, {"procs.bi", ""}},
       "incJoin.dat:4: error: closing procedures output 'procs.bi' (error 61, Disk full)\n",
       {Fail(Call::kWrite, 1, SystemReason::kNoSpace).OnPath("procs.bi")}},
      {"its write failing, named on the command line",
       PairControl({}),
       {"--modern", "--procedures", "procs.bi"},
       61,
       {{"out.bi", TopOf("out.bi")}, {"procs.bi", ""}},
       "incjoin: error 61 (Disk full): closing procedures output 'procs.bi'\n",
       {Fail(Call::kWrite, 1, SystemReason::kNoSpace).OnPath("procs.bi")}},
      {"its write failing in the middle of the procedures",
       {"outf=out.bi", "file=long.bi", "proc=procs.bi"},
       {"--modern"},
       57,
       // The spill file stays after a failed run, as the line rules leave it.
       {{"out.bi", HeaderOf("out.bi") + "\r\n"}, {"procs.bi", ""}, {"merging.ok", ""}},
       "incJoin.dat:3: error: writing procedures output 'procs.bi' (error 57, Device I/O "
       "error)\n",
       {Fail(Call::kWrite, 1, SystemReason::kIoError).OnPath("procs.bi")},
       {{"long.bi", long_procedure}}},
      {"another run holding its lock",
       kPairControl,
       {"--modern"},
       70,
       {{"out.bi", ""}, {"procs.bi", "theirs\r\n"}},
       "incJoin.dat:4: error: locking procedures output 'procs.bi'; another run is writing that "
       "file (it holds the file's lock); it was left as it is (error 70, Permission denied)\n",
       {},
       {},
       "procs.bi"},
      // A run refused as it opens the procedures output has written nothing to the output
      // opened before it: an existing one keeps its bytes.
      {"another run holding its lock, the output there before",
       kPairControl,
       {"--modern"},
       70,
       {{"procs.bi", "theirs\r\n"}},
       "incJoin.dat:4: error: locking procedures output 'procs.bi'; another run is writing that "
       "file (it holds the file's lock); it was left as it is (error 70, Permission denied)\n",
       {},
       {{"out.bi", {"the old output"}}},
       "procs.bi"},
      {"a hard link to an include, the output there before",
       kPairControl,
       {"--modern"},
       55,
       {{"procs.bi", Joined(kPairFiles[0].second)}},
       "incJoin.dat:4: error: checking procedures output 'procs.bi'; it is include file 'a.bi' "
       "(incJoin.dat:2) as well (error 55, File already open)\n",
       {},
       {{"out.bi", {"the old output"}}},
       "",
       {{"a.bi", "procs.bi"}}},
      {"its open failing, the output there before",
       kPairControl,
       {"--modern"},
       75,
       {},
       "incJoin.dat:4: error: opening procedures output 'procs.bi' (error 75, Path/File access "
       "error)\n",
       {Fail(Call::kOpen, 1, SystemReason::kAccessRefused).OnPath("procs.bi")},
       {{"out.bi", {"the old output"}}}},
  };
  for (const PairCase& c : cases) {
    MemorySystem fs;
    fs.MakeDirectory("/work");
    fs.ChangeDirectory("/work");
    std::vector<std::pair<std::string, Lines>> files = kPairFiles;
    // The three shared files are written in each case, also when the control file does not list
    // them, and the extra files follow.
    files.insert(files.end(), c.more.begin(), c.more.end());
    for (const auto& [name, lines] : files) fs.WriteFile(name, Joined(lines));
    if (!c.control.empty()) fs.WriteFile("incJoin.dat", Joined(c.control));
    // The links come after the files, as the existing name must be there to link to. The second
    // name then leads to the same file, so comparing paths would not reveal that procs.bi is a.bi.
    for (const auto& [existing, name] : c.links) {
      ASSERT_EQ(SystemReason::kNone, fs.MakeHardLink(existing, name)) << c.what;
    }
    if (!c.locked.empty()) {
      // The content goes in before the lock is taken, and the case expects to find it unchanged
      // afterwards.
      fs.WriteFile(c.locked, "theirs\r\n");
      ASSERT_TRUE(fs.HoldFileLock(c.locked)) << c.what;
    }
    FaultySystem faulty(fs);
    for (const Fault& fault : c.faults) faulty.Add(fault);
    // These two options come first for each case, and then its own. With --quiet the run says
    // less, but the errors and warnings still have to match in full.
    std::vector<std::string> arguments = {"--no-pause", "--quiet"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(c.status, RunCommandLine(faulty, arguments)) << c.what;
    EXPECT_EQ(c.errors, fs.standard_error()) << c.what;
    std::map<std::string, std::string> written;
    for (const std::string& name : fs.Names("/work")) {
      // Sorts what is in the folder afterwards into files the test put there and files the run
      // made. The whole map is compared, so a section file or spill file left behind fails the
      // case unless the case expects it.
      const bool input = name == "incJoin.dat" ||
                         std::any_of(files.begin(), files.end(),
                                     [&](const auto& file) { return file.first == name; });
      if (!input) written[name] = fs.Contents(name);
    }
    EXPECT_EQ(c.written, written) << c.what;
    // No input may change, whatever the run did. This also covers an earlier out.bi given as an
    // extra file, and a.bi when procs.bi is a hard link to it.
    for (const auto& [name, lines] : files) EXPECT_EQ(Joined(lines), fs.Contents(name)) << c.what;
    EXPECT_EQ(0, faulty.open_descriptors()) << c.what;
  }
}

// An $INCLUDE in a file of another folder that leads back up to a file the run writes is refused
// before anything is made, though that file is not there yet: the merge would look there first,
// and find it by then.
TEST(ModernTest, IncludeUpToAFileTheRunWritesIsRefusedBeforeItIsThere) {
  // All four lead from sub back to /work, to the output in two spellings, a section file and the
  // spill file. None of them exists when the includes are checked, so the check has to work from
  // the path and not from a file found there.
  for (const char* path : {"../out.bi", "../OUT.BI", "../merging.dcl", "../merging.ok"}) {
    Merged merged = Merge({{"a.bi", {"CONST A = 1", "'$INCLUDE: 'sub/m.bi'"}},
                           {"sub/m.bi", {"DIM m", std::string("'$INCLUDE: '") + path + "'"}}},
                          {"a.bi"});
    EXPECT_EQ(55, merged.status) << path << "\n" << merged.errors;
    EXPECT_EQ(0u, merged.errors.find("sub/m.bi:2: error: ")) << path << "\n" << merged.errors;
    EXPECT_EQ("<missing>", merged.output) << path;
    // Just the input is left, so no section or spill file had been made. The extra parentheses
    // keep the commas in the braces from being read as more macro arguments.
    EXPECT_EQ((std::vector<std::string>{"a.bi", "incJoin.dat", "sub"}), merged.names) << path;
  }
}

// Each system call of a modern merge failing in turn, and interrupted in turn: the run ends
// soundly, no include changes, nothing is left open, the files only a modern merge makes are
// removed, and what each output holds is the start of its complete merge, but for the
// $INCLUDEONCE line of the first, which comes after the header block when the merge completes
// (found by fuzzing: a failed run had left the declarations without it, which is as far as it
// got). With a pair of outputs, `control` names the procedures output procs.bi.
void CheckEverySystemCallFailingInTurn(const Lines& control) {
  // The input has units of each section, a conditional region, a checking region that gets split,
  // an include and, with the lines added below, a long comment. This makes the run use its various
  // working files, so that the calls on them are among those that fail.
  Lines a_lines = {"$INCLUDEONCE", "CONST A = 1", "DIM a",       "SUB P",         "END SUB",
                   "$IF X THEN",   "DIM x",       "$END IF",     "$CHECKING:OFF", "CONST C = 1",
                   "SUB Q",        "END SUB",     "$CHECKING:ON"};
  // Comments held above a unit, in memory and beyond a block on disk.
  for (int i = 0; i < 20; ++i)
    a_lines.push_back("' line " + std::to_string(i) + " of the comments held above DIM c");
  a_lines.push_back("DIM c");
  a_lines.push_back("'$INCLUDE: 'b.bi'");
  const std::string a = Joined(a_lines);
  const std::string b = Joined({"TYPE T", "  f AS LONG", "END TYPE", "x = 1"});
  // Each run starts from the same folder with the same files. That makes call n of a later run the
  // same call as call n of the counted run, up to the point where the fault strikes.
  auto prepare = [&](MemorySystem* fs) {
    fs->MakeDirectory("/work");
    fs->ChangeDirectory("/work");
    fs->WriteFile("a.bi", a);
    fs->WriteFile("b.bi", b);
    fs->WriteFile("incJoin.dat", Joined(control));
  };
  RunOptions options;
  options.modern = true;
  options.exit_prompt = false;
  std::string good;
  std::string good_procedures;
  long calls = 0;
  std::vector<std::string> paths;
  {
    MemorySystem fs;
    prepare(&fs);
    // A run without faults comes first. It gives the number of calls to go through, the path of
    // each, and the complete outputs that the others are measured against.
    FaultySystem counted(fs);
    counted.keep_log = true;
    ASSERT_EQ(0, RunTool(counted, options));
    good = fs.Contents("out.bi");
    good_procedures = fs.Contents("procs.bi");
    calls = counted.total();
    // The path of each call, in turn.
    for (size_t at = 0; at < counted.log.size();) {
      const size_t end = counted.log.find('\n', at);
      const std::string entry = counted.log.substr(at, end - at);
      // An entry that starts with two spaces is skipped; of the others the text after the first
      // space is the path. The list must have one path for each counted call, in order, since it
      // is indexed by the number of the call below. The walk also relies on each entry ending in
      // an LF.
      if (!entry.starts_with("  ")) paths.push_back(entry.substr(entry.find(' ') + 1));
      at = end + 1;
    }
  }
  const std::string once = "$INCLUDEONCE\r\n";
  // The line has to stand directly behind the header, as the next step cuts it out at exactly that
  // position.
  ASSERT_EQ(kHeader.size(), good.find(once));
  // The complete output as it would be without its $INCLUDEONCE line. A run that stopped early may
  // have left the beginning of this text instead of the beginning of the final one.
  const std::string without = kHeader + good.substr(kHeader.size() + once.size());
  // Tells the two tests apart by what the good run made, so the control lines need not be looked
  // at here.
  const bool pair = good_procedures != "<missing>";
  if (pair) {
    // The procedures went to the other output, which has its own header and $INCLUDEONCE.
    ASSERT_EQ(std::string::npos, good.find("SUB P"));
    // Position 0 means the file starts with its own header and $INCLUDEONCE and goes straight on
    // to the first procedure, with no empty line of a declarations section between.
    ASSERT_EQ(0u, good_procedures.find(HeaderOf("procs.bi") + once + "SUB P\r\n"));
  }
  int failed = 0;
  // Two rounds over the same calls. With 100 calls, runs 1 to 100 fail call n with an I/O error,
  // and runs 101 to 200 interrupt call n - 100.
  for (long n = 1; n <= 2 * calls; ++n) {
    MemorySystem fs;
    prepare(&fs);
    FaultySystem faulty(fs);
    // Each call fails, then each is interrupted.
    const bool interrupted = n > calls;
    faulty.FailNthCall(interrupted ? n - calls : n,
                       interrupted ? SystemReason::kInterrupted : SystemReason::kIoError);
    const int status = RunTool(faulty, options);
    const std::string where = (interrupted ? "interrupted at call " : "call ") +
                              std::to_string(interrupted ? n - calls : n);
    // Adds 1 for each run that did not end with status 0. Some may succeed in spite of the fault,
    // so the sum is judged after the loop.
    failed += status != 0;
    // The files only a modern merge makes are gone; the spill file may stay, as after a
    // failed run of the line rules. A file whose own making or removal failed stays: the run
    // cannot tell it from one another process put at its name.
    const std::string failed_on = paths[static_cast<size_t>((interrupted ? n - calls : n) - 1)];
    for (const std::string& name : fs.Names("/work")) {
      // The exception for the file whose own call failed holds for errors alone; an interrupted
      // call gives no excuse for a file left behind. procs.bi is allowed just when the control
      // file asked for a pair.
      EXPECT_TRUE(name == "a.bi" || name == "b.bi" || name == "incJoin.dat" || name == "out.bi" ||
                  name == "merging.ok" || (pair && name == "procs.bi") ||
                  (!interrupted && failed_on == "/work/" + name))
          << where << ": " << name;
    }
    EXPECT_EQ(0, faulty.open_descriptors()) << where;
    EXPECT_EQ(a, fs.Contents("a.bi")) << where;
    EXPECT_EQ(b, fs.Contents("b.bi")) << where;
    EXPECT_NE(1, status) << where;
    const std::string left_procedures = fs.Contents("procs.bi");
    if (status == 0) {
      EXPECT_EQ(good_procedures, left_procedures) << where;
    } else if (left_procedures != "<missing>") {
      // Compares as many bytes as were left with the start of the complete text. An empty file
      // passes; one that differs, or is longer than the complete text, does not.
      EXPECT_TRUE(good_procedures.compare(0, left_procedures.size(), left_procedures) == 0)
          << where << "\n"
          << left_procedures;
    }
    const std::string left = fs.Contents("out.bi");
    if (left == "<missing>") {
      // The procedures output is made when the output is, after it.
      EXPECT_EQ("<missing>", left_procedures) << where;
      // Nothing of the output to compare: the run stopped before making it.
      continue;
    }
    if (status == 0) {
      EXPECT_EQ(good, left) << where;
      continue;
    }
    // Two beginnings are allowed. A run that stopped after the header and CONST A = 1 matches the
    // text without $INCLUDEONCE, as that line was not yet in; one that stopped after the line was
    // put in matches the complete text. Anything else would mean lost, repeated or reordered
    // bytes.
    EXPECT_TRUE(good.compare(0, left.size(), left) == 0 ||
                without.compare(0, left.size(), left) == 0)
        << where << "\n"
        << left;
  }
  // The round of I/O errors can add at most one failure per call, so a sum above the number of
  // calls shows that some interrupted runs failed too, and that the faults really reached the tool
  // in both rounds.
  EXPECT_GT(failed, static_cast<int>(calls));
}

TEST(ModernTest, EverySystemCallFailingInTurn) {
  CheckEverySystemCallFailingInTurn({"outf=out.bi", "file=a.bi"});
}

// The same check with procs.bi as the second output, which adds the calls on that file and the
// rule that it may not exist without out.bi.
TEST(ModernTest, EverySystemCallFailingInTurnWithAPairOfOutputs) {
  CheckEverySystemCallFailingInTurn({"outf=out.bi", "file=a.bi", "proc=procs.bi"});
}

// Found by fuzzing: an end-of-file mark that begins a new block after a line that ran up to it
// was said to stand on the line after it when the lines were read one at a time, as the
// diagnostics looked at the byte before it in the block. Read either way, with the line rules
// or --modern, it stands on that line.
TEST(ModernTest, EndOfFileMarkAtTheEndOfABlockStandsOnItsLine) {
  // "DIM x" with its CR LF takes 7 bytes and the 505 letters fill the first block of 512, so the
  // mark is the first byte of the next block and the byte before it lies in the old one. The
  // literal is cut after \x1a because the a and f of "after" are hex digits and would join the
  // escape.
  const std::string a = "DIM x\r\n" + std::string(505, 'y') + "\x1a" + "after";
  // All four combinations must give the same message. A failure prints the two flags, so 10 stands
  // for a modern run that does not read line by line.
  for (bool modern : {false, true}) {
    for (bool line_by_line : {false, true}) {
      MemorySystem fs;
      fs.MakeDirectory("/work");
      fs.ChangeDirectory("/work");
      fs.WriteFile("a.bi", a);
      fs.WriteFile("incJoin.dat", Joined({"outf=out.bi", "file=a.bi"}));
      RunOptions options;
      options.modern = modern;
      options.line_by_line = line_by_line;
      options.exit_prompt = false;
      EXPECT_EQ(0, RunTool(fs, options));
      EXPECT_EQ(
          "a.bi:2: warning: include file 'a.bi' has an end-of-file mark (0x1A) here; the 5 bytes "
          "after it are not read\n",
          fs.standard_error())
          << modern << line_by_line;
    }
  }
}

// Without --modern every byte is as the line rules make it, and each include file gets one
// warning, at the first construct of today's BASIC that they split.
TEST(ModernTest, WithoutTheOptionOneWarningPerFile) {
  const std::vector<std::pair<std::string, Lines>> files = {
      {"a.bi", {"DIM a", "DECLARE LIBRARY", "END DECLARE", "SUB P", "END SUB"}},
      {"b.bi", {"TYPE T", "  SUB_LIKE AS LONG", "END TYPE", "x = 1 + _", "  2", "SUB Q"}},
      {"c.bi", {"DIM c", "' $INCLUDE: 'a.bi'"}},
      {"d.bi", {"	$IF X THEN", "$END IF"}},
      {"e.bi", {"CONST E = 1"}},
  };
  // The last argument turns the modern merge off, so the $INCLUDE of c.bi is not followed; it is
  // just another line that gets its warning.
  Merged merged = Merge(files, {"a.bi", "b.bi", "c.bi", "d.bi", "e.bi"}, false);
  EXPECT_EQ(0, merged.status);
  // The whole of standard error, so a second warning for a file would show as well, for instance
  // one about SUB P in a.bi after its library block.
  EXPECT_EQ(
      "a.bi:2: warning: a library block is split by the line-by-line rules; --modern keeps it "
      "whole\n"
      "b.bi:4: warning: a continued line is split by the line-by-line rules; --modern keeps it "
      "whole\n"
      "c.bi:2: warning: an $INCLUDE metacommand is split by the line-by-line rules; --modern "
      "keeps it whole\n"
      "d.bi:1: warning: a conditional region is split by the line-by-line rules; --modern keeps "
      "it whole\n",
      merged.errors);
  // The output is the line rules' own: the library block's END DECLARE is deferred.
  EXPECT_EQ(0u, merged.output.find(kHeader + Joined({"DECLARE LIBRARY", ""})));
}

}  // namespace
}  // namespace incjoin

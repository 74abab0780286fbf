// The lines on standard error end to end: what failed and where after a report, what a
// configuration message looked for, and the warnings; standard output stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

// Runs the tool on small sets of files and compares its exit status and its standard error with
// what is expected. The first three tests are tables of Case rows: Check builds a fresh directory
// for a row, runs the tool in it and compares the text with the directory's path replaced by
// <dir>. The later tests need steps that a row cannot express, such as two runs in one directory,
// another user, a removed working folder or the -C option, so they drive the run themselves.
// PlaceFile picks the file out of a diagnostic, so that the last test can check that it exists.
struct File {
  std::string name;
  // Line ends are spelled out in the bytes, since many cases turn on CR LF against LF alone.
  std::string bytes;
};

// The tables fill this by position, so a new field or another order of fields means changing the
// rows of three tests. Empty braces stand for no directories, no files or no arguments.
struct Case {
  const char* what;
  // A parent has to come before its child, as in "tb", "tb/Core": Check makes one level at a time.
  std::vector<std::string> directories;  // made first
  std::vector<File> files;
  std::vector<std::string> read_only;  // files made read-only
  std::vector<std::string> arguments;
  int status;
  // Compared as a whole, so an additional line or another order of lines fails the case, and ""
  // demands that nothing is printed.
  std::string errors;  // every line on standard error, the directory as <dir>
};

// Sets up one row, runs the tool and compares. It uses EXPECT throughout, so a row that fails does
// not keep the later rows from running; c.what in the messages tells which row it was.
void Check(const Case& c) {
  TempDir dir;
  for (const std::string& name : c.directories) std::filesystem::create_directory(dir.At(name));
  for (const File& file : c.files) dir.Write(file.name, file.bytes);
  // Comes after the writes, since a file that is already read-only could refuse its own contents.
  for (const std::string& name : c.read_only) chmod(dir.At(name).c_str(), 0444);
  ToolRun run = RunInDirectory(dir.path(), c.arguments);
  EXPECT_EQ(c.status, run.status) << c.what;
  EXPECT_EQ(c.errors, WithoutDirectory(run.errors, dir.path())) << c.what;
  // Standard output never carries a diagnostic; a report stays where it was.
  EXPECT_EQ(std::string::npos, run.output.find("incjoin:")) << c.what;
  // Status 0 is a finished merge and 1 a configuration message, and neither has a report to look
  // for. From 2 to 254 the status is an error number and standard output must hold the report; the
  // digits after the colon of the address are left open.
  if (c.status > 1 && c.status < 255) {
    EXPECT_NE(std::string::npos, run.output.find(" in module INCJOIN  at address 1F3C:")) << c.what;
  }
}

// Has no line end, because it is set in the middle of an error line, before the error number in
// parentheses.
const std::string kLfNote = "its lines end in LF alone; --lf reads them as lines";
// Follows the name of the control file or include file in a warning and closes that line, so the
// text of the next diagnostic can be added right behind it.
const std::string kLfWarning = "has lines that end in LF alone; --lf reads them as lines\n";

// In these rows the status is the same number that the text gives as the error. An error about a
// path that the control file lists begins with incJoin.dat and the number of that line. One found
// while reading an include begins with the include and its line, such as t.bi:1. Where no line of
// the control file is concerned, as with the spill file or the control file itself, the text
// begins with "incjoin: error" and the number.
TEST(DiagnosticsEndToEnd, AfterAFatalErrorReport) {
  const std::string big_lf_line = std::string(200, 'x') + "\n";
  std::string big_lf;
  while (big_lf.size() < 40000) big_lf += "DIM " + big_lf_line;
  const Case cases[] = {
      {"missing include, named with its control-file line",
       {"tb", "tb/Core"},
       {{"incJoin.dat",
         "outf=out.bi\r\n' the library\r\nfile=a.bi\r\nfile=tb\\Core\\COMMON.BI\r\n"},
        {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       53,
       "incJoin.dat:4: error: include file 'tb\\Core\\COMMON.BI' does not exist (error 53, File "
       "not found)\n"},
      {"missing directory",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=lib\\a.bi\r\n"}},
       {},
       {},
       76,
       "incJoin.dat:2: error: opening include file 'lib\\a.bi'; a folder on its path does not "
       "exist (error 76, Path not found)\n"},
      {"a long line of LF line ends",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=big.bi\r\n"}, {"big.bi", big_lf}},
       {},
       {},
       5,
       "big.bi:1: error: reading include file 'big.bi'; " + kLfNote +
           " (error 5, Illegal function call)\n"},
      {"a TYPE block that LF line ends run to the end",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=t.bi\r\n"},
        {"t.bi", "TYPE T\n  x AS INTEGER\nEND TYPE\n"}},
       {},
       {},
       62,
       "t.bi:1: error: the TYPE block that begins here runs to the end of 't.bi' without its END "
       "TYPE line; " +
           kLfNote + " (error 62, Input past end of file)\n"},
      {"a TYPE block without its end",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=t.bi\r\n"}, {"t.bi", "TYPE T\r\n  x AS INTEGER\r\n"}},
       {},
       {},
       62,
       "t.bi:1: error: the TYPE block that begins here runs to the end of 't.bi' without its END "
       "TYPE line (error 62, Input past end of file)\n"},
      {"an include that is a directory",
       {"sub"},
       {{"incJoin.dat", "outf=out.bi\r\nfile=sub\r\n"}},
       {},
       {},
       75,
       "incJoin.dat:2: error: opening include file 'sub'; it is a directory (error 75, Path/File "
       "access error)\n"},
      {"a read-only output",
       {},
       {{"incJoin.dat", "file=a.bi\r\noutf=out.bi\r\n"},
        {"a.bi", "CONST A = 1\r\n"},
        {"out.bi", "old\r\n"}},
       {"out.bi"},
       {},
       75,
       "incJoin.dat:2: error: opening output file 'out.bi'; it is read-only (error 75, Path/File "
       "access error)\n"},
      {"an output that is a directory",
       {"out"},
       {{"incJoin.dat", "outf=out\r\nfile=a.bi\r\n"}, {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       75,
       "incJoin.dat:1: error: opening output file 'out'; it is a directory (error 75, Path/File "
       "access error)\n"},
      {"a spill file that is a directory",
       {"merging.ok"},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\n"}, {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       75,
       "incjoin: error 75 (Path/File access error): opening spill file 'merging.ok'; it is a "
       "directory\n"},
      {"a control file that is a directory",
       {"incJoin.dat"},
       {},
       {},
       {},
       75,
       "incjoin: error 75 (Path/File access error): opening control file 'incJoin.dat'; it is a "
       "directory\n"},
      {"an empty read-only control file",
       {},
       {{"incJoin.dat", ""}},
       {"incJoin.dat"},
       {},
       75,
       "incjoin: error 75 (Path/File access error): deleting control file 'incJoin.dat'; it is "
       "read-only\n"},
      {"an output that is an include",
       {},
       {{"incJoin.dat", "outf=a.bi\r\nfile=b.bi\r\nfile=./a.bi\r\n"},
        {"a.bi", "CONST A = 1\r\n"},
        {"b.bi", "CONST B = 1\r\n"}},
       {},
       {},
       55,
       "incJoin.dat:1: error: checking output file 'a.bi'; it is include file './a.bi' "
       "(incJoin.dat:3) as well (error 55, File already open)\n"},
      {"an include that names the spill file",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=MERGING.OK\r\n"},
        {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       55,
       "incJoin.dat:3: error: include file 'MERGING.OK' names the spill file 'merging.ok', which "
       "is the run's own (error 55, File already open)\n"},
      {"an output that names the spill file",
       {},
       {{"incJoin.dat", "outf=merging.ok\r\nfile=a.bi\r\n"}, {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       55,
       "incJoin.dat:1: error: output file 'merging.ok' names the spill file 'merging.ok', which "
       "is the run's own (error 55, File already open)\n"},
      {"an empty include path",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=   \r\n"}, {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       52,
       "incJoin.dat:3: error: opening include file ''; its path is empty (error 52, Bad file name "
       "or number)\n"},
      {"a tab in the output path",
       {},
       {{"incJoin.dat", "outf=\tx.out\r\nfile=a.bi\r\n"}, {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       64,
       "incJoin.dat:1: error: opening output file '\\tx.out'; its path holds the control "
       "character 0x09 (error 64, Bad file name)\n"},
      {"an include path that LF line ends ran together",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a.bi\nfile=b.bi\n"}},
       {},
       {},
       64,
       "incjoin: warning: control file 'incJoin.dat' " + kLfWarning +
           "incJoin.dat:2: error: opening include file 'a.bi\\nfile=b.bi\\n'; its path holds the "
           "control character 0x0A (error 64, Bad file name)\n"},
      {"a refused character in an include path",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a+b.bi\r\n"}},
       {},
       {},
       64,
       "incJoin.dat:2: error: opening include file 'a+b.bi'; its path holds '+', which a path "
       "may not hold (error 64, Bad file name)\n"},
#ifndef _WIN32
      // Two names that differ only in case in one directory: POSIX file systems only.
      {"a name of two spellings in another case",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=mod.bi\r\n"},
        {"MOD.BI", "CONST A = 1\r\n"},
        {"Mod.bi", "CONST B = 1\r\n"}},
       {},
       {},
       53,
       "incjoin: 'mod.bi' matches several names in another letter case: 'MOD.BI', 'Mod.bi'; none "
       "is taken\n"
       "incJoin.dat:2: error: opening include file 'mod.bi'; 'mod.bi' matches several names in "
       "another letter case (error 53, File not found)\n"},
#endif
      {"a control-file line too long",
       {},
       {{"incJoin.dat", "outf=out.bi\r\n" + std::string(33000, 'c') + "\r\n"}},
       {},
       {},
       5,
       "incJoin.dat:2: error: reading control file 'incJoin.dat' (error 5, Illegal function "
       "call)\n"},
  };
  for (const Case& c : cases) Check(c);
}

// These runs stop before a merge with status 1, so Check looks for no report. The messages give
// the control file by its full path, which is why <dir> stands in the expected text.
TEST(DiagnosticsEndToEnd, AfterAConfigurationMessage) {
  // The two LF rows hold the same entries in opposite order. Without --lf the file is one line and
  // its first key decides what it is: beginning with outf= it gives an output path and no
  // includes, beginning with file= it gives an include and no output path. The message names
  // whatever is left over, after the warning that tells the cause. With --lf the same bytes are
  // two entries, and the merge runs with nothing on standard error.
  const Case cases[] = {
      {"no control file",
       {},
       {},
       {},
       {},
       1,
       "incjoin: no control file: looked for '<dir>/incJoin.dat', which is missing or empty (an "
       "empty one is deleted)\n"},
      {"no output path",
       {},
       {{"incJoin.dat", "file=a.bi\r\n"}},
       {},
       {},
       1,
       "incjoin: no output path: no line of control file '<dir>/incJoin.dat' is 'outf=' followed "
       "by a path\n"},
      {"no include files",
       {},
       {{"incJoin.dat", "outf=out.bi\r\n"}},
       {},
       {},
       1,
       "incjoin: no include files: no line of control file '<dir>/incJoin.dat' is 'file=' "
       "followed by a path\n"},
      {"LF control file, output first",
       {},
       {{"incJoin.dat", "outf=out.bi\nfile=a.bi\n"}},
       {},
       {},
       1,
       "incjoin: warning: control file 'incJoin.dat' " + kLfWarning +
           "incjoin: no include files: no line of control file '<dir>/incJoin.dat' is 'file=' "
           "followed by a path\n"},
      {"LF control file, include first",
       {},
       {{"incJoin.dat", "file=a.bi\noutf=out.bi\n"}},
       {},
       {},
       1,
       "incjoin: warning: control file 'incJoin.dat' " + kLfWarning +
           "incjoin: no output path: no line of control file '<dir>/incJoin.dat' is 'outf=' "
           "followed by a path\n"},
      {"LF control file read with --lf",
       {},
       {{"incJoin.dat", "file=a.bi\noutf=out.bi\n"}, {"a.bi", "CONST A = 1\n"}},
       {},
       {"--lf"},
       0,
       ""},
  };
  for (const Case& c : cases) Check(c);
}

// A warning does not change the status: the rows expect 0, save the one whose look-alike line
// leaves nothing to merge, which ends with 1. Warnings about the control file's entries come in
// the order of its lines.
TEST(DiagnosticsEndToEnd, Warnings) {
  const Case cases[] = {
      {"LF include files, each named once",
       {},
       {{"incJoin.dat",
         "outf=out.bi\r\nfile=lf.bi\r\nfile=crlf.bi\r\nfile=lf.bi\r\nfile=two.bi\r\n"},
        {"lf.bi", "DECLARE SUB A ()\nDIM b\n"},
        {"crlf.bi", "CONST C = 1\r\n"},
        {"two.bi", "DIM d\r\nDIM e\nDIM f\r\n"}},
       {},
       {},
       0,
       "incJoin.dat:2: warning: include file 'lf.bi' " + kLfWarning +
           "incJoin.dat:4: warning: include file 'lf.bi' is the file listed already as include "
           "file 'lf.bi' (incJoin.dat:2); it is merged again\n"
           "incJoin.dat:5: warning: include file 'two.bi' " +
           kLfWarning},
      {"the same read with --lf",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=lf.bi\r\nfile=crlf.bi\r\n"},
        {"lf.bi", "DECLARE SUB A ()\nDIM b\n"},
        {"crlf.bi", "CONST C = 1\r\n"}},
       {},
       {"--lf"},
       0,
       ""},
      {"a byte-order mark",
       {},
       {{"incJoin.dat", "\xEF\xBB\xBFoutf=out.bi\r\nfile=a.bi\r\noutf=out.bi\r\n"},
        {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       0,
       "incJoin.dat:1: warning: the control file begins with a UTF-8 byte-order mark, which "
       "belongs to its first line\n"},
      {"keys with spaces, the first of them named",
       {},
       {{"incJoin.dat", "' list\r\noutf = out.bi\r\n file=a.bi\r\noutf=out.bi\r\nfile=a.bi\r\n"},
        {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       0,
       "incJoin.dat:2: warning: 'outf = out.bi' is no entry: a key begins its line and has '=' "
       "right after it\n"},
      {"a tab before the key, and nothing else to merge",
       {},
       {{"incJoin.dat", "outf=out.bi\r\n\tFILE=a.bi\r\n"}},
       {},
       {},
       1,
       "incJoin.dat:2: warning: '\\tFILE=a.bi' is no entry: a key begins its line and has '=' "
       "right after it\n"
       "incjoin: no include files: no line of control file '<dir>/incJoin.dat' is 'file=' "
       "followed by a path\n"},
      {"a misspelt key, the first of the look-alikes named",
       {},
       {{"incJoin.dat",
         "outf=out.bi\r\nflie=sound.bi\r\nFILE:sprites.bi\r\nfile=a.bi\r\nfiles=x.bi\r\n"},
        {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       0,
       "incJoin.dat:2: warning: 'flie=sound.bi' is no entry: the keys are 'outf=' and "
       "'file='\n"},
      {"a colon for the '='",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nFILE:sprites.bi\r\n"},
        {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       0,
       "incJoin.dat:3: warning: 'FILE:sprites.bi' is no entry: a key has '=' right after it, "
       "not ':'\n"},
      {"what is no key warns of nothing",
       {},
       {{"incJoin.dat",
         "outf=out.bi\r\nfile= a.bi\r\n  rem file\r\n file=\r\nfiled\r\n' file: a list\r\n"},
        {"a.bi", "CONST A = 1\r\n"}},
       {},
       {},
       0,
       ""},
      {"an include listed twice, in another letter case, is merged again",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\nfile=A.BI\r\nfile=b.bi\r\n"},
        {"a.bi", "CONST A = 1\r\n"},
        {"b.bi", "CONST B = 1\r\n"}},
       {},
       {},
       0,
       "incJoin.dat:4: warning: include file 'A.BI' is the file listed already as include file "
       "'a.bi' (incJoin.dat:2); it is merged again\n"},
      {"an include that begins with a byte-order mark",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\n"},
        {"a.bi",
         "\xEF\xBB\xBF"
         "DECLARE SUB A ()\r\nDIM x\r\n"},
        {"b.bi", "CONST B = 1\r\n"}},
       {},
       {},
       0,
       "a.bi:1: warning: include file 'a.bi' begins with a UTF-8 byte-order mark, which the line "
       "rules take as part of its first line; --modern drops it\n"},
      {"an end-of-file mark on a line of its own, in the middle of a line, and at the very end",
       {},
       {{"incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\nfile=c.bi\r\n"},
        {"a.bi",
         "CONST A = 1\r\n\x1A"
         "DIM x\r\n"},
        {"b.bi", "CONST B = 1\r\nDIM y\x1A!"},
        {"c.bi", "CONST C = 1\r\n\x1A"}},
       {},
       {},
       0,
       "a.bi:2: warning: include file 'a.bi' has an end-of-file mark (0x1A) here; the 7 bytes "
       "after it are not read\n"
       "b.bi:2: warning: include file 'b.bi' has an end-of-file mark (0x1A) here; the 1 byte "
       "after it is not read\n"},
  };
  for (const Case& c : cases) Check(c);
}

TEST(DiagnosticsEndToEnd, LfLibraryMergesWithTheOptionAndWarnsWithout) {
  TempDir dir;
  std::string control = "outf=lib.bi\n";
  std::vector<std::string> names;
  // Each module has a comment, a DECLARE, a TYPE block and a DIM SHARED, with its number in the
  // names, so the six can be told apart in the merged file.
  for (int i = 0; i < 6; ++i) {
    std::string name = "Mod" + std::to_string(i) + ".bi";
    names.push_back(name);
    control += "file=" + name + "\n";
    dir.Write(name, "' module " + std::to_string(i) + "\nDECLARE SUB S" + std::to_string(i) +
                        " ()\nTYPE R" + std::to_string(i) +
                        "\n  a AS INTEGER\nEND TYPE\nDIM SHARED v" + std::to_string(i) + "\n");
  }
  // The first 11 characters are "outf=lib.bi", so this puts a CR before the first LF and leaves
  // the others alone. Without --lf the file is then two lines: the output path, and one long line
  // that begins with file= and holds the six names with LFs between them.
  dir.Write("incJoin.dat", control.replace(0, 11, "outf=lib.bi\r"));  // one CR: an outf= line
  ToolRun plain = RunInDirectory(dir.path());
  // Only the warning is checked for this run; its status and its other errors are left open.
  EXPECT_NE(std::string::npos,
            plain.errors.find("incjoin: warning: control file 'incJoin.dat' " + kLfWarning))
      << plain.errors;
  // Runs in the same directory as the plain run, so lib.bi is read after this run and not before
  // it.
  ToolRun option = RunInDirectory(dir.path(), {"--lf"});
  EXPECT_EQ(0, option.status);
  EXPECT_EQ("", option.errors);
  std::string merged = dir.Read("lib.bi");
  // The same library with CR LF line ends, merged without the option: the same bytes.
  TempDir converted;
  converted.Write("incJoin.dat", WithCrLf(dir.Read("incJoin.dat")));
  for (const std::string& name : names) converted.Write(name, WithCrLf(dir.Read(name)));
  ToolRun reference = RunInDirectory(converted.path());
  EXPECT_EQ(0, reference.status);
  EXPECT_EQ(reference.output, option.output);
  EXPECT_EQ(converted.Read("lib.bi"), merged);
  // Two empty files would be equal as well, so this asks for text of the last module. Its CR LF
  // also shows that LF input is written with CR LF ends.
  EXPECT_NE(std::string::npos, merged.find("DECLARE SUB S5 ()\r\n"));
}

#ifndef _WIN32
// What this user may not do, told as the cause: a folder it may not write in, a file it may not
// read. The superuser may do anything: it runs the tool as another user for these.
TEST(DiagnosticsEndToEnd, PermissionsOfThisUserAsTheCause) {
  // Filled by position, like Case. The control file is text here because the other files are the
  // same for all rows.
  struct PermissionCase {
    const char* what;
    std::string control;
    std::vector<std::string> folders;                   // made writable by all
    std::vector<std::pair<std::string, mode_t>> modes;  // permissions set
    bool working_folder_closed;                         // made readable, not writable
    bool needs_another_owner;  // shown only where the tool runs as another user than the owner
    int status;
    std::string errors;
  };
  // The modes are octal. With 0604 on theirs.bi its owner may read and write it and others may
  // only read it, so the refusal shows only to another user. The spill-file row sends its output
  // to the open folder out, so that the output can be opened and the closed working folder is met
  // at merging.ok.
  const PermissionCase cases[] = {
      {"an output in a folder this user may not write in",
       "outf=ro/out.bi\r\nfile=a.bi\r\n",
       {},
       {{"ro", 0555}},
       false,
       false,
       75,
       "incJoin.dat:1: error: opening output file 'ro/out.bi'; this user may not write in the "
       "folder 'ro' (error 75, Path/File access error)\n"},
      {"an include this user may not read",
       "outf=out.bi\r\nfile=a.bi\r\nfile=secret.bi\r\n",
       {},
       {{"secret.bi", 0}},
       false,
       false,
       75,
       "incJoin.dat:3: error: opening include file 'secret.bi'; this user may not read it "
       "(error 75, Path/File access error)\n"},
      {"an output this user may not write",
       "outf=theirs.bi\r\nfile=a.bi\r\n",
       {},
       {{"theirs.bi", 0604}},
       false,
       true,
       75,
       "incJoin.dat:1: error: opening output file 'theirs.bi'; this user may not write it "
       "(error 75, Path/File access error)\n"},
      {"a spill file in a working folder this user may not write in",
       "outf=out/x.bi\r\nfile=a.bi\r\n",
       {"out"},
       {},
       true,
       false,
       75,
       "incjoin: error 75 (Path/File access error): opening spill file 'merging.ok'; this user "
       "may not write in the working folder\n"},
  };
  for (const PermissionCase& c : cases) {
    TempDir dir;
    dir.Write("incJoin.dat", c.control);
    dir.Write("a.bi", "CONST A = 1\r\nDIM x\r\n");
    dir.Write("secret.bi", "CONST S = 1\r\n");
    dir.Write("theirs.bi", "old\r\n");
    std::filesystem::create_directory(dir.At("ro"));
    for (const std::string& name : c.folders) {
      std::filesystem::create_directory(dir.At(name));
      // Set explicitly, because the mode of a new folder is cut down by the umask and the tool may
      // run as a user who does not own it.
      chmod(dir.At(name).c_str(), 0777);
    }
    // Without the superuser the tool would run as the owner of the file, who may write it, and the
    // expected error could not appear.
    if (c.needs_another_owner && geteuid() != 0) continue;
    // Comes after the files are written and the folders made, since mode 0 or 0555 could get in
    // the way of that.
    for (const auto& [name, mode] : c.modes) chmod(dir.At(name).c_str(), mode);
    int user = -1;
    // Permission bits do not hold the superuser back, so the tool runs as user 65534. That user
    // does not own the directory, so it is opened to everyone for the run to create its files
    // there.
    if (geteuid() == 0) {
      user = 65534;
      chmod(dir.path().c_str(), 0777);
    }
    // Has to be the last step of the setup: the 0777 above would open the folder again, and no
    // file could be added to it by an ordinary owner.
    if (c.working_folder_closed) chmod(dir.path().c_str(), 0555);
    BackgroundRun run(dir.path(), user);
    // An ASSERT, since the result is read only after the run has ended; it leaves the whole test,
    // not just this row.
    ASSERT_TRUE(run.WaitForExit(10000)) << c.what;
    EXPECT_EQ(c.status, run.result().status) << c.what;
    EXPECT_EQ(c.errors, run.result().errors) << c.what;
    // An owner who is not the superuser cannot remove entries from a folder of mode 0555, so the
    // write permission is given back before the directory is cleaned up.
    chmod(dir.path().c_str(), 0755);
    // Checked for each row that runs, not just the one that names theirs.bi as its output: a
    // refused run leaves the old contents alone.
    EXPECT_EQ("old\r\n", dir.Read("theirs.bi")) << c.what;
  }
}

// A working folder that is gone finds nothing; the line says why.
TEST(DiagnosticsEndToEnd, WorkingFolderRemovedAsTheCause) {
  TempDir dir;
  // A folder inside dir is the one that goes, so dir itself remains for the second run's files.
  std::filesystem::create_directory(dir.At("gone"));
  ToolRun run = RunInRemovedDirectory(dir.At("gone"));
  EXPECT_EQ(68, run.status) << run.output;
  EXPECT_EQ(
      "incjoin: error 68 (Device unavailable): opening control file 'incJoin.dat'; the working "
      "folder has been removed\n",
      run.errors);
  // A control file named by its full path is read; the output cannot be made where the run
  // stands.
  dir.Write("list.dat", "outf=out.bi\r\nfile=" + dir.At("a.bi") + "\r\n");
  dir.Write("a.bi", "CONST A = 1\r\n");
  // Made again for the second run, which needs a folder of its own to lose.
  std::filesystem::create_directory(dir.At("gone"));
  run = RunInRemovedDirectory(dir.At("gone"), {"-f", dir.At("list.dat")});
  // The text looked for ends at "(error ", so neither the error number nor the status is fixed,
  // only that the run fails and tells the cause.
  EXPECT_NE(0, run.status);
  EXPECT_NE(std::string::npos, run.errors.find("; the working folder has been removed (error "))
      << run.errors;
}

// The file of a diagnostic's place (FILE of "FILE:LINE: kind: "), or "" when the line names
// none: the place ends at the first kind a line number comes right before.
std::string PlaceFile(const std::string& line) {
  // A kind may also occur inside a quoted path, so each occurrence is tried until one has a line
  // number before it.
  for (const char* kind : {": error: ", ": warning: ", ": note: "}) {
    for (size_t at = line.find(kind); at != std::string::npos; at = line.find(kind, at + 1)) {
      // The search goes back from the character before the kind. At position 0 there is none, and
      // at - 1 would wrap around and search the whole line from its end.
      const size_t colon = at == 0 ? std::string::npos : line.rfind(':', at - 1);
      if (colon == std::string::npos || colon + 1 >= at) continue;
      // The first character after the colon that is no digit must be the colon of the kind itself.
      // For "lib/out.bi:3: error: ..." the colon is at 10, the 3 at 11 and the kind at 12, so the
      // result is "lib/out.bi". "lib/out.bi: error: missing" has no colon before its kind and
      // gives "".
      if (line.find_first_not_of("0123456789", colon + 1) == at) return line.substr(0, colon);
    }
  }
  return "";
}

// Run from the folder above the one -C enters, as make, ninja, CMake and editors run it: every
// path on standard error is seen from there, so each place is FILE:LINE of a file that is there,
// and every quoted path has the way in front; an absolute -C gives absolute paths.
TEST(DiagnosticsEndToEnd, UnderDirectoryOptionPlacesAreSeenFromTheStart) {
  // Hides the outer Case within this test: the files go under lib/, and the rows do not go through
  // Check.
  struct Case {
    const char* what;
    std::vector<File> files;  // in lib/, or above it with "../"
    std::vector<std::string> arguments;
    int status;
    std::string errors;  // under -C lib
  };
  // The way in front is joined and not shortened, so '../above.bi' becomes 'lib/../above.bi'. A
  // missing $INCLUDE is told with both places it was sought: beside the file that names it, and in
  // the working folder. Under --check status 3 means that the output is out of date or missing,
  // and the place is the output's first differing line, or no line when there is no file.
  const Case cases[] = {
      {"missing include",
       {{"incJoin.dat", "outf=out.bi\r\nfile=screen.bi\r\nfile=gone.bi\r\n"}},
       {},
       53,
       "lib/incJoin.dat:3: error: include file 'lib/gone.bi' does not exist (error 53, File not "
       "found)\n"},
      {"a TYPE block to the end",
       {{"incJoin.dat", "outf=out.bi\r\nfile=open.bi\r\n"},
        {"open.bi", "DIM a\r\nTYPE T\r\n  x AS INTEGER\r\n"}},
       {"--no-pause"},
       62,
       "lib/open.bi:2: error: the TYPE block that begins here runs to the end of 'lib/open.bi' "
       "without its END TYPE line (error 62, Input past end of file)\n"},
      {"warnings: a look-alike line, LF line ends in a file above",
       {{"incJoin.dat", "outf=out.bi\r\nflie=x.bi\r\nfile=../above.bi\r\n"},
        {"../above.bi", "DIM x\n"}},
       {},
       0,
       "lib/incJoin.dat:2: warning: 'flie=x.bi' is no entry: the keys are 'outf=' and 'file='\n"
       "lib/incJoin.dat:3: warning: include file 'lib/../above.bi' has lines that end in LF "
       "alone; --lf reads them as lines\n"},
      {"--modern: an $INCLUDE of a file that is missing",
       {{"incJoin.dat", "outf=out.bi\r\nfile=core/a.bi\r\n"},
        {"core/a.bi", "DIM a\r\n'$INCLUDE: 'gone.bi'\r\n"}},
       {"--modern"},
       53,
       "lib/core/a.bi:2: error: include file 'lib/core/gone.bi' does not exist; not found as "
       "'lib/gone.bi' in the working folder either (error 53, File not found)\n"},
      {"a control file of -f",
       {{"other.dat", "outf=out.bi\r\nfile=gone.bi\r\n"}},
       {"-f", "other.dat"},
       53,
       "lib/other.dat:2: error: include file 'lib/gone.bi' does not exist (error 53, File not "
       "found)\n"},
      {"--check of an output out of date",
       {{"incJoin.dat", "outf=out.bi\r\nfile=screen.bi\r\n"},
        {"out.bi", "'\r\n' out.bi\r\n' stale\r\n"}},
       {"--check"},
       3,
       "lib/out.bi:3: error: out of date: the merge differs from this line on\n"},
      {"--check of an output that is missing",
       {{"incJoin.dat", "outf=out.bi\r\nfile=screen.bi\r\n"}},
       {"--check"},
       3,
       "lib/out.bi: error: missing: the merge would make it\n"},
  };
  for (const Case& c : cases) {
    // Each row runs twice, in a fresh directory each time; the expected text is written for the
    // relative run and rewritten below for the absolute one.
    for (bool absolute : {false, true}) {
      TempDir dir;
      // Makes lib and core for every row, since the tool has to enter the one and a row may write
      // into the other.
      std::filesystem::create_directories(dir.At("lib/core"));
      dir.Write("lib/screen.bi", "DIM s\r\n");
      for (const File& file : c.files) dir.Write("lib/" + file.name, file.bytes);
      std::vector<std::string> arguments = {"-C", absolute ? dir.At("lib") : "lib"};
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      ToolRun run = RunInDirectory(dir.path(), arguments);
      EXPECT_EQ(c.status, run.status) << c.what;
      std::string expected = c.errors;
      // In the relative run absolute is false, so the loop ends at once and the text stays as
      // written.
      for (size_t at = 0; absolute && (at = expected.find("lib/", at)) != std::string::npos;) {
        expected.replace(at, 4, "<dir>/lib/");
        // The new text is 10 characters long and contains "lib/" itself; without the step past it
        // the search would find it again and never end.
        at += 10;
      }
      EXPECT_EQ(expected, WithoutDirectory(run.errors, dir.path())) << c.what;
      // What an editor or a CI service makes of the lines.
      size_t start = 0;
      // Goes through the raw text and not the one with <dir>, because the paths are looked up on
      // disk below. The step to the next line is in the loop head, so a continue takes it as well.
      for (size_t end; (end = run.errors.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.errors.substr(start, end - start);
        const std::string file = PlaceFile(line);
        // A line without a place, such as the one for a missing output, has no file to look up,
        // and file[0] below needs a name that is not empty.
        if (file.empty()) continue;
        EXPECT_EQ(absolute, file[0] == '/') << line;
        // The tool was started in dir, so a relative place is resolved from there and not from the
        // folder the test itself runs in.
        EXPECT_TRUE(std::filesystem::exists(absolute ? file : dir.At(file))) << line;
      }
    }
  }
}
#endif

}  // namespace
}  // namespace incjoin

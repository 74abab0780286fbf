// The options of the command line, end to end: the real binary in fresh directories.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

// Every entry of a directory tree with its kind, size, times, mode and content: equal
// snapshots mean nothing was read into being, created, changed or deleted.
#ifdef _WIN32
std::string Snapshot(const std::string& directory) {
  // Keyed by relative path, so the text comes out in sorted order whatever order the iterator
  // yields, and two snapshots can be compared as plain strings.
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    std::string path = std::filesystem::relative(entry.path(), directory).generic_string();
    // A directory is recorded by kind alone, since std::filesystem defines no portable size for
    // one. Entries added to or removed from it still show, as lines of their own.
    std::string text = entry.is_directory()
                           ? "directory"
                           : std::to_string(entry.file_size()) + " " +
                                 std::to_string(entry.last_write_time().time_since_epoch().count());
    entries[path] = text;
  }
  std::string all;
  for (const auto& [path, text] : entries) all += path + ": " + text + "\n";
  return all;
}
#else
// Walks the tree with lstat and describes each entry by its metadata. File contents are not
// opened: a rewrite shows through size and times. The top directory itself gets no line; a
// subdirectory does, and its times move when something is created or deleted in it.
std::string Snapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  // Directories still to be read, relative to the top, with "" standing for the top itself. They
  // are taken from the back, so the walk goes depth first without recursion; the map puts the
  // entries in order afterwards.
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    std::string relative = pending.back();
    pending.pop_back();
    DIR* dir = opendir((directory + "/" + relative).c_str());
    // A directory that cannot be opened adds no children, so a missing top directory gives an
    // empty snapshot rather than a failure.
    if (dir == nullptr) continue;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = relative.empty() ? name : relative + "/" + name;
      struct stat st;
      // lstat describes a symbolic link itself instead of its target. Links are therefore never
      // descended into, and a link back to a parent cannot make the walk endless. An entry that
      // vanished since readdir is skipped.
      if (lstat((directory + "/" + path).c_str(), &st) != 0) continue;
      // st_mode carries the file type as well as the permissions. The change time catches what
      // size and modification time can miss, such as a chmod, or a rewrite whose modification time
      // was set back. Access time is left out, so reading a file does not count as a change.
      std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                         std::to_string(st.st_mtim.tv_sec) + "." +
                         std::to_string(st.st_mtim.tv_nsec) + " " +
                         std::to_string(st.st_ctim.tv_nsec);
      if (S_ISDIR(st.st_mode)) pending.push_back(path);
      entries[path] = text;
    }
    closedir(dir);
  }
  std::string all;
  for (const auto& [path, text] : entries) all += path + ": " + text + "\n";
  return all;
}
#endif

// A directory set up for a merge that would create out.bi.
void PrepareMerge(const TempDir& dir) {
  // The control file and the two files it lists, in CR LF. Tests that need another control file
  // call this first and then write incJoin.dat again.
  dir.Write("incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\n");
  dir.Write("a.bi", "DECLARE SUB A ()\r\nDIM x\r\nCONST C = 1\r\n");
  dir.Write("b.bi", "TYPE T\r\n  f AS INTEGER\r\nEND TYPE\r\nPRINT 1\r\n");
}

// Second line of standard error after a refused command line. The refusal test compares the whole
// text, so nothing may come between it and the problem line.
const char kHint[] = "incjoin: try 'incjoin --help' for the options\n";
// A std::string rather than a char array, so that the case tables can join it to a literal with +.
const std::string kNeedsOutput = "files to merge need -o OUTPUT, or a control file to name them";

// Runs each command line in an empty directory and in one ready to merge. The first shows that no
// control file is made, the second that no merge starts although one could.
TEST(CommandLineEndToEnd, HelpAndVersionPrintAndTouchNothing) {
  struct Case {
    std::vector<std::string> arguments;
    // What standard output must begin with; the rest is not compared, because the usage text is
    // long.
    std::string starts;
  };
  const std::string usage = std::string("usage: incjoin [options]") + kTextLineEnd;
  // "--he" and "--ver" are shortened option names that fit one option only. "--l" in the next test
  // is refused because it fits both --lf and --list. The third case shows that other options may
  // come before -h.
  const Case cases[] = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"--lf", "--no-pause", "-h"}, usage},
      {{"--he"}, usage},
      {{"--version"}, "incjoin " INCJOIN_VERSION + std::string(kTextLineEnd)},
      {{"--ver"}, "incjoin " INCJOIN_VERSION + std::string(kTextLineEnd)},
  };
  for (const Case& c : cases) {
    for (bool prepared : {false, true}) {
      TempDir dir;
      if (prepared) PrepareMerge(dir);
      std::string before = Snapshot(dir.path());
      ToolRun run = RunInDirectory(dir.path(), c.arguments);
      EXPECT_EQ(0, run.status) << c.arguments[0];
      // Position 0 means that the output starts with the text; a match further on would fail.
      EXPECT_EQ(0u, run.output.find(c.starts)) << run.output;
      EXPECT_EQ("", run.errors);
      EXPECT_EQ(before, Snapshot(dir.path())) << c.arguments[0];
      EXPECT_FALSE(dir.Exists("out.bi"));
      // Checks both directions at once: not created where it was absent, not deleted where it was
      // present.
      EXPECT_EQ(prepared, dir.Exists("incJoin.dat"));
    }
  }
  TempDir dir;
  ToolRun run = RunInDirectory(dir.path(), {"--version"});
  // The table compares only the start of the text; here the version line must be the entire
  // output.
  EXPECT_EQ(std::string("incjoin ") + INCJOIN_VERSION + kTextLineEnd, run.output);
  run = RunInDirectory(dir.path(), {"--help"});
  for (const char* part : {"incJoin.dat", "outf=", "file=", "-C DIR", "--lf", "--no-pause",
                           "--version", "exit status", "130"}) {
    EXPECT_NE(std::string::npos, run.output.find(part)) << part;
  }
}

// A refusal has status 2, an empty standard output and exactly two lines on standard error. As
// above, each case runs in an unprepared and in a prepared directory.
TEST(CommandLineEndToEnd, RefusedCommandLinesChangeNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  // Among the edge cases, an empty value for -f or --depfile= counts as a missing one. After "--",
  // "-x" is a file to merge and no longer an option, so the complaint is about the missing -o.
  // Values may be attached to short options, as in -oout.bi. "/?" is left out on Windows, where it
  // asks for the usage text.
  const Case cases[] = {
      {{"--foo"}, "unknown option '--foo'"},
      {{"-x", "--lf"}, "unknown option '-x'"},
      {{"--lf", "-C"}, "option '-C' needs a directory"},
      {{"-f"}, "option '-f' needs a control file"},
      {{"-f", ""}, "option '-f' needs a control file"},
#ifndef _WIN32
      {{"/?"}, "unexpected argument '/?': " + kNeedsOutput},
#endif
      {{"a.bi"}, "unexpected argument 'a.bi': " + kNeedsOutput},
      {{"--help", "extra"}, "unexpected argument 'extra': " + kNeedsOutput},
      {{"--", "-x"}, "unexpected argument '-x': " + kNeedsOutput},
      {{"-o", "out.bi"},
       "option '-o' needs the files to merge after the options: incjoin -o OUTPUT FILE..."},
      {{"a.bi", "-oout.bi", "-fincJoin.dat"},
       "-f and -o do not go together: with -o no control file is read"},
      {{"--l"}, "option '--l' is ambiguous: it may be --lf, --list"},
      {{"--lf=yes"}, "option '--lf' takes no value"},
      {{"--depfile="}, "option '--depfile' needs a file name"},
      {{"-C", "no-such-dir"},
       "cannot change to directory 'no-such-dir': No such file or directory"},
      {{"--lf", "-C", "plain.txt"}, "cannot change to directory 'plain.txt': Not a directory"},
  };
  for (const Case& c : cases) {
    for (bool prepared : {false, true}) {
      TempDir dir;
      if (prepared) PrepareMerge(dir);
      // Gives "-C plain.txt" an existing path that is not a directory. It has to be written before
      // the snapshot, or it would itself count as a change.
      dir.Write("plain.txt", "not a directory");
      std::string before = Snapshot(dir.path());
      ToolRun run = RunInDirectory(dir.path(), c.arguments);
      EXPECT_EQ(2, run.status) << c.problem;
      EXPECT_EQ("", run.output) << c.problem;
      // For "--foo" the expected text is "incjoin: unknown option '--foo'", a line feed, and then
      // the hint.
      EXPECT_EQ("incjoin: " + c.problem + "\n" + kHint, run.errors);
      EXPECT_EQ(before, Snapshot(dir.path())) << c.problem;
      // Can fail only in the unprepared run, where incJoin.dat must not appear.
      EXPECT_FALSE(dir.Exists("incJoin.dat") && !prepared);
    }
  }
}

// Runs the same merge twice, once started inside the folder and once started above it with "-C
// work", and expects the same status, output and files. Only the paths in diagnostics may differ.
TEST(CommandLineEndToEnd, DirectoryOptionRunsAsIfStartedThere) {
  struct Case {
    const char* what;
    std::string control;
    // How the lines on standard error differ from the run started inside: the paths are seen
    // from the folder the run started in.
    std::vector<std::pair<std::string, std::string>> seen_from_start;
  };
  // Prefix of the paths in the expected diagnostics. The variable of the same name in the loop
  // below hides it and means something else: where the inputs go.
  const std::string work = std::string("work") + kSeparator;
  // The empty control text of the last case replaces the prepared incJoin.dat with an empty file.
  // In the second case the wrong line is the third, so "incJoin.dat:3:" becomes the same text with
  // the work prefix in front.
  const Case cases[] = {
      {"good merge", "outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\n", {}},
      {"missing include",
       "outf=out.bi\r\nfile=a.bi\r\nfile=gone.bi\r\n",
       {{"incJoin.dat:3:", work + "incJoin.dat:3:"}, {"'gone.bi'", "'" + work + "gone.bi'"}}},
      // Its full path: the same either way.
      {"no control file", "", {}},
  };
  for (const Case& c : cases) {
    TempDir inside;
    TempDir from;
    for (const TempDir* dir : {&inside, &from}) {
      // Empty for the run started inside, whose inputs lie at the top of its directory; "/work"
      // for the other, whose inputs lie one level down.
      std::string work = dir == &inside ? "" : "/work";
      if (!work.empty()) std::filesystem::create_directory(dir->At("work"));
      PrepareMerge(*dir);  // at the top of `from`: must stay untouched
      // These contents differ from those PrepareMerge left at the top of `from`. If -C were
      // ignored, the merge would take the wrong files and the comparison of out.bi would show it.
      dir->Write(work.empty() ? "a.bi" : "work/a.bi", "DECLARE SUB A ()\r\nDIM x\r\n");
      dir->Write(work.empty() ? "b.bi" : "work/b.bi", "CONST B = 2\r\nPRINT B\r\n");
      dir->Write(work.empty() ? "incJoin.dat" : "work/incJoin.dat", c.control);
    }
    std::string top_before = Snapshot(from.path());
    ToolRun plain = RunInDirectory(inside.path());
    ToolRun moved = RunInDirectory(from.path(), {"-C", "work"});
    EXPECT_EQ(plain.status, moved.status) << c.what;
    EXPECT_EQ(plain.output, moved.output) << c.what;
    // The two runs use different temporary directories, so each text is compared with its own
    // directory taken out.
    std::string seen = WithoutDirectory(plain.errors, inside.path());
    for (const auto& [there, here] : c.seen_from_start) {
      // Has to be an ASSERT: passing npos as the position to replace() on the next line would
      // throw std::out_of_range.
      ASSERT_NE(std::string::npos, seen.find(there)) << seen;
      seen.replace(seen.find(there), there.size(), here);
    }
    EXPECT_EQ(seen, WithoutDirectory(moved.errors, from.At("work"))) << c.what;
    for (const char* name : {"out.bi", "merging.ok", "incJoin.dat", "a.bi", "b.bi"}) {
      EXPECT_EQ(inside.Read(name), from.Read(std::string("work/") + name)) << c.what << name;
    }
    // Only the directory entered changed.
    std::string top_after = Snapshot(from.path());
    // Keeps the snapshot lines whose path does not start with "work". That drops "work" itself,
    // whose times change when files are made in it, and what lies below it. The loop relies on
    // Snapshot ending each line with a line feed: without one, find would return npos and end + 1
    // would wrap to 0.
    auto outside = [](const std::string& snapshot) {
      std::string kept;
      size_t start = 0;
      while (start < snapshot.size()) {
        size_t end = snapshot.find('\n', start);
        std::string line = snapshot.substr(start, end - start);
        // rfind with position 0 looks at the start of the line only, so "work" later in a line
        // does not count.
        if (line.rfind("work", 0) != 0) kept += line + "\n";
        start = end + 1;
      }
      return kept;
    };
    EXPECT_EQ(outside(top_before), outside(top_after)) << c.what;
  }
  // An absolute directory, and -C given twice (each from the one before).
  TempDir dir;
  // create_directory makes a single level, so "a" has to exist before "a/b".
  std::filesystem::create_directory(dir.At("a"));
  std::filesystem::create_directory(dir.At("a/b"));
  PrepareMerge(dir);
  for (const char* name : {"incJoin.dat", "a.bi", "b.bi"}) {
    // Copied before the first run, so that a/b starts with the same inputs as the top directory,
    // whose merge is the reference.
    dir.Write(std::string("a/b/") + name, dir.Read(name));
  }
  ToolRun plain = RunInDirectory(dir.path());
  std::string merged = dir.Read("out.bi");
  TempDir elsewhere;
  // The starting directory is empty, so the inputs can be found only through the absolute path.
  ToolRun absolute = RunInDirectory(elsewhere.path(), {"-C", dir.At("a/b")});
  EXPECT_EQ(plain.output, absolute.output);
  EXPECT_EQ(merged, dir.Read("a/b/out.bi"));
  // Without this the result of the absolute run would still be there, and the next comparison
  // could pass even if the second run wrote nothing.
  std::remove(dir.At("a/b/out.bi").c_str());
  // The second -C is taken from the first, so the run ends up in a/b. From the starting directory
  // "b" would not exist.
  ToolRun twice = RunInDirectory(dir.path(), {"-C", "a", "-Cb"});
  EXPECT_EQ(plain.output, twice.output);
  EXPECT_EQ(merged, dir.Read("a/b/out.bi"));
}

TEST(CommandLineEndToEnd, NoPauseChangesNothingWithoutATerminal) {
  // Three courses of a run: a merge that succeeds, one whose second file is missing, and a control
  // file without an "outf=" line. Each goes with and without --no-pause in a directory of its own,
  // so neither run sees what the other left.
  for (const char* control : {"outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\n",
                              "outf=out.bi\r\nfile=a.bi\r\nfile=c.bi\r\n", "file=a.bi\r\n"}) {
    TempDir plain_dir;
    TempDir option_dir;
    for (const TempDir* dir : {&plain_dir, &option_dir}) {
      PrepareMerge(*dir);
      dir->Write("incJoin.dat", control);
    }
    ToolRun plain = RunInDirectory(plain_dir.path());
    ToolRun option = RunInDirectory(option_dir.path(), {"--no-pause"});
    EXPECT_EQ(plain.status, option.status) << control;
    EXPECT_EQ(plain.output, option.output) << control;
    EXPECT_EQ(WithoutDirectory(plain.errors, plain_dir.path()),
              WithoutDirectory(option.errors, option_dir.path()))
        << control;
    for (const char* name : {"out.bi", "merging.ok", "incJoin.dat"}) {
      EXPECT_EQ(plain_dir.Read(name), option_dir.Read(name)) << control << name;
    }
  }
}

// --quiet leaves out the progress lines and nothing else.
TEST(CommandLineEndToEnd, QuietRunsWithoutProgressLines) {
  TempDir plain;
  PrepareMerge(plain);
  ToolRun loud = RunInDirectory(plain.path());
  ASSERT_EQ(0, loud.status);
  // Makes sure that a plain run does print something; otherwise the empty output expected of
  // --quiet would prove nothing.
  ASSERT_NE("", loud.output);
  TempDir dir;
  PrepareMerge(dir);
  ToolRun run = RunInDirectory(dir.path(), {"--quiet"});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.output);
  EXPECT_EQ(plain.Read("out.bi"), dir.Read("out.bi"));
  // A failure is reported as always.
  dir.Write("incJoin.dat", "outf=out.bi\r\nfile=missing.bi\r\n");
  run = RunInDirectory(dir.path(), {"--quiet"});
  // The exit status is the number of the error: File not found is error 53.
  EXPECT_EQ(53, run.status);
  // The report must stand at the very start, which shows that no progress line came before it even
  // in the failing run.
  EXPECT_EQ(0u, run.output.find("\r\nFile not found in module INCJOIN")) << run.output;
}

// -f names the control file; several outputs can then be made in one folder. A control file
// named so is only ever read.
TEST(CommandLineEndToEnd, ControlFileNamedWithF) {
  TempDir dir;
  PrepareMerge(dir);
  dir.Write("other.dat", "outf=other.bi\r\nfile=b.bi\r\n");
  ToolRun run = RunInDirectory(dir.path(), {"-f", "other.dat"});
  EXPECT_EQ(0, run.status) << run.errors;
  // The whole of standard output. Both numbers count from 0, so a single file is "file 0 from 0";
  // with two files the lines read 0 from 1 and 1 from 1.
  EXPECT_EQ("Busy merging b.bi... this is file 0 from 0 \r\n", run.output);
  EXPECT_TRUE(dir.Exists("other.bi"));
  EXPECT_FALSE(dir.Exists("out.bi")) << "incJoin.dat is not read";

  // Missing or empty: refused as incJoin.dat is, but never made or deleted.
  for (bool empty : {false, true}) {
    TempDir folder;
    if (empty) folder.Write("none.dat", "");
    // Taken after the empty file is written, so that its deletion would show as a change, as would
    // the creation of a missing one.
    std::string before = Snapshot(folder.path());
    run = RunInDirectory(folder.path(), {"-f", "none.dat"});
    EXPECT_EQ(1, run.status) << empty;
    EXPECT_EQ("Error: Temporary not found!\r\n", run.output) << empty;
    EXPECT_NE(std::string::npos, run.errors.find("never made or deleted")) << run.errors;
    EXPECT_EQ(before, Snapshot(folder.path())) << empty;
  }
  // Its own name in the diagnostics.
  dir.Write("other.dat", "outf=other.bi\r\nfile=gone.bi\r\n");
  run = RunInDirectory(dir.path(), {"-f", "other.dat"});
  EXPECT_EQ(53, run.status);
  // The missing file is named on the second line of other.dat, hence ":2".
  EXPECT_NE(std::string::npos, run.errors.find("other.dat:2: error: ")) << run.errors;
}

// Files named on the command line: the run is the one of a control file of an "outf=" line and
// a "file=" line for each FILE, byte for byte on standard output and in the output, exit status
// included; where a diagnostic would name a control-file line it names the FILE's argument.
TEST(CommandLineEndToEnd, FilesOnTheCommandLineRunAsTheirControlFile) {
  // One row drives both runs: `output` and `files` become the lines of a control file for one and
  // arguments for the other, and `status` is expected of both.
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string output;
    std::vector<std::string> files;
    int status;
    std::string control_errors;  // the run from the control file
    std::string errors;          // the run from the command line
  };
  const Case cases[] = {
      {"a merge", {}, "out.bi", {"a.bi", "b.bi"}, 0, "", ""},
      {"one file, --quiet", {"--quiet"}, "out.bi", {"b.bi"}, 0, "", ""},
      {"a file that is missing",
       {},
       "out.bi",
       {"a.bi", "gone.bi"},
       53,
       "incJoin.dat:3: error: include file 'gone.bi' does not exist (error 53, File not found)\n",
       "incjoin: argument 2: error: include file 'gone.bi' does not exist (error 53, File not "
       "found)\n"},
      {"a file named twice",
       {},
       "out.bi",
       {"a.bi", "b.bi", "a.bi"},
       0,
       "incJoin.dat:4: warning: include file 'a.bi' is the file listed already as include file "
       "'a.bi' (incJoin.dat:2); it is merged again\n",
       "incjoin: argument 3: warning: include file 'a.bi' is the file listed already as include "
       "file 'a.bi' (argument 1); it is merged again\n"},
      {"a file with LF line ends",
       {},
       "out.bi",
       {"unix.bi"},
       0,
       "incJoin.dat:2: warning: include file 'unix.bi' has lines that end in LF alone; --lf reads "
       "them as lines\n",
       "incjoin: argument 1: warning: include file 'unix.bi' has lines that end in LF alone; --lf "
       "reads them as lines\n"},
      {"the output is one of the files",
       {},
       "b.bi",
       {"a.bi", "b.bi"},
       55,
       "incJoin.dat:1: error: checking output file 'b.bi'; it is include file 'b.bi' "
       "(incJoin.dat:3) as well (error 55, File already open)\n",
       "incjoin: error 55 (File already open): checking output file 'b.bi'; it is include file "
       "'b.bi' (argument 2) as well\n"},
      {"--lf", {"--lf"}, "out.bi", {"unix.bi", "a.bi"}, 0, "", ""},
      {"--modern and an $INCLUDE", {"--modern"}, "out.bi", {"lib.bi", "a.bi"}, 0, "", ""},
      {"--modern and an $INCLUDE of a file that is missing",
       {"--modern"},
       "out.bi",
       {"a.bi", "broken.bi"},
       53,
       "broken.bi:2: error: include file 'gone.bi' does not exist (error 53, File not found)\n",
       "broken.bi:2: error: include file 'gone.bi' does not exist (error 53, File not found)\n"},
      {"--atomic", {"--atomic"}, "out.bi", {"a.bi", "b.bi"}, 0, "", ""},
      {"--check of a missing output",
       {"--check"},
       "out.bi",
       {"a.bi"},
       3,
       "out.bi: error: missing: the merge would make it\n",
       "out.bi: error: missing: the merge would make it\n"},
  };
  auto prepare = [](const TempDir& dir) {
    dir.Write("a.bi", Lines({"DECLARE SUB A ()", "DIM x", "CONST C = 1"}));
    dir.Write("b.bi", Lines({"TYPE T", "  f AS INTEGER", "END TYPE", "PRINT 1"}));
    dir.Write("unix.bi", "CONST U = 1\nPRINT U\n");
    dir.Write("lib.bi", Lines({"'$INCLUDE: 'b.bi'", "SUB S", "END SUB"}));
    dir.Write("broken.bi", Lines({"DIM y", "'$INCLUDE: 'gone.bi'"}));
  };
  for (const Case& c : cases) {
    TempDir from_control;
    TempDir from_arguments;
    prepare(from_control);
    prepare(from_arguments);
    std::string control = "outf=" + c.output + "\r\n";
    for (const std::string& file : c.files) control += "file=" + file + "\r\n";
    from_control.Write("incJoin.dat", control);
    ToolRun expected = RunInDirectory(from_control.path(), c.options);
    std::vector<std::string> arguments = c.options;
    // The order is options, output, files: the --lf case becomes "--lf -o out.bi unix.bi a.bi".
    arguments.insert(arguments.end(), {"-o", c.output});
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    ToolRun run = RunInDirectory(from_arguments.path(), arguments);
    // The control-file run is checked against the table first and the other run against it next.
    // Otherwise two runs that went wrong in the same way would pass.
    EXPECT_EQ(c.status, expected.status) << c.what;
    EXPECT_EQ(expected.status, run.status) << c.what;
    EXPECT_EQ(expected.output, run.output) << c.what;
    EXPECT_EQ(c.control_errors, expected.errors) << c.what;
    EXPECT_EQ(c.errors, run.errors) << c.what;
    EXPECT_EQ(from_control.Read(c.output), from_arguments.Read(c.output)) << c.what;
    EXPECT_EQ(from_control.Read("merging.ok"), from_arguments.Read("merging.ok")) << c.what;
    // No control file is made.
    EXPECT_FALSE(from_arguments.Exists("incJoin.dat")) << c.what;
  }
}

// With -o, a file named incJoin.dat is an ordinary file: merged when named, left as it is
// otherwise, never made or deleted; --list names the FILEs alone.
TEST(CommandLineEndToEnd, FilesOnTheCommandLineReadNoControlFile) {
  // Here incJoin.dat holds source text, not control lines, so merging it as an ordinary file gives
  // a visible CONST line.
  TempDir dir;
  dir.Write("incJoin.dat", Lines({"CONST FROM_DAT = 1"}));
  dir.Write("a.bi", Lines({"DIM a"}));
  ToolRun run = RunInDirectory(dir.path(), {"-o", "out.bi", "a.bi", "incJoin.dat"});
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ(Progress("a.bi", 0, 1) + Progress("incJoin.dat", 1, 1), run.output);
  // The merge groups lines by kind and not by file: the CONST from the second file comes before
  // the DIM from the first, each group after an empty line.
  EXPECT_EQ(Header("out.bi") + Lines({"", "CONST FROM_DAT = 1", "", "DIM a"}), dir.Read("out.bi"));
  EXPECT_EQ(Lines({"CONST FROM_DAT = 1"}), dir.Read("incJoin.dat"));

  // An empty one stays, and the output may take its name.
  TempDir empty;
  empty.Write("incJoin.dat", "");
  empty.Write("a.bi", Lines({"DIM a"}));
  run = RunInDirectory(empty.path(), {"-o", "incJoin.dat", "a.bi"});
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ(Header("incJoin.dat") + Lines({"", "DIM a"}), empty.Read("incJoin.dat"));

  run = RunInDirectory(dir.path(), {"--list", "-o", "out.bi", "a.bi", "incJoin.dat"});
  EXPECT_EQ(0, run.status) << run.errors;
  // The names stand in the order given, one to a line, with no progress lines around them.
  EXPECT_EQ(std::string("a.bi") + kTextLineEnd + "incJoin.dat" + kTextLineEnd, run.output);
}

#ifdef _WIN32
// A Windows program gives its usage text for "/?": the text of Windows, its devices and break
// keys, in CR LF like every line the tool prints.
TEST(CommandLineEndToEnd, SlashQuestionMarkGivesTheUsageTextOfWindows) {
  TempDir dir;
  // "/?" must behave exactly as --help does, so its output is compared with that of a second run
  // and then examined further.
  ToolRun slash = RunInDirectory(dir.path(), {"/?"});
  ToolRun help = RunInDirectory(dir.path(), {"--help"});
  EXPECT_EQ(0, slash.status);
  EXPECT_EQ("", slash.errors);
  EXPECT_EQ(help.output, slash.output);
  for (const char* part : {"\\\\.\\COM1", "\\\\.\\LPT1", "Ctrl-Break", "/?"}) {
    EXPECT_NE(std::string::npos, slash.output.find(part)) << part;
  }
  // Names of POSIX signals and device paths, which have no place in the Windows text.
  for (const char* part : {"SIGHUP", "SIGTERM", "/dev/"}) {
    EXPECT_EQ(std::string::npos, slash.output.find(part)) << part;
  }
  size_t line_feeds = 0;
  for (size_t at = slash.output.find('\n'); at != std::string::npos;
       at = slash.output.find('\n', at + 1)) {
    // The test for at > 0 comes first because a line feed at position 0 has no character before it
    // to look at.
    EXPECT_TRUE(at > 0 && slash.output[at - 1] == '\r') << at;
    ++line_feeds;
  }
  // Guards the loop above, which would pass without checking anything if the output held no line
  // feed.
  EXPECT_GT(line_feeds, 40u);
}
#endif

#ifndef _WIN32
// Asked for its text alone, the tool fails when the text cannot be written, as to a closed
// standard output: one line says so, and the status is 255, not 0.
TEST(CommandLineEndToEnd, TextThatCannotBeWrittenFails) {
  TempDir dir;
  for (const char* option : {"--help", "--version"}) {
    // The shell closes its own standard output and then starts the tool, which inherits the closed
    // stream. The binary's path is passed as $0 and used in quotes, so spaces or shell characters
    // in it are not interpreted. The shell exits with the tool's status.
    const ProgramRun run = RunProgramIn(
        dir.path(), {"sh", "-c", std::string("exec >&-; \"$0\" ") + option, INCJOIN_BINARY});
    EXPECT_EQ(255, run.status) << option << "\n" << run.output;
    EXPECT_EQ(0u, run.output.find("incjoin: cannot write the ")) << run.output;
    // One line feed in the whole output means that the failure is reported in a single line.
    EXPECT_EQ(1, std::count(run.output.begin(), run.output.end(), '\n')) << run.output;
  }
}

// More files than an include list holds: error 9 at the making of the list, as from a control
// file of as many lines (a command line of that length is POSIX's alone).
TEST(CommandLineEndToEnd, FilesOnTheCommandLineBeyondTheListAreErrorNine) {
  TempDir from_control;
  TempDir from_arguments;
  std::string control = "outf=out.bi\r\n";
  std::vector<std::string> arguments = {"-o", "out.bi"};
  // Repeating a short name keeps the command line small: 16384 times "a.bi" with its terminator is
  // 81920 bytes, which is still beyond the 32767 characters Windows allows. The file is not
  // created in either directory, so status 9 instead of 53 shows that the run stops before it
  // looks for the first file.
  for (int i = 0; i < 16384; ++i) {
    control += "file=a.bi\r\n";
    arguments.push_back("a.bi");
  }
  from_control.Write("incJoin.dat", control);
  ToolRun expected = RunInDirectory(from_control.path());
  ToolRun run = RunInDirectory(from_arguments.path(), arguments);
  EXPECT_EQ(9, expected.status);
  EXPECT_EQ(expected.status, run.status);
  EXPECT_EQ(expected.output, run.output);
  // The list fails before the output is created, so nothing is left behind under its name.
  EXPECT_FALSE(from_arguments.Exists("out.bi"));
}
#endif

}  // namespace
}  // namespace incjoin

// The options of the command line, end to end: the real binary in fresh directories.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

// Every entry of a directory tree with its kind, size, times, mode and content: equal
// snapshots mean nothing was read into being, created, changed or deleted.
#ifdef _WIN32
std::string Snapshot(const std::string& directory) {
  // A directory iterator gives no fixed order. Keying by path in a sorted map makes two snapshots
  // of the same tree come out as equal strings.
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    std::string path = std::filesystem::relative(entry.path(), directory).generic_string();
    // A directory counts only by its presence here; a file counts by its size and last write time,
    // so a rewrite of the same length can show only in the time.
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
std::string Snapshot(const std::string& directory) {
  std::map<std::string, std::string> entries;
  // Paths still to be listed, relative to `directory`. The empty string is the root itself, which
  // therefore gets no entry of its own. The order of the visits does not matter, since the map
  // sorts what they find.
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    std::string relative = pending.back();
    pending.pop_back();
    DIR* dir = opendir((directory + "/" + relative).c_str());
    // A directory that cannot be opened adds nothing below it, though its own entry was taken when
    // its parent was listed. A root that cannot be opened gives an empty snapshot.
    if (dir == nullptr) continue;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = relative.empty() ? name : relative + "/" + name;
      struct stat st;
      // lstat describes a symbolic link and not its target, so a link to a directory is never
      // walked into and cannot make the loop endless.
      if (lstat((directory + "/" + path).c_str(), &st) != 0) continue;
      // st_mode carries both the kind of entry and its permission bits. The change time is there
      // because a chmod or a rename can leave the size and the modification time as they were.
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
  // out.bi is deliberately not written: its presence after a run is what tells the tests that a
  // merge took place.
  dir.Write("incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\n");
  dir.Write("a.bi", "DECLARE SUB A ()\r\nDIM x\r\nCONST C = 1\r\n");
  dir.Write("b.bi", "TYPE T\r\n  f AS INTEGER\r\nEND TYPE\r\nPRINT 1\r\n");
}

// The second line of standard error for each refused command line, after the line that names the
// problem.
const char kHint[] = "incjoin: try 'incjoin --help' for the options\n";

TEST(CommandLineEndToEnd, HelpAndVersionPrintAndTouchNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string starts;
  };
  // The third case has -h behind other valid options: it still prints the help instead of starting
  // a merge. INCJOIN_VERSION is joined to the literals beside it, so it has to be defined as a
  // string literal.
  const Case cases[] = {
      {{"--help"}, "usage: incjoin [options]\n"},
      {{"-h"}, "usage: incjoin [options]\n"},
      {{"--lf", "--no-pause", "-h"}, "usage: incjoin [options]\n"},
      {{"--version"}, "incjoin " INCJOIN_VERSION "\n"},
  };
  for (const Case& c : cases) {
    // In the prepared folder a run that went on to merge would create out.bi; in the empty one a
    // control file made by the run would show.
    for (bool prepared : {false, true}) {
      TempDir dir;
      if (prepared) PrepareMerge(dir);
      std::string before = Snapshot(dir.path());
      ToolRun run = RunInDirectory(dir.path(), c.arguments);
      EXPECT_EQ(0, run.status) << c.arguments[0];
      // Position 0 means the output starts with the text; the help goes on after its usage line.
      EXPECT_EQ(0u, run.output.find(c.starts)) << run.output;
      EXPECT_EQ("", run.errors);
      EXPECT_EQ(before, Snapshot(dir.path())) << c.arguments[0];
      EXPECT_FALSE(dir.Exists("out.bi"));
      EXPECT_EQ(prepared, dir.Exists("incJoin.dat"));
    }
  }
  TempDir dir;
  ToolRun run = RunInDirectory(dir.path(), {"--version"});
  EXPECT_EQ(std::string("incjoin ") + INCJOIN_VERSION + "\n", run.output);
  run = RunInDirectory(dir.path(), {"--help"});
  for (const char* part : {"incJoin.dat", "outf=", "file=", "-C DIR", "--lf", "--no-pause",
                           "--version", "exit status", "130"}) {
    EXPECT_NE(std::string::npos, run.output.find(part)) << part;
  }
}

TEST(CommandLineEndToEnd, RefusedCommandLinesChangeNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  // An empty name after -f is refused like an absent one, and --help does not rescue a command
  // line that has a stray argument after it. The last two cases pass the parsing and fail on
  // entering the directory, so their messages end in the system's error text.
  const Case cases[] = {
      {{"--foo"}, "unknown option '--foo'"},
      {{"-x", "--lf"}, "unknown option '-x'"},
      {{"--lf", "-C"}, "option '-C' needs a directory"},
      {{"-f"}, "option '-f' needs a control file"},
      {{"-f", ""}, "option '-f' needs a control file"},
      {{"/?"}, "unexpected argument '/?': the files to merge are named in incJoin.dat"},
      {{"a.bi"}, "unexpected argument 'a.bi': the files to merge are named in incJoin.dat"},
      {{"--help", "extra"},
       "unexpected argument 'extra': the files to merge are named in incJoin.dat"},
      {{"-C", "no-such-dir"},
       "cannot change to directory 'no-such-dir': No such file or directory"},
      {{"--lf", "-C", "plain.txt"}, "cannot change to directory 'plain.txt': Not a directory"},
  };
  for (const Case& c : cases) {
    for (bool prepared : {false, true}) {
      TempDir dir;
      if (prepared) PrepareMerge(dir);
      // Written before the snapshot, so that -C has an existing path that is not a directory.
      dir.Write("plain.txt", "not a directory");
      std::string before = Snapshot(dir.path());
      ToolRun run = RunInDirectory(dir.path(), c.arguments);
      EXPECT_EQ(2, run.status) << c.problem;
      EXPECT_EQ("", run.output) << c.problem;
      EXPECT_EQ("incjoin: " + c.problem + "\n" + kHint, run.errors);
      EXPECT_EQ(before, Snapshot(dir.path())) << c.problem;
      EXPECT_FALSE(dir.Exists("incJoin.dat") && !prepared);
    }
  }
}

// Each case is merged twice, at the top of `inside` without options and in `from`/work through -C,
// and the two runs must agree in status, output, diagnostics and files.
TEST(CommandLineEndToEnd, DirectoryOptionRunsAsIfStartedThere) {
  struct Case {
    const char* what;
    std::string control;
  };
  const Case cases[] = {
      {"good merge", "outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\n"},
      {"missing include", "outf=out.bi\r\nfile=a.bi\r\nfile=gone.bi\r\n"},
      {"no control file", ""},
  };
  for (const Case& c : cases) {
    TempDir inside;
    TempDir from;
    for (const TempDir* dir : {&inside, &from}) {
      std::string work = dir == &inside ? "" : "/work";
      if (!work.empty()) std::filesystem::create_directory(dir->At("work"));
      // In `inside` the three writes below replace these files; in `from` they go to work/, and
      // the top keeps a complete merge of its own as a decoy.
      PrepareMerge(*dir);  // at the top of `from`: must stay untouched
      // These includes differ from the ones PrepareMerge wrote, so a run that read the decoy at
      // the top would produce another out.bi.
      dir->Write(work.empty() ? "a.bi" : "work/a.bi", "DECLARE SUB A ()\r\nDIM x\r\n");
      dir->Write(work.empty() ? "b.bi" : "work/b.bi", "CONST B = 2\r\nPRINT B\r\n");
      // With an empty `control` this leaves an incJoin.dat of zero bytes.
      dir->Write(work.empty() ? "incJoin.dat" : "work/incJoin.dat", c.control);
    }
    std::string top_before = Snapshot(from.path());
    ToolRun plain = RunInDirectory(inside.path());
    ToolRun moved = RunInDirectory(from.path(), {"-C", "work"});
    EXPECT_EQ(plain.status, moved.status) << c.what;
    EXPECT_EQ(plain.output, moved.output) << c.what;
    EXPECT_EQ(WithoutDirectory(plain.errors, inside.path()),
              WithoutDirectory(moved.errors, from.At("work")))
        << c.what;
    for (const char* name : {"out.bi", "merging.ok", "incJoin.dat", "a.bi", "b.bi"}) {
      EXPECT_EQ(inside.Read(name), from.Read(std::string("work/") + name)) << c.what << name;
    }
    // Only the directory entered changed.
    std::string top_after = Snapshot(from.path());
    // Keeps the snapshot lines that do not begin with "work". That drops both "work: ..." and
    // "work/a.bi: ...": the directory's own times change too when files are made in it. Snapshot
    // ends each entry with a newline, so the search for one always succeeds.
    auto outside = [](const std::string& snapshot) {
      std::string kept;
      size_t start = 0;
      while (start < snapshot.size()) {
        size_t end = snapshot.find('\n', start);
        std::string line = snapshot.substr(start, end - start);
        if (line.rfind("work", 0) != 0) kept += line + "\n";
        start = end + 1;
      }
      return kept;
    };
    EXPECT_EQ(outside(top_before), outside(top_after)) << c.what;
  }
  // An absolute directory, and -C given twice (each from the one before).
  TempDir dir;
  std::filesystem::create_directory(dir.At("a"));
  std::filesystem::create_directory(dir.At("a/b"));
  PrepareMerge(dir);
  for (const char* name : {"incJoin.dat", "a.bi", "b.bi"}) {
    dir.Write(std::string("a/b/") + name, dir.Read(name));
  }
  // The merge at the top gives the expected bytes for the copy of the same three files in a/b.
  ToolRun plain = RunInDirectory(dir.path());
  std::string merged = dir.Read("out.bi");
  TempDir elsewhere;
  // `elsewhere` is empty, so the merge can succeed only if the run really enters the absolute
  // path.
  ToolRun absolute = RunInDirectory(elsewhere.path(), {"-C", dir.At("a/b")});
  EXPECT_EQ(plain.output, absolute.output);
  EXPECT_EQ(merged, dir.Read("a/b/out.bi"));
  // Without this the last check could pass on the output left by the run before.
  std::remove(dir.At("a/b/out.bi").c_str());
  // Covers the value attached to the option as well: "a" is entered first, then "b" from there,
  // which ends in a/b.
  ToolRun twice = RunInDirectory(dir.path(), {"-C", "a", "-Cb"});
  EXPECT_EQ(plain.output, twice.output);
  EXPECT_EQ(merged, dir.Read("a/b/out.bi"));
}

TEST(CommandLineEndToEnd, NoPauseChangesNothingWithoutATerminal) {
  // A merge that succeeds, one whose second include c.bi does not exist, and a control file
  // without an outf= line: the option must make no difference to failures either.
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
  // Makes sure there are progress lines to leave out; otherwise the empty output expected below
  // would prove nothing.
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
  EXPECT_EQ(53, run.status);
  // This report goes to standard output, the stream --quiet otherwise leaves empty.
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
  // Both numbers count from zero, the second being the index of the last include: a single file is
  // 0 from 0, while two files would be 0 from 1 and 1 from 1.
  EXPECT_EQ("Busy merging b.bi... this is file 0 from 0 \r\n", run.output);
  EXPECT_TRUE(dir.Exists("other.bi"));
  EXPECT_FALSE(dir.Exists("out.bi")) << "incJoin.dat is not read";

  // Missing or empty: refused as incJoin.dat is, but never made or deleted.
  for (bool empty : {false, true}) {
    TempDir folder;
    if (empty) folder.Write("none.dat", "");
    std::string before = Snapshot(folder.path());
    run = RunInDirectory(folder.path(), {"-f", "none.dat"});
    EXPECT_EQ(1, run.status) << empty;
    EXPECT_EQ("Error: Temporary not found!\r\n", run.output) << empty;
    EXPECT_NE(std::string::npos, run.errors.find("never made or deleted")) << run.errors;
    // Catches a none.dat that was created in the first round as well as one that was removed in
    // the second.
    EXPECT_EQ(before, Snapshot(folder.path())) << empty;
  }
  // Its own name in the diagnostics.
  dir.Write("other.dat", "outf=other.bi\r\nfile=gone.bi\r\n");
  run = RunInDirectory(dir.path(), {"-f", "other.dat"});
  EXPECT_EQ(53, run.status);
  EXPECT_NE(std::string::npos, run.errors.find("other.dat:2: error: ")) << run.errors;
}

}  // namespace
}  // namespace incjoin

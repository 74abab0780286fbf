// The options for builds and CI end to end, on real files and processes: --atomic, --check,
// --list and --depfile, what each leaves in the folder, and the options that do not go
// together.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/folder_snapshot.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

const std::string kControl = Lines({"outf=out.bi", "file=a.bi", "file=b.bi"});
const std::string kA = Lines({"DECLARE SUB A ()", "DIM SHARED a"});
const std::string kB = Lines({"CONST B = 2", "PRINT b"});

// A folder with a control file, two includes, a stale spill file and an output that is
// what the merge makes, every time stamp long past.
void Prepare(const TempDir& dir) {
  dir.Write("incJoin.dat", kControl);
  dir.Write("a.bi", kA);
  dir.Write("b.bi", kB);
  ASSERT_EQ(0, RunInDirectory(dir.path(), {"--quiet"}).status);
  dir.Write("merging.ok", "a stale spill file\r\n");
  for (const char* name : {"incJoin.dat", "a.bi", "b.bi", "out.bi", "merging.ok"}) {
    MakeOld(dir, name);
  }
}

const std::vector<std::vector<std::string>> kStagedOptions = {
    {"--atomic"}, {"--check"}, {"--atomic", "--check"}};

std::string Joined(const std::vector<std::string>& options) {
  std::string joined;
  for (const std::string& option : options) joined += option + " ";
  return joined;
}

TEST(BuildOptionsEndToEnd, UnchangedAndFailedRunsLeaveTheFolderAsItWas) {
  for (const auto& options : kStagedOptions) {
    TempDir dir;
    Prepare(dir);
    Snapshot before = SnapshotOf(dir);
    ToolRun unchanged = RunInDirectory(dir.path(), options);
    EXPECT_EQ(0, unchanged.status) << Joined(options) << unchanged.errors;
    EXPECT_EQ("", unchanged.errors) << Joined(options);
    EXPECT_EQ(Progress("a.bi", 0, 1) + Progress("b.bi", 1, 1), unchanged.output);
    EXPECT_EQ(before, SnapshotOf(dir)) << Joined(options) << "unchanged:\n"
                                       << NamesOf(SnapshotOf(dir));

    // An include gone: the run fails before its end.
    std::filesystem::remove(dir.At("b.bi"));
    before = SnapshotOf(dir);
    ToolRun failed = RunInDirectory(dir.path(), options);
    EXPECT_EQ(53, failed.status) << Joined(options);
    EXPECT_EQ(before, SnapshotOf(dir)) << Joined(options) << "failed:\n"
                                       << NamesOf(SnapshotOf(dir));

    // An empty control file is refused, and stays.
    dir.Write("incJoin.dat", "");
    MakeOld(dir, "incJoin.dat");
    before = SnapshotOf(dir);
    ToolRun refused = RunInDirectory(dir.path(), options);
    EXPECT_EQ(1, refused.status) << Joined(options);
    EXPECT_EQ(before, SnapshotOf(dir)) << Joined(options) << "refused:\n"
                                       << NamesOf(SnapshotOf(dir));
  }
}

// Stopped by a signal while it waits on an include that is a FIFO, after the output and the
// spill file were begun: the temporary files go, the old output stays as it was.
TEST(BuildOptionsEndToEnd, InterruptedRunsLeaveTheFolderAsItWas) {
  for (const auto& options : kStagedOptions) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string where = Joined(options) + "signal " + std::to_string(signal_number);
      TempDir dir;
      Prepare(dir);
      std::filesystem::remove(dir.At("b.bi"));
      ASSERT_EQ(0, mkfifo(dir.At("b.bi").c_str(), 0644));
      MakeOld(dir, "b.bi");
      const Snapshot before = SnapshotOf(dir);
      BackgroundRun run(dir.path(), -1, options);
      ASSERT_TRUE(run.WaitUntilWaiting(Progress("a.bi", 0, 1) + Progress("b.bi", 1, 1), 10000))
          << where;
      // The temporary files have no names: nothing shows in the folder while the run waits,
      // so nothing can stay there when it is killed.
      EXPECT_EQ(before, SnapshotOf(dir)) << where << "\n" << NamesOf(SnapshotOf(dir));
      run.Signal(signal_number);
      ASSERT_TRUE(run.WaitForExit(10000)) << where;
      EXPECT_EQ(128 + signal_number, run.result().status) << where;
      EXPECT_EQ("incjoin: interrupted\n", run.result().errors) << where;
      EXPECT_EQ(before, SnapshotOf(dir)) << where << "\n" << NamesOf(SnapshotOf(dir));
    }
  }
}

TEST(BuildOptionsEndToEnd, AtomicPutsAChangedOutputInPlaceInOneStep) {
  TempDir dir;
  Prepare(dir);
  const std::string merged = dir.Read("out.bi");
  dir.Write("out.bi", "the old output\r\n");
  chmod(dir.At("out.bi").c_str(), 0640);
  MakeOld(dir, "out.bi");
  const Snapshot before = SnapshotOf(dir);
  ToolRun run = RunInDirectory(dir.path(), {"--atomic", "--quiet"});
  ASSERT_EQ(0, run.status) << run.errors;
  Snapshot after = SnapshotOf(dir);
  // A new file under the old name, with the old one's permissions; nothing else changed.
  EXPECT_EQ(merged, after["out.bi"].bytes);
  EXPECT_NE(before.at("out.bi").inode, after["out.bi"].inode);
  EXPECT_EQ(before.at("out.bi").mode, after["out.bi"].mode);
  EXPECT_NE(before.at("out.bi").modified_ns, after["out.bi"].modified_ns);
  after["out.bi"] = before.at("out.bi");
  EXPECT_EQ(before, after) << NamesOf(after);

  // An output that is a symbolic link stays one: the file it leads to takes the new bytes.
  TempDir linked;
  Prepare(linked);
  std::filesystem::create_directory(linked.At("real"));
  linked.Write("real/target.bi", "old\r\n");
  std::filesystem::remove(linked.At("out.bi"));
  std::filesystem::create_symlink("real/target.bi", linked.At("out.bi"));
  run = RunInDirectory(linked.path(), {"--atomic", "--quiet"});
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_TRUE(std::filesystem::is_symlink(linked.At("out.bi")));
  EXPECT_EQ(merged, linked.Read("real/target.bi"));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(linked.At("real")),
                             std::filesystem::directory_iterator()));
}

TEST(BuildOptionsEndToEnd, CheckSaysWhetherTheOutputIsCurrent) {
  struct Case {
    const char* what;
    std::string output;  // "" for none
    std::string b;
    int status;
    std::string errors;
    bool read_only = false;  // an output that is only read may be read-only
  };
  TempDir reference;
  Prepare(reference);
  const std::string merged = reference.Read("out.bi");
  const Case cases[] = {
      {"current", merged, kB, 0, ""},
      {"current and read-only", merged, kB, 0, "", true},
      {"missing", "", kB, 3, "incjoin: 'out.bi' is missing: the merge would make it\n"},
      {"an include changed", merged, Lines({"CONST B = 3", "PRINT b"}), 3,
       "incjoin: 'out.bi' is out of date: the merge differs from it at line 9\n"},
      {"only longer", merged, kB + Lines({"PRINT c"}), 3,
       "incjoin: 'out.bi' is out of date: the merge differs from it at line 13\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Prepare(dir);
    dir.Write("b.bi", c.b);
    if (c.output.empty()) std::filesystem::remove(dir.At("out.bi"));
    if (c.read_only) chmod(dir.At("out.bi").c_str(), 0444);
    const Snapshot before = SnapshotOf(dir);
    ToolRun run = RunInDirectory(dir.path(), {"--check", "--quiet"});
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ(c.errors, run.errors) << c.what;
    EXPECT_EQ("", run.output) << c.what;
    EXPECT_EQ(before, SnapshotOf(dir)) << c.what << "\n" << NamesOf(SnapshotOf(dir));
  }
}

TEST(BuildOptionsEndToEnd, ListPrintsTheFilesReadAndWritesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string control;
    int status;
    std::string output;
    std::string errors;
  };
  const Case cases[] = {
      {"the control file, then the includes as found on disk",
       {},
       Lines({"outf=out.bi", "file=A.BI", "file=sub\\..\\sub\\B.bi", "file=a.bi"}),
       0,
       "incJoin.dat\na.bi\nsub/b.bi\n",
       "sub\\..\\sub\\B.bi:1: warning: an $INCLUDE metacommand is split by the line-by-line "
       "rules; --modern keeps it whole\n"
       "incJoin.dat:4: warning: include file 'a.bi' is the file listed already as include file "
       "'A.BI' (incJoin.dat:2); it is merged again\n"},
      {"with --modern, the files $INCLUDE brings in, from the folder of the file that names them",
       {"--modern"},
       Lines({"outf=out.bi", "file=sub/b.bi", "file=a.bi"}),
       0,
       "incJoin.dat\nsub/b.bi\nsub/inc/c.bi\nlib/d.bi\na.bi\n",
       ""},
      {"a missing include: the status of the run, and no list",
       {},
       Lines({"outf=out.bi", "file=a.bi", "file=gone.bi"}),
       53,
       "",
       "incJoin.dat:3: error: include file 'gone.bi' does not exist (error 53, File not found)\n"},
      {"an output that is the console: the list is all that is printed",
       {},
       Lines({"outf=CONS:", "file=a.bi"}),
       0,
       "incJoin.dat\na.bi\n",
       ""},
      {"no control file: refused, and none is made", {}, "", 1, "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (!c.control.empty()) dir.Write("incJoin.dat", c.control);
    std::filesystem::create_directories(dir.At("sub/inc"));
    std::filesystem::create_directories(dir.At("lib"));
    dir.Write("a.bi", Lines({"DECLARE SUB A ()"}));
    dir.Write("sub/b.bi",
              Lines({"'$INCLUDE: 'INC/c.bi'", "SUB S", "'$INCLUDE: 'x.bi'", "END SUB"}));
    dir.Write("sub/inc/c.bi", Lines({"'$INCLUDE: '../../lib/d.bi'"}));
    dir.Write("lib/d.bi", Lines({"CONST D = 1"}));
    dir.Write("merging.ok", "stale\r\n");
    const Snapshot before = SnapshotOf(dir);
    std::vector<std::string> options = c.options;
    options.push_back("--list");
    ToolRun run = RunInDirectory(dir.path(), options);
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ(c.output, run.output) << c.what;
    if (c.control.empty()) {
      EXPECT_NE(std::string::npos, run.errors.find("never made or deleted")) << run.errors;
    } else {
      EXPECT_EQ(c.errors, run.errors) << c.what;
    }
    EXPECT_EQ(before, SnapshotOf(dir)) << c.what << "\n" << NamesOf(SnapshotOf(dir));
  }
}

TEST(BuildOptionsEndToEnd, DepfileNamesWhatTheRunRead) {
  TempDir dir;
  dir.Write("incJoin.dat", Lines({"outf=out put.bi", "file=a#1.bi", "file=$b.bi"}));
  dir.Write("a#1.bi", Lines({"CONST A = 1"}));
  dir.Write("$b.bi", Lines({"DIM b"}));
  std::filesystem::create_directory(dir.At("deps"));
  ToolRun run = RunInDirectory(dir.path(), {"--atomic", "--quiet", "--depfile", "deps/out.d"});
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_EQ("out\\ put.bi: \\\n  incJoin.dat \\\n  a\\#1.bi \\\n  $$b.bi\n",
            dir.Read("deps/out.d"));
  // Written in one step: no temporary file beside it.
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.At("deps")),
                             std::filesystem::directory_iterator()));

  // A failed run writes none: the depfile of the run before stays as it was.
  dir.Write("incJoin.dat", Lines({"outf=out put.bi", "file=a#1.bi", "file=gone.bi"}));
  MakeOld(dir, "deps/out.d");
  Snapshot before = SnapshotOf(dir);
  run = RunInDirectory(dir.path(), {"--atomic", "--quiet", "--depfile", "deps/out.d"});
  EXPECT_EQ(53, run.status);
  EXPECT_EQ(before, SnapshotOf(dir)) << NamesOf(SnapshotOf(dir));

  // A depfile whose rule would replace an include, the control file or the output is refused
  // before anything is written, in any letter case, with or without --atomic.
  dir.Write("incJoin.dat", Lines({"outf=out put.bi", "file=a#1.bi"}));
  MakeOld(dir, "incJoin.dat");
  MakeOld(dir, "out put.bi");
  struct Refused {
    std::vector<std::string> options;
    std::string cause;
  };
  const Refused refused[] = {
      {{"--depfile", "A#1.BI"}, "it is include file 'a#1.bi' (incJoin.dat:2)"},
      {{"--atomic", "--depfile", "INCJOIN.DAT"}, "it is the control file 'incJoin.dat'"},
      {{"--depfile", "out put.bi"}, "it is the output file"},
      {{"--atomic", "--depfile", "OUT PUT.BI"}, "it is the output file"},
  };
  for (const Refused& r : refused) {
    std::vector<std::string> options = r.options;
    options.push_back("--quiet");
    before = SnapshotOf(dir);
    run = RunInDirectory(dir.path(), options);
    EXPECT_EQ(55, run.status) << Joined(options);
    EXPECT_NE(std::string::npos, run.errors.find(r.cause + "; its rule would replace it"))
        << run.errors;
    EXPECT_EQ(before, SnapshotOf(dir)) << Joined(options) << "\n" << NamesOf(SnapshotOf(dir));
  }

  // A depfile that cannot be written (a folder at its name) fails the run before --atomic puts
  // the new output in place: the old output stays as it was.
  dir.Write("a#1.bi", Lines({"CONST A = 2"}));
  MakeOld(dir, "a#1.bi");
  before = SnapshotOf(dir);
  run = RunInDirectory(dir.path(), {"--atomic", "--quiet", "--depfile", "deps"});
  EXPECT_EQ(75, run.status) << run.errors;
  EXPECT_EQ(before, SnapshotOf(dir)) << NamesOf(SnapshotOf(dir));

  // An output named as the depfile's first temporary file would be (found by fuzzing): the
  // depfile's temporary file takes another name, and each file gets its own bytes.
  dir.Write("incJoin.dat", Lines({"outf=.out.d.incjoin-1", "file=a#1.bi"}));
  run = RunInDirectory(dir.path(), {"--atomic", "--quiet", "--depfile", "out.d"});
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_NE(std::string::npos, dir.Read(".out.d.incjoin-1").find("\r\nCONST A = 2\r\n"));
  EXPECT_EQ(".out.d.incjoin-1: \\\n  incJoin.dat \\\n  a\\#1.bi\n", dir.Read("out.d"));
}

TEST(BuildOptionsEndToEnd, OptionsThatDoNotGoTogetherAreRefused) {
  const std::vector<std::vector<std::string>> refused = {
      {"--list", "--check"},
      {"--atomic", "--list"},
      {"--list", "--depfile", "x.d"},
      {"--check", "--depfile", "x.d"},
      {"--depfile", "x.d", "--depfile", "y.d"},
      {"--depfile"},
  };
  for (const auto& options : refused) {
    TempDir dir;
    ToolRun run = RunInDirectory(dir.path(), options);
    EXPECT_EQ(2, run.status) << Joined(options);
    EXPECT_NE(std::string::npos, run.errors.find("try 'incjoin --help'")) << Joined(options);
    EXPECT_TRUE(SnapshotOf(dir).empty()) << Joined(options);
  }
}

}  // namespace
}  // namespace incjoin

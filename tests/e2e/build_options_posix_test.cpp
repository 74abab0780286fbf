// The options for builds and CI end to end where they meet what POSIX systems have: runs
// stopped by a signal while they wait on a FIFO, an output that is a symbolic link, and the
// names --list prints.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/build_options.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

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
      // --check prints no progress lines: it is caught asleep in the open of the FIFO.
      const bool check = options.back() == "--check";
      ASSERT_TRUE(
          run.WaitUntilWaiting(check ? "" : Progress("a.bi", 0, 1) + Progress("b.bi", 1, 1), 10000))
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

// An output that is a symbolic link stays one under --atomic: the file it leads to takes the
// new bytes.
TEST(BuildOptionsEndToEnd, AtomicWritesThroughAnOutputThatIsALink) {
  TempDir linked;
  Prepare(linked);
  const std::string merged = linked.Read("out.bi");
  std::filesystem::create_directory(linked.At("real"));
  linked.Write("real/target.bi", "old\r\n");
  std::filesystem::remove(linked.At("out.bi"));
  std::filesystem::create_symlink("real/target.bi", linked.At("out.bi"));
  ToolRun run = RunInDirectory(linked.path(), {"--atomic", "--quiet"});
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_TRUE(std::filesystem::is_symlink(linked.At("out.bi")));
  EXPECT_EQ(merged, linked.Read("real/target.bi"));
  EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(linked.At("real")),
                             std::filesystem::directory_iterator()));
}

// POSIX only for now: under Windows --list keeps each name's given letter case and ends its
// lines in LF, where the case on disk and CR LF are due.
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

// Under -C the listing and the depfile give each path as seen from the folder the run started
// in, where the build tool that runs it works: the way in front of a relative path, ".." taken
// out against it; after an absolute -C, absolute paths. A name given in another letter case is
// listed as the folder spells it.
TEST(BuildOptionsEndToEnd, ListAndDepfileSeenFromTheStartingFolder) {
  TempDir dir;
  TempDir elsewhere;
  std::filesystem::create_directories(dir.At("lib/sub"));
  std::filesystem::create_directories(dir.At("shared"));
  dir.Write("lib/incJoin.dat", Lines({"outf=game.bi", "file=screen.bi", "file=sub/../SUB/b.bi",
                                      "file=../shared/c.bi", "file=" + elsewhere.At("d.bi")}));
  for (const char* name : {"lib/screen.bi", "lib/sub/b.bi", "shared/c.bi"}) {
    dir.Write(name, Lines({"DIM x"}));
  }
  elsewhere.Write("d.bi", Lines({"DIM d"}));
  const std::string read = "incJoin.dat\nlib/screen.bi\nlib/sub/b.bi\nshared/c.bi\n";
  ToolRun run = RunInDirectory(dir.path(), {"-C", "lib", "--list"});
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ("lib/" + read + elsewhere.At("d.bi") + "\n", run.output);
  // Each -C from the one before, its ".." taken out too.
  run = RunInDirectory(dir.path(), {"-Cshared", "-C../lib", "--list"});
  EXPECT_EQ("lib/" + read + elsewhere.At("d.bi") + "\n", run.output);
  run = RunInDirectory(elsewhere.path(), {"-C", dir.At("lib"), "--list"});
  EXPECT_EQ(dir.At("lib/incJoin.dat") + "\n" + dir.At("lib/screen.bi") + "\n" +
                dir.At("lib/sub/b.bi") + "\n" + dir.At("shared/c.bi") + "\n" +
                elsewhere.At("d.bi") + "\n",
            run.output);

  // The depfile itself is named from the folder the run works in.
  run = RunInDirectory(dir.path(), {"-C", "lib", "--atomic", "--quiet", "--depfile", "game.d"});
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_EQ(
      "lib/game.bi: \\\n  lib/incJoin.dat \\\n  lib/screen.bi \\\n  lib/sub/b.bi \\\n"
      "  shared/c.bi \\\n  " +
          elsewhere.At("d.bi") +
          "\n\nlib/incJoin.dat:\n\nlib/screen.bi:\n\nlib/sub/b.bi:\n\nshared/c.bi:\n\n" +
          elsewhere.At("d.bi") + ":\n",
      dir.Read("lib/game.d"));
}

// A -C through a symbolic link: its ".." is the parent of where the link leads, so a file the
// run reads by ".." is named from the system's own folder, and ninja, which takes "lnk/.." out
// by its text, finds it.
TEST(BuildOptionsEndToEnd, ListAndDepfileThroughASymbolicLink) {
  TempDir dir;
  std::filesystem::create_directories(dir.At("real/lib"));
  std::filesystem::create_directory(dir.At("w"));
  std::filesystem::create_directory_symlink("../real/lib", dir.At("w/lnk"));
  dir.Write("real/lib/incJoin.dat", Lines({"outf=game.bi", "file=a.bi", "file=../up.bi"}));
  dir.Write("real/lib/a.bi", Lines({"DIM a"}));
  dir.Write("real/up.bi", Lines({"DIM up"}));
  dir.Write("real/incJoin.dat", Lines({"outf=o.bi", "file=lib/a.bi"}));
  const std::string real = std::filesystem::canonical(dir.At("real")).string();
  ToolRun run = RunInDirectory(dir.At("w"), {"-C", "lnk", "--list"});
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ("lnk/incJoin.dat\nlnk/a.bi\n" + real + "/up.bi\n", run.output);
  run = RunInDirectory(dir.At("w"), {"-C", dir.At("w/lnk"), "--list"});
  EXPECT_EQ(dir.At("w/lnk/incJoin.dat") + "\n" + dir.At("w/lnk/a.bi") + "\n" + real + "/up.bi\n",
            run.output);
  run = RunInDirectory(dir.At("w"), {"-C", "lnk", "-C", "..", "--list"});
  EXPECT_EQ(real + "/incJoin.dat\n" + real + "/lib/a.bi\n", run.output);

  run = RunInDirectory(dir.At("w"), {"-C", "lnk", "--quiet", "--depfile", "game.d"});
  ASSERT_EQ(0, run.status) << run.errors;
  EXPECT_EQ("lnk/game.bi: \\\n  lnk/incJoin.dat \\\n  lnk/a.bi \\\n  " + real +
                "/up.bi\n\nlnk/incJoin.dat:\n\nlnk/a.bi:\n\n" + real + "/up.bi:\n",
            dir.Read("real/lib/game.d"));
  // A diagnostic names the file where the system finds it.
  std::filesystem::remove(dir.At("real/up.bi"));
  run = RunInDirectory(dir.At("w"), {"-C", "lnk", "--quiet", "--no-pause"});
  EXPECT_NE(std::string::npos, run.errors.find("'" + real + "/lib/../up.bi'")) << run.errors;
}

}  // namespace
}  // namespace incjoin

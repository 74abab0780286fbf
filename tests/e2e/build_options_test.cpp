// The options for builds and CI end to end, on real files and processes: --atomic, --check,
// --list and --depfile, what each leaves in the folder, and the options that do not go
// together. What runs on POSIX systems only (signals, FIFOs, symbolic links, the names --list
// prints) is in build_options_posix_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/build_options.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

TEST(BuildOptionsEndToEnd, UnchangedAndFailedRunsLeaveTheFolderAsItWas) {
  for (const auto& options : kStagedOptions) {
    TempDir dir;
    Prepare(dir);
    Snapshot before = SnapshotOf(dir);
    ToolRun unchanged = RunInDirectory(dir.path(), options);
    EXPECT_EQ(0, unchanged.status) << Joined(options) << unchanged.errors;
    EXPECT_EQ("", unchanged.errors) << Joined(options);
    // --check answers with its status alone.
    const bool check = options.back() == "--check";
    EXPECT_EQ(check ? "" : Progress("a.bi", 0, 1) + Progress("b.bi", 1, 1), unchanged.output);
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

TEST(BuildOptionsEndToEnd, AtomicPutsAChangedOutputInPlaceInOneStep) {
  TempDir dir;
  Prepare(dir);
  const std::string merged = dir.Read("out.bi");
  dir.Write("out.bi", "the old output\r\n");
  std::filesystem::permissions(dir.At("out.bi"), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write |
                                                     std::filesystem::perms::group_read);
  MakeOld(dir, "out.bi");
  const Snapshot before = SnapshotOf(dir);
  ToolRun run = RunInDirectory(dir.path(), {"--atomic", "--quiet"});
  ASSERT_EQ(0, run.status) << run.errors;
  Snapshot after = SnapshotOf(dir);
  // A new file under the old name, with the old one's permissions; nothing else changed.
  EXPECT_EQ(merged, after["out.bi"].bytes);
  EXPECT_NE(before.at("out.bi").file_id, after["out.bi"].file_id);
  EXPECT_EQ(before.at("out.bi").permissions, after["out.bi"].permissions);
  EXPECT_EQ(before.at("out.bi").read_only, after["out.bi"].read_only);
  EXPECT_NE(before.at("out.bi").modified, after["out.bi"].modified);
  after["out.bi"] = before.at("out.bi");
  EXPECT_EQ(before, after) << NamesOf(after);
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
      {"current", merged, kPreparedB, 0, ""},
      {"current and read-only", merged, kPreparedB, 0, "", true},
      {"missing", "", kPreparedB, 3, "out.bi: error: missing: the merge would make it\n"},
      {"an include changed", merged, Lines({"CONST B = 3", "PRINT b"}), 3,
       "out.bi:9: error: out of date: the merge differs from this line on\n"},
      {"only longer", merged, kPreparedB + Lines({"PRINT c"}), 3,
       "out.bi:13: error: out of date: the merge differs from this line on\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Prepare(dir);
    dir.Write("b.bi", c.b);
    if (c.output.empty()) std::filesystem::remove(dir.At("out.bi"));
    if (c.read_only) {
      std::filesystem::permissions(dir.At("out.bi"), std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
    }
    const Snapshot before = SnapshotOf(dir);
    // With --quiet or without: no progress lines.
    for (const auto& options :
         {std::vector<std::string>{"--check", "--quiet"}, std::vector<std::string>{"--check"}}) {
      ToolRun run = RunInDirectory(dir.path(), options);
      EXPECT_EQ(c.status, run.status) << c.what;
      EXPECT_EQ(c.errors, run.errors) << c.what;
      EXPECT_EQ("", run.output) << c.what;
      EXPECT_EQ(before, SnapshotOf(dir)) << c.what << "\n" << NamesOf(SnapshotOf(dir));
    }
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
  EXPECT_EQ(
      "out\\ put.bi: \\\n  incJoin.dat \\\n  a\\#1.bi \\\n  $$b.bi\n"
      "\nincJoin.dat:\n\na\\#1.bi:\n\n$$b.bi:\n",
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
  EXPECT_EQ(".out.d.incjoin-1: \\\n  incJoin.dat \\\n  a\\#1.bi\n\nincJoin.dat:\n\na\\#1.bi:\n",
            dir.Read("out.d"));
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

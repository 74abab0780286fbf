// The options for builds and CI end to end, on real files and processes: --atomic, --check,
// --list and --depfile, what each leaves in the folder, each with the pair of outputs of a modern
// merge too, and the options that do not go together. What runs on POSIX systems only (signals,
// FIFOs, symbolic links, the names --list prints) is in build_options_posix_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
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

// The pair of outputs of a modern merge: the declarations and statements in out.bi, the
// procedures in procs.bi.

const std::string kPairControl = Lines({"outf=out.bi", "file=a.bi", "file=b.bi", "proc=procs.bi"});
const std::string kPairA = Lines({"DECLARE SUB Draw ()", "DIM SHARED a", "SUB Draw", "END SUB"});
const std::string kPairB = Lines({"CONST B = 2", "FUNCTION F%", "  F = 1", "END FUNCTION"});

/// Makes `dir` a folder with the control file of a pair, its two includes and the two outputs
/// that the merge makes, every time stamp long past.
void PreparePair(const TempDir& dir) {
  dir.Write("incJoin.dat", kPairControl);
  dir.Write("a.bi", kPairA);
  dir.Write("b.bi", kPairB);
  ASSERT_EQ(0, RunInDirectory(dir.path(), {"--modern", "--quiet"}).status);
  for (const char* name : {"incJoin.dat", "a.bi", "b.bi", "out.bi", "procs.bi"}) {
    MakeOld(dir, name);
  }
}

/// The two outputs a plain run makes of the pair's control file with `b` as b.bi.
std::map<std::string, std::string> PairMergeOf(const std::string& b) {
  TempDir dir;
  dir.Write("incJoin.dat", kPairControl);
  dir.Write("a.bi", kPairA);
  dir.Write("b.bi", b);
  EXPECT_EQ(0, RunInDirectory(dir.path(), {"--modern", "--quiet"}).status);
  return {{"out.bi", dir.Read("out.bi")}, {"procs.bi", dir.Read("procs.bi")}};
}

TEST(BuildOptionsEndToEnd, AtomicPutsEachOutputOfAPairInPlaceByItsOwnRename) {
  struct Case {
    const char* what;
    std::string b;
    bool output_changes;
    bool procedures_change;
  };
  const Case cases[] = {
      {"nothing changed", kPairB, false, false},
      {"a procedure changed", Lines({"CONST B = 2", "FUNCTION F%", "  F = 2", "END FUNCTION"}),
       false, true},
      {"a declaration changed", Lines({"CONST B = 3", "FUNCTION F%", "  F = 1", "END FUNCTION"}),
       true, false},
      {"both changed", Lines({"CONST B = 3", "FUNCTION F%", "  F = 2", "END FUNCTION"}), true,
       true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PreparePair(dir);
    dir.Write("b.bi", c.b);
    MakeOld(dir, "b.bi");
    const std::map<std::string, std::string> merged = PairMergeOf(c.b);
    const Snapshot before = SnapshotOf(dir);
    ToolRun run = RunInDirectory(dir.path(), {"--modern", "--atomic", "--quiet"});
    ASSERT_EQ(0, run.status) << c.what << "\n" << run.errors;
    EXPECT_EQ("", run.errors) << c.what;
    Snapshot after = SnapshotOf(dir);
    for (const auto& [name, changes] :
         {std::pair<std::string, bool>{"out.bi", c.output_changes},
          std::pair<std::string, bool>{"procs.bi", c.procedures_change}}) {
      const std::string where = std::string(c.what) + ": " + name;
      EXPECT_EQ(merged.at(name), after[name].bytes) << where;
      if (changes) {
        // A new file under the old name: its own rename put it there.
        EXPECT_NE(before.at(name).file_id, after[name].file_id) << where;
        EXPECT_NE(before.at(name).modified, after[name].modified) << where;
        after[name] = before.at(name);
      } else {
        // Untouched, its time stamp too.
        EXPECT_EQ(before.at(name), after[name]) << where;
      }
    }
    EXPECT_EQ(before, after) << c.what << ": nothing else changed\n" << NamesOf(after);
  }
}

// Both outputs take their place only once the whole run has completed, the depfile written: a
// run that fails on the way leaves both as they were, though both would change.
TEST(BuildOptionsEndToEnd, FailedRunsLeaveBothOutputsOfAPairAsTheyWere) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int status;
  };
  const Case cases[] = {
      {"an include gone", {"--atomic"}, 53},
      {"an include gone, checked", {"--check"}, 53},
      {"a depfile that cannot be written", {"--atomic", "--depfile", "deps"}, 75},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PreparePair(dir);
    std::filesystem::create_directory(dir.At("deps"));
    dir.Write("a.bi", Lines({"DECLARE SUB Draw (x)", "DIM SHARED a", "SUB Draw (x)", "END SUB"}));
    MakeOld(dir, "a.bi");
    if (c.status == 53) std::filesystem::remove(dir.At("b.bi"));
    const Snapshot before = SnapshotOf(dir);
    std::vector<std::string> options = {"--modern", "--quiet"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ToolRun run = RunInDirectory(dir.path(), options);
    EXPECT_EQ(c.status, run.status) << c.what << "\n" << run.errors;
    EXPECT_EQ(before, SnapshotOf(dir)) << c.what << "\n" << NamesOf(SnapshotOf(dir));
  }
}

TEST(BuildOptionsEndToEnd, CheckComparesBothOutputsOfAPair) {
  struct Case {
    const char* what;
    std::string b;
    std::vector<std::string> missing;
    int status;
    std::string errors;
  };
  const std::string changed_procedure =
      Lines({"CONST B = 2", "FUNCTION F%", "  F = 2", "END FUNCTION"});
  const std::string changed_declaration =
      Lines({"CONST B = 3", "FUNCTION F%", "  F = 1", "END FUNCTION"});
  const Case cases[] = {
      {"both current", kPairB, {}, 0, ""},
      {"the procedures differ",
       changed_procedure,
       {},
       3,
       "procs.bi:10: error: out of date: the merge differs from this line on\n"},
      {"the declarations differ",
       changed_declaration,
       {},
       3,
       "out.bi:9: error: out of date: the merge differs from this line on\n"},
      {"both differ: the first is named",
       changed_declaration + Lines({"SUB Q", "END SUB"}),
       {},
       3,
       "out.bi:9: error: out of date: the merge differs from this line on\n"},
      {"the procedures output missing",
       kPairB,
       {"procs.bi"},
       3,
       "procs.bi: error: missing: the merge would make it\n"},
      {"the output missing",
       kPairB,
       {"out.bi"},
       3,
       "out.bi: error: missing: the merge would make it\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PreparePair(dir);
    dir.Write("b.bi", c.b);
    for (const std::string& name : c.missing) std::filesystem::remove(dir.At(name));
    const Snapshot before = SnapshotOf(dir);
    ToolRun run = RunInDirectory(dir.path(), {"--modern", "--check"});
    EXPECT_EQ(c.status, run.status) << c.what;
    EXPECT_EQ(c.errors, run.errors) << c.what;
    EXPECT_EQ("", run.output) << c.what;
    EXPECT_EQ(before, SnapshotOf(dir)) << c.what << "\n" << NamesOf(SnapshotOf(dir));
  }
}

TEST(BuildOptionsEndToEnd, DepfileOfAPairNamesBothOutputs) {
  const std::string prerequisites =
      " \\\n  incJoin.dat \\\n  a.bi \\\n  b.bi\n\nincJoin.dat:\n\na.bi:\n\nb.bi:\n";
  struct Case {
    const char* what;
    std::string control;
    std::vector<std::string> options;
    std::string rule;
  };
  const Case cases[] = {
      {"the outf= output first, though the proc= line comes before it",
       Lines({"proc=procs.bi", "outf=out.bi", "file=a.bi", "file=b.bi"}),
       {},
       "out.bi procs.bi:" + prerequisites},
      {"named on the command line, escaped as make needs",
       kPairControl,
       {"--procedures", "my procs.bi"},
       "out.bi my\\ procs.bi:" + prerequisites},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("incJoin.dat", c.control);
    dir.Write("a.bi", kPairA);
    dir.Write("b.bi", kPairB);
    std::vector<std::string> options = {"--modern", "--quiet", "--depfile", "out.d"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ToolRun run = RunInDirectory(dir.path(), options);
    ASSERT_EQ(0, run.status) << c.what << "\n" << run.errors;
    EXPECT_EQ(c.rule, dir.Read("out.d")) << c.what;
  }
}

// The listing of a pair is the listing of its merge: the procedures output is written, not read.
TEST(BuildOptionsEndToEnd, ListIsTheSameForAPair) {
  TempDir dir;
  dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=b.bi"}));
  dir.Write("a.bi", kPairA);
  dir.Write("b.bi", kPairB);
  const Snapshot before = SnapshotOf(dir);
  ToolRun single = RunInDirectory(dir.path(), {"--modern", "--list"});
  ASSERT_EQ(0, single.status) << single.errors;
  EXPECT_EQ(
      std::string("incJoin.dat") + kTextLineEnd + "a.bi" + kTextLineEnd + "b.bi" + kTextLineEnd,
      single.output);
  ToolRun named = RunInDirectory(dir.path(), {"--modern", "--list", "--procedures", "procs.bi"});
  EXPECT_EQ(0, named.status) << named.errors;
  EXPECT_EQ(single.output, named.output);
  EXPECT_EQ(single.errors, named.errors);
  EXPECT_EQ(before, SnapshotOf(dir)) << NamesOf(SnapshotOf(dir));
  dir.Write("incJoin.dat", kPairControl);
  const Snapshot with_proc = SnapshotOf(dir);
  ToolRun listed = RunInDirectory(dir.path(), {"--modern", "--list"});
  EXPECT_EQ(0, listed.status) << listed.errors;
  EXPECT_EQ(single.output, listed.output);
  EXPECT_EQ(single.errors, listed.errors);
  EXPECT_EQ(with_proc, SnapshotOf(dir)) << NamesOf(SnapshotOf(dir));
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

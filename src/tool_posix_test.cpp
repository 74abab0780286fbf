// The whole tool in-process over the real POSIX disk, where a test needs what only POSIX
// has: links made under the run, signal dispositions, the link count, names told apart by
// letter case.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testing/faulty_system.h"
#include "testing/test_support.h"
#include "tool.h"

namespace incjoin {
namespace tool_test {

// In tool_test.cpp.
extern const std::string kControl;
extern const std::string kA;
extern const std::string kB;
void Prepare(const TempDir& dir);

namespace {

using Harness = InProcessSystem;

// A status call that says the control file (or a folder on its way) is missing, while its name
// is there as a file, failed: the run ends with that call's error and makes, deletes and
// merges nothing (found by fuzzing, with --check --modern; -f and --check look for it first). A
// symbolic link that leads nowhere is still a missing control file.
TEST(ToolTest, ControlFileThatTheStatusCallCannotFindWhileItIsThereIsAFailure) {
  for (SystemReason reason : {SystemReason::kMissingFile, SystemReason::kMissingDirectory}) {
    for (int option = 0; option < 2; ++option) {
      TempDir dir;
      Prepare(dir);
      RunOptions options;
      options.exit_prompt = false;
      // The runs in which the control file is only read, and looked for first.
      options.control_file = option == 0 ? "incJoin.dat" : "";
      options.check = option == 1;
      Harness harness(dir);
      harness.system.Add(Fail(Call::kStatus, 1, reason));
      const int status = RunTool(harness.system, options);
      const std::string where = "option " + std::to_string(option) + "\n" +
                                harness.system.captured + harness.system.captured_errors;
      EXPECT_NE(1, status) << where;
      EXPECT_NE(0, status) << where;
      EXPECT_EQ(kControl, dir.Read("incJoin.dat")) << where;
      EXPECT_FALSE(dir.Exists("all.bi")) << where;
    }
  }
  TempDir dir;
  ASSERT_EQ(0, symlink("nowhere.dat", dir.At("incJoin.dat").c_str()));
  Harness harness(dir);
  RunOptions options;
  options.exit_prompt = false;
  EXPECT_EQ(1, RunTool(harness.system, options));
  EXPECT_EQ("Error: Temporary not found!\r\n", harness.system.captured);
}

// Whichever way the run ends, early or late, the handling of broken pipes and break keys that
// the caller had is what it has afterwards.
TEST(ToolTest, SignalHandlingIsPutBackOnEveryWayOut) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    bool control_file;
    bool directory_locked;
    int status;
  };
  const Case cases[] = {
      {"merged", {}, true, false, 0},
      {"broken pipes cannot be ignored",
       {Fail(Call::kIgnoreBrokenPipe, 1, SystemReason::kOther)},
       true,
       false,
       255},
      {"break keys cannot be set",
       {Fail(Call::kSetBreaks, 1, SystemReason::kOther)},
       true,
       false,
       255},
      {"another run holds the directory", {}, true, true, 70},
      {"no control file", {}, false, false, 1},
      {"an include cannot be read",
       {Fail(Call::kRead, 2, SystemReason::kIoError)},
       true,
       false,
       57},
      {"interrupted", {Fail(Call::kRead, 2, SystemReason::kInterrupted)}, true, false, 130},
  };
  const int signals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP};
  for (const Case& c : cases) {
    TempDir dir;
    Prepare(dir);
    if (!c.control_file) std::remove(dir.At("incJoin.dat").c_str());
    RealSystem other_run;
    Handle lock = kNoHandle;
    if (c.directory_locked) {
      ASSERT_EQ(SystemReason::kNone, other_run.LockDirectory(dir.path(), &lock));
    }
    struct sigaction before[4];
    for (int i = 0; i < 4; ++i) sigaction(signals[i], nullptr, &before[i]);
    Harness harness(dir);
    for (const Fault& fault : c.faults) harness.system.Add(fault);
    EXPECT_EQ(c.status, RunTool(harness.system)) << c.what;
    EXPECT_TRUE(harness.system.signal_handling_put_back()) << c.what;
    for (int i = 0; i < 4; ++i) {
      struct sigaction after;
      sigaction(signals[i], nullptr, &after);
      EXPECT_EQ(before[i].sa_handler, after.sa_handler) << c.what << ", signal " << signals[i];
    }
    if (lock != kNoHandle) other_run.Close(lock);
  }
}

// Another process changes a name at the worst moment: right before the run opens a file, or
// right after it last closed one. Whatever it does, no file but the output is written, and a
// run that cannot go on safely ends with an error instead of a merge of the wrong files.
TEST(ToolTest, NameChangedDuringTheRun) {
  const std::string kVictim = "a file that is not the run's\r\n";
  const std::string kTheirs = "DIM SHARED theirs\r\n";
  struct Case {
    const char* what;
    Call call;
    const char* path;  // the calls on paths that hold this
    int nth;
    // The change, in the run's folder and a folder elsewhere.
    std::function<void(const TempDir& dir, const TempDir& elsewhere)> change;
    int status;
    const char* cause;  // what the diagnostic line says of it
    bool output_complete;
  };
  const Case cases[] = {
      {"the output made a symbolic link to an include just before it is opened", Call::kOpen,
       "all.bi", 1,
       [](const TempDir& dir, const TempDir&) { symlink("a.bi", dir.At("all.bi").c_str()); }, 55,
       "once opened, it is the file that 'a.bi' names", false},
      {"the output made a hard link to the control file just before it is opened", Call::kOpen,
       "all.bi", 1,
       [](const TempDir& dir, const TempDir&) {
         link(dir.At("incJoin.dat").c_str(), dir.At("all.bi").c_str());
       },
       55, "once opened, it is the file that 'incJoin.dat' names", false},
      {"the output made a link to a spill file left by an earlier run", Call::kOpen, "all.bi", 1,
       [&](const TempDir& dir, const TempDir&) {
         dir.Write("merging.ok", kTheirs);
         symlink("merging.ok", dir.At("all.bi").c_str());
       },
       55, "once opened, it is the file that 'merging.ok' names", false},
      {"an include made a symbolic link to the output just before it is opened", Call::kOpen,
       "b.bi", 1,
       [](const TempDir& dir, const TempDir&) {
         std::rename(dir.At("b.bi").c_str(), dir.At("b.kept").c_str());
         symlink("all.bi", dir.At("b.bi").c_str());
       },
       55, "it is the file the run writes as", false},
      {"an include made a hard link to the spill file just before it is opened", Call::kOpen,
       "b.bi", 1,
       [](const TempDir& dir, const TempDir&) {
         std::rename(dir.At("b.bi").c_str(), dir.At("b.kept").c_str());
         link(dir.At("merging.ok").c_str(), dir.At("b.bi").c_str());
       },
       55, "once opened, it is one of the run's own files, 'merging.ok'", false},
      // The spill file is made (1), opened for the first include (2), for appending (3) and
      // for the copy-back (4).
      {"the spill file removed before it is opened for appending", Call::kOpen, "merging.ok", 3,
       [](const TempDir& dir, const TempDir&) { std::remove(dir.At("merging.ok").c_str()); }, 75,
       "another process removed or replaced the run's own file", false},
      {"the spill file made a hard link to a file elsewhere before it is opened for appending",
       Call::kOpen, "merging.ok", 3,
       [](const TempDir& dir, const TempDir& elsewhere) {
         std::remove(dir.At("merging.ok").c_str());
         link(elsewhere.At("victim.txt").c_str(), dir.At("merging.ok").c_str());
       },
       75, "another process removed or replaced the run's own file", false},
      {"the spill file replaced by a file of another's before the copy-back", Call::kOpen,
       "merging.ok", 4,
       [&](const TempDir& dir, const TempDir& elsewhere) {
         elsewhere.Write("theirs.txt", kTheirs);
         std::rename(elsewhere.At("theirs.txt").c_str(), dir.At("merging.ok").c_str());
       },
       75, "another process removed or replaced the run's own file", false},
      {"the spill file replaced by a file of another's before it is deleted", Call::kClose,
       "merging.ok", 3,
       [&](const TempDir& dir, const TempDir& elsewhere) {
         elsewhere.Write("theirs.txt", kTheirs);
         std::rename(elsewhere.At("theirs.txt").c_str(), dir.At("merging.ok").c_str());
       },
       75, "another process replaced the run's own file", true},
  };
  std::string merged;
  {
    TempDir dir;
    Prepare(dir);
    Harness harness(dir);
    ASSERT_EQ(0, RunTool(harness.system));
    merged = dir.Read("all.bi");
  }
  for (const Case& c : cases) {
    TempDir dir;
    TempDir elsewhere;
    Prepare(dir);
    elsewhere.Write("victim.txt", kVictim);
    Harness harness(dir);
    harness.system.Add(Before(c.call, c.nth, [&] { c.change(dir, elsewhere); }).OnPath(c.path));
    EXPECT_EQ(c.status, RunTool(harness.system)) << c.what;
    EXPECT_NE(std::string::npos, harness.system.captured_errors.find(c.cause))
        << c.what << "\n"
        << harness.system.captured_errors;
    EXPECT_EQ(kA, dir.Read("a.bi")) << c.what;
    EXPECT_EQ(kB, dir.Exists("b.kept") ? dir.Read("b.kept") : dir.Read("b.bi")) << c.what;
    EXPECT_EQ(kControl, dir.Read("incJoin.dat")) << c.what;
    EXPECT_EQ(kVictim, elsewhere.Read("victim.txt")) << c.what;
    if (dir.Exists("merging.ok") && dir.Read("merging.ok").find("theirs") != std::string::npos) {
      EXPECT_EQ(kTheirs, dir.Read("merging.ok")) << c.what << ": another's file is left as it is";
    }
    struct stat output;
    if (lstat(dir.At("all.bi").c_str(), &output) == 0 && S_ISREG(output.st_mode) &&
        output.st_nlink == 1) {
      std::string written = dir.Read("all.bi");
      if (c.output_complete) {
        EXPECT_EQ(merged, written) << c.what;
      } else {
        EXPECT_EQ(0u, merged.find(written)) << c.what << ": the output is a prefix";
      }
    }
    EXPECT_EQ(0, harness.system.open_descriptors()) << c.what;
  }
}

// Names that exist as spelled are never looked up in other letter cases; names that do not
// (the new output, the new spill file) cost one listing of their folder for the whole run.
TEST(ToolTest, DirectoriesAreListedOnlyForMissingNames) {
  TempDir dir;
  Prepare(dir);
  dir.Write("all.bi", "old\r\n");
  dir.Write("merging.ok", "stale\r\n");
  {
    Harness harness(dir);
    ASSERT_EQ(0, RunTool(harness.system));
    EXPECT_EQ(0, harness.system.count(Call::kListDirectory));
  }
  Prepare(dir);
  {
    Harness harness(dir);
    ASSERT_EQ(0, RunTool(harness.system));
    // Looked up for all.bi's same-file tests, merging.ok's, the open output's test against it
    // and its making: one listing.
    EXPECT_EQ(1, harness.system.count(Call::kListDirectory));
  }
}

}  // namespace
}  // namespace tool_test
}  // namespace incjoin

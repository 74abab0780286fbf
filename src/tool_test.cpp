// The whole tool in-process over a system double: every system call of a
// complete merge fails in turn, and the run must end soundly each time.
#include "tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "merge/places.h"
#include "services/errors/fatal_error.h"
#include "services/errors/messages.h"
#include "testing/faulty_system.h"
#include "testing/memory_system.h"
#include "testing/test_support.h"

namespace incjoin {
// The control file and the two includes of the merge, shared with tool_posix_test.cpp.
namespace tool_test {

extern const std::string kControl = "outf=all.bi\r\nfile=a.bi\r\nfile=b.bi\r\n";
extern const std::string kA =
    "DECLARE SUB A ()\r\nDIM SHARED x\r\n" + std::string(700, '\'') + "\r\n";
extern const std::string kB = "TYPE T\r\n  f AS INTEGER\r\nEND TYPE\r\nCOMMON SHARED y\r\n";

void Prepare(const TempDir& dir) {
  dir.Write("incJoin.dat", kControl);
  dir.Write("a.bi", kA);
  dir.Write("b.bi", kB);
  std::remove(dir.At("all.bi").c_str());
  std::remove(dir.At("merging.ok").c_str());
}

namespace {

// A double over the real system whose relative paths lead into `dir`, with standard
// output and standard error captured and no terminal.
using Harness = InProcessSystem;

TEST(PlaceTest, TheReportNamesTheFailingPlace) {
  TempDir dir;
  dir.Write("incJoin.dat", "outf=all.bi\r\nfile=missing.bi\r\n");
  Harness harness(dir);
  FaultySystem& system = harness.system;
  EXPECT_EQ(53, RunTool(system));
  char address[16];
  std::snprintf(address, sizeof address, "1F3C:%04X\r\n",
                static_cast<unsigned>(Place::kIncludeOpen));
  EXPECT_NE(
      std::string::npos,
      system.captured.find(std::string("File not found in module INCJOIN  at address ") + address))
      << system.captured;
}

TEST(ToolTest, CompleteMergeInProcess) {
  TempDir dir;
  Prepare(dir);
  Harness harness(dir);
  EXPECT_EQ(0, RunTool(harness.system));
  EXPECT_EQ(
      "Busy merging a.bi... this is file 0 from 1 \r\n"
      "Busy merging b.bi... this is file 1 from 1 \r\n",
      harness.system.captured);
  EXPECT_EQ("", harness.system.captured_errors);
  EXPECT_EQ(0, harness.system.open_descriptors());
  EXPECT_FALSE(dir.Exists("merging.ok"));
  // The working directory was locked for the run, and the lock is given back.
  EXPECT_EQ(1, harness.system.count(Call::kLockDirectory));
}

// Every system call of a complete merge fails in turn, in each of the ways below: the run
// ends soundly each time.
void EverySystemCallFailingInTurn(const RunOptions& options) {
  TempDir dir;
  Prepare(dir);
  long calls;
  std::string merged;
  std::string console;
  {
    Harness harness(dir);
    ASSERT_EQ(0, RunTool(harness.system, options));
    calls = harness.system.total();
    merged = dir.Read("all.bi");
    console = harness.system.captured;
  }
  ASSERT_GT(calls, 20);
  ::testing::Test::RecordProperty(
      options.modern ? "system_calls_of_a_modern_merge" : "system_calls_of_the_merge",
      std::to_string(calls));

  // kInterrupted stands for Ctrl-C arriving during the call: the run stops at the next call
  // that would wait, closes its files, reports nothing and exits 130.
  for (SystemReason reason :
       {SystemReason::kIoError, SystemReason::kNoSpace, SystemReason::kAccessRefused,
        SystemReason::kTooManyOpenFiles, SystemReason::kInterrupted}) {
    std::set<int> statuses;
    for (long n = 1; n <= calls; ++n) {
      Prepare(dir);
      Harness harness(dir);
      harness.system.FailNthCall(n, reason);
      int status = RunTool(harness.system, options);
      statuses.insert(status);
      std::string where = std::string(options.modern ? "--modern, " : "") + "call " +
                          std::to_string(n) + " failing with " + std::string(ReasonText(reason));
      const std::string& out = harness.system.captured;

      EXPECT_EQ(0, harness.system.open_descriptors()) << where;
      EXPECT_TRUE(harness.system.signal_handling_put_back()) << where;
      EXPECT_EQ(kA, dir.Read("a.bi")) << where;
      EXPECT_EQ(kB, dir.Read("b.bi")) << where;
      EXPECT_EQ(kControl, dir.Read("incJoin.dat")) << where;
      EXPECT_NE(1, status) << where << ": a failure is not a refused control file";
      if (dir.Exists("all.bi")) {
        EXPECT_EQ(0u, merged.find(dir.Read("all.bi"))) << where << ": the output is a prefix";
      }
      if (reason == SystemReason::kInterrupted && status != 0) {
        EXPECT_EQ(130, status) << where;
        EXPECT_EQ(std::string::npos, out.find(" in module ")) << where << "\n" << out;
        EXPECT_EQ(0u, console.find(out)) << where << ": what was printed stands as in a good run";
        EXPECT_EQ("incjoin: interrupted\n", harness.system.captured_errors) << where;
      } else if (status == 0) {
        // Only the last calls of the run end come after the frame's last look for a signal.
        if (reason == SystemReason::kInterrupted) {
          EXPECT_GT(n, calls - 6) << where;
        }
        // The failure could not matter (console output, a terminal test, the pause).
        EXPECT_EQ(merged, dir.Read("all.bi")) << where;
        EXPECT_EQ(std::string::npos, out.find(" in module ")) << where;
      } else if (status == 255) {
        EXPECT_EQ("\r\nError during run-time initialization\r\n", out) << where;
      } else {
        std::string first = "\r\n" + std::string(MessageText(ErrorMessage(status))) +
                            " in module INCJOIN  at address 1F3C:";
        EXPECT_NE(std::string::npos, out.find(first)) << where << "\n" << out;
        // Each report has its line on standard error, naming the error and what failed.
        const std::string& errors = harness.system.captured_errors;
        // A failure at a place in a file begins with that place and ends with the error;
        // any other begins with the tool's name and the error.
        const std::string number = std::to_string(status);
        const bool at_place = errors.find(": error: ") != std::string::npos;
        if (at_place) {
          EXPECT_NE(0u, errors.find("incjoin: ")) << where << "\n" << errors;
          EXPECT_NE(std::string::npos, errors.find(" (error " + number + ", ")) << where << "\n"
                                                                                << errors;
        } else {
          EXPECT_EQ(0u, errors.find("incjoin: error " + number + " (")) << where << "\n" << errors;
          EXPECT_NE(std::string::npos, errors.find("): ")) << where << "\n" << errors;
        }
        EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n')) << where << "\n" << errors;
        // The progress lines printed before the failure stand in front of the report.
        EXPECT_EQ(0u, console.find(out.substr(0, out.find(first)))) << where;
      }
    }
    // Most calls matter: the runs must have ended in several ways.
    EXPECT_GE(statuses.size(), reason == SystemReason::kInterrupted ? 2u : 3u) << reason;
    std::string seen;
    for (int status : statuses) seen += " " + std::to_string(status);
    ::testing::Test::RecordProperty("statuses_reason_" + std::to_string(static_cast<int>(reason)),
                                    seen);
  }
}

// The plain run and the modern merge alike.
TEST(ToolTest, EverySystemCallFailingInTurn) {
  for (const bool modern : {false, true}) {
    RunOptions options;
    options.modern = modern;
    EverySystemCallFailingInTurn(options);
  }
}

// The names a folder holds, and each file's bytes.
std::map<std::string, std::string> FilesOf(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_regular_file() ? dir.Read(name) : "(not a file)";
  }
  return files;
}

// The kind of each call of a run, in turn, from the double's log.
std::vector<Call> CallsOf(const std::string& log) {
  std::vector<Call> calls;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (log[start] != ' ') calls.push_back(static_cast<Call>(std::stoi(log.substr(start))));
    start = end + 1;
  }
  return calls;
}

// A staged run of the fault loop below: --atomic or --check, over one output, over one
// output of a modern merge or over a pair, each call failing in turn with one reason.
struct StagedRunCase {
  std::string name;
  bool check;
  bool modern;
  bool pair;
  SystemReason reason;
};

std::vector<StagedRunCase> StagedRunCases() {
  std::vector<StagedRunCase> cases;
  struct Variant {
    const char* name;
    bool check, modern, pair;
  };
  static const Variant kVariants[] = {
      {"Atomic", false, false, false},      {"Check", true, false, false},
      {"ModernAtomic", false, true, false}, {"ModernCheck", true, true, false},
      {"PairAtomic", false, true, true},    {"PairCheck", true, true, true}};
  struct Reason {
    const char* name;
    SystemReason reason;
  };
  static const Reason kReasons[] = {{"IoError", SystemReason::kIoError},
                                    {"NoSpace", SystemReason::kNoSpace},
                                    {"AccessRefused", SystemReason::kAccessRefused},
                                    {"Interrupted", SystemReason::kInterrupted}};
  for (const Variant& variant : kVariants) {
    for (const Reason& reason : kReasons) {
      cases.push_back({std::string(variant.name) + reason.name, variant.check, variant.modern,
                       variant.pair, reason.reason});
    }
  }
  return cases;
}

void PrintTo(const StagedRunCase& c, std::ostream* out) { *out << c.name; }

class StagedRunTest : public testing::TestWithParam<StagedRunCase> {};

// With --atomic or --check, whichever system call fails and however, the folder holds what it
// held before: the old output (both old outputs of a pair), the stale spill file, no temporary
// file; only a completed --atomic run puts the new outputs in place. One test for each option
// and reason, so that the runs over the real disk, slow under an emulated system, spread over
// the test jobs.
TEST_P(StagedRunTest, LeavesTheFolderAsItWasWhicheverCallFails) {
  const StagedRunCase& c = GetParam();
  const bool check = c.check;
  const bool pair = c.pair;
  const SystemReason reason = c.reason;
  RunOptions options;
  options.exit_prompt = false;
  options.atomic = !check;
  options.check = check;
  options.modern = c.modern;
  if (pair) options.named.procedures = "procs.bi";
  TempDir dir;
  auto prepare = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename().string().find(".incjoin-") != std::string::npos) {
        std::filesystem::remove(entry.path());
      }
    }
    Prepare(dir);
    dir.Write("all.bi", "the old output\r\n");
    if (pair) dir.Write("procs.bi", "the old procedures\r\n");
    dir.Write("merging.ok", "a stale spill file\r\n");
  };
  prepare();
  const std::map<std::string, std::string> before = FilesOf(dir);
  std::string merged;
  std::string merged_procedures;
  std::vector<Call> calls;
  {
    Harness harness(dir);
    harness.system.keep_log = true;
    ASSERT_EQ(check ? 3 : 0, RunTool(harness.system, options));
    calls = CallsOf(harness.system.log);
    merged = dir.Read("all.bi");
    if (pair) merged_procedures = dir.Read("procs.bi");
  }
  ASSERT_EQ(check ? "the old output\r\n" : "", check ? merged : "");
  ASSERT_GT(calls.size(), 20u);
  const std::string shown = pair             ? "--modern --procedures=procs.bi "
                            : options.modern ? "--modern "
                                             : "";
  RecordProperty("system_calls", std::to_string(calls.size()));
  std::map<std::string, std::string> after_merge = before;
  if (!check) after_merge["all.bi"] = merged;
  if (!check && pair) after_merge["procs.bi"] = merged_procedures;
  // The outputs of a pair are put in place by a rename each, the last steps of the run, one
  // right after the other: a failure or a stop between them (of the second rename itself, or
  // of the call between) leaves the first in place and the second as it was, and nothing
  // before them does.
  std::map<std::string, std::string> half = before;
  half["all.bi"] = merged;
  size_t first_rename = calls.size();
  size_t second_rename = 0;
  if (pair && !check) {
    std::vector<size_t> renames;
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i] == Call::kRename) renames.push_back(i + 1);
    }
    ASSERT_EQ(2u, renames.size());
    first_rename = renames[0];
    second_rename = renames[1];
  }
  std::set<int> statuses;
  for (size_t n = 1; n <= calls.size(); ++n) {
    prepare();
    Harness harness(dir);
    harness.system.FailNthCall(static_cast<long>(n), reason);
    const int status = RunTool(harness.system, options);
    statuses.insert(status);
    const std::string where = shown + (check ? "--check" : "--atomic") + ", call " +
                              std::to_string(n) + " (of kind " +
                              std::to_string(static_cast<int>(calls[n - 1])) + ") failing with " +
                              std::string(ReasonText(reason)) + ": status " +
                              std::to_string(status) + "\n" + harness.system.captured_errors;
    EXPECT_EQ(0, harness.system.open_descriptors()) << where;
    std::map<std::string, std::string> now = FilesOf(dir);
    // A temporary file whose removal failed, or the look that makes sure it is still the
    // run's own before it is removed, is the one thing that may stay.
    if (calls[n - 1] == Call::kRemove || calls[n - 1] == Call::kLinkStatus) {
      std::erase_if(
          now, [](const auto& file) { return file.first.find(".incjoin-") != std::string::npos; });
    }
    const bool completed = status == 0 || status == 3;
    if (n > first_rename && n <= second_rename && !completed) {
      EXPECT_EQ(half, now) << where;
      EXPECT_NE(std::string::npos,
                harness.system.captured_errors.find(reason == SystemReason::kInterrupted
                                                        ? "interrupted"
                                                        : "of procedures output 'procs.bi'"))
          << where;
    } else if (!check && completed) {
      EXPECT_EQ(after_merge, now) << where;
    } else if (!check && reason == SystemReason::kInterrupted) {
      // Stopped after the new output was put in place, or before: never half of it.
      EXPECT_TRUE(now == before || now == after_merge) << where;
    } else {
      EXPECT_EQ(before, now) << where;
    }
    if (check && status == 0) ADD_FAILURE() << where << ": the old output is out of date";
  }
  EXPECT_GE(statuses.size(), reason == SystemReason::kInterrupted ? 2u : 3u) << reason;
}

INSTANTIATE_TEST_SUITE_P(StagedRuns, StagedRunTest, testing::ValuesIn(StagedRunCases()),
                         [](const testing::TestParamInfo<StagedRunCase>& info) {
                           return info.param.name;
                         });

// Found by fuzzing: a control file that is only read (-f, --atomic, --check, --list) is looked
// for first, and a look that failed counted as "missing", so the run was refused as if there
// were no control file (status 1) when a system call had failed.
TEST(ToolTest, ControlFileThatCannotBeLookedForIsAFailureNotARefusal) {
  for (Call call : {Call::kStatus, Call::kCurrentDirectory}) {
    for (int option = 0; option < 4; ++option) {
      TempDir dir;
      Prepare(dir);
      RunOptions options;
      options.exit_prompt = false;
      options.control_file = option == 0 ? "incJoin.dat" : "";
      options.atomic = option == 1;
      options.check = option == 2;
      options.list = option == 3;
      Harness harness(dir);
      harness.system.Add(Fail(call, 1, SystemReason::kIoError));
      const int status = RunTool(harness.system, options);
      const std::string where = "option " + std::to_string(option) + ", call " +
                                std::to_string(static_cast<int>(call)) + "\n" +
                                harness.system.captured_errors;
      EXPECT_EQ(call == Call::kStatus ? 57 : 68, status) << where;
      EXPECT_EQ(kControl, dir.Read("incJoin.dat")) << where;
      EXPECT_FALSE(dir.Exists("all.bi")) << where;
    }
  }
}

// The fuzz targets run the tool over the file system in memory: it must merge as the disk
// does, and fail as the disk does.
TEST(ToolTest, MemorySystemRunsAsTheDisk) {
  for (const char* missing : {"", "b.bi"}) {
    TempDir dir;
    Prepare(dir);
    if (*missing != '\0') std::remove(dir.At(missing).c_str());
    Harness harness(dir);
    int disk_status = RunTool(harness.system);

    MemorySystem memory;
    ASSERT_EQ(SystemReason::kNone, memory.MakeDirectory("/work"));
    ASSERT_EQ(SystemReason::kNone, memory.ChangeDirectory("/work"));
    memory.WriteFile("incJoin.dat", kControl);
    memory.WriteFile("a.bi", kA);
    if (*missing == '\0') memory.WriteFile("b.bi", kB);
    FaultySystem counted(memory);
    EXPECT_EQ(disk_status, RunTool(counted)) << missing;
    EXPECT_EQ(dir.Read("all.bi"), memory.Contents("all.bi")) << missing;
    EXPECT_EQ(dir.Read("merging.ok"), memory.Contents("merging.ok")) << missing;
    EXPECT_EQ(harness.system.captured, memory.standard_output()) << missing;
    EXPECT_EQ(0, counted.open_descriptors());
  }
}

// Where files cannot be made without a name, the run's temporary files get names of the run's
// own. A run removes those that runs gone have left (no lock is held on them), and leaves those
// of a run that lives (it holds their lock) and every file of the user's whose name merely
// looks like one.
TEST(ToolTest, NamedTemporaryFilesOfRunsGoneAreRemovedAndNoOtherFile) {
  for (const bool check : {false, true}) {
    MemorySystem memory;
    memory.SetUnnamedFiles(false);
    ASSERT_EQ(SystemReason::kNone, memory.MakeDirectory("/work"));
    ASSERT_EQ(SystemReason::kNone, memory.MakeDirectory("/tmp"));
    ASSERT_EQ(SystemReason::kNone, memory.ChangeDirectory("/work"));
    memory.WriteFile("incJoin.dat", kControl);
    memory.WriteFile("a.bi", kA);
    memory.WriteFile("b.bi", kB);
    memory.WriteFile("all.bi", "the old output\r\n");
    // --check makes its temporary files in the system's folder for them, --atomic beside the
    // output.
    const std::string folder = check ? "/tmp/" : "/work/";
    const std::vector<std::string> gone = {".all.bi.incjoin-77-1a2b-1",
                                           ".merging.ok.incjoin-77-1a2b-n2"};
    // Left by a run that lives, which holds its lock; and files of the user's.
    const std::string live = ".all.bi.incjoin-88-3c4d-1";
    const std::vector<std::string> kept = {live,
                                           ".notes.incjoin-old",
                                           ".all.bi.incjoin-1",
                                           ".all.bi.incjoin-77-1a2b-x",
                                           ".all.bi.incjoin-77-1a2b-",
                                           ".all.bi.incjoin-7:7-1a2b-1",
                                           "all.bi.incjoin-77-1a2b-1",
                                           ".incjoin-77-1a2b-1"};
    for (const std::string& name : gone) memory.WriteFile(folder + name, "a run's\r\n");
    for (const std::string& name : kept) memory.WriteFile(folder + name, "kept\r\n");
    ASSERT_TRUE(memory.HoldFileLock(folder + live));
    RunOptions options;
    options.exit_prompt = false;
    options.atomic = !check;
    options.check = check;
    FaultySystem counted(memory);
    EXPECT_EQ(check ? 3 : 0, RunTool(counted, options)) << memory.standard_error();
    for (const std::string& name : gone) {
      EXPECT_FALSE(memory.Exists(folder + name)) << folder << name;
    }
    for (const std::string& name : kept) {
      EXPECT_EQ("kept\r\n", memory.Contents(folder + name)) << folder << name;
    }
    EXPECT_EQ(0, counted.open_descriptors());
  }
}

TEST(ToolTest, OutputSideFailuresNameTheirFile) {
  struct Case {
    const char* what;
    std::string control;
    Fault fault;
    int status;
    std::string errors;  // the directory as <dir>
  };
  const Case cases[] = {
      {"the output's disk is full", kControl, ShortWrite(1, 0).OnPath("all.bi"), 61,
       "incJoin.dat:1: error: writing output file 'all.bi' (error 61, Disk full)\n"},
      {"the spill file cannot be written", kControl,
       Fail(Call::kWrite, 1, SystemReason::kIoError).OnPath("merging"), 57,
       "incjoin: error 57 (Device I/O error): closing spill file 'merging.ok'\n"},
      {"the spill file's end cannot be read for appending", kControl,
       Fail(Call::kRead, 1, SystemReason::kIoError).OnPath("merging"), 57,
       "incjoin: error 57 (Device I/O error): opening spill file 'merging.ok'\n"},
      {"the spill file cannot be read back", kControl,
       Fail(Call::kRead, 2, SystemReason::kIoError).OnPath("merging"), 57,
       "incjoin: error 57 (Device I/O error): reading spill file 'merging.ok'\n"},
      {"the output fails again at the run end", "outf=all.bi\r\nfile=b.bi\r\nfile=missing.bi\r\n",
       Fail(Call::kWrite, 1, SystemReason::kIoError).OnPath("all"), 53,
       "incJoin.dat:3: error: include file 'missing.bi' does not exist (error 53, File not found)\n"
       "incjoin: error 57 (Device I/O error): writing out and closing '<dir>/all.bi' at the run "
       "end\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Prepare(dir);
    dir.Write("incJoin.dat", c.control);
    Harness harness(dir);
    harness.system.Add(c.fault);
    EXPECT_EQ(c.status, RunTool(harness.system)) << c.what;
    EXPECT_EQ(c.errors, WithoutDirectory(harness.system.captured_errors, dir.path())) << c.what;
  }
}

// Found by fuzzing: "merging.ok" a link to the working directory itself. The merge replaces
// the link with a spill file of its own and removes that at the end; a refused control
// file touches neither the link nor anything it leads to.
TEST(ToolTest, SpillNameLinkedToTheWorkingDirectory) {
  for (const std::string& control : {kControl, std::string()}) {
    MemorySystem memory;
    ASSERT_EQ(SystemReason::kNone, memory.MakeDirectory("/work"));
    ASSERT_EQ(SystemReason::kNone, memory.ChangeDirectory("/work"));
    memory.WriteFile("incJoin.dat", control);
    memory.WriteFile("a.bi", kA);
    memory.WriteFile("b.bi", kB);
    ASSERT_EQ(SystemReason::kNone, memory.MakeSymbolicLink(".", "merging.ok"));
    FaultySystem counted(memory);
    FileStatus status;
    if (control.empty()) {
      EXPECT_EQ(1, RunTool(counted));
      EXPECT_FALSE(memory.Exists("incJoin.dat")) << "an empty control file is deleted";
      ASSERT_EQ(SystemReason::kNone, memory.LinkStatus("merging.ok", &status));
      EXPECT_EQ(FileStatus::kSymbolicLink, status.kind);
    } else {
      EXPECT_EQ(0, RunTool(counted));
      EXPECT_EQ(control, memory.Contents("incJoin.dat"));
      EXPECT_NE(std::string::npos, memory.Contents("all.bi").find("COMMON SHARED y"));
      EXPECT_EQ(SystemReason::kMissingFile, memory.LinkStatus("merging.ok", &status));
    }
    EXPECT_EQ(kA, memory.Contents("a.bi"));
    EXPECT_EQ(kB, memory.Contents("b.bi"));
    EXPECT_EQ(0, counted.open_descriptors());
  }
}

// Found by fuzzing: an include named in another letter case than the one it has on disk, which
// is a second name of a read-only spill file. The run refuses it before it writes anything;
// when a status call of that test fails, the run must end with that call's error, still
// before anything is written, never take the file it could not look at for another one: also
// when the call says that the file, or a folder on its way, is missing while it is there.
TEST(ToolTest, IdentityTestWhoseStatusCallFailsWritesNothing) {
  auto prepare = [](MemorySystem* fs) {
    fs->MakeDirectory("/work");
    fs->ChangeDirectory("/work");
    fs->WriteFile("incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=b.bi\r\n");
    fs->WriteFile("merging.ok", "DIM SHARED left\r\n", 0444);
    fs->MakeHardLink("merging.ok", "A.BI");
    fs->WriteFile("b.bi", "TYPE T\r\n");
  };
  for (SystemReason reason :
       {SystemReason::kIoError, SystemReason::kMissingFile, SystemReason::kMissingDirectory}) {
    bool failed_by_the_call = false;
    for (int nth = 1;; ++nth) {
      MemorySystem fs;
      prepare(&fs);
      FaultySystem faulty(fs);
      faulty.Add(Fail(Call::kStatus, nth, reason));
      int status = RunTool(faulty);
      if (faulty.count(Call::kStatus) < nth) {
        EXPECT_EQ(55, status) << "the run no fault reached";
        break;
      }
      std::string where =
          "status call " + std::to_string(nth) + " failing with " + std::string(ReasonText(reason));
      EXPECT_NE(0, status) << where;
      failed_by_the_call |= status != 55;
      EXPECT_FALSE(fs.Exists("/work/out.bi")) << where;
      EXPECT_EQ("DIM SHARED left\r\n", fs.Contents("/work/merging.ok")) << where;
      EXPECT_EQ(std::string::npos, fs.standard_output().find("Busy merging")) << where;
      EXPECT_EQ(0, faulty.open_descriptors()) << where;
    }
    EXPECT_TRUE(failed_by_the_call) << "some status call of the test failed the run";
  }
}

// A folder /work in memory with the control file and the includes of the merge.
void PrepareInMemory(MemorySystem* fs) {
  fs->MakeDirectory("/work");
  fs->MakeDirectory("/tmp");
  fs->ChangeDirectory("/work");
  fs->WriteFile("incJoin.dat", kControl);
  fs->WriteFile("a.bi", kA);
  fs->WriteFile("b.bi", kB);
}

// Another process puts a file of its own at the name of the run's spill file (or of a section
// file) right before one of the run's calls on it, one call after another: the run completes
// untouched by it, or ends with 75 saying so, never with an error of the device (57); the file
// put there is never changed.
TEST(ToolTest, RunFileReplacedDuringTheRunIsNeverAnIoError) {
  for (const bool modern : {false, true}) {
    RunOptions options;
    options.exit_prompt = false;
    options.modern = modern;
    std::set<int> statuses;
    for (Call call : {Call::kOpen, Call::kStatus, Call::kLinkStatus, Call::kRemove}) {
      for (int nth = 1; nth < 12; ++nth) {
        MemorySystem fs;
        PrepareInMemory(&fs);
        FaultySystem faulty(fs);
        const std::string own = "DIM SHARED not_the_runs\r\n";
        faulty.Add(Before(call, nth, [&fs, &own] {
                     fs.WriteFile("/work/other", own);
                     fs.Rename("/work/other", "/work/merging.ok", RenameGuard());
                   }).OnPath("merging"));
        const int status = RunTool(faulty, options);
        const std::string where = std::string(modern ? "--modern, " : "") + "before call " +
                                  std::to_string(static_cast<int>(call)) + " #" +
                                  std::to_string(nth) + ": status " + std::to_string(status) +
                                  "\n" + fs.standard_error();
        statuses.insert(status);
        EXPECT_TRUE(status == 0 || status == 75) << where;
        if (status == 75) {
          EXPECT_NE(std::string::npos, fs.standard_error().find("another process")) << where;
        }
        if (fs.Exists("/work/merging.ok") && fs.Contents("/work/merging.ok") != own) {
          EXPECT_NE(0, status) << where << ": the run's spill file stays only after a failure";
        }
        EXPECT_EQ(kA, fs.Contents("/work/a.bi")) << where;
        EXPECT_EQ(0, faulty.open_descriptors()) << where;
      }
    }
    EXPECT_EQ(2u, statuses.size()) << "some runs complete, some end with 75";
  }
}

// What a failure says names the file and the cause, under the options too: a full disk under
// --modern names the section file it filled, a folder this user may not write under --atomic
// says so.
TEST(ToolTest, FailuresOfTheOptionsNameTheirFileAndCause) {
  const struct {
    const char* what;
    bool modern;
    bool atomic;
    int64_t capacity;
    unsigned folder_permissions;
    int status;
    const char* said;
  } cases[] = {
      {"a full disk, --modern", true, false, 800, 0755, 61, "section file 'merging.cmt'"},
      {"a full disk, --modern --atomic", true, true, 800, 0755, 61, "section file 'merging.cmt'"},
      {"a folder that may not be written, --atomic", false, true, -1, 0555, 75,
       "this user may not write in the folder '/work'"},
      {"a folder that may not be written, --modern --atomic", true, true, -1, 0555, 75,
       "this user may not write in the folder '/work'"},
  };
  for (const auto& c : cases) {
    MemorySystem fs;
    PrepareInMemory(&fs);
    fs.WriteFile("all.bi", "old\r\n");
    fs.SetCapacity(c.capacity);
    fs.SetPermissions("/work", c.folder_permissions);
    RunOptions options;
    options.exit_prompt = false;
    options.modern = c.modern;
    options.atomic = c.atomic;
    FaultySystem counted(fs);
    EXPECT_EQ(c.status, RunTool(counted, options)) << c.what << "\n" << fs.standard_error();
    EXPECT_NE(std::string::npos, fs.standard_error().find(c.said)) << c.what << "\n"
                                                                   << fs.standard_error();
    EXPECT_EQ(std::string::npos, fs.standard_error().find("''")) << c.what;
    EXPECT_EQ(0, counted.open_descriptors()) << c.what;
  }
  // A section file that fills the disk: the full disk closes it, and the words still name it.
  for (const char* section : {"merging.ok", "merging.dcl"}) {
    MemorySystem fs;
    PrepareInMemory(&fs);
    fs.WriteFile("all.bi", "old\r\n");
    fs.WriteFile("a.bi", "$INCLUDEONCE\r\n" + kA);
    FaultySystem faulty(fs);
    faulty.Add(ShortWrite(1, 0).OnPath(section));
    RunOptions options;
    options.exit_prompt = false;
    options.modern = true;
    EXPECT_EQ(61, RunTool(faulty, options)) << section;
    EXPECT_NE(std::string::npos,
              fs.standard_error().find("section file '" + std::string(section) + "'"))
        << fs.standard_error();
  }
}

// An include that another process changes while the run reads it is warned of, at its line in
// the control file; the run's result stands.
TEST(ToolTest, IncludeThatChangesWhileItIsReadIsWarnedOf) {
  for (const bool modern : {false, true}) {
    RunOptions options;
    options.modern = modern;
    // The first of the merge's own reads of b.bi, by its 512 bytes: a modern merge looks ahead
    // at the file first, in larger blocks.
    int nth = 0;
    {
      MemorySystem fs;
      PrepareInMemory(&fs);
      FaultySystem logged(fs);
      logged.keep_log = true;
      ASSERT_EQ(0, RunTool(logged, options));
      const std::string read = std::to_string(static_cast<int>(Call::kRead)) + " /work/b.bi\n";
      for (size_t at = logged.log.find(read); at != std::string::npos;
           at = logged.log.find(read, at + 1)) {
        ++nth;
        if (logged.log.compare(at + read.size(), 6, "  512\n") == 0) break;
      }
    }
    ASSERT_GT(nth, 0);
    MemorySystem fs;
    PrepareInMemory(&fs);
    FaultySystem faulty(fs);
    faulty.Add(Before(Call::kRead, nth, [&fs] {
                 // Written to where the run reads it: the same file, grown.
                 OpenRequest request;
                 request.access = OpenRequest::kWrite;
                 Handle handle = kNoHandle;
                 fs.Open("/work/b.bi", request, &handle);
                 fs.SeekTo(handle, static_cast<int64_t>(kB.size()));
                 size_t stored = 0;
                 fs.Write(handle, "PRINT 1\r\n", 9, &stored);
                 fs.Close(handle);
               }).OnPath("b.bi"));
    EXPECT_EQ(0, RunTool(faulty, options)) << fs.standard_error();
    EXPECT_NE(std::string::npos,
              fs.standard_error().find("incJoin.dat:3: warning: include file 'b.bi' changed "
                                       "while it was read"))
        << modern << ": " << fs.standard_error();
  }
  // A run left alone warns of nothing.
  MemorySystem fs;
  PrepareInMemory(&fs);
  EXPECT_EQ(0, RunTool(fs));
  EXPECT_EQ("", fs.standard_error());
}

TEST(ToolTest, UnknownCurrentDirectory) {
  TempDir dir;
  Prepare(dir);
  Harness harness(dir);
  harness.system.Add(Fail(Call::kCurrentDirectory, 1, SystemReason::kMissingFile).Sticky());
  EXPECT_EQ(68, RunTool(harness.system));
  EXPECT_EQ(0u, harness.system.captured.find("\r\nDevice unavailable in module INCJOIN"));
}

// A signal can stop the run from its first step on: the break keys and signals are taken
// before anything else is asked of the system, the directories of -C and every file included.
TEST(ToolTest, BreaksAreTakenBeforeAnythingElse) {
  TempDir dir;
  Prepare(dir);
  ASSERT_TRUE(std::filesystem::create_directory(dir.At("sub")));
  Harness harness(dir);
  harness.system.keep_log = true;
  RunOptions options;
  options.directories = {"sub", ".."};
  EXPECT_EQ(0, RunTool(harness.system, options));
  const std::string first = std::to_string(static_cast<int>(Call::kSetBreaks)) + " \n";
  EXPECT_EQ(0u, harness.system.log.find(first)) << harness.system.log.substr(0, 200);
  EXPECT_EQ(2, harness.system.count(Call::kChangeDirectory));
}

}  // namespace
}  // namespace tool_test
}  // namespace incjoin

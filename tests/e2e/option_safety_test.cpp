// Nothing but the output is written under any option, end to end on real files and processes:
// devices stay devices, an include that leads to a file the run writes is refused before
// anything is written, runs killed with SIGKILL strand nothing, a control file that is no
// regular file is refused at once, two runs never mix one output, --check writes nothing, the
// depfile names what make reads, and failures give their true number and cause.
//
// Cases that mount file systems or make devices run as the superuser, each in a mount namespace
// of its own whose mounts reach no other (unshare): a case that names a device has a /dev of its
// own there, so the machine's own devices are never at stake.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/folder_snapshot.h"
#include "tests/e2e/private_dev.h"
#include "tests/e2e/process.h"
#include "tests/e2e/two_includes.h"

namespace incjoin {
namespace {

using Options = std::vector<std::string>;

/// What an output held before the run: any bytes that are not the merge.

std::string Spelled(const Options& options) {
  std::string spelled = "[";
  for (const std::string& option : options) spelled += (spelled.size() > 1 ? " " : "") + option;
  return spelled + "]";
}

bool Holds(const Options& options, const std::string& option) {
  for (const std::string& given : options) {
    if (given == option) return true;
  }
  return false;
}

Options With(Options options, const Options& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

/// A file or a symbolic link to make in a folder.
struct Made {
  std::string name;
  /// The file's bytes, or the link's text.
  std::string bytes;
  bool link = false;
};

void MakeAll(const TempDir& dir, const std::vector<Made>& made) {
  for (const Made& m : made) {
    std::filesystem::create_directories(std::filesystem::path(dir.At(m.name)).parent_path());
    if (m.link) {
      ASSERT_EQ(0, symlink(m.bytes.c_str(), dir.At(m.name).c_str())) << m.name;
    } else {
      dir.Write(m.name, m.bytes);
    }
  }
}

/// The merge that a run with `options` left alone makes of the files of two_includes.h, with
/// --modern when they hold it.
std::string MergeLeftAlone(const Options& options) {
  TempDir dir;
  WriteTwoIncludes(dir);
  const ToolRun run = RunInDirectory(
      dir.path(), Holds(options, "--modern") ? Options{"--modern", "--quiet"} : Options{"--quiet"});
  EXPECT_EQ(0, run.status) << run.errors;
  return dir.Read("out.bi");
}

/// Every entry below "$folder" with its kind, file number, size, time stamp and mode, sorted.
const std::string kListing = "find \"$folder\" -printf '%P %y %i %s %T@ %m\\n' | sort";

/// Prints the listing taken before the run ("$logs/before"), the line kAfter, and the listing
/// now.
const std::string kAfter = "--- after the run\n";
const std::string kShowListings = "cat \"$logs/before\"; printf '%s\\n' '" +
                                  kAfter.substr(0, kAfter.size() - 1) + "'; " + kListing + "\n";

// Devices stay devices.

TEST(OptionSafetyTest, DevicesAsDepfileOrOutputStayDevicesAsRoot) {
  if (const std::string why = WhyNoOwnMounts(); !why.empty()) GTEST_SKIP() << why;
  struct Case {
    const char* what;
    std::string control;
    Options options;
    /// Whether the output is a file in the folder (else it is the device).
    bool output_in_folder;
  };
  const std::string to_null = Lines({"outf=/dev/null", "file=a.bi", "file=b.bi"});
  const Case cases[] = {
      {"the depfile /dev/null", kControl, {"--depfile", "/dev/null"}, true},
      {"the depfile /dev/null under --atomic",
       kControl,
       {"--atomic", "--depfile", "/dev/null"},
       true},
      {"the depfile /dev/null under --modern --atomic",
       kControl,
       {"--modern", "--atomic", "--depfile", "/dev/null"},
       true},
      {"the output /dev/null under --atomic", to_null, {"--atomic"}, false},
      {"the output /dev/null under --modern --atomic", to_null, {"--modern", "--atomic"}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("incJoin.dat", c.control);
    dir.Write("a.bi", kA);
    dir.Write("b.bi", kB);
    const Snapshot before = SnapshotOf(dir);
    const ContainedRun run = RunContained(kPrivateDev, dir.path(), c.options, kLookAtDev);
    EXPECT_EQ(0, run.status) << c.what << "\n" << run.errors << run.report;
    EXPECT_EQ(kDevAsMade, run.report) << c.what;
    Snapshot after = SnapshotOf(dir);
    if (c.output_in_folder) {
      EXPECT_EQ(MergeLeftAlone(c.options), after["out.bi"].bytes) << c.what;
      after.erase("out.bi");
    }
    EXPECT_EQ(before, after) << c.what << ": nothing else made\n" << NamesOf(after);
  }
}

// A procedures output that is a device or a FIFO is written to as it is, under --atomic too,
// and never replaced: the null device stays the device, a FIFO's reader gets the procedures.
TEST(OptionSafetyTest, ProceduresOutputThatIsADeviceIsWrittenInPlaceAsRoot) {
  if (const std::string why = WhyNoOwnMounts(); !why.empty()) GTEST_SKIP() << why;
  const std::string a = Lines({"DECLARE SUB Draw ()", "DIM SHARED a", "SUB Draw", "END SUB"});
  const std::string control = Lines({"outf=out.bi", "file=a.bi"});
  // What a pair of files makes of it.
  TempDir reference;
  reference.Write("incJoin.dat", control);
  reference.Write("a.bi", a);
  ASSERT_EQ(0,
            RunInDirectory(reference.path(), {"--modern", "--quiet", "--procedures", "procs.fifo"})
                .status);
  struct Case {
    const char* what;
    std::string control;
    Options options;
  };
  const Case cases[] = {
      {"the null device", control, {"--procedures", "/dev/null"}},
      {"the null device under --atomic", control, {"--atomic", "--procedures", "/dev/null"}},
      {"the null device of a proc= line under --atomic",
       Lines({"outf=out.bi", "file=a.bi", "proc=/dev/null"}),
       {"--atomic"}},
      {"a FIFO under --atomic", control, {"--atomic", "--procedures", "procs.fifo"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("incJoin.dat", c.control);
    dir.Write("a.bi", a);
    const bool fifo = Holds(c.options, "procs.fifo");
    if (fifo) {
      ASSERT_EQ(0, mkfifo(dir.At("procs.fifo").c_str(), 0644));
    }
    const Snapshot before = SnapshotOf(dir);
    // A FIFO's reader is there before the run opens it (which waits for one); it gives up when
    // no run writes to it.
    const std::string reader =
        fifo ? "timeout 20 cat \"$folder/procs.fifo\" >\"$logs/read\" & reader=$!\n" : "";
    const ContainedRun run =
        RunContained(kPrivateDev + reader, dir.path(), With({"--modern", "--quiet"}, c.options),
                     fifo ? "wait $reader\n" + kLookAtDev + "cat \"$logs/read\"\n" : kLookAtDev);
    EXPECT_EQ(0, run.status) << c.what << "\n" << run.errors << run.report;
    EXPECT_EQ(kDevAsMade + (fifo ? reference.Read("procs.fifo") : ""), run.report) << c.what;
    Snapshot after = SnapshotOf(dir);
    EXPECT_EQ(reference.Read("out.bi"), after["out.bi"].bytes) << c.what;
    after.erase("out.bi");
    // The FIFO was written to (which its time stamp shows), not replaced.
    if (fifo) after["procs.fifo"].modified = before.at("procs.fifo").modified;
    EXPECT_EQ(before, after) << c.what << ": nothing else made\n" << NamesOf(after);
  }
}

// An include that leads to the output.

/// Runs the tool with `options` in a folder that holds `made`: it is to refuse an include with
/// 55 before it begins one (the report first), with a diagnostic that begins with `place` and
/// holds `names`, and leave the folder as it was.
void ExpectRefusedWithNothingChanged(const std::string& what, const std::vector<Made>& made,
                                     const Options& options, const std::string& place,
                                     const std::string& names) {
  const std::string where = what + " " + Spelled(options);
  TempDir dir;
  MakeAll(dir, made);
  const Snapshot before = SnapshotOf(dir);
  const ToolRun run = RunInDirectory(dir.path(), options);
  EXPECT_EQ(55, run.status) << where << "\n" << run.errors;
  EXPECT_EQ(0u, run.output.find(ReportStart("File already open"))) << where << run.output;
  EXPECT_EQ(0u, run.errors.find(place)) << where << "\n" << run.errors;
  EXPECT_NE(std::string::npos, run.errors.find(names)) << where << "\n" << run.errors;
  EXPECT_NE(std::string::npos, run.errors.find("(error 55, File already open)")) << where;
  EXPECT_EQ(before, SnapshotOf(dir)) << where << ": nothing made, written or removed\n"
                                     << NamesOf(SnapshotOf(dir));
}

const std::vector<Options> kModernOptions = {
    {"--modern"}, {"--modern", "--atomic"}, {"--modern", "--check"}};
const std::vector<Options> kListedOptions = {{}, {"--atomic"}, {"--check"}};

TEST(OptionSafetyTest, IncludeThatLeadsToTheOutputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::vector<Made> made;
    std::vector<Options> options;
    /// Where the diagnostic stands, and what else it names.
    const char* place;
    const char* names;
  };
  const std::string to_c = Lines({"outf=c.bi", "file=a.bi"});
  auto including = [](const std::string& line) {
    return Made{"a.bi", Lines({"DECLARE SUB A ()", line, "DIM SHARED a"})};
  };
  const Made old_output = {"c.bi", kOldOutput};
  const Made x = {"x.bi", Lines({"CONST X = 1"})};
  const Case cases[] = {
      {"an $INCLUDE that is a symbolic link to the output",
       {{"incJoin.dat", to_c}, including("'$INCLUDE: 'l.bi'"), {"l.bi", "c.bi", true}, old_output},
       kModernOptions,
       "a.bi:2: error: ",
       "'l.bi'"},
      {"an $INCLUDE that is a symbolic link to the output, which is not there yet",
       {{"incJoin.dat", to_c}, including("'$INCLUDE: 'l.bi'"), {"l.bi", "c.bi", true}},
       kModernOptions,
       "a.bi:2: error: ",
       "'l.bi'"},
      {"an $INCLUDE in a folder below that leads up to a link to the output not there yet",
       {{"incJoin.dat", to_c},
        including("'$INCLUDE: 'sub/m.bi'"),
        {"sub/m.bi", Lines({"CONST M = 1", "REM $INCLUDE: '../l.bi'"})},
        {"l.bi", "c.bi", true}},
       kModernOptions,
       "sub/m.bi:2: error: ",
       "'l.bi'"},
      {"an $INCLUDE that names the output",
       {{"incJoin.dat", to_c}, including("'$INCLUDE: 'c.bi'"), old_output},
       kModernOptions,
       "a.bi:2: error: ",
       "'c.bi'"},
      {"an $INCLUDE that names the output in another letter case",
       {{"incJoin.dat", to_c}, including("'$INCLUDE: 'C.BI'"), old_output},
       kModernOptions,
       "a.bi:2: error: ",
       "'C.BI'"},
      {"an $INCLUDE in a folder below that names the output, which is not there yet",
       {{"incJoin.dat", to_c},
        including("'$INCLUDE: 'sub/m.bi'"),
        {"sub/m.bi", Lines({"'$INCLUDE: '../c.bi'"})}},
       kModernOptions,
       "sub/m.bi:1: error: ",
       "'c.bi'"},
      {"the output a symbolic link to an $INCLUDEd file",
       {{"incJoin.dat", to_c}, including("'$INCLUDE: 'x.bi'"), x, {"c.bi", "x.bi", true}},
       kModernOptions,
       "a.bi:2: error: ",
       "'x.bi'"},
      {"a listed include that is a symbolic link to the output",
       {{"incJoin.dat", Lines({"outf=c.bi", "file=a.bi", "file=l.bi"})},
        {"a.bi", kA},
        {"l.bi", "c.bi", true},
        old_output},
       kListedOptions,
       "incJoin.dat:1: error: ",
       "'l.bi' (incJoin.dat:3)"},
      {"a listed include that names the output",
       {{"incJoin.dat", Lines({"outf=c.bi", "file=a.bi", "file=c.bi"})}, {"a.bi", kA}, old_output},
       kListedOptions,
       "incJoin.dat:1: error: ",
       "'c.bi' (incJoin.dat:3)"},
      {"the output a symbolic link to a listed include",
       {{"incJoin.dat", Lines({"outf=c.bi", "file=a.bi", "file=x.bi"})},
        {"a.bi", kA},
        x,
        {"c.bi", "x.bi", true}},
       kListedOptions,
       "incJoin.dat:1: error: ",
       "'x.bi' (incJoin.dat:3)"},
  };
  for (const Case& c : cases) {
    for (const Options& options : c.options) {
      ExpectRefusedWithNothingChanged(c.what, c.made, options, c.place, c.names);
    }
  }
}

// The names of the run's own files.

TEST(OptionSafetyTest, IncludeOfTheRunsOwnFileNamesIsRefusedUnderEveryOption) {
  struct Case {
    const char* what;
    std::vector<Made> made;
    const char* place;
  };
  const std::string control = Lines({"outf=c.bi", "file=a.bi"});
  auto stale_section = [&](const std::string& name) {
    return std::vector<Made>{{"incJoin.dat", control},
                             {"a.bi", Lines({"DECLARE SUB A ()", "'$INCLUDE: '" + name + "'"})},
                             {name, Lines({"DIM SHARED stale"})},
                             {"c.bi", kOldOutput}};
  };
  const Case cases[] = {
      {"merging.dcl, a stale one there", stale_section("merging.dcl"), "a.bi:2: error: "},
      {"MERGING.PRC, a stale one there", stale_section("MERGING.PRC"), "a.bi:2: error: "},
      {"merging.rgn, a stale one there", stale_section("merging.rgn"), "a.bi:2: error: "},
      {"Merging.Ok, a stale one there", stale_section("Merging.Ok"), "a.bi:2: error: "},
      {"merging.dcl from a folder below, none there",
       {{"incJoin.dat", control},
        {"a.bi", Lines({"'$INCLUDE: 'sub/m.bi'"})},
        {"sub/m.bi", Lines({"CONST M = 1", "'$INCLUDE: '../merging.dcl'"})},
        {"c.bi", kOldOutput}},
       "sub/m.bi:2: error: "},
  };
  const std::vector<Options> every = {{"--modern"},
                                      {"--modern", "--atomic"},
                                      {"--modern", "--check"},
                                      {"--modern", "--atomic", "--depfile", "c.d"},
                                      {"--modern", "--lf"}};
  for (const Case& c : cases) {
    for (const Options& options : every) {
      ExpectRefusedWithNothingChanged(c.what, c.made, options, c.place, "it is the run's own file");
    }
  }
}

// Runs killed with SIGKILL.

/// Starts the tool in a mount namespace of its own in which /proc is an empty tmpfs: the tool
/// cannot open a file again through /proc/self/fd there, so it makes its temporary files under
/// names of its own, as on a file system without unnamed files.
const Options kWithoutProc =
    ThroughOwnMounts("mount -t tmpfs incjoin-proc /proc || exit 90; ").through;

/// Whether a snapshot holds a name of a run's temporary file (the user's look-alikes that the
/// test makes hold "keep").
bool HoldsTemporary(const Snapshot& snapshot) {
  for (const auto& [name, entry] : snapshot) {
    if (name.find(".incjoin-") != std::string::npos && name.find("keep") == std::string::npos) {
      return true;
    }
  }
  return false;
}

struct KilledCase {
  Options options;
  /// Whether the output is current before the runs (else it holds kOldOutput).
  bool current;
};
const KilledCase kKilledCases[] = {
    {{"--atomic"}, false},
    {{"--check"}, true},
    {{"--modern", "--atomic"}, false},
};
constexpr int kKills = 5;

/// Runs with `c.options`, started through `through`, killed with SIGKILL while they wait on an
/// include that is a FIFO, then one run left alone. The temporary files have no names when
/// `named` is false: then nothing of a run shows in any folder while it waits. With names, the
/// one killed run's stay until the next run removes them.
void KillRunsThenRunOnce(const KilledCase& c, const Options& through, bool named) {
  const std::string what = Spelled(c.options) + (named ? " with named temporary files" : "");
  TempDir dir;
  TempDir temporary;  // the runs' folder for temporary files
  WriteTwoIncludes(dir);
  dir.Write("wait.dat", Lines({"outf=out.bi", "file=a.bi", "file=fifo.bi"}));
  ASSERT_EQ(0, mkfifo(dir.At("fifo.bi").c_str(), 0644));
  const std::string merged = MergeLeftAlone(c.options);
  dir.Write("out.bi", c.current ? merged : kOldOutput);
  // Files of the user's whose names look like the runs' own: no run takes them for a killed
  // run's.
  dir.Write(".notes.incjoin-keep", kVictim);
  dir.Write(".out.bi.incjoin-keep-1", kVictim);
  temporary.Write(".out.bi.incjoin-keep", kVictim);
  for (const char* name : {"incJoin.dat", "a.bi", "b.bi", "wait.dat", "fifo.bi", "out.bi"}) {
    MakeOld(dir, name);
  }
  const Snapshot before = SnapshotOf(dir);
  const Snapshot temporary_before = SnapshotOf(temporary);
  const Launch launch = {-1, {"TMPDIR=" + temporary.path()}, through};
  bool named_seen = false;
  for (int kill = 1; kill <= kKills; ++kill) {
    BackgroundRun run(dir.path(), With(c.options, {"-f", "wait.dat"}), launch);
    // --check prints no progress lines: it is caught asleep in the open of the FIFO.
    const bool check = std::find(c.options.begin(), c.options.end(), "--check") != c.options.end();
    ASSERT_TRUE(run.WaitUntilWaiting(
        check ? "" : Progress("a.bi", 0, 1) + Progress("fifo.bi", 1, 1), 10000))
        << what << ": " << run.result().output;
    named_seen =
        named_seen || HoldsTemporary(SnapshotOf(dir)) || HoldsTemporary(SnapshotOf(temporary));
    run.Signal(SIGKILL);
    ASSERT_TRUE(run.WaitForExit(10000)) << what;
    EXPECT_EQ(SIGKILL, run.result().killed_by) << what;
    if (!named) {
      EXPECT_EQ(before, SnapshotOf(dir)) << what << "\n" << NamesOf(SnapshotOf(dir));
      EXPECT_EQ(temporary_before, SnapshotOf(temporary)) << what << "\n"
                                                         << NamesOf(SnapshotOf(temporary));
    }
  }
  // The case is what it says: temporary files with names, or none that show.
  EXPECT_EQ(named, named_seen) << what;

  BackgroundRun alone(dir.path(), c.options, launch);
  ASSERT_TRUE(alone.WaitForExit(10000)) << what;
  EXPECT_EQ(0, alone.result().status) << what << "\n" << alone.result().errors;
  Snapshot after = SnapshotOf(dir);
  EXPECT_EQ(merged, after["out.bi"].bytes) << what;
  // The output, replaced, is all that changed.
  if (!c.current) after["out.bi"] = before.at("out.bi");
  EXPECT_EQ(before, after) << what << "\n" << NamesOf(after);
  EXPECT_EQ(temporary_before, SnapshotOf(temporary)) << what << "\n"
                                                     << NamesOf(SnapshotOf(temporary));
}

TEST(OptionSafetyTest, RunsKilledWhileTheyWaitStrandNothing) {
  for (const KilledCase& c : kKilledCases) KillRunsThenRunOnce(c, {}, false);
}

TEST(OptionSafetyTest, RunsKilledWhileTheyWaitStrandNothingWithNamedTemporariesAsRoot) {
#ifdef INCJOIN_SANITIZED_TOOL
  // The sanitizers read their options, the program's name and its threads from /proc.
  GTEST_SKIP() << "a tool built with the sanitizers cannot run without /proc";
#endif
  if (const std::string why = WhyNoOwnMounts(); !why.empty()) GTEST_SKIP() << why;
  for (const KilledCase& c : kKilledCases) KillRunsThenRunOnce(c, kWithoutProc, true);
}

// A control file that is no regular file.

TEST(OptionSafetyTest, ControlFileThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char* what;
    /// Makes it in the folder as "ctl"; nullptr for a device of the private /dev.
    int (*make)(const TempDir& dir);
    const char* control;
  };
  const Case cases[] = {
      {"a FIFO", [](const TempDir& dir) { return mkfifo(dir.At("ctl").c_str(), 0644); }, "ctl"},
      {"a folder", [](const TempDir& dir) { return mkdir(dir.At("ctl").c_str(), 0755); }, "ctl"},
      {"a symbolic link to a FIFO",
       [](const TempDir& dir) {
         return mkfifo(dir.At("pipe").c_str(), 0644) | symlink("pipe", dir.At("ctl").c_str());
       },
       "ctl"},
      {"the null device", nullptr, "/dev/null"},
      {"the zero device, which never ends", nullptr, "/dev/zero"},
  };
  const std::vector<Options> options = {{}, {"--atomic"}, {"--check"}, {"--modern"}};
  const std::string no_private_dev = WhyNoOwnMounts();
  for (const Case& c : cases) {
    if (c.make == nullptr && !no_private_dev.empty()) continue;
    for (const Options& given : options) {
      const std::string where = c.what + std::string(" ") + Spelled(given);
      TempDir dir;
      WriteTwoIncludes(dir);
      if (c.make != nullptr) {
        ASSERT_EQ(0, c.make(dir)) << where;
      }
      const Snapshot before = SnapshotOf(dir);
      const Options arguments = With(given, {"-f", c.control});
      ToolRun result;
      if (c.make != nullptr) {
        BackgroundRun run(dir.path(), -1, arguments);
        ASSERT_TRUE(run.WaitForExit(10000)) << where << ": the run waits";
        result = run.result();
      } else {
        const ContainedRun run = RunContained(kPrivateDev, dir.path(), arguments, kLookAtDev);
        EXPECT_EQ(kDevAsMade, run.report) << where;
        result.status = run.status;
        result.output = run.output;
        result.errors = run.errors;
      }
      EXPECT_EQ(1, result.status) << where << "\n" << result.errors;
      EXPECT_EQ("Error: Temporary not found!\r\n", result.output) << where;
      EXPECT_NE(std::string::npos, result.errors.find("it was left in place")) << where << "\n"
                                                                               << result.errors;
      EXPECT_EQ(before, SnapshotOf(dir)) << where << "\n" << NamesOf(SnapshotOf(dir));
    }
  }
  if (!no_private_dev.empty()) GTEST_SKIP() << "the devices' cases: " << no_private_dev;
}

// Two runs, one output.

/// Gives the FIFO `path` the bytes `bytes` and its end, once a reader opens it.
void Feed(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(static_cast<ssize_t>(bytes.size()), write(fd, bytes.data(), bytes.size()));
  close(fd);
}

TEST(OptionSafetyTest, SecondRunThatWritesTheOutputOfAnotherStopsAndChangesNothing) {
  struct Case {
    const char* what;
    /// The second run's output path, with "<root>" for the folder that holds the three folders.
    std::string output;
    /// A link to make in the second run's folder (none when `link` is empty).
    std::string link;
    std::string link_text;
  };
  const Case cases[] = {
      {"by its absolute path", "<root>/shared/out.bi", "", ""},
      {"through a symbolic link to it", "out.bi", "out.bi", "../shared/out.bi"},
      {"through a symbolic link to its folder", "there/out.bi", "there", "../shared"},
      {"in another letter case", "../SHARED/Out.Bi", "", ""},
  };
  for (const Case& c : cases) {
    TempDir root;
    for (const char* folder : {"one", "two", "shared"}) {
      ASSERT_TRUE(std::filesystem::create_directory(root.At(folder)));
    }
    root.Write("one/incJoin.dat", Lines({"outf=../shared/out.bi", "file=a.bi", "file=fifo.bi"}));
    root.Write("one/a.bi", kA);
    ASSERT_EQ(0, mkfifo(root.At("one/fifo.bi").c_str(), 0644));
    std::string output = c.output;
    if (output.rfind("<root>", 0) == 0) output = root.path() + output.substr(6);
    root.Write("two/incJoin.dat", Lines({"outf=" + output, "file=two.bi"}));
    root.Write("two/two.bi", Lines({"DIM SHARED the_second_runs"}));
    if (!c.link.empty()) {
      ASSERT_EQ(0, symlink(c.link_text.c_str(), root.At("two/" + c.link).c_str()));
    }
    root.Write("shared/out.bi", kOldOutput);

    BackgroundRun first(root.At("one"));
    ASSERT_TRUE(first.WaitUntilWaiting(Progress("a.bi", 0, 1) + Progress("fifo.bi", 1, 1), 10000))
        << c.what;
    const Snapshot before = SnapshotOf(root);
    const ToolRun second = RunInDirectory(root.At("two"));
    EXPECT_EQ(70, second.status) << c.what << "\n" << second.errors;
    EXPECT_NE(std::string::npos, second.errors.find("another run is writing that file"))
        << c.what << "\n"
        << second.errors;
    EXPECT_EQ(before, SnapshotOf(root)) << c.what << "\n" << NamesOf(SnapshotOf(root));

    Feed(root.At("one/fifo.bi"), kB);
    ASSERT_TRUE(first.WaitForExit(10000)) << c.what;
    EXPECT_EQ(0, first.result().status) << c.what << "\n" << first.result().errors;
    // The first run's merge alone: kMerged, made under another output path.
    EXPECT_EQ(Header("../shared/out.bi") + kMerged.substr(Header("out.bi").size()),
              root.Read("shared/out.bi"))
        << c.what;
  }
}

// --check writes nothing.

TEST(OptionSafetyTest, CheckAnswersWhereNothingCanBeWrittenAsRoot) {
  if (const std::string why = WhyNoOwnMounts(); !why.empty()) GTEST_SKIP() << why;
  struct Medium {
    const char* what;
    /// The setup in the namespace (see RunContained), or "" for a folder this user may not write,
    /// which needs none: the run is made as another user there.
    std::string setup;
  };
  const Medium media[] = {
      {"a read-only bind mount",
       "mount --bind \"$folder\" \"$folder\" && mount -o remount,bind,ro \"$folder\" || exit 90\n"
       "( : >\"$folder/probe\" ) 2>/dev/null && exit 90\n" +
           kListing + " >\"$logs/before\"\n"},
      {"a full tmpfs",
       // The files are copied in, then every block and every file number is taken.
       "cp -a \"$folder\" \"$logs/files\" || exit 90\n"
       "mount -t tmpfs -o size=64k,nr_inodes=32 incjoin-full \"$folder\" || exit 90\n"
       "cp -a \"$logs/files/.\" \"$folder/\" || exit 90\n"
       "dd if=/dev/zero of=\"$folder/filler\" bs=1k 2>/dev/null\n"
       "i=0; while ( : >\"$folder/empty$i\" ) 2>/dev/null; do i=$((i+1)); done\n"
       "( printf x >>\"$folder/filler\" ) 2>/dev/null && exit 90\n" +
           kListing + " >\"$logs/before\"\n"},
      {"a folder this user may not write", ""},
  };
  struct State {
    const char* what;
    bool current;
    int status;
  };
  const State states[] = {{"current", true, 0}, {"stale", false, 3}};
  const std::string merged = MergeLeftAlone({});
  for (const Medium& medium : media) {
    for (const State& state : states) {
      const std::string where = std::string(medium.what) + ", " + state.what;
      TempDir dir;
      WriteTwoIncludes(dir);
      dir.Write("out.bi", state.current ? merged : kOldOutput);
      int status = -1;
      std::string errors;
      if (medium.setup.empty()) {
        chmod(dir.path().c_str(), 0555);
        const Snapshot before = SnapshotOf(dir);
        BackgroundRun run(dir.path(), {"--check"}, Launch{65534, {}, {}});
        ASSERT_TRUE(run.WaitForExit(10000)) << where;
        status = run.result().status;
        errors = run.result().errors;
        EXPECT_EQ(before, SnapshotOf(dir)) << where << "\n" << NamesOf(SnapshotOf(dir));
      } else {
        // The medium is the namespace's: what it holds is listed there, before and after.
        const ContainedRun run = RunContained(medium.setup, dir.path(), {"--check"}, kShowListings);
        status = run.status;
        errors = run.errors;
        const size_t after = run.report.find(kAfter);
        ASSERT_NE(std::string::npos, after) << where << "\n" << run.report;
        EXPECT_EQ(run.report.substr(0, after), run.report.substr(after + kAfter.size()))
            << where << "\n"
            << run.report;
      }
      EXPECT_EQ(state.status, status) << where << "\n" << errors;
      if (!state.current) {
        EXPECT_NE(std::string::npos, errors.find("out of date")) << where << "\n" << errors;
      }
    }
  }
}

// --check makes its temporary files where TMPDIR leads, also through a symbolic link, and
// names that folder when it is not there.
TEST(OptionSafetyTest, CheckMakesItsTemporaryFilesWhereTmpdirLeads) {
  const std::string merged = MergeLeftAlone({});
  TempDir dir;
  WriteTwoIncludes(dir);
  dir.Write("out.bi", merged);
  TempDir temporary;
  ASSERT_EQ(0, mkdir(temporary.At("real").c_str(), 0755));
  ASSERT_EQ(0, symlink("real", temporary.At("link").c_str()));
  const Snapshot before = SnapshotOf(dir);
  const struct {
    const char* folder;
    int status;
    const char* says;
  } cases[] = {
      {"link", 0, ""},
      {"real", 0, ""},
      {"missing", 76,
       "the folder '%/missing', where the run makes its temporary file, does not "
       "exist (error 76, Path not found)"},
  };
  for (const auto& c : cases) {
    const std::string folder = temporary.At(c.folder);
    BackgroundRun run(dir.path(), {"--check"}, Launch{-1, {"TMPDIR=" + folder}, {}});
    ASSERT_TRUE(run.WaitForExit(10000)) << c.folder;
    EXPECT_EQ(c.status, run.result().status) << c.folder << "\n" << run.result().errors;
    std::string says = c.says;
    if (const size_t at = says.find('%'); at != std::string::npos) {
      says.replace(at, 1, temporary.path());
    }
    EXPECT_NE(std::string::npos, run.result().errors.find(says)) << c.folder << "\n"
                                                                 << run.result().errors;
    EXPECT_EQ(before, SnapshotOf(dir)) << c.folder;
    EXPECT_EQ(2u, SnapshotOf(temporary).size()) << NamesOf(SnapshotOf(temporary));
  }
}

// Depfile names that make would misread.

/// Sets the time stamp of `name` to `seconds` after the start of the system's clock.
void Stamp(const TempDir& dir, const std::string& name, long seconds) {
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, dir.At(name).c_str(), times, 0)) << name;
}

TEST(OptionSafetyTest, DepfileNamesWhatMakeReadsAndWarnsOfWhatItCannot) {
  if (RunProgramIn("/", {"make", "--version"}).status != 0) GTEST_SKIP() << "make is missing";
  struct Case {
    const char* include;
    /// How the depfile names it.
    const char* written;
    /// Whether a warning names it (make misreads it whatever is done).
    bool warned;
  };
  const Case cases[] = {
      {"~root.bi", "./~root.bi", false},
      {"a~b.bi", "a~b.bi", false},
      {"v(1).bi", "v(1).bi", true},
      {"50%.bi", "50%.bi", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("incJoin.dat", Lines({"outf=out.bi", std::string("file=") + c.include}));
    dir.Write(c.include, Lines({"CONST A = 1"}));
    dir.Write("Makefile", std::string("out.bi: incJoin.dat\n\t") + INCJOIN_BINARY +
                              " --quiet --no-pause --depfile out.d\n-include out.d\n");
    const ToolRun run = RunInDirectory(dir.path(), {"--quiet", "--depfile", "out.d"});
    ASSERT_EQ(0, run.status) << c.include << "\n" << run.errors;
    // The rule, then an empty rule for each file it names.
    EXPECT_EQ(std::string("out.bi: \\\n  incJoin.dat \\\n  ") + c.written + "\n\nincJoin.dat:\n\n" +
                  c.written + ":\n",
              dir.Read("out.d"))
        << c.include;
    const std::string warning =
        std::string("incjoin: warning: the depfile names '") + c.include + "', which make misreads";
    EXPECT_EQ(c.warned, run.errors.find(warning) != std::string::npos) << c.include << "\n"
                                                                       << run.errors;
    if (c.warned) continue;
    // make reads the rule: the output is current while it is newer than the include, and is
    // made again once the include is newer.
    for (const char* name : {"incJoin.dat", "Makefile", "out.d", c.include}) {
      Stamp(dir, name, 1000000000);
    }
    Stamp(dir, "out.bi", 1000000100);
    const ProgramRun current = RunProgramIn(dir.path(), {"make", "-q", "out.bi"});
    EXPECT_EQ(0, current.status) << c.include << "\n" << current.output;
    Stamp(dir, c.include, 1000000200);
    const ProgramRun stale = RunProgramIn(dir.path(), {"make", "-q", "out.bi"});
    EXPECT_EQ(1, stale.status) << c.include << ": make does not see the include\n" << stale.output;
    const ProgramRun built = RunProgramIn(dir.path(), {"make", "out.bi"});
    EXPECT_EQ(0, built.status) << c.include << "\n" << built.output;
    EXPECT_EQ(0, RunProgramIn(dir.path(), {"make", "-q", "out.bi"}).status) << c.include;
  }
}

// Failures, with their true number and cause.

TEST(OptionSafetyTest, FailuresGiveTheirTrueNumberAndCause) {
  struct Case {
    const char* what;
    std::vector<Made> made;
    Options options;
    /// Whether the run is made as a user who may not write the folder "ro".
    bool unprivileged;
    int status;
    const char* cause;
  };
  const std::vector<Made> loop = {{"incJoin.dat", kControl},
                                  {"a.bi", kA},
                                  {"b.bi", kB},
                                  {"out.bi", "loop.bi", true},
                                  {"loop.bi", "out.bi", true}};
  const std::string into_ro = Lines({"outf=ro/out.bi", "file=a.bi", "file=b.bi"});
  const std::vector<Made> ro_new = {{"incJoin.dat", into_ro}, {"a.bi", kA}, {"b.bi", kB}};
  std::vector<Made> ro_there = ro_new;
  ro_there.push_back({"ro/out.bi", kOldOutput});
  const char* loop_cause = "its symbolic links lead round in a loop (error 76, Path not found)";
  const char* ro_cause = "this user may not write in the folder";
  const Case cases[] = {
      {"a loop of symbolic links as the output", loop, {}, false, 76, loop_cause},
      {"a loop of symbolic links as the output", loop, {"--atomic"}, false, 76, loop_cause},
      {"a loop of symbolic links as the output", loop, {"--check"}, false, 76, loop_cause},
      {"a loop of symbolic links as the output",
       loop,
       {"--modern", "--atomic"},
       false,
       76,
       loop_cause},
      {"a new output in a folder this user may not write",
       ro_new,
       {"--atomic"},
       true,
       75,
       ro_cause},
      {"an output in a folder this user may not write", ro_there, {"--atomic"}, true, 75, ro_cause},
      {"an output in a folder this user may not write",
       ro_there,
       {"--modern", "--atomic"},
       true,
       75,
       ro_cause},
  };
  for (const Case& c : cases) {
    const std::string where = c.what + std::string(" ") + Spelled(c.options);
    TempDir dir;
    MakeAll(dir, c.made);
    int user = -1;
    if (c.unprivileged) {
      std::filesystem::create_directories(dir.At("ro"));
      if (dir.Exists("ro/out.bi")) chmod(dir.At("ro/out.bi").c_str(), 0666);
      chmod(dir.At("ro").c_str(), 0555);
      // The superuser may write anywhere: the run is made as another user.
      if (geteuid() == 0) {
        user = 65534;
        chmod(dir.path().c_str(), 0777);
      }
    }
    const Snapshot before = SnapshotOf(dir);
    BackgroundRun run(dir.path(), user, c.options);
    ASSERT_TRUE(run.WaitForExit(10000)) << where;
    EXPECT_EQ(c.status, run.result().status) << where << "\n" << run.result().errors;
    EXPECT_NE(std::string::npos, run.result().errors.find(c.cause)) << where << "\n"
                                                                    << run.result().errors;
    EXPECT_EQ(before, SnapshotOf(dir)) << where << "\n" << NamesOf(SnapshotOf(dir));
  }
}

TEST(OptionSafetyTest, AtomicKeepsTheOwnerGroupAndModeOfWhatItReplacesAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "the test needs the superuser to give a file away";
  struct Case {
    Options options;
    /// The file replaced: the output or the depfile.
    const char* replaced;
  };
  const Case cases[] = {
      {{"--atomic"}, "out.bi"},
      {{"--modern", "--atomic"}, "out.bi"},
      {{"--atomic", "--depfile", "out.d"}, "out.d"},
  };
  for (const Case& c : cases) {
    const std::string where = Spelled(c.options);
    TempDir dir;
    WriteTwoIncludes(dir);
    dir.Write(c.replaced, kOldOutput);
    ASSERT_EQ(0, chown(dir.At(c.replaced).c_str(), 65534, 65534)) << where;
    ASSERT_EQ(0, chmod(dir.At(c.replaced).c_str(), 0640)) << where;
    struct stat old_file;
    ASSERT_EQ(0, lstat(dir.At(c.replaced).c_str(), &old_file)) << where;
    const ToolRun run = RunInDirectory(dir.path(), c.options);
    ASSERT_EQ(0, run.status) << where << "\n" << run.errors;
    struct stat new_file;
    ASSERT_EQ(0, lstat(dir.At(c.replaced).c_str(), &new_file)) << where;
    EXPECT_NE(old_file.st_ino, new_file.st_ino) << where << ": replaced, not written in place";
    EXPECT_NE(kOldOutput, dir.Read(c.replaced)) << where;
    EXPECT_EQ(65534u, new_file.st_uid) << where;
    EXPECT_EQ(65534u, new_file.st_gid) << where;
    EXPECT_EQ(0100640u, new_file.st_mode) << where;
  }
}

}  // namespace
}  // namespace incjoin

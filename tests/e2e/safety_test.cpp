// The tool in shared and hostile directories, end to end: links where the spill file
// stands, a path that names the spill file, links that appear while the run waits.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"
#include "tests/e2e/two_includes.h"

namespace incjoin {
namespace {

// A working directory with a control file and two includes, and a directory elsewhere with a
// file the run must never touch.
struct Scene {
  Scene() {
    WriteTwoIncludes(dir);
    elsewhere.Write("victim.txt", kVictim);
  }
  std::string Spill() const { return dir.At("merging.ok"); }
  std::string Victim() const { return elsewhere.At("victim.txt"); }
  TempDir dir;
  TempDir elsewhere;
};

TEST(SafetyTest, LinkWhereTheSpillFileStandsIsReplacedNotWrittenThrough) {
  struct Case {
    const char* what;
    std::function<int(const Scene&)> arrange;
  };
  const Case cases[] = {
      {"symbolic link to a file elsewhere",
       [](const Scene& t) { return symlink(t.Victim().c_str(), t.Spill().c_str()); }},
      {"symbolic link to the control file",
       [](const Scene& t) { return symlink("incJoin.dat", t.Spill().c_str()); }},
      {"hard link to the control file",
       [](const Scene& t) { return link(t.dir.At("incJoin.dat").c_str(), t.Spill().c_str()); }},
      {"hard link to a file elsewhere",
       [](const Scene& t) { return link(t.Victim().c_str(), t.Spill().c_str()); }},
      {"symbolic link to a file that does not exist",
       [](const Scene& t) {
         return symlink(t.elsewhere.At("never.txt").c_str(), t.Spill().c_str());
       }},
      {"symbolic link in another letter case",
       [](const Scene& t) { return symlink(t.Victim().c_str(), t.dir.At("MERGING.OK").c_str()); }},
      {"symbolic link to a read-only file",
       [](const Scene& t) {
         chmod(t.Victim().c_str(), 0444);
         return symlink(t.Victim().c_str(), t.Spill().c_str());
       }},
  };
  for (const Case& c : cases) {
    Scene t;
    ASSERT_EQ(0, c.arrange(t)) << c.what;
    ToolRun run = RunInDirectory(t.dir.path());
    EXPECT_EQ(0, run.status) << c.what << "\n" << run.output;
    EXPECT_EQ(Progress("a.bi", 0, 1) + Progress("b.bi", 1, 1), run.output) << c.what;
    EXPECT_EQ(kMerged, t.dir.Read("out.bi")) << c.what;
    EXPECT_EQ(kVictim, t.elsewhere.Read("victim.txt")) << c.what;
    EXPECT_FALSE(t.elsewhere.Exists("never.txt")) << c.what;
    EXPECT_EQ(kControl, t.dir.Read("incJoin.dat")) << c.what;
    EXPECT_FALSE(t.dir.Exists("merging.ok")) << c.what;
    EXPECT_FALSE(t.dir.Exists("MERGING.OK")) << c.what;
  }
}

TEST(SafetyTest, PathThatNamesTheSpillFileIsRefusedBeforeAnythingIsOpened) {
  struct Case {
    const char* what;
    std::string control;
    std::function<int(const Scene&)> arrange;  // makes merging.ok, or nothing
  };
  auto user_file = [](const Scene& t) {
    t.dir.Write("merging.ok", "DIM SHARED users_own\r\n");
    return 0;
  };
  const Case cases[] = {
      {"output", Lines({"outf=merging.ok", "file=a.bi"}), nullptr},
      {"output through a dot", Lines({"outf=./sub/../merging.ok", "file=a.bi"}), nullptr},
      {"include listed second", Lines({"outf=out.bi", "file=a.bi", "file=merging.ok"}), user_file},
      {"include with a backslash", Lines({"outf=out.bi", "file=a.bi", "file=.\\merging.ok"}),
       user_file},
      {"include in another letter case", Lines({"outf=out.bi", "file=a.bi", "file=./MERGING.OK"}),
       user_file},
      {"output in another letter case", Lines({"outf=Merging.Ok", "file=a.bi"}), nullptr},
      {"include that is a symbolic link to it",
       Lines({"outf=out.bi", "file=a.bi", "file=alias.bi"}),
       [&](const Scene& t) {
         user_file(t);
         return symlink("merging.ok", t.dir.At("alias.bi").c_str());
       }},
      {"spill file that is a hard link to a later include", kControl,
       [](const Scene& t) { return link(t.dir.At("b.bi").c_str(), t.Spill().c_str()); }},
      {"spill file that is a symbolic link to a later include", kControl,
       [](const Scene& t) { return symlink("b.bi", t.Spill().c_str()); }},
      {"output that is a hard link to the spill file", Lines({"outf=other.bi", "file=a.bi"}),
       [&](const Scene& t) {
         user_file(t);
         return link(t.Spill().c_str(), t.dir.At("other.bi").c_str());
       }},
  };
  for (const Case& c : cases) {
    Scene t;
    t.dir.Write("incJoin.dat", c.control);
    if (c.arrange) {
      ASSERT_EQ(0, c.arrange(t)) << c.what;
    }
    std::string spill_before = t.dir.Read("merging.ok");
    ToolRun run = RunInDirectory(t.dir.path());
    EXPECT_EQ(55, run.status) << c.what;
    // No progress line: the report comes first.
    EXPECT_EQ(0u, run.output.find(ReportStart("File already open"))) << c.what << "\n"
                                                                     << run.output;
    EXPECT_EQ(spill_before, t.dir.Read("merging.ok")) << c.what;
    EXPECT_FALSE(t.dir.Exists("out.bi")) << c.what;
    EXPECT_EQ(kA, t.dir.Read("a.bi")) << c.what;
    EXPECT_EQ(kB, t.dir.Read("b.bi")) << c.what;
    EXPECT_EQ(c.control, t.dir.Read("incJoin.dat")) << c.what;
  }
}

// A FIFO include that the run waits on while the test changes the directory, then is given
// `content` and closed.
class FifoInclude {
 public:
  FifoInclude(const TempDir& dir, const std::string& name) : path_(dir.At(name)) {
    if (mkfifo(path_.c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  }
  ~FifoInclude() {
    if (fd_ >= 0) close(fd_);
  }
  // Opens the writing end without waiting for a reader (the run's open then goes through).
  void HoldOpen() { fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC); }
  // Writes `content` and closes the writing end; opens it first (waiting for the run) if needed.
  // A run that refuses its next file as soon as the open of the FIFO returns may have closed
  // the reading end before the write: that write is lost (EPIPE), and must not end the test
  // process with SIGPIPE.
  void Finish(const std::string& content) {
    if (fd_ < 0) fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    ssize_t written = write(fd_, content.data(), content.size());
    int error_code = errno;
    sigaction(SIGPIPE, &previous, nullptr);
    if (written != static_cast<ssize_t>(content.size()) && !(written < 0 && error_code == EPIPE)) {
      throw std::runtime_error("write to the FIFO");
    }
    close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

TEST(SafetyTest, LinkThatAppearsDuringTheRunIsRefused) {
  struct Case {
    const char* what;
    bool before_the_append;  // while the run waits to open the FIFO, or to read it
    bool hard;               // a hard link, else a symbolic one
  };
  const Case cases[] = {
      {"symbolic link before the append", true, false},
      {"hard link before the append", true, true},
      {"symbolic link before the copy-back", false, false},
      {"hard link before the copy-back", false, true},
  };
  for (const Case& c : cases) {
    Scene t;
    t.dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=fifo.bi"}));
    FifoInclude fifo(t.dir, "fifo.bi");
    if (!c.before_the_append) fifo.HoldOpen();
    BackgroundRun run(t.dir.path());
    ASSERT_TRUE(run.WaitUntilWaiting(Progress("fifo.bi", 1, 1), 10000)) << c.what;
    ASSERT_EQ(0, unlink(t.Spill().c_str())) << c.what;
    ASSERT_EQ(0, c.hard ? link(t.Victim().c_str(), t.Spill().c_str())
                        : symlink(t.Victim().c_str(), t.Spill().c_str()))
        << c.what;
    fifo.Finish(Lines({"DIM SHARED f"}));
    ASSERT_TRUE(run.WaitForExit(10000)) << c.what;
    EXPECT_EQ(75, run.result().status) << c.what << "\n" << run.result().output;
    EXPECT_NE(std::string::npos, run.result().output.find(ReportStart("Path/File access error")))
        << c.what;
    EXPECT_EQ(kVictim, t.elsewhere.Read("victim.txt")) << c.what;
    // Nothing of the victim reached the output.
    EXPECT_EQ(std::string::npos, t.dir.Read("out.bi").find("not the run's")) << c.what;
  }
}

// Every entry of a directory with its bytes (a FIFO as "<fifo>"), to show that nothing changed.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    entries[name] = entry.is_fifo() ? "<fifo>" : dir.Read(name);
  }
  return entries;
}

TEST(SafetyTest, SecondRunInTheSameDirectoryChangesNothing) {
  Scene t;
  t.dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=fifo.bi"}));
  FifoInclude fifo(t.dir, "fifo.bi");
  // The first run waits for a writer of its second include that never comes.
  BackgroundRun first(t.dir.path());
  ASSERT_TRUE(first.WaitUntilWaiting(Progress("fifo.bi", 1, 1), 10000));
  std::map<std::string, std::string> before = Snapshot(t.dir);

  BackgroundRun second(t.dir.path());
  ASSERT_TRUE(second.WaitForExit(10000)) << "the second run must end at once";
  EXPECT_EQ(70, second.result().status);
  EXPECT_EQ("\r\nPermission denied in module INCJOIN  at address 1F3C:0001\r\n",
            second.result().output);
  EXPECT_EQ("incjoin: error 70 (Permission denied): locking the working folder '" + t.dir.path() +
                "'; another incjoin run is working in it; this one stops before it touches a "
                "file\n",
            second.result().errors);
  EXPECT_EQ(before, Snapshot(t.dir));

  first.Signal(SIGKILL);
  ASSERT_TRUE(first.WaitForExit(10000));
  // The lock ended with the first run, and no lock file was ever left.
  t.dir.Write("incJoin.dat", kControl);
  unlink(t.dir.At("fifo.bi").c_str());
  ToolRun third = RunInDirectory(t.dir.path());
  EXPECT_EQ(0, third.status);
  EXPECT_EQ(kMerged, t.dir.Read("out.bi"));
  std::map<std::string, std::string> after = Snapshot(t.dir);
  EXPECT_EQ((std::vector<std::string>{"a.bi", "b.bi", "incJoin.dat", "out.bi"}), [&] {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : after) names.push_back(name);
    return names;
  }());
}

// Links that lead where the run must not write or read, with no other process at work: each
// is refused before anything is created or written.
TEST(SafetyTest, LinkThatLeadsToAnInputOrTheSpillFileIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::string control;
    std::function<int(const Scene&)> arrange;
  };
  const Case cases[] = {
      {"an include that is a symbolic link to the output, which is not there yet",
       Lines({"outf=new.bi", "file=a.bi", "file=lnk.bi"}),
       [](const Scene& t) { return symlink("new.bi", t.dir.At("lnk.bi").c_str()); }},
      {"an include that is a symbolic link to the output in a folder not there yet",
       Lines({"outf=later/new.bi", "file=a.bi", "file=lnk.bi"}),
       [](const Scene& t) { return symlink("later/./new.bi", t.dir.At("lnk.bi").c_str()); }},
      {"an output that is a symbolic link to the spill file, which is not there",
       Lines({"outf=out.bi", "file=a.bi", "file=b.bi"}),
       [](const Scene& t) { return symlink("merging.ok", t.dir.At("out.bi").c_str()); }},
      {"an output that is a symbolic link through a linked folder to the spill file",
       Lines({"outf=out.bi", "file=a.bi", "file=b.bi"}),
       [](const Scene& t) {
         return symlink(t.dir.path().c_str(), t.elsewhere.At("here").c_str()) |
                symlink(t.elsewhere.At("here/merging.ok").c_str(), t.dir.At("out.bi").c_str());
       }},
      {"an output that is a symbolic link to the control file",
       Lines({"outf=out.bi", "file=a.bi", "file=b.bi"}),
       [](const Scene& t) { return symlink("incJoin.dat", t.dir.At("out.bi").c_str()); }},
      {"an output that is a hard link to an include",
       Lines({"outf=out.bi", "file=a.bi", "file=b.bi"}),
       [](const Scene& t) { return link(t.dir.At("b.bi").c_str(), t.dir.At("out.bi").c_str()); }},
  };
  for (const Case& c : cases) {
    Scene t;
    t.dir.Write("incJoin.dat", c.control);
    ASSERT_EQ(0, c.arrange(t)) << c.what;
    std::map<std::string, std::string> before = Snapshot(t.dir);
    ToolRun run = RunInDirectory(t.dir.path());
    EXPECT_EQ(55, run.status) << c.what;
    EXPECT_EQ(0u, run.output.find(ReportStart("File already open"))) << c.what << run.output;
    EXPECT_EQ(before, Snapshot(t.dir)) << c.what << ": nothing created, written or removed";
    EXPECT_FALSE(t.dir.Exists("later")) << c.what;
    EXPECT_EQ(kVictim, t.elsewhere.Read("victim.txt")) << c.what;
  }
  // An output that is a symbolic link to a file of the user's elsewhere is written there.
  Scene t;
  ASSERT_EQ(0, symlink(t.Victim().c_str(), t.dir.At("out.bi").c_str()));
  ToolRun run = RunInDirectory(t.dir.path());
  EXPECT_EQ(0, run.status) << run.errors;
  EXPECT_EQ(kMerged, t.elsewhere.Read("victim.txt"));
}

// A control file that is no regular file reads as empty: it is refused as a missing one, and
// left where it is.
TEST(SafetyTest, ControlFileThatIsAFifoIsNotDeleted) {
  TempDir dir;
  ASSERT_EQ(0, mkfifo(dir.At("incJoin.dat").c_str(), 0644));
  ToolRun run = RunInDirectory(dir.path());
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("Error: Temporary not found!\r\n", run.output);
  EXPECT_NE(std::string::npos, run.errors.find("it was left in place")) << run.errors;
  struct stat st;
  ASSERT_EQ(0, lstat(dir.At("incJoin.dat").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
}  // namespace incjoin

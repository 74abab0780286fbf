// Ctrl-C, SIGTERM and SIGHUP end to end: real signals sent to the running binary while it
// waits to open a FIFO, waits to read one, or reads an endless include.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/private_dev.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

const std::string kA = Lines({"DECLARE SUB A ()", "DIM SHARED a"});

// A run whose second include is `include`, stopped by `signal_number` once it is under way.
struct Stopped {
  const char* what;
  std::string include;
  bool fifo;         // `include` is a FIFO made for the test
  bool fifo_writer;  // the test holds its writing end open, writing nothing
  bool waits;        // the run then sleeps in a call (else it reads on and on)
  bool device;       // `include` is a device: the run gets a /dev of its own
};

// The runs stopped while they wait or read for ever. One reads a device, which only a /dev of the
// test's own provides, as the superuser.
void StopRuns(const std::vector<Stopped>& cases) {
  for (const Stopped& c : cases) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      std::string where = std::string(c.what) + ", signal " + std::to_string(signal_number);
      TempDir dir;
      const std::string control = Lines({"outf=out.bi", "file=a.bi", "file=" + c.include});
      dir.Write("incJoin.dat", control);
      dir.Write("a.bi", kA);
      if (c.fifo) {
        ASSERT_EQ(0, mkfifo(dir.At(c.include).c_str(), 0644)) << where;
      }
      int writer = c.fifo_writer ? open(dir.At(c.include).c_str(), O_RDWR | O_CLOEXEC) : -1;
      BackgroundRun run(dir.path(), {}, c.device ? InPrivateDev() : Launch());
      std::string progress = Progress("a.bi", 0, 1) + Progress(c.include, 1, 1);
      ASSERT_TRUE(c.waits ? run.WaitUntilWaiting(progress, 10000)
                          : run.WaitForOutput(progress, 10000))
          << where;
      run.Signal(signal_number);
      ASSERT_TRUE(run.WaitForExit(10000)) << where << ": the run goes on";
      const ToolRun& result = run.result();
      EXPECT_EQ(128 + signal_number, result.status) << where;
      EXPECT_EQ(0, result.killed_by) << where << ": the tool ends itself, its files closed";
      EXPECT_EQ("incjoin: interrupted\n", result.errors) << where;
      EXPECT_EQ(progress, result.output) << where << ": no report";
      // What was written stands in the files: the output's header and first include, and the
      // deferred line in the spill file, as after a failed run.
      EXPECT_EQ(Header("out.bi") + Lines({"DECLARE SUB A ()", ""}), dir.Read("out.bi")) << where;
      EXPECT_EQ(Lines({"DIM SHARED a"}), dir.Read("merging.ok")) << where;
      EXPECT_EQ(control, dir.Read("incJoin.dat")) << where;
      EXPECT_EQ(kA, dir.Read("a.bi")) << where;
      if (writer >= 0) close(writer);
    }
  }
}

TEST(InterruptTest, SignalStopsARunThatWaitsForEver) {
  StopRuns({
      {"waiting to open a FIFO nobody writes", "fifo.bi", true, false, true, false},
      {"waiting to read a FIFO whose writer writes nothing", "fifo.bi", true, true, true, false},
  });
}

TEST(InterruptTest, SignalStopsARunThatReadsForEverAsRoot) {
  if (const std::string why = WhyNoOwnMounts(); !why.empty()) GTEST_SKIP() << why;
  StopRuns({{"reading an endless include", "/dev/zero", false, false, false, true}});
}

TEST(InterruptTest, MemoryStaysFlatWhileAnEndlessIncludeIsRead) {
  TempDir dir;
  dir.Write("incJoin.dat", Lines({"outf=out.bi", "file=endless.bi"}));
  ASSERT_EQ(0, mkfifo(dir.At("endless.bi").c_str(), 0644));
  BackgroundRun run(dir.path());
  // 64 MB of NUL bytes: a line that never ends, all of it dropped. When the last write has
  // gone through, the run has read all of it but what the FIFO holds.
  constexpr long kFed = 64L << 20;
  int writer = open(dir.At("endless.bi").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::vector<char> zeros(1 << 16, '\0');
  for (long fed = 0; fed < kFed; fed += static_cast<long>(zeros.size())) {
    ASSERT_EQ(static_cast<ssize_t>(zeros.size()), write(writer, zeros.data(), zeros.size()));
  }
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitForExit(10000));
  close(writer);
  EXPECT_EQ(143, run.result().status);
  // A generous bound: the tool itself takes a few megabytes, far below what it read.
  EXPECT_LT(run.peak_memory_kb(), 32L * 1024) << "peak resident memory in kilobytes";
  RecordProperty("peak_memory_kb", std::to_string(run.peak_memory_kb()));
}

}  // namespace
}  // namespace incjoin

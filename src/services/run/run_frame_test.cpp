/*
 * Drives a run frame over a system double that captures standard output and standard error, counts
 * calls and injects faults. A typical test registers a file closer, calls Start, hands Run a
 * lambda that returns, raises an error or is interrupted, and then compares the exit status with
 * the captured text. Faults and terminal answers are set before Start, because that is where the
 * frame learns of them. The place in the merge code is a global that the lambdas and closers
 * change, and the fixture sets it back to 0 for each test. Two plain tests check the formatting of
 * reports and descriptions, and one the choice of status.
 */
#include "services/run/run_frame.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/errors/messages.h"
#include "testing/faulty_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

// An internal fatal error (group 0x90) that nothing raises: "String space corrupt".
constexpr uint16_t kStringSpaceCorrupt = 0x9000;

// Where the run is in the merge code, as a test sets it.
struct TestPlace : CallPlace {
  // The frame reads the place through this call, so a lambda that sets `place` just before it
  // raises decides the offset in the report: 0x0123 is printed as 0123.
  uint16_t Last() const override { return place; }
  uint16_t place = 0;
};

// The place the frame's run is at in the tests below.
TestPlace g_place;

// A run frame over a double whose standard output is captured and whose
// standard streams are no terminals.
class RunFrameTest : public testing::Test {
 protected:
  // Neither stream is a terminal by default, so a failing run does not stop to wait for a key. A
  // test that wants a terminal overrides the answer before it calls Start.
  RunFrameTest() : system_(real_), frame_(system_) {
    g_place.place = 0;
    frame_.SetCallPlace(&g_place);
    system_.Capture(1);
    system_.CaptureErrors();
    system_.SetTerminalAnswer(0, false);
    system_.SetTerminalAnswer(1, false);
  }

  // The order of these three matters: the double wraps the real system and the frame refers to the
  // double. Members are destroyed in reverse, so the frame's destructor can still release its lock
  // and restore signals through a living system.
  RealSystem real_;
  FaultySystem system_;
  RunFrame frame_;
};

// Closes nothing, or fails a given number of times with the given errors.
class ScriptedCloser : public FileCloser {
 public:
  // Each call uses up one scripted error, and a call that finds none left returns normally. A
  // frame that closes until it succeeds therefore makes one call more than there are failures.
  void CloseAll() override {
    ++calls;
    if (!failures.empty()) {
      int error = failures.front();
      failures.erase(failures.begin());
      g_place.place = 0x7777;  // a deeper place must not change the reported address
      RaiseError(error);
    }
  }
  std::vector<int> failures;
  int calls = 0;
};

// Both halves of the address are padded to four upper-case hex digits, so 1 becomes 0001. A number
// without a text of its own, such as 99, still gets a full report line.
TEST(FormatReportTest, KnownAndUnknownErrors) {
  EXPECT_EQ("\r\nFile not found in module INCJOIN  at address 1F3C:00A4\r\n",
            FormatReport(ErrorMessage(53), FailureAddress{0x1F3C, 0x00A4}));
  EXPECT_EQ("\r\nUnprintable error in module INCJOIN  at address 0000:BEEF\r\n",
            FormatReport(ErrorMessage(99), FailureAddress{0, 0xBEEF}));
  EXPECT_EQ("\r\nString space corrupt in module INCJOIN  at address ABCD:0001\r\n",
            FormatReport(kStringSpaceCorrupt, FailureAddress{0xABCD, 1}));
}

// Numbered errors are their own status, while the internal and start-up messages, which have no
// such number, share 255. A status of 255 alone therefore does not tell error 255 from those.
TEST(ExitStatusTest, FirstReportGivesTheStatus) {
  EXPECT_EQ(53, ExitStatusFor(ErrorMessage(53)));
  EXPECT_EQ(255, ExitStatusFor(ErrorMessage(255)));
  EXPECT_EQ(1, ExitStatusFor(ErrorMessage(1)));
  EXPECT_EQ(255, ExitStatusFor(kStringSpaceCorrupt));
  EXPECT_EQ(255, ExitStatusFor(message::kStartUpOutOfMemory));
}

TEST_F(RunFrameTest, NormalEndPrintsNothing) {
  ASSERT_TRUE(frame_.Start());
  EXPECT_EQ(0, frame_.Run([] { return 0; }));
  EXPECT_EQ("", system_.captured);
}

TEST_F(RunFrameTest, NormalEndExitsWithTheMainRoutinesStatus) {
  // Run is called twice after one Start, so it must leave the frame usable for another run.
  ASSERT_TRUE(frame_.Start());
  // A refused control file, an out-of-date output.
  for (int status : {1, 3}) EXPECT_EQ(status, frame_.Run([status] { return status; }));
  EXPECT_EQ("", system_.captured);
}

TEST_F(RunFrameTest, FatalErrorIsReportedOnceWithItsPlace) {
  ASSERT_TRUE(frame_.Start());
  // The explicit return type is needed: a lambda without a return statement would be deduced as
  // void, which std::function<int()> does not accept.
  int status = frame_.Run([]() -> int {
    g_place.place = 0x0123;
    RaiseError(62);
  });
  EXPECT_EQ(62, status);
  EXPECT_EQ("\r\nInput past end of file in module INCJOIN  at address 1F3C:0123\r\n",
            system_.captured);
}

// An exception of the standard library has to end like a raised error: it gets a number, a report
// at the current place and a status, and does not escape from Run.
TEST_F(RunFrameTest, OutOfMemoryDuringTheRunIsErrorSeven) {
  ASSERT_TRUE(frame_.Start());
  int status = frame_.Run([]() -> int {
    g_place.place = 0x0042;
    throw std::bad_alloc();
  });
  EXPECT_EQ(7, status);
  EXPECT_EQ("\r\nOut of memory in module INCJOIN  at address 1F3C:0042\r\n", system_.captured);
}

TEST_F(RunFrameTest, FailuresWhileClosingAreReportedWithTheFirstAddress) {
  ScriptedCloser closer;
  // The closing is tried three times: the first two calls raise 61 and 57, the third finds the
  // script empty and succeeds. The status stays 53, that of the first report.
  closer.failures = {61, 57};
  frame_.SetFileCloser(&closer);
  ASSERT_TRUE(frame_.Start());
  int status = frame_.Run([]() -> int {
    g_place.place = 0x0010;
    RaiseError(53);
  });
  EXPECT_EQ(53, status);
  EXPECT_EQ(3, closer.calls);
  // All three lines show offset 0010, although the closer moves the place to 0x7777 before it
  // raises: the address is fixed by the first failure and reused.
  EXPECT_EQ(
      "\r\nFile not found in module INCJOIN  at address 1F3C:0010\r\n"
      "\r\nDisk full in module INCJOIN  at address 1F3C:0010\r\n"
      "\r\nDevice I/O error in module INCJOIN  at address 1F3C:0010\r\n",
      system_.captured);
}

TEST_F(RunFrameTest, FailureWhileClosingAfterNormalEndGivesItsStatus) {
  ScriptedCloser closer;
  closer.failures = {61};
  frame_.SetFileCloser(&closer);
  ASSERT_TRUE(frame_.Start());
  // The main routine returned 0, yet the status is 61: a failure while closing counts as the first
  // report when nothing failed before it.
  EXPECT_EQ(61, frame_.Run([] { return 0; }));
  EXPECT_NE(std::string::npos, system_.captured.find("Disk full in module INCJOIN  at address"));
}

// Repeating the close until it succeeds would never finish here, so Run has to give up at some
// point. The test passes by returning at all, with the status of the first failure.
TEST_F(RunFrameTest, EndlessCloseFailuresStillEnd) {
  class AlwaysFails : public FileCloser {
   public:
    void CloseAll() override { RaiseError(57); }
  } closer;
  frame_.SetFileCloser(&closer);
  ASSERT_TRUE(frame_.Start());
  EXPECT_EQ(57, frame_.Run([] { return 0; }));
}

TEST_F(RunFrameTest, ReportIsWrittenInOneWrite) {
  ASSERT_TRUE(frame_.Start());
  // Counted after Start, so that only the writes of the failing run are compared. Splitting the
  // report into several writes would raise the difference above 2.
  long before = system_.count(Call::kWrite);
  frame_.Run([]() -> int {
    g_place.place = 0x2102;
    RaiseError(53);
  });
  // The report, then its line on standard error.
  EXPECT_EQ(2, system_.count(Call::kWrite) - before);
  EXPECT_EQ("\r\nFile not found in module INCJOIN  at address 1F3C:2102\r\n", system_.captured);
  EXPECT_EQ("incjoin: error 53 (File not found)\n", system_.captured_errors);
}

TEST_F(RunFrameTest, EveryReportIsFollowedByItsDiagnosticLine) {
  class FailingCloser : public FileCloser {
   public:
    void CloseAll() override {
      // Fails on the first call only, so the run end produces exactly one further report, this
      // time with a context that says what was being done.
      if (++calls > 1) return;
      FatalError failure = FatalError::ForError(61);
      failure.context().what = "writing out and closing '/d/out.bi' at the run end";
      throw failure;
    }
    int calls = 0;
  } closer;
  frame_.SetFileCloser(&closer);
  ASSERT_TRUE(frame_.Start());
  EXPECT_EQ(53, frame_.Run([]() -> int {
    FatalError failure = FatalError::ForError(53);
    failure.context().what = "opening include file 'a.bi' (incJoin.dat line 3)";
    failure.context().cause = "'A.BI' matches several names in another letter case";
    throw failure;
  }));
  // What was being done follows a colon and the likely cause a semicolon. The second line has no
  // cause and so ends after the file name.
  EXPECT_EQ(
      "incjoin: error 53 (File not found): opening include file 'a.bi' (incJoin.dat line 3); "
      "'A.BI' matches several names in another letter case\n"
      "incjoin: error 61 (Disk full): writing out and closing '/d/out.bi' at the run end\n",
      system_.captured_errors);
  // Standard output holds the two reports alone, as before.
  EXPECT_EQ(FormatReport(ErrorMessage(53), FailureAddress{kMergeCodeUnit, 0}).size(),
            system_.captured.find("\r\nDisk full"));
}

// Each part of the context is optional and brings its own separator, so a cause without an action
// follows the message directly. An internal message is named by its text alone, without "error"
// and a number.
TEST(DescribeFailureTest, Forms) {
  EXPECT_EQ("error 62 (Input past end of file)", DescribeFailure(ErrorMessage(62), {}));
  EXPECT_EQ("error 200 (Unprintable error): reading x",
            DescribeFailure(ErrorMessage(200), {"reading x", "", ""}));
  EXPECT_EQ("String space corrupt; c", DescribeFailure(kStringSpaceCorrupt, {"", "c", ""}));
}

TEST_F(RunFrameTest, FailedWritesOfTheReportAreIgnored) {
  // The fault stays in force for later writes too, so neither the report nor its diagnostic line
  // gets out. The status must still be 53.
  system_.Add(Fail(Call::kWrite, 1, SystemReason::kBrokenPipe).Sticky());
  ASSERT_TRUE(frame_.Start());
  EXPECT_EQ(53, frame_.Run([]() -> int { RaiseError(53); }));
  EXPECT_EQ("", system_.captured);
}

TEST_F(RunFrameTest, NoPromptUnlessBothStreamsAreTerminals) {
  system_.SetTerminalAnswer(1, true);  // output a terminal, input not
  ASSERT_TRUE(frame_.Start());
  frame_.Run([]() -> int { RaiseError(53); });
  EXPECT_EQ(std::string::npos, system_.captured.find("Hit any key"));
  EXPECT_EQ(0, system_.count(Call::kWaitForKey));
}

// What the system does with the signals or console events themselves (the handlers SetBreaks
// installs, what the Restore calls put back, a signal ignored at the start) is the system's
// own matter: system_posix_test.cpp and system_windows_test.cpp try it. Here, what the frame
// asks of the system, on every platform.

// A double that keeps the handling of break keys last asked for.
class BreaksKept : public FaultySystem {
 public:
  using FaultySystem::FaultySystem;
  // Records the request and then passes it on, so that the base class keeps its own account for
  // signal_handling_put_back and the call counts.
  SystemReason SetBreaks(Breaks breaks) override {
    asked.push_back(breaks);
    return FaultySystem::SetBreaks(breaks);
  }
  std::vector<Breaks> asked;
};

TEST_F(RunFrameTest, StartUpFailureWhenSignalsCannotBeSetPutsBackWhatWasSet) {
  // Either of the two signal set-ups may fail, and what the other one changed must not stay
  // changed.
  for (Fault fault : {Fail(Call::kIgnoreBrokenPipe, 1, SystemReason::kOther),
                      Fail(Call::kSetBreaks, 1, SystemReason::kOther)}) {
    FaultySystem system(real_);
    system.Capture(1);
    system.Add(fault);
    {
      // The inner block ends the frame's life before the second check: the handling must be back
      // when Start returns false, and still be so after the destructor.
      RunFrame frame(system);
      EXPECT_FALSE(frame.Start());
      EXPECT_EQ("\r\nError during run-time initialization\r\n", system.captured);
      EXPECT_TRUE(system.signal_handling_put_back()) << static_cast<int>(fault.call);
    }
    EXPECT_TRUE(system.signal_handling_put_back()) << static_cast<int>(fault.call);
  }
}

// The run's set-up can fail after the start (no memory for the string space): the frame puts
// back what the start changed then too, and again at its end would do nothing more.
TEST_F(RunFrameTest, StartUpFailureAfterTheStartPutsBackWhatTheStartChanged) {
  {
    RunFrame frame(system_);
    ASSERT_TRUE(frame.Start());
    EXPECT_FALSE(system_.signal_handling_put_back());
    EXPECT_EQ(255, frame.StartUpFailure(message::kStartUpOutOfMemory));
    EXPECT_TRUE(system_.signal_handling_put_back());
  }
  // Checked after the destructor, which must not restore a second time what the start-up failure
  // already put back.
  EXPECT_EQ(1, system_.count(Call::kRestoreBreaks));
  EXPECT_EQ(1, system_.count(Call::kRestoreBrokenPipe));
}

TEST_F(RunFrameTest, InterruptAndTerminateAreCaughtDuringTheRunAndPutBackAfter) {
  BreaksKept system(real_);
  system.Capture(1);
  system.SetTerminalAnswer(0, false);
  system.SetTerminalAnswer(1, false);
  std::vector<Breaks> during;
  bool put_back_during = true;
  {
    RunFrame frame(system);
    ASSERT_TRUE(frame.Start());
    frame.Run([&] {
      // Copied while the main routine runs, since the state after the run could not show what was
      // in force during it.
      during = system.asked;
      put_back_during = system.signal_handling_put_back();
      return 0;
    });
  }
  EXPECT_EQ(std::vector<Breaks>{Breaks::kInterrupt}, during);
  EXPECT_FALSE(put_back_during);
  EXPECT_TRUE(system.signal_handling_put_back());
  EXPECT_EQ(1, system.count(Call::kRestoreBreaks));
}

TEST_F(RunFrameTest, InterruptedRunClosesItsFilesAndReportsNothing) {
  system_.CaptureErrors();
  // Both streams terminals: an interrupted run shows no exit prompt all the same.
  system_.SetTerminalAnswer(0, true);
  system_.SetTerminalAnswer(1, true);
  ScriptedCloser closer;
  frame_.SetFileCloser(&closer);
  ASSERT_TRUE(frame_.Start());
  EXPECT_EQ(143, frame_.Run([&]() -> int {
    // The system records the signal first and the exception follows. The exception carries no
    // signal here, so the status 143 (128 plus 15) has to come from that record.
    system_.Interrupt(InterruptedBy::kTermination);
    throw Interruption();
  }));
  EXPECT_EQ("", system_.captured);
  EXPECT_EQ("incjoin: interrupted\n", system_.captured_errors);
  EXPECT_EQ(1, closer.calls);
  EXPECT_EQ(0, system_.count(Call::kWaitForKey)) << "no exit prompt";
}

TEST_F(RunFrameTest, FailureThatASignalOvertookIsNotReported) {
  system_.CaptureErrors();
  ScriptedCloser closer;
  closer.failures = {61};  // and none for the closing either
  frame_.SetFileCloser(&closer);
  ASSERT_TRUE(frame_.Start());
  EXPECT_EQ(130, frame_.Run([&]() -> int {
    // The signal is already recorded when error 53 is raised, so the interruption wins: status 130
    // (128 plus 2), and neither 53 nor the closer's 61 is reported.
    system_.Interrupt(InterruptedBy::kBreak);
    RaiseError(53);
  }));
  EXPECT_EQ("", system_.captured);
  EXPECT_EQ("incjoin: interrupted\n", system_.captured_errors);
}

// Closes nothing the first time but meets a signal, then closes.
class InterruptedCloser : public FileCloser {
 public:
  explicit InterruptedCloser(FaultySystem& system) : system_(system) {}
  void CloseAll() override {
    if (++calls == 1) {
      system_.Interrupt(InterruptedBy::kTermination);
      throw Interruption();
    }
  }
  int calls = 0;

 private:
  FaultySystem& system_;
};

TEST_F(RunFrameTest, SignalWhileTheFilesAreClosedEndsTheRunAsInterrupted) {
  system_.CaptureErrors();
  InterruptedCloser closer(system_);
  frame_.SetFileCloser(&closer);
  ASSERT_TRUE(frame_.Start());
  // The main routine ended normally with 0, but the interruption met while closing replaces that
  // status with 143.
  EXPECT_EQ(143, frame_.Run([] { return 0; }));
  EXPECT_EQ(2, closer.calls) << "the other files are still closed";
  EXPECT_EQ("incjoin: interrupted\n", system_.captured_errors);
}

TEST_F(RunFrameTest, SecondRunInALockedDirectoryStopsBeforeItsMainRoutine) {
  TempDir dir;
  RealSystem other_system;
  RunFrame first(other_system);
  bool second_ran = false;
  int second_status = -1;
  first.Run([&] {
    first.LockDirectory(dir.path());
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // lambda that returns int.
    EXPECT_TRUE(frame_.Start());
    // The second run is nested in the first one's main routine, so the first lock is surely held.
    // The refusal is raised inside Run, which turns it into the report and status 70 and skips the
    // rest of the lambda.
    second_status = frame_.Run([&] {
      frame_.LockDirectory(dir.path());
      second_ran = true;
      return 0;
    });
    return 0;
  });
  EXPECT_EQ(70, second_status);
  EXPECT_FALSE(second_ran);
  EXPECT_EQ(FormatReport(ErrorMessage(70), FailureAddress{kMergeCodeUnit, kDirectoryLockPlace}),
            system_.captured);
  // The refused attempt must not leave its handle on the directory open.
  EXPECT_EQ(0, system_.open_descriptors());

  // The first run's end gave the lock back.
  RunFrame third(system_);
  // `first` still exists here, so this lock can only succeed because the end of Run released the
  // earlier one, without waiting for the destructor.
  EXPECT_EQ(0, third.Run([&] {
    third.LockDirectory(dir.path());
    return 0;
  }));
}

TEST_F(RunFrameTest, DirectoryThatCannotBeLockedIsWorkedInUnguarded) {
  // Reasons that mean locking is impossible, as opposed to the lock being held by another run.
  // They cost a diagnostic line but neither the run nor its status.
  for (SystemReason error_code : {SystemReason::kNotSupported, SystemReason::kAccessRefused,
                                  SystemReason::kIoError, SystemReason::kOther}) {
    FaultySystem system(real_);
    system.Capture(1);
    system.CaptureErrors();
    system.Add(Fail(Call::kLockDirectory, 1, error_code));
    RunFrame frame(system);
    bool ran = false;
    EXPECT_EQ(0, frame.Run([&] {
      frame.LockDirectory(".");
      ran = true;
      return 0;
    })) << error_code;
    EXPECT_TRUE(ran) << error_code;
    EXPECT_EQ("", system.captured) << error_code;
    EXPECT_EQ("incjoin: cannot lock the working directory (" + std::string(ReasonText(error_code)) +
                  "), so a second run in it at the same time would go unnoticed\n",
              system.captured_errors)
        << error_code;
  }
}

}  // namespace
}  // namespace incjoin

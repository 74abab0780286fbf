// The real system's interruptions: a caught SIGINT or SIGTERM stops a call that waits,
// whether it came before the wait or during it, and any other signal does not.
#include "services/system/system.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "testing/test_support.h"

namespace incjoin {
namespace {

// A FIFO in a fresh directory, and SIGINT and SIGTERM made interruptions for the test's length.
class InterruptionTest : public testing::Test {
 protected:
  InterruptionTest() : fifo_(dir_.At("fifo")) {
    mkfifo(fifo_.c_str(), 0644);
    system_.CatchInterruption(SIGINT, &saved_interrupt_);
    system_.CatchInterruption(SIGTERM, &saved_terminate_);
  }
  ~InterruptionTest() override {
    system_.TakeInterruption();
    system_.RestoreSignal(SIGINT, saved_interrupt_);
    system_.RestoreSignal(SIGTERM, saved_terminate_);
  }

  // Sends `signal_number` to this thread from another one after `milliseconds`, while this
  // thread waits in a call; the other thread keeps the signal away from itself.
  std::thread SignalLater(int signal_number, int milliseconds) {
    pthread_t waiting = pthread_self();
    return std::thread([=] {
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, signal_number);
      pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
      struct timespec pause = {0, milliseconds * 1000000L};
      nanosleep(&pause, nullptr);
      pthread_kill(waiting, signal_number);
    });
  }

  TempDir dir_;
  std::string fifo_;
  RealSystem system_;
  struct sigaction saved_interrupt_ = {};
  struct sigaction saved_terminate_ = {};
};

TEST_F(InterruptionTest, SignalDuringAWaitingReadStopsItAndTheCallsAfterUntilTaken) {
  // A writer that writes nothing: the read waits.
  int writer = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  int reader = system_.Open(fifo_, O_RDONLY, 0);
  ASSERT_GE(reader, 0);
  char byte;
  std::thread sender = SignalLater(SIGTERM, 50);
  EXPECT_EQ(-EINTR, system_.Read(reader, &byte, 1));
  sender.join();
  // Still interrupted: calls that would not wait are stopped too, so the run unwinds.
  EXPECT_EQ(-EINTR, system_.Write(writer, "x", 1));
  EXPECT_EQ(-EINTR, system_.Read(reader, &byte, 1));
  EXPECT_EQ(SIGTERM, system_.TakeInterruption());
  EXPECT_EQ(0, system_.TakeInterruption());
  // Taken: the calls go through again.
  EXPECT_EQ(1, system_.Write(writer, "x", 1));
  EXPECT_EQ(1, system_.Read(reader, &byte, 1));
  EXPECT_EQ('x', byte);
  close(reader);
  close(writer);
}

TEST_F(InterruptionTest, SignalBeforeAWaitingOpenStopsItBeforeItWaits) {
  // Nobody ever opens the FIFO for writing: an open for reading would wait for ever.
  raise(SIGINT);
  EXPECT_EQ(-EINTR, system_.Open(fifo_, O_RDONLY, 0));
  EXPECT_EQ(SIGINT, system_.TakeInterruption());
}

TEST_F(InterruptionTest, SignalDuringAWaitingOpenStopsIt) {
  std::thread sender = SignalLater(SIGINT, 50);
  EXPECT_EQ(-EINTR, system_.Open(fifo_, O_RDONLY, 0));
  sender.join();
  EXPECT_EQ(SIGINT, system_.TakeInterruption());
}

void OnOtherSignal(int) {}

TEST_F(InterruptionTest, OtherSignalsDoNotInterrupt) {
  struct sigaction other = {};
  other.sa_handler = OnOtherSignal;
  sigemptyset(&other.sa_mask);
  struct sigaction saved;
  sigaction(SIGUSR1, &other, &saved);  // without SA_RESTART: the wait sees EINTR
  int writer = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
  int reader = system_.Open(fifo_, O_RDONLY, 0);
  ASSERT_GE(reader, 0);
  std::thread sender = SignalLater(SIGUSR1, 50);
  std::thread feeder([&] {
    struct timespec pause = {0, 150 * 1000000L};
    nanosleep(&pause, nullptr);
    EXPECT_EQ(1, write(writer, "y", 1));
  });
  char byte = 0;
  EXPECT_EQ(1, system_.Read(reader, &byte, 1));
  EXPECT_EQ('y', byte);
  sender.join();
  feeder.join();
  EXPECT_EQ(0, system_.TakeInterruption());
  sigaction(SIGUSR1, &saved, nullptr);
  close(reader);
  close(writer);
}

}  // namespace
}  // namespace incjoin

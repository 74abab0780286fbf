/*
 * Checks the POSIX system layer against the real kernel: errno and termios translation as plain
 * functions, then a RealSystem working on temporary directories, a pseudo-terminal, a FIFO and the
 * process's own signal handlers. Signal dispositions belong to the whole process, so the signal
 * tests record what they found and compare or put it back at the end. The interruption tests share
 * a fixture that turns signals into interruptions: a helper thread signals the waiting one, the
 * system call returns kInterrupted, and TakeInterruption tells the cause and clears it. Until it
 * is taken, later reads and writes are stopped too, so each test takes it before it expects a
 * transfer to succeed.
 */
#include "services/system/system_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "testing/test_support.h"

namespace incjoin {
namespace {

// The rows show which errors the callers cannot tell apart: ENOENT is a missing file but ENOTDIR a
// missing directory, while EISDIR and EBADF count as refused access. The last two rows, EINVAL and
// EFBIG, fix the fallback kOther for real errors without a reason of their own.
TEST(SystemPosixTest, ErrnoReasons) {
  struct Case {
    int error;
    SystemReason reason;
  };
  // On Linux EAGAIN and EWOULDBLOCK are the same number, so their two rows must carry the same
  // reason. A list of rows can hold both names, where two case labels of one switch could not.
  const Case cases[] = {
      {0, SystemReason::kNone},
      {ENOENT, SystemReason::kMissingFile},
      {ENOTDIR, SystemReason::kMissingDirectory},
      {ELOOP, SystemReason::kLoop},
      {EACCES, SystemReason::kAccessRefused},
      {EPERM, SystemReason::kAccessRefused},
      {EISDIR, SystemReason::kAccessRefused},
      {EBADF, SystemReason::kAccessRefused},
      {ETXTBSY, SystemReason::kSharingConflict},
      {EBUSY, SystemReason::kSharingConflict},
      {EAGAIN, SystemReason::kSharingConflict},
      {EWOULDBLOCK, SystemReason::kSharingConflict},
      {EROFS, SystemReason::kWriteProtected},
      {EMFILE, SystemReason::kTooManyOpenFiles},
      {ENFILE, SystemReason::kTooManyOpenFiles},
      {ENOSPC, SystemReason::kNoSpace},
      {EDQUOT, SystemReason::kNoSpace},
      {EIO, SystemReason::kIoError},
      {ENXIO, SystemReason::kNoDevice},
      {ENODEV, SystemReason::kNoDevice},
      {ENOMEDIUM, SystemReason::kNotReady},
      {EMEDIUMTYPE, SystemReason::kMediaError},
      {ENAMETOOLONG, SystemReason::kBadName},
      {EEXIST, SystemReason::kExists},
      {EPIPE, SystemReason::kBrokenPipe},
      {EINTR, SystemReason::kInterrupted},
      {ETIMEDOUT, SystemReason::kTimedOut},
      {ENOTTY, SystemReason::kNotATerminal},
      {ENOLCK, SystemReason::kNotSupported},
      {EOPNOTSUPP, SystemReason::kNotSupported},
      {ENOSYS, SystemReason::kNotSupported},
      {EINVAL, SystemReason::kOther},
      {EFBIG, SystemReason::kOther},
  };
  for (const Case& c : cases) EXPECT_EQ(c.reason, ReasonOfErrno(c.error)) << c.error;
}

// Collects the termios code of each supported speed in a set. Two speeds translated to one code
// would leave the set smaller than kSerialSpeeds, so a copied line in the translation shows up as
// a wrong count.
TEST(SystemPosixTest, EverySerialSpeedHasItsOwnCode) {
  std::set<speed_t> codes;
  for (int speed : kSerialSpeeds) {
    SerialLine line;
    line.speed = speed;
    termios port = {};
    ASSERT_TRUE(ApplySerialLine(line, &port)) << speed;
    // B0 asks the driver to hang up, and it is also what the zeroed termios holds on Linux. Seeing
    // another code therefore proves that the speed was really stored.
    EXPECT_NE(B0, cfgetospeed(&port)) << speed;
    codes.insert(cfgetospeed(&port));
  }
  EXPECT_EQ(std::size(kSerialSpeeds), codes.size());
  // Any other speed changes nothing.
  SerialLine line;
  // 9601 is one above a supported speed, so a translation that rounded to the nearest speed would
  // wrongly accept it.
  line.speed = 9601;
  termios port = {};
  // Raw transfer clears ICANON. The flag is set beforehand so that its survival shows that the
  // refusal comes before the port is touched.
  port.c_lflag = ICANON;
  EXPECT_FALSE(ApplySerialLine(line, &port));
  EXPECT_EQ(static_cast<tcflag_t>(ICANON), port.c_lflag);
}

// Each row gives a line's settings and the termios bits they must become. The empty row fixes the
// defaults of SerialLine: 300 baud, 7 data bits, even parity, one stop bit. The last row sets both
// trailing flags, which turns hardware flow control on and CLOCAL off, so the modem's carrier line
// counts.
TEST(SystemPosixTest, SerialLineSettingsAsTermios) {
  struct Case {
    // Used only to label a failure; the test does not parse it, so it must be kept in step with
    // `line` by hand.
    const char* text;  // the option text of COM1: the settings stand for
    SerialLine line;
    speed_t speed;
    tcflag_t size;
    // PARENB alone is even parity and PARODD makes it odd. With CMSPAR the parity bit is constant
    // instead: mark with PARODD (the 'M' row), space without it (the 'S' row).
    tcflag_t parity;
    bool two_stop_bits;
    bool hardware_flow;
    bool local;
  };
  const Case cases[] = {
      {"9600,N,8,1", {9600, 'N', 8, 1}, B9600, CS8, 0, false, false, true},
      {"1200,O,7,2", {1200, 'O', 7, 2}, B1200, CS7, PARENB | PARODD, true, false, true},
      {"", {}, B300, CS7, PARENB, false, false, true},
      {"300,S,5,1", {300, 'S', 5, 1}, B300, CS5, PARENB | CMSPAR, false, false, true},
      {"300,M,6,1", {300, 'M', 6, 1}, B300, CS6, PARENB | CMSPAR | PARODD, false, false, true},
      {"9600,N,8,1,CS500,CD100", {9600, 'N', 8, 1, true, true}, B9600, CS8, 0, false, true, false},
  };
  for (const Case& c : cases) {
    termios port = {};
    // Starts as a terminal with line editing and echo, so that the check below proves both were
    // switched off and not merely absent.
    port.c_lflag = ICANON | ECHO;
    ASSERT_TRUE(ApplySerialLine(c.line, &port)) << c.text;
    EXPECT_EQ(c.speed, cfgetospeed(&port)) << c.text;
    EXPECT_EQ(c.speed, cfgetispeed(&port)) << c.text;
    // The size is a field of several bits, and CS5 is 0 on Linux, so it has to be compared under
    // the CSIZE mask; testing for a single bit could not find it.
    EXPECT_EQ(c.size, port.c_cflag & CSIZE) << c.text;
    EXPECT_EQ(c.parity, port.c_cflag & (PARENB | PARODD | CMSPAR)) << c.text;
    EXPECT_EQ(c.two_stop_bits, (port.c_cflag & CSTOPB) != 0) << c.text;
    EXPECT_EQ(c.hardware_flow, (port.c_cflag & CRTSCTS) != 0) << c.text;
    EXPECT_EQ(c.local, (port.c_cflag & CLOCAL) != 0) << c.text;
    EXPECT_EQ(0u, port.c_lflag & (ICANON | ECHO)) << c.text;
    // With line editing off, VMIN decides when a read returns: 1 makes a blocking read wait for at
    // least one byte.
    EXPECT_EQ(1, port.c_cc[VMIN]) << c.text;
  }
}

// The open kinds of the tool as the system takes them: creation, exclusive creation, links
// not followed, and the handle's position.
TEST(SystemPosixTest, OpenKinds) {
  TempDir dir;
  RealSystem system;
  OpenRequest create;
  create.access = OpenRequest::kReadWrite;
  create.creation = OpenRequest::kCreateIfMissing;
  Handle handle = kNoHandle;
  ASSERT_EQ(SystemReason::kNone, system.Open(dir.At("f"), create, &handle));
  size_t stored = 0;
  ASSERT_EQ(SystemReason::kNone, system.Write(handle, "abcdef", 6, &stored));
  EXPECT_EQ(6u, stored);
  ASSERT_EQ(SystemReason::kNone, system.SeekTo(handle, 2));
  char bytes[8] = {};
  size_t got = 0;
  // Asks for 8 bytes from position 2 of a 6-byte file: the 4 left are delivered, and a short read
  // is a success whose length is in `got`.
  ASSERT_EQ(SystemReason::kNone, system.Read(handle, bytes, sizeof bytes, &got));
  EXPECT_EQ("cdef", std::string(bytes, got));
  ASSERT_EQ(SystemReason::kNone, system.Truncate(handle, 3));
  FileStatus status;
  ASSERT_EQ(SystemReason::kNone, system.HandleStatus(handle, &status));
  EXPECT_EQ(3, status.size);
  EXPECT_EQ(FileStatus::kRegular, status.kind);
  EXPECT_FALSE(status.read_only);
  EXPECT_EQ(SystemReason::kNone, system.Close(handle));

  OpenRequest fresh = create;
  fresh.creation = OpenRequest::kCreateNew;
  EXPECT_EQ(SystemReason::kExists, system.Open(dir.At("f"), fresh, &handle));
  ASSERT_EQ(0, symlink(dir.At("nowhere").c_str(), dir.At("link").c_str()));
  // The link's target does not exist, yet exclusive creation fails: the link itself already holds
  // the name. Following it would have created "nowhere" outside the name asked for, which the next
  // check rules out.
  EXPECT_EQ(SystemReason::kExists, system.Open(dir.At("link"), fresh, &handle));
  EXPECT_FALSE(dir.Exists("nowhere"));

  OpenRequest own;
  own.follow_links = false;
  ASSERT_EQ(0, symlink(dir.At("f").c_str(), dir.At("to-f").c_str()));
  // With follow_links off, a link as the last part of the path is an error (ELOOP), even though
  // its target is an ordinary file that could be opened.
  EXPECT_EQ(SystemReason::kLoop, system.Open(dir.At("to-f"), own, &handle));
  EXPECT_EQ(SystemReason::kMissingFile, system.Open(dir.At("missing"), own, &handle));
  // "f" is a regular file, so a path going through it fails with ENOTDIR, which is told apart from
  // the ENOENT of the line before.
  EXPECT_EQ(SystemReason::kMissingDirectory, system.Open(dir.At("f/g"), own, &handle));
  // LinkStatus describes the link itself; Status, further down, follows it and finds the regular
  // file.
  ASSERT_EQ(SystemReason::kNone, system.LinkStatus(dir.At("to-f"), &status));
  EXPECT_EQ(FileStatus::kSymbolicLink, status.kind);
  std::string text;
  ASSERT_EQ(SystemReason::kNone, system.ReadLink(dir.At("to-f"), &text));
  EXPECT_EQ(dir.At("f"), text);
  ASSERT_EQ(0, symlink("../up/gone.bi", dir.At("relative").c_str()));
  ASSERT_EQ(SystemReason::kNone, system.ReadLink(dir.At("relative"), &text));
  EXPECT_EQ("../up/gone.bi", text) << "the text as made, for a link that leads nowhere too";
  EXPECT_EQ(SystemReason::kMissingFile, system.ReadLink(dir.At("missing"), &text));
  EXPECT_NE(SystemReason::kNone, system.ReadLink(dir.At("f"), &text)) << "no link";
  ASSERT_EQ(SystemReason::kNone, system.Status(dir.At("to-f"), &status));
  EXPECT_EQ(FileStatus::kRegular, status.kind);
  // Removes the link and not what it points to: "f" must still be there, and a second removal
  // finds nothing.
  EXPECT_EQ(SystemReason::kNone, system.Remove(dir.At("to-f")));
  EXPECT_TRUE(dir.Exists("f"));
  EXPECT_EQ(SystemReason::kMissingFile, system.Remove(dir.At("to-f")));
}

// A directory's lock is exclusive and lasts until its handle is closed; it leaves no file.
TEST(SystemPosixTest, DirectoryLock) {
  TempDir dir;
  RealSystem system;
  Handle first = kNoHandle;
  Handle second = kNoHandle;
  ASSERT_EQ(SystemReason::kNone, system.LockDirectory(dir.path(), &first));
  // The second attempt comes from the same process and the same RealSystem and still conflicts, so
  // the lock belongs to the open handle, not to the process. It also has to fail at once: a call
  // that waited would hang here, since `first` is closed only later.
  EXPECT_EQ(SystemReason::kSharingConflict, system.LockDirectory(dir.path(), &second));
  std::vector<std::string> names;
  ASSERT_EQ(SystemReason::kNone, system.ListDirectory(dir.path(), &names));
  // An empty list shows two things: the lock makes no entry in the directory, and the listing
  // leaves out "." and "..".
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(SystemReason::kNone, system.Close(first));
  ASSERT_EQ(SystemReason::kNone, system.LockDirectory(dir.path(), &second));
  EXPECT_EQ(SystemReason::kNone, system.Close(second));
  EXPECT_EQ(SystemReason::kMissingFile, system.LockDirectory(dir.At("missing"), &second));
}

// The settings a serial port had are put back, and a handle that is no terminal is refused.
TEST(SystemPosixTest, SerialSettingsArePutBack) {
  int master = -1;
  int slave = -1;
  // The slave side of a pseudo-terminal answers the termios calls like a port, so the test needs
  // no serial hardware.
  ASSERT_EQ(0, openpty(&master, &slave, nullptr, nullptr, nullptr));
  RealSystem system;
  termios before;
  ASSERT_EQ(0, tcgetattr(slave, &before));
  SerialLine line;
  line.speed = 9600;
  // The earlier settings are kept by the system under this handle until RestoreSerial, which takes
  // no settings from its caller.
  ASSERT_EQ(SystemReason::kNone, system.ConfigureSerial(slave, line));
  termios during;
  ASSERT_EQ(0, tcgetattr(slave, &during));
  EXPECT_EQ(static_cast<speed_t>(B9600), cfgetospeed(&during));
  EXPECT_EQ(0u, during.c_lflag & ICANON);
  EXPECT_EQ(SystemReason::kNone, system.RestoreSerial(slave));
  termios after;
  ASSERT_EQ(0, tcgetattr(slave, &after));
  EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  // Nothing kept any more: a second restore changes nothing.
  EXPECT_EQ(SystemReason::kNone, system.RestoreSerial(slave));
  close(master);
  close(slave);

  TempDir dir;
  dir.Write("plain", "");
  Handle handle = kNoHandle;
  // A default request opens an existing file. Being no terminal, it gives ENOTTY for the settings
  // and a width of 0.
  ASSERT_EQ(SystemReason::kNone, system.Open(dir.At("plain"), OpenRequest(), &handle));
  EXPECT_EQ(SystemReason::kNotATerminal, system.ConfigureSerial(handle, line));
  EXPECT_FALSE(system.IsTerminal(handle));
  EXPECT_EQ(0, system.TerminalWidth(handle));
  system.Close(handle);
}

// Each Restore puts back what its call found the first time; a second Restore does nothing.
TEST(SystemPosixTest, SignalHandlingIsPutBack) {
  struct sigaction before_pipe;
  struct sigaction before_interrupt;
  struct sigaction before_terminate;
  struct sigaction before_hangup;
  // A null new action makes sigaction only report the current one, so these calls change nothing.
  sigaction(SIGPIPE, nullptr, &before_pipe);
  sigaction(SIGINT, nullptr, &before_interrupt);
  sigaction(SIGTERM, nullptr, &before_terminate);
  sigaction(SIGHUP, nullptr, &before_hangup);
  {
    RealSystem system;
    ASSERT_EQ(SystemReason::kNone, system.IgnoreBrokenPipe());
    // The second call finds SIGPIPE already ignored. If it saved that as the earlier state, the
    // restore would leave the signal ignored for the rest of the process.
    ASSERT_EQ(SystemReason::kNone, system.IgnoreBrokenPipe());
    ASSERT_EQ(SystemReason::kNone, system.SetBreaks(Breaks::kInterrupt));
    struct sigaction now;
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_NE(before_hangup.sa_handler, now.sa_handler) << "a hangup stops the run";
    // Changes the kind of break without a restore between. What RestoreBreaks puts back must still
    // be the state before kInterrupt, not the handler installed by it.
    ASSERT_EQ(SystemReason::kNone, system.SetBreaks(Breaks::kIgnored));
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(SIG_IGN, now.sa_handler);
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(SIG_IGN, now.sa_handler);
    EXPECT_EQ(SystemReason::kNone, system.RestoreBreaks());
    EXPECT_EQ(SystemReason::kNone, system.RestoreBrokenPipe());
    EXPECT_EQ(SystemReason::kNone, system.RestoreBrokenPipe());
    EXPECT_EQ(SystemReason::kNone, system.RestoreBreaks());
  }
  struct sigaction after;
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(before_pipe.sa_handler, after.sa_handler);
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(before_interrupt.sa_handler, after.sa_handler);
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(before_terminate.sa_handler, after.sa_handler);
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(before_hangup.sa_handler, after.sa_handler);
}

// SetBreaks(kInterrupt) catches SIGINT and SIGTERM without SA_RESTART (a wait under way must end
// with EINTR, not go on), and RestoreBreaks puts back what was there.
TEST(SystemPosixTest, BreaksAreCaughtWithoutRestartAndPutBack) {
  // Three snapshots per signal: before, during and after. Index i stands for the same signal in
  // each array.
  struct sigaction before[2];
  const int signals[] = {SIGINT, SIGTERM};
  for (int i = 0; i < 2; ++i) sigaction(signals[i], nullptr, &before[i]);
  RealSystem system;
  ASSERT_EQ(SystemReason::kNone, system.SetBreaks(Breaks::kInterrupt));
  struct sigaction during[2];
  for (int i = 0; i < 2; ++i) sigaction(signals[i], nullptr, &during[i]);
  ASSERT_EQ(SystemReason::kNone, system.RestoreBreaks());
  for (int i = 0; i < 2; ++i) {
    struct sigaction after;
    sigaction(signals[i], nullptr, &after);
    // Needs a process that was not started with SIGINT ignored, because an ignored SIGINT stays so
    // under kInterrupt, as the next test shows.
    EXPECT_NE(SIG_IGN, during[i].sa_handler) << signals[i];
    EXPECT_NE(SIG_DFL, during[i].sa_handler) << signals[i];
    EXPECT_EQ(0, during[i].sa_flags & SA_RESTART) << signals[i];
    EXPECT_EQ(before[i].sa_handler, after.sa_handler) << signals[i];
  }
}

// A shell starts a background job with SIGINT ignored, so that Ctrl-C does not reach it: it
// stays ignored while breaks interrupt, and after.
TEST(SystemPosixTest, SignalIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before;
  sigaction(SIGINT, &ignore, &before);
  struct sigaction during;
  {
    RealSystem system;
    ASSERT_EQ(SystemReason::kNone, system.SetBreaks(Breaks::kInterrupt));
    sigaction(SIGINT, nullptr, &during);
    EXPECT_EQ(SystemReason::kNone, system.RestoreBreaks());
  }
  struct sigaction after;
  // One call does both jobs: it reads what RestoreBreaks left into `after` and puts the test
  // process's own handling back, before a failing check can be reported.
  sigaction(SIGINT, &before, &after);
  EXPECT_EQ(SIG_IGN, during.sa_handler);
  EXPECT_EQ(SIG_IGN, after.sa_handler);
}

// Its answers on the names of the system: POSIX full paths, Linux device paths, names that
// differ by letter case, the locale deciding the terminal's UTF-8, links followed by their text.
TEST(SystemPosixTest, NamesOfThePosixSystem) {
  RealSystem system;
  EXPECT_FALSE(system.NamesIgnoreCase());
  EXPECT_FALSE(system.ConsoleTakesUtf8());
  EXPECT_TRUE(system.ResolvesLinkTexts());
  const DevicePaths devices = system.DefaultDevices();
  EXPECT_EQ("/dev/ttyS0", devices.serial[0]);
  // The serial array counts from 0, as the ttyS names do.
  EXPECT_EQ("/dev/ttyS1", devices.serial[1]);
  // A printer can have several candidate paths, here the parallel port's name before the USB one.
  EXPECT_EQ((std::vector<std::string>{"/dev/lp2", "/dev/usb/lp2"}), devices.printers[2]);
}

// The real system's interruptions: a caught SIGINT or SIGTERM stops a call that waits,
// whether it came before the wait or during it, and any other signal does not.

// A FIFO in a fresh directory, and SIGINT and SIGTERM made interruptions for the test's length.
class InterruptionTest : public testing::Test {
 protected:
  // fifo_ is built from dir_, which works because members are initialised in the order of their
  // declaration: dir_ has to stay declared before fifo_.
  InterruptionTest() : fifo_(dir_.At("fifo")) {
    mkfifo(fifo_.c_str(), 0644);
    system_.SetBreaks(Breaks::kInterrupt);
  }
  ~InterruptionTest() override {
    // Drops an interruption the test left pending, so that it does not outlast the test, and then
    // gives the signals their earlier handling.
    system_.TakeInterruption();
    system_.RestoreBreaks();
  }

  // Sends `signal_number` to this thread from another one after `milliseconds`, while this
  // thread waits in a call; the other thread keeps the signal away from itself.
  std::thread SignalLater(int signal_number, int milliseconds) {
    // Taken here and copied into the lambda; inside it, pthread_self() would name the sender.
    pthread_t waiting = pthread_self();
    return std::thread([=] {
      sigset_t blocked;
      sigemptyset(&blocked);
      sigaddset(&blocked, signal_number);
      pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
      // The nanosecond field must stay below one second, so `milliseconds` has to be under 1000:
      // 50 becomes 50,000,000.
      struct timespec pause = {0, milliseconds * 1000000L};
      nanosleep(&pause, nullptr);
      pthread_kill(waiting, signal_number);
    });
  }

  TempDir dir_;
  std::string fifo_;
  RealSystem system_;
};

// The default request opens for reading, follows links and creates nothing.
constexpr OpenRequest kReading;

TEST_F(InterruptionTest, SignalDuringAWaitingReadStopsItAndTheCallsAfterUntilTaken) {
  // A writer that writes nothing: the read waits.
  int writer = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  Handle reader = kNoHandle;
  // The writer opened above lets this open return at once. While it stays open, a read finds the
  // FIFO empty and waits, where without a writer it would report the end of the data.
  ASSERT_EQ(SystemReason::kNone, system_.Open(fifo_, kReading, &reader));
  char byte;
  size_t moved = 0;
  std::thread sender = SignalLater(SIGTERM, 50);
  EXPECT_EQ(SystemReason::kInterrupted, system_.Read(reader, &byte, 1, &moved));
  sender.join();
  // Still interrupted: calls that would not wait are stopped too, so the run unwinds.
  EXPECT_EQ(SystemReason::kInterrupted, system_.Write(writer, "x", 1, &moved));
  EXPECT_EQ(SystemReason::kInterrupted, system_.Read(reader, &byte, 1, &moved));
  EXPECT_EQ(SystemReason::kInterrupted, system_.WaitForKey(reader));
  // Taking returns the cause and clears it, so the second call answers kNone.
  EXPECT_EQ(InterruptedBy::kTermination, system_.TakeInterruption());
  EXPECT_EQ(InterruptedBy::kNone, system_.TakeInterruption());
  // Taken: the calls go through again.
  ASSERT_EQ(SystemReason::kNone, system_.Write(writer, "x", 1, &moved));
  EXPECT_EQ(1u, moved);
  ASSERT_EQ(SystemReason::kNone, system_.Read(reader, &byte, 1, &moved));
  EXPECT_EQ(1u, moved);
  EXPECT_EQ('x', byte);
  close(reader);
  close(writer);
}

TEST_F(InterruptionTest, SignalBeforeAWaitingOpenStopsItBeforeItWaits) {
  // Nobody ever opens the FIFO for writing: an open for reading would wait for ever.
  raise(SIGINT);
  Handle reader = kNoHandle;
  // raise() returns only after the handler has run in this thread, so the interruption is already
  // pending when the open starts. Without a check before waiting, this call would never return.
  EXPECT_EQ(SystemReason::kInterrupted, system_.Open(fifo_, kReading, &reader));
  EXPECT_EQ(InterruptedBy::kBreak, system_.TakeInterruption());
}

// Each round opens the FIFO with no writer, so only the signal can end the wait. The cause is
// taken at the end of the round; left pending, it would stop the next open before its own signal
// came.
TEST_F(InterruptionTest, SignalDuringAWaitingOpenStopsIt) {
  const struct {
    int signal_number;
    InterruptedBy by;
  } cases[] = {
      {SIGINT, InterruptedBy::kBreak},
      {SIGTERM, InterruptedBy::kTermination},
      {SIGHUP, InterruptedBy::kHangup},
  };
  for (const auto& c : cases) {
    std::thread sender = SignalLater(c.signal_number, 50);
    Handle reader = kNoHandle;
    EXPECT_EQ(SystemReason::kInterrupted, system_.Open(fifo_, kReading, &reader))
        << c.signal_number;
    sender.join();
    EXPECT_EQ(c.by, system_.TakeInterruption()) << c.signal_number;
  }
}

// A regular file's reads and writes end on their own and are made without the guard: an
// interruption still stops them, and the descriptor's number, taken next by a FIFO, waits
// under the guard again.
TEST_F(InterruptionTest, RegularFileTransfersStopOnceInterrupted) {
  OpenRequest writing;
  writing.access = OpenRequest::kReadWrite;
  writing.creation = OpenRequest::kCreateNew;
  Handle file = kNoHandle;
  ASSERT_EQ(SystemReason::kNone, system_.Open(dir_.At("a.bi"), writing, &file));
  FileStatus status;
  ASSERT_EQ(SystemReason::kNone, system_.HandleStatus(file, &status));
  ASSERT_EQ(FileStatus::kRegular, status.kind);
  size_t moved = 0;
  ASSERT_EQ(SystemReason::kNone, system_.Write(file, "xy", 2, &moved));
  EXPECT_EQ(2u, moved);
  raise(SIGINT);
  EXPECT_EQ(SystemReason::kInterrupted, system_.Write(file, "z", 1, &moved));
  // Seeking still works while the interruption is pending. The position was 2 after the first
  // write and has to go back to 0 for the read after the interruption is taken.
  ASSERT_EQ(SystemReason::kNone, system_.SeekTo(file, 0));
  char bytes[4] = {};
  EXPECT_EQ(SystemReason::kInterrupted, system_.Read(file, bytes, sizeof bytes, &moved));
  EXPECT_EQ(InterruptedBy::kBreak, system_.TakeInterruption());
  // Up to 4 bytes are asked for and exactly "xy" comes back: the interrupted write of "z" left
  // nothing in the file, and the interrupted read did not move the position.
  ASSERT_EQ(SystemReason::kNone, system_.Read(file, bytes, sizeof bytes, &moved));
  EXPECT_EQ("xy", std::string(bytes, moved));
  // Frees the descriptor's number before the FIFO is opened; POSIX gives a new descriptor the
  // lowest free number.
  ASSERT_EQ(SystemReason::kNone, system_.Close(file));

  int writer = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  Handle reader = kNoHandle;
  ASSERT_EQ(SystemReason::kNone, system_.Open(fifo_, kReading, &reader));
  std::thread sender = SignalLater(SIGTERM, 50);
  EXPECT_EQ(SystemReason::kInterrupted, system_.Read(reader, bytes, 1, &moved));
  sender.join();
  EXPECT_EQ(InterruptedBy::kTermination, system_.TakeInterruption());
  close(reader);
  close(writer);
}

// Does nothing, but has to be a real function: an ignored signal would not end the wait with
// EINTR, and the default action of SIGUSR1 ends the process.
void OnOtherSignal(int) {}

// The read starts on an empty FIFO, SIGUSR1 arrives after about 50 ms and the byte "y" after about
// 150 ms. The read must go back to waiting after the signal and return the byte; returning at the
// signal would give an error or no data.
TEST_F(InterruptionTest, OtherSignalsDoNotInterrupt) {
  struct sigaction other = {};
  other.sa_handler = OnOtherSignal;
  sigemptyset(&other.sa_mask);
  struct sigaction saved;
  sigaction(SIGUSR1, &other, &saved);  // without SA_RESTART: the wait sees EINTR
  int writer = open(fifo_.c_str(), O_RDWR | O_CLOEXEC);
  Handle reader = kNoHandle;
  ASSERT_EQ(SystemReason::kNone, system_.Open(fifo_, kReading, &reader));
  std::thread sender = SignalLater(SIGUSR1, 50);
  // Ends the wait: without this byte a read that rightly ignores the signal would go on for ever.
  // It uses `writer` by reference, so it is joined before the descriptor is closed.
  std::thread feeder([&] {
    struct timespec pause = {0, 150 * 1000000L};
    nanosleep(&pause, nullptr);
    EXPECT_EQ(1, write(writer, "y", 1));
  });
  char byte = 0;
  size_t got = 0;
  EXPECT_EQ(SystemReason::kNone, system_.Read(reader, &byte, 1, &got));
  EXPECT_EQ(1u, got);
  EXPECT_EQ('y', byte);
  sender.join();
  feeder.join();
  EXPECT_EQ(InterruptedBy::kNone, system_.TakeInterruption());
  // Only after sender.join(): a SIGUSR1 sent once the earlier handling is back could end the
  // process.
  sigaction(SIGUSR1, &saved, nullptr);
  close(reader);
  close(writer);
}

}  // namespace
}  // namespace incjoin

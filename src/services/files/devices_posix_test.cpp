#include "services/files/devices.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "testing/faulty_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

// A pseudo-terminal whose terminal side stands in for a serial port or a character device.
class Pty {
 public:
  Pty() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty";
    path_ = ttyname(slave_);
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  const std::string& path() const { return path_; }
  termios Settings() const {
    termios settings;
    tcgetattr(slave_, &settings);
    return settings;
  }
  void MakeRaw() {
    termios settings = Settings();
    cfmakeraw(&settings);
    tcsetattr(slave_, TCSANOW, &settings);
  }
  // What the far side sends.
  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(master_, bytes.data(), bytes.size()));
  }
  // What the far side has received, waiting a little for it.
  std::string Received() {
    std::string bytes;
    struct pollfd poll_fd = {master_, POLLIN, 0};
    while (poll(&poll_fd, 1, 100) > 0) {
      char buffer[256];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// The devices over the real system: COM1 is a pseudo-terminal, the printers files of a fresh
// directory.
class DevicesPosixTest : public testing::Test {
 protected:
  DevicesPosixTest()
      : system_(real_),
        console_(system_, ConsoleSettings{}),
        devices_(system_, console_, Table()),
        files_(system_, memory_, &devices_) {
    system_.Capture(1);
    system_.SetCurrentDirectory(dir_.path());
  }

  DeviceTable Table() {
    DeviceTable table;
    table.serial[0] = pty_.path();  // COM2 stays unset: unavailable
    table.printers[0] = {dir_.At("no-such-printer"), dir_.At("printer.out")};
    table.printers[1] = {dir_.At("missing-printer")};
    dir_.Write("printer.out", "");
    return table;
  }

  TempDir dir_;
  Pty pty_;
  RealSystem real_;
  FaultySystem system_;
  Console console_;
  Devices devices_;
  StringMemory memory_;
  FileLayer files_;
};

TEST_F(DevicesPosixTest, OpenRules) {
  struct Case {
    const char* path;
    int input, output, append, binary;  // the error of each mode, 0 when it opens
  };
  const Case cases[] = {
      {"KYBD:", 0, 54, 54, 54},
      {"kybd:ignored", 0, 54, 54, 54},
      {"SCRN:", 54, 0, 54, 54},
      {"CONS:", 54, 0, 54, 54},
      {"PIPE:", 68, 68, 68, 68},
      {"LPT1:", 54, 0, 54, 54},
      {"LPT1:BIN", 54, 0, 54, 54},
      {"lpt1:  bin", 54, 0, 54, 54},
      {"LPT1:XYZ", 54, 64, 54, 54},
      {"LPT2:", 54, 68, 54, 54},
      {"LPT2:XYZ", 54, 64, 54, 54},
      {"LPT3:", 54, 68, 54, 54},
      {"COM1:", 0, 0, 0, 54},
      {"COM1:9600,N,8,1", 0, 0, 0, 54},
      {"COM1:9600,N,8,1,LF,BIN,CS0,DS0,CD0,RS", 0, 0, 0, 54},
      {"COM1:FAST", 64, 64, 64, 54},
      {"COM1:9600,X", 64, 64, 64, 54},
      {"COM1:9600,N,9", 64, 64, 64, 54},
      {"COM1:9600,N,8,1,BIN,ASC", 64, 64, 64, 54},
      {"COM2:", 68, 68, 68, 54},
  };
  const Mode modes[] = {Mode::kInput, Mode::kOutput, Mode::kAppend, Mode::kBinary};
  for (const Case& c : cases) {
    const int expected[] = {c.input, c.output, c.append, c.binary};
    for (int m = 0; m < 4; ++m) {
      EXPECT_EQ(expected[m], RaisedError([&] { files_.Open(c.path, 1, modes[m]); }))
          << c.path << " mode " << m;
      files_.Close(1);
    }
  }
  EXPECT_EQ(0, system_.open_descriptors());
}

TEST_F(DevicesPosixTest, SerialPortOnlyOnceButPrintersTwice) {
  files_.Open("COM1:", 1, Mode::kInput);
  EXPECT_EQ(55, RaisedError([&] { files_.Open("com1:9600", 2, Mode::kOutput); }));
  EXPECT_EQ(55, RaisedError([&] { files_.Open("COM1:", 2, Mode::kBinary); }));  // before the mode
  files_.Close(1);
  files_.Open("COM1:", 2, Mode::kOutput);
  files_.Close(2);

  files_.Open("LPT1:", 1, Mode::kOutput);
  files_.Open("LPT1:BIN", 2, Mode::kOutput);
  files_.WriteLine(1, "one");
  files_.WriteLine(2, "two");
  files_.WriteLine(1, "three");
  files_.Close(1);
  files_.Close(2);
  EXPECT_EQ("one\r\ntwo\r\nthree\r\n", dir_.Read("printer.out"));
}

TEST_F(DevicesPosixTest, SerialSettingsAreAppliedAndPutBack) {
  // A pseudo-terminal keeps eight data bits and no parity whatever it is asked; speed, stop
  // bits and raw transfer show. The rest is the settings' own test below.
  termios before = pty_.Settings();
  struct Case {
    const char* path;
    speed_t speed;
    bool two_stop_bits;
  };
  const Case cases[] = {
      {"COM1:9600,N,8,1", B9600, false},
      {"COM1:1200,O,7,2", B1200, true},
      {"COM1:", B300, false},
      {"COM1:19200,E,6,1.5", B19200, true},
  };
  for (const Case& c : cases) {
    files_.Open(c.path, 1, Mode::kOutput);
    termios now = pty_.Settings();
    EXPECT_EQ(c.speed, cfgetospeed(&now)) << c.path;
    EXPECT_EQ(c.two_stop_bits, (now.c_cflag & CSTOPB) != 0) << c.path;
    EXPECT_EQ(0u, now.c_lflag & (ICANON | ECHO | ISIG)) << c.path;
    EXPECT_EQ(0u, now.c_oflag & OPOST) << c.path;
    files_.Close(1);
    termios after = pty_.Settings();
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after)) << c.path;
    EXPECT_EQ(before.c_cflag, after.c_cflag) << c.path;
    EXPECT_EQ(before.c_lflag, after.c_lflag) << c.path;
    EXPECT_EQ(before.c_oflag, after.c_oflag) << c.path;
  }
}

TEST_F(DevicesPosixTest, SerialLinesEndWithCrOrCrLf) {
  files_.Open("COM1:9600,N,8,1", 1, Mode::kOutput);
  files_.WriteLine(1, "DECLARE SUB A");
  EXPECT_EQ("DECLARE SUB A\r", pty_.Received());
  files_.Close(1);
  files_.Open("COM1:9600,N,8,1,LF", 1, Mode::kOutput);
  files_.WriteLine(1, "x");
  EXPECT_EQ("x\r\n", pty_.Received());
  files_.Close(1);
}

TEST_F(DevicesPosixTest, SerialReadingLineByLine) {
  files_.Open("COM1:9600,N,8,1", 1, Mode::kInput);
  pty_.Send("DECLARE SUB A\rDIM x\r\n\x1a");
  EXPECT_EQ(0, files_.EndOfFile(1));
  EXPECT_EQ("DECLARE SUB A", files_.ReadLine(1).view());
  EXPECT_EQ("DIM x", files_.ReadLine(1).view());
  // The LF after the CR is not taken along: it begins the next line, and 0x1A ends the data.
  EXPECT_EQ("\n", files_.ReadLine(1).view());
  EXPECT_EQ(-1, files_.EndOfFile(1));
  files_.Close(1);

  files_.Open("COM1:9600,N,8,1,BIN", 1, Mode::kInput);
  pty_.Send(
      "A\r\x1a"
      "B\r");
  EXPECT_EQ("A", files_.ReadLine(1).view());
  EXPECT_EQ(
      "\x1a"
      "B",
      files_.ReadLine(1).view());
  files_.Close(1);
}

TEST_F(DevicesPosixTest, SerialLinesKeepTheirEndsWhenFilesReadLfLineEnds) {
  files_.SetLineFeedEndsLines(true);
  files_.Open("COM1:9600,N,8,1", 1, Mode::kInput);
  pty_.Send("A\rB\r\nC\r\x1a");
  EXPECT_EQ("A", files_.ReadLine(1).view());
  EXPECT_EQ("B", files_.ReadLine(1).view());
  EXPECT_EQ("\nC", files_.ReadLine(1).view());
  files_.Close(1);
}

// Each open file keeps the state of its own kind: a path of the file system its identity and
// the file on disk, a device name its device, line end and width; the system's character
// devices, the keyboard and the serial ports move each byte at once.
TEST_F(DevicesPosixTest, EachOpenFileKeepsTheStateOfItsKind) {
  dir_.Write("plain.txt", "");
  struct Case {
    std::string path;
    Mode mode;
    Transfer transfer;
    Device device;  // kNone: a file of the file system
    const char* line_end;
    int width;
  };
  const Case cases[] = {
      {"plain.txt", Mode::kInput, Transfer::kBlocks, Device::kNone, "", 0},
      {pty_.path(), Mode::kOutput, Transfer::kBytes, Device::kNone, "", 0},
      {"KYBD:", Mode::kInput, Transfer::kBytes, Device::kKeyboard, "\r\n", 0},
      {"SCRN:", Mode::kOutput, Transfer::kBlocks, Device::kScreen, "\r", kDeviceWidth},
      {"CONS:", Mode::kOutput, Transfer::kBlocks, Device::kConsole, "\r\n", 0},
      {"COM1:9600,N,8,1", Mode::kInput, Transfer::kBytes, Device::kCom1, "\r", 0},
      {"COM1:9600,N,8,1,LF", Mode::kOutput, Transfer::kBytes, Device::kCom1, "\r\n", 0},
      {"LPT1:", Mode::kOutput, Transfer::kBlocks, Device::kLpt1, "\r\n", kDeviceWidth},
  };
  for (const Case& c : cases) {
    files_.Open(c.path, 1, c.mode);
    const OpenFile& file = *files_.OpenEntry(1);
    EXPECT_EQ(c.transfer, file.transfer) << c.path;
    EXPECT_EQ(c.device != Device::kNone, IsDevice(file)) << c.path;
    if (IsDevice(file)) {
      EXPECT_EQ(c.device, DeviceOf(file).device) << c.path;
      EXPECT_EQ(c.line_end, DeviceOf(file).line_end) << c.path;
      EXPECT_EQ(c.width, DeviceOf(file).width) << c.path;
    } else {
      FileStatus status;
      ASSERT_EQ(SystemReason::kNone, real_.Status(DiskOf(file).identity, &status)) << c.path;
      EXPECT_EQ(status.volume, DiskOf(file).volume) << c.path;
      EXPECT_EQ(status.file_id, DiskOf(file).file_id) << c.path;
    }
    files_.Close(1);
  }
  // PIPE is never available, and leaves its number free.
  EXPECT_EQ(68, RaisedError([&] { files_.Open("PIPE:", 1, Mode::kOutput); }));
  EXPECT_EQ(nullptr, files_.OpenEntry(1));
}

TEST_F(DevicesPosixTest, SystemCharacterDeviceByPath) {
  pty_.MakeRaw();
  files_.Open(pty_.path(), 1, Mode::kOutput);
  files_.WriteLine(1,
                   "A\x1a"
                   "B");
  // Every byte at once, and never an end-of-file marker.
  EXPECT_EQ("AB\r\n", pty_.Received());
  EXPECT_EQ(1, files_.FileLength(1));
  files_.Close(1);

  files_.Open(pty_.path(), 1, Mode::kAppend);
  files_.WriteLine(1, "C");
  EXPECT_EQ("C\r\n", pty_.Received());
  files_.Close(1);

  files_.Open(pty_.path(), 1, Mode::kInput);
  pty_.Send("x\x1ay\r\n");
  EXPECT_EQ("x\x1ay", files_.ReadLine(1).view());
  files_.Close(1);
}

}  // namespace
}  // namespace incjoin

/*
 * Drives the named devices through the file layer, as a program would: open a device name under a
 * file number, write lines or ask for its length or end, then compare the bytes that reached the
 * in-memory system or the error number raised. Each fixture test starts with a fresh system,
 * console and device table, so output from one cannot reach another. Parsing of serial option
 * strings is tested apart, on plain strings with no system behind it.
 */
#include "services/files/devices.h"

#include <gtest/gtest.h>

#include <string>

#include "services/files/serial_options.h"
#include "testing/faulty_system.h"
#include "testing/memory_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

// The devices over a file system in memory: the printers are files, COM1 and COM2 are unset.
class DevicesTest : public testing::Test {
 protected:
  DevicesTest()
      : system_(fs_),
        console_(system_, ConsoleSettings{}),
        devices_(system_, console_, Table()),
        files_(system_, memory_, &devices_) {}

  // Runs while devices_ is being initialized, so fs_ must be declared before it. The first printer
  // lists a path that does not exist ahead of one that does, so output found in /printer.out shows
  // that the search went on to the second path.
  DeviceTable Table() {
    fs_.WriteFile("/printer.out", "");
    DeviceTable table;
    table.printers[0] = {"/no-such-printer", "/printer.out"};
    table.printers[1] = {"/missing-printer"};
    return table;
  }

  MemorySystem fs_;
  FaultySystem system_;
  Console console_;
  Devices devices_;
  StringMemory memory_;
  FileLayer files_;
};

TEST_F(DevicesTest, PrinterLines) {
  files_.Open("LPT1:", 1, Mode::kOutput);
  files_.WriteLine(1, "");
  files_.WriteLine(1, std::string(100, 'p'));  // longer than the 80 columns: written whole
  files_.WriteLine(1, "last");
  files_.Close(1);
  EXPECT_EQ("\r\n" + std::string(100, 'p') + "\r\nlast\r\n", fs_.Contents("/printer.out"));
}

TEST_F(DevicesTest, ScreenLinesGoThroughTheConsolePrinter) {
  files_.Open("SCRN:", 1, Mode::kOutput);
  files_.WriteLine(1, "abc");
  files_.WriteLine(1, std::string(100, 's'));
  EXPECT_EQ("abc\r\n" + std::string(100, 's') + "\r\n", fs_.standard_output());
  // Marks where the earlier output ends, so the next comparison covers only what follows.
  const size_t shown = fs_.standard_output().size();
  // A console line already begun: a line that does not fit the rest of 80 columns moves down.
  console_.PrintText("xyz", ItemEnd::kStay);
  // With "xyz" already on the line, 3 + 78 = 81 columns exceed 80, so a line break comes first.
  // The 100 characters above began at the first column and got none.
  files_.WriteLine(1, std::string(78, 'm'));
  EXPECT_EQ("xyz\r\n" + std::string(78, 'm') + "\r\n", fs_.standard_output().substr(shown));
  EXPECT_EQ(5, RaisedError([&] { files_.EndOfFile(1); }));
  EXPECT_EQ(5, RaisedError([&] { files_.FileLength(1); }));
  files_.Close(1);
}

TEST_F(DevicesTest, ConsoleStreamIsUntranslatedByteByByte) {
  files_.Open("CONS:", 1, Mode::kOutput);
  long writes = system_.count(Call::kWrite);
  files_.WriteLine(1, "a\nb\x1a");
  EXPECT_EQ("a\nb\x1a\r\n", fs_.standard_output());
  // Four characters plus CR and LF make six bytes, each sent by its own write.
  EXPECT_EQ(6, system_.count(Call::kWrite) - writes);
  EXPECT_EQ(54, RaisedError([&] { files_.EndOfFile(1); }));
  EXPECT_EQ(54, RaisedError([&] { files_.FileLength(1); }));
  EXPECT_EQ(62, RaisedError([&] { files_.ReadLine(1); }));
  files_.Close(1);
}

TEST_F(DevicesTest, OperationsTheDevicesLack) {
  files_.Open("KYBD:", 1, Mode::kInput);
  EXPECT_EQ(5, RaisedError([&] { files_.EndOfFile(1); }));
  EXPECT_EQ(5, RaisedError([&] { files_.FileLength(1); }));
  EXPECT_EQ(54, RaisedError([&] { files_.WriteLine(1, "x"); }));
  files_.Close(1);
  files_.Open("LPT1:", 2, Mode::kOutput);
  EXPECT_EQ(5, RaisedError([&] { files_.EndOfFile(2); }));
  EXPECT_EQ(5, RaisedError([&] { files_.FileLength(2); }));
  files_.Close(2);
}

TEST(SerialOptionsTest, Parsing) {
  struct Case {
    const char* text;
    bool valid;
    int speed;
    char parity;
    int data_bits;
    int stop_bits;
  };
  // Empty fields keep the defaults, letter case and blanks do not matter, and 1.5 stop bits are
  // stored as 2. BIN with ASC is refused.
  const Case cases[] = {
      {"", true, 300, 'E', 7, 1},
      {"9600,N,8,1", true, 9600, 'N', 8, 1},
      {" 2400 , o , 7 , 2 ", true, 2400, 'O', 7, 2},
      {"115200,m,5,1.5", true, 115200, 'M', 5, 2},
      {",,,", true, 300, 'E', 7, 1},
      {"9600,N,8,1,LF,BIN,RS,CS,DS500,CD0,OP,RB256,TB512,PE", true, 9600, 'N', 8, 1},
      {"9601", false, 0, 0, 0, 0},
      {"9600,Y", false, 0, 0, 0, 0},
      {"9600,N,4", false, 0, 0, 0, 0},
      {"9600,N,8,3", false, 0, 0, 0, 0},
      {"9600,N,8,1,XX", false, 0, 0, 0, 0},
      {"9600,N,8,1,CS12X", false, 0, 0, 0, 0},
      {"9600,N,8,1,BIN,ASC", false, 0, 0, 0, 0},
      {"LF", false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so that no case inherits values parsed by the one before.
    SerialSettings settings;
    EXPECT_EQ(c.valid, ParseSerialOptions(c.text, &settings)) << c.text;
    // The zeros in the refused rows are fillers and are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(c.speed, settings.line.speed) << c.text;
    EXPECT_EQ(c.parity, settings.line.parity) << c.text;
    EXPECT_EQ(c.data_bits, settings.line.data_bits) << c.text;
    EXPECT_EQ(c.stop_bits, settings.line.stop_bits) << c.text;
  }
  SerialSettings settings;
  ASSERT_TRUE(ParseSerialOptions("9600,N,8,1,lf,bin,cs1000", &settings));
  EXPECT_TRUE(settings.line_feed);
  EXPECT_TRUE(settings.binary);
  EXPECT_TRUE(settings.line.clear_to_send);
  // No CD option was given, so this flag must stay off.
  EXPECT_FALSE(settings.line.carrier_detect);
}

}  // namespace
}  // namespace incjoin

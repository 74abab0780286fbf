// The option text of a serial port: "speed,parity,data,stop" followed by
// options, every field optional, as in COM1:9600,N,8,1,LF.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace incjoin {

/// A serial port's line settings, as the option text gives them.
struct SerialSettings {
  /// Bits per second.
  int speed = 300;
  /// N, E, O, S (space) or M (mark).
  char parity = 'E';
  /// 5 to 8.
  int data_bits = 7;
  /// 1 or 2 (1.5 is taken as 2).
  int stop_bits = 1;
  /// LF: an LF follows each CR written.
  bool line_feed = false;
  /// BIN: 0x1A read is an ordinary byte (ASC, the default: it ends the data).
  bool binary = false;
  /// CS with a time other than 0: wait for clear-to-send (hardware flow control).
  bool clear_to_send = false;
  /// CD with a time other than 0: honour the carrier-detect line.
  bool carrier_detect = false;
  /// PE: check the parity of received bytes.
  bool parity_check = false;
};

/// One field of a device's option text: without surrounding spaces, a to z made upper case.
std::string OptionField(std::string_view text);

/// Reads an option text; false when it is malformed.
bool ParseSerialOptions(std::string_view text, SerialSettings* settings);

/// Changes `port` (as read from the port) to raw transfer with the given settings.
void ApplySerialSettings(const SerialSettings& settings, termios* port);

}  // namespace incjoin

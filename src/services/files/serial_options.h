// The option text of a serial port: "speed,parity,data,stop" followed by
// options, every field optional, as in COM1:9600,N,8,1,LF.
#pragma once

#include <string>
#include <string_view>

#include "services/system/system.h"

namespace incjoin {

/// A serial port's settings, as the option text gives them.
struct SerialSettings {
  /// The line: speed, parity, data and stop bits (1.5 is taken as 2), the handshake lines.
  SerialLine line;
  /// LF: an LF follows each CR written.
  bool line_feed = false;
  /// BIN: 0x1A read is an ordinary byte (ASC, the default: it ends the data).
  bool binary = false;
};

/// One field of a device's option text: without surrounding spaces, a to z made upper case.
std::string OptionField(std::string_view text);

/// Reads an option text; false when it is malformed.
bool ParseSerialOptions(std::string_view text, SerialSettings* settings);

}  // namespace incjoin

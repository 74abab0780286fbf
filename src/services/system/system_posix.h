// The pieces of the POSIX implementation of RealSystem that its tests look at.
#pragma once

#include "services/system/system.h"

struct termios;  // the terminal settings of <termios.h>

namespace incjoin {

/// The reason for errno value `error` (kNone for 0, kOther for a value the table lacks).
SystemReason ReasonOfErrno(int error);

/// Changes `port` (as read from the port) to raw transfer with `line`'s settings; false (and
/// `port` unchanged) for a speed not in kSerialSpeeds.
bool ApplySerialLine(const SerialLine& line, termios* port);

}  // namespace incjoin

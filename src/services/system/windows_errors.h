// The Windows system's error codes (GetLastError) mapped onto the file layer's reasons.
// A plain function over numbers, so it builds and is tested on every platform.
#pragma once

#include <cstdint>

#include "services/system/system_reason.h"

namespace incjoin {

/// The reason for Windows error `code`; kOther for a code the table does not hold.
SystemReason WindowsErrorReason(uint32_t code);

}  // namespace incjoin

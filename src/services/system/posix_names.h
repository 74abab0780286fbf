// The names of a POSIX system, shared by the POSIX RealSystem and the file system in memory
// (whose paths are POSIX paths on every platform the tool is built for).
#pragma once

#include <string>
#include <string_view>

#include "services/system/system.h"

namespace incjoin {

/// FullPath for a POSIX system: a path that does not begin with a separator ("/" or "\\") is
/// taken from `base`'s current directory, asked only then (kNoDevice when unknown); "/" between
/// the components, a trailing separator kept; kBadName for an empty path, a refused byte, ".."
/// above the root, or a result of PATH_MAX (4096) bytes or more.
SystemReason PosixFullPath(std::string_view path, PathBase& base, std::string* full,
                           bool* has_wildcard);

/// The device paths of a Linux system: /dev/ttyS0 and /dev/ttyS1; /dev/lpN, then /dev/usb/lpN.
DevicePaths PosixDevicePaths();

}  // namespace incjoin

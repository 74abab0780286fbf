// How the system's refusals (errno values) map onto the file layer's reasons
// and error numbers.
//
// EINTR is no refusal: the seam reports it only when a caught SIGINT or SIGTERM
// stopped the call (see System), so each mapping below throws Interruption for
// it instead of giving a reason or a number, and no interrupted call ever
// becomes an error report.
#pragma once

namespace incjoin {

/// Throws Interruption when `error` is EINTR (the call was interrupted); nothing otherwise.
void PassInterruption(int error);

/// Why the system refused to open a file.
enum class Refusal {
  /// A directory on the path does not exist.
  kMissingDirectory,
  /// The file does not exist (its directory does).
  kMissingFile,
  /// Access refused; see AccessError for 70 or 75.
  kAccessRefused,
  /// A device-level failure; see DeviceError for the number.
  kDeviceFailure,
  /// Any other reason, the limit on open files among them.
  kOther,
};

/// The reason an open refused with `error`; ENOENT counts as a missing file (the caller
/// tells a missing directory apart), ENOTDIR and ELOOP (a loop of symbolic links) as a
/// missing directory.
Refusal ClassifyOpenRefusal(int error);

/// The error number of a device-level failure (57, 68, 70, 71, 72), or 0 when `error` is none.
int DeviceError(int error);

/// 70 for a sharing or lock conflict or a write-protected medium, else 75.
int AccessError(int error);

/// The error number for a read or a write-out the system refused (a short write is 61).
int TransferError(int error);

}  // namespace incjoin

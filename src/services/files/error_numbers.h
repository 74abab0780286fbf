// How the system's refusals (SystemReason) map onto the file layer's reasons and error numbers.
//
// kInterrupted is no refusal: the seam reports it only when a break key or a request to end
// the program stopped the call (see System), so each mapping below throws Interruption for it
// instead of giving a reason or a number, and no interrupted call ever becomes an error report.
#pragma once

#include "services/system/system_reason.h"

namespace incjoin {

/// Throws Interruption when `reason` is kInterrupted (the call was interrupted); nothing
/// otherwise.
void PassInterruption(SystemReason reason);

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

/// The reason an open refused with `reason`; a missing file stays one (the caller tells a
/// missing directory apart), a loop of symbolic links counts as a missing directory, and a
/// sharing conflict or a write-protected medium as refused access.
Refusal ClassifyOpenRefusal(SystemReason reason);

/// The error number of a device-level failure (57, 68, 71, 72), or 0 when `reason` is none.
int DeviceError(SystemReason reason);

/// 70 for a sharing or lock conflict or a write-protected medium, else 75.
int AccessError(SystemReason reason);

/// The error number for a read or a write-out the system refused (a short write is 61).
int TransferError(SystemReason reason);

/// Whether a reason says that a path is not there as spelled: the file, or a directory on the
/// way to it, is missing (so another letter case may find it).
inline bool IsNotFound(SystemReason reason) {
  return reason == SystemReason::kMissingFile || reason == SystemReason::kMissingDirectory;
}

}  // namespace incjoin

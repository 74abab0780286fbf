/*
 * Turns the reason of a failed system call into a Refusal or an error number through plain
 * switches, with no state kept between calls. DeviceError is the shared base: ClassifyOpenRefusal
 * and TransferError both ask it and take its 0 to mean that another case decides.
 */
#include "services/files/error_numbers.h"

#include "services/errors/fatal_error.h"

namespace incjoin {

namespace {

// These two reasons give error 70 in AccessError and in TransferError alike; plain refused access
// is not among them and gives 75.
bool IsConflict(SystemReason reason) {
  return reason == SystemReason::kSharingConflict || reason == SystemReason::kWriteProtected;
}

}  // namespace

void PassInterruption(SystemReason reason) {
  if (reason == SystemReason::kInterrupted) throw Interruption();
}

int DeviceError(SystemReason reason) {
  PassInterruption(reason);
  switch (reason) {
    case SystemReason::kIoError:
      return error::kDeviceIoError;
    case SystemReason::kNoDevice:
      return error::kDeviceUnavailable;
    case SystemReason::kNotReady:
      return error::kDiskNotReady;
    case SystemReason::kMediaError:
      return error::kDiskMediaError;
    default:
      return 0;
  }
}

Refusal ClassifyOpenRefusal(SystemReason reason) {
  PassInterruption(reason);
  switch (reason) {
    case SystemReason::kMissingFile:
      return Refusal::kMissingFile;
    case SystemReason::kMissingDirectory:
    case SystemReason::kLoop:  // a loop of symbolic links leads to no directory
      return Refusal::kMissingDirectory;
    case SystemReason::kAccessRefused:
    case SystemReason::kSharingConflict:
    case SystemReason::kWriteProtected:
      return Refusal::kAccessRefused;
    default:
      // A device reason is only recognised here; whoever needs its number asks DeviceError with
      // the same reason.
      return DeviceError(reason) != 0 ? Refusal::kDeviceFailure : Refusal::kOther;
  }
}

int AccessError(SystemReason reason) {
  PassInterruption(reason);
  return IsConflict(reason) ? error::kPermissionDenied : error::kPathFileAccessError;
}

int TransferError(SystemReason reason) {
  // Device reasons go first: the default below would turn kNoDevice into the plain I/O error.
  if (int device = DeviceError(reason)) return device;
  switch (reason) {
    case SystemReason::kNoSpace:
      return error::kDiskFull;
    case SystemReason::kAccessRefused:
      return error::kPathFileAccessError;
    default:
      return IsConflict(reason) ? error::kPermissionDenied : error::kDeviceIoError;
  }
}

}  // namespace incjoin

/*
 * Sorts errno values with stateless switches. Every mapping rules out EINTR first, directly or
 * through DeviceError, whose 0 lets the callers go on to their own cases.
 */
#include "services/files/system_errors.h"

#include <errno.h>

#include "services/run/fatal_error.h"

namespace incjoin {

namespace {

// EAGAIN and EWOULDBLOCK are one number on Linux; as case labels of a switch they would clash.
bool IsConflict(int error) {
  return error == ETXTBSY || error == EBUSY || error == EAGAIN || error == EWOULDBLOCK ||
         error == EROFS;
}

}  // namespace

void PassInterruption(int error) {
  if (error == EINTR) throw Interruption();
}

int DeviceError(int error) {
  PassInterruption(error);
  switch (error) {
    case EIO:
      return error::kDeviceIoError;
    case ENXIO:
    case ENODEV:
      return error::kDeviceUnavailable;
    case ENOMEDIUM:
      return error::kDiskNotReady;
    case EMEDIUMTYPE:
      return error::kDiskMediaError;
    default:
      return 0;
  }
}

Refusal ClassifyOpenRefusal(int error) {
  PassInterruption(error);
  switch (error) {
    case ENOENT:
      return Refusal::kMissingFile;
    case ENOTDIR:
    case ELOOP:  // a loop of symbolic links leads to no directory
      return Refusal::kMissingDirectory;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
    case EROFS:
      // AccessError later splits this group: EROFS gives kPermissionDenied, EACCES gives
      // kPathFileAccessError.
      return Refusal::kAccessRefused;
    default:
      return DeviceError(error) != 0 ? Refusal::kDeviceFailure : Refusal::kOther;
  }
}

int AccessError(int error) {
  PassInterruption(error);
  return IsConflict(error) ? error::kPermissionDenied : error::kPathFileAccessError;
}

int TransferError(int error) {
  // EINTR leaves here as an exception, so no case below has to handle it.
  if (int device = DeviceError(error)) return device;
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return error::kDiskFull;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:
      // None of these four is a conflict, so the result is kPathFileAccessError.
      return AccessError(error);
    default:
      // Never 0: EBUSY gives kPermissionDenied, an unlisted EINVAL kDeviceIoError.
      return IsConflict(error) ? error::kPermissionDenied : error::kDeviceIoError;
  }
}

}  // namespace incjoin

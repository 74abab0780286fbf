/*
 * Maps each SystemReason to a fixed English phrase through a single switch; the returned views
 * point at string literals, so they stay valid for the whole run and need no freeing.
 */
#include "services/system/system_reason.h"

namespace incjoin {

std::string_view ReasonText(SystemReason reason) {
  // Without a default label, a compiler that checks switches over enums can warn when a new reason
  // has no case here.
  switch (reason) {
    case SystemReason::kNone:
      return "Success";
    case SystemReason::kMissingFile:
      return "No such file or directory";
    case SystemReason::kMissingDirectory:
      return "Not a directory";
    // One link is enough for this text: the Windows Open reports kLoop when told not to follow
    // links and the name is itself one.
    case SystemReason::kLoop:
      return "Too many levels of symbolic links";
    case SystemReason::kAccessRefused:
      return "Permission denied";
    case SystemReason::kSharingConflict:
      return "Device or resource busy";
    case SystemReason::kWriteProtected:
      return "Read-only file system";
    case SystemReason::kTooManyOpenFiles:
      return "Too many open files";
    case SystemReason::kNoSpace:
      return "No space left on device";
    case SystemReason::kIoError:
      return "Input/output error";
    case SystemReason::kNoDevice:
      return "No such device";
    case SystemReason::kNotReady:
      return "No medium found";
    case SystemReason::kMediaError:
      return "Wrong medium type";
    case SystemReason::kBadName:
      return "File name too long or not allowed";
    case SystemReason::kOutOfPaper:
      return "Out of paper";
    case SystemReason::kExists:
      return "File exists";
    case SystemReason::kReplaced:
      return "Replaced by another process";
    case SystemReason::kBrokenPipe:
      return "Broken pipe";
    case SystemReason::kInterrupted:
      return "Interrupted";
    case SystemReason::kTimedOut:
      return "Timed out";
    case SystemReason::kNotATerminal:
      return "Not a terminal";
    case SystemReason::kNotSupported:
      return "Operation not supported";
    // Leaves the switch to share the fallback below with values that match no enumerator.
    case SystemReason::kOther:
      break;
  }
  return "Unknown error";
}

}  // namespace incjoin

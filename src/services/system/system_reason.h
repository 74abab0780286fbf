// Why the system refused a call, in the tool's own terms: each platform's error codes map
// onto these reasons (POSIX errno in system_posix.cpp, Windows codes in windows_errors.cpp),
// and the file layer turns a reason into an error number by what it was doing (no space is
// "directory full" when creating, "Disk full" when writing).
#pragma once

#include <string_view>

namespace incjoin {

enum class SystemReason {
  /// No failure: the call did what it was asked.
  kNone,
  /// The file does not exist, its directory does.
  kMissingFile,
  /// A directory on the path does not exist or is a file.
  kMissingDirectory,
  /// A loop of symbolic links on the path, or a symbolic link as its last name where the open
  /// asked not to follow one.
  kLoop,
  /// Access refused: permissions, a read-only file, a directory opened as a file.
  kAccessRefused,
  /// Another open or a lock holds the file, or it is in use (70).
  kSharingConflict,
  /// The medium is write-protected (70).
  kWriteProtected,
  /// The limit on open files, of the process or of the system.
  kTooManyOpenFiles,
  /// No space left: on the disk, in the directory, in the user's quota.
  kNoSpace,
  /// A device failed to transfer (57).
  kIoError,
  /// No such drive, device or network share (68).
  kNoDevice,
  /// No medium in the drive, or not the one asked for (71).
  kNotReady,
  /// The medium is unreadable or not a disk the system can read (72).
  kMediaError,
  /// The system refuses the name: its characters or its length (64).
  kBadName,
  /// The printer is out of paper (27).
  kOutOfPaper,
  /// The file exists (only an exclusive create reports it).
  kExists,
  /// What stands at a name is not the file that was to stand there: another process replaced
  /// or removed it (see RenameGuard).
  kReplaced,
  /// The reader of a pipe has gone away: the byte is lost, the run goes on.
  kBrokenPipe,
  /// The call was cancelled by a break key or a request to end the program.
  kInterrupted,
  /// A device did not answer in time (a printer that takes no more).
  kTimedOut,
  /// The handle is no terminal or serial line.
  kNotATerminal,
  /// The system, or the file system, does not offer what was asked (a lock, say).
  kNotSupported,
  /// Anything else.
  kOther,
};

/// The reason in words, as a diagnostic shows it ("No such file or directory").
std::string_view ReasonText(SystemReason reason);

}  // namespace incjoin

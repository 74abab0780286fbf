// Why the system refused a call, in the file layer's terms: each platform's error codes map
// onto these reasons, and the file layer turns a reason into an error number by what it was
// doing (no space is "directory full" when creating, "Disk full" when writing).
#pragma once

namespace incjoin {

enum class SystemReason {
  /// The file does not exist, its directory does.
  kMissingFile,
  /// A directory on the path does not exist or is a file; a link loop.
  kMissingDirectory,
  /// Access refused: permissions, a read-only file, a directory opened as a file.
  kAccessRefused,
  /// Another open or a lock holds the file, or it is in use (70).
  kSharingConflict,
  /// The medium is write-protected (70).
  kWriteProtected,
  /// The limit on open files ("any other reason").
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
  /// The reader of a pipe has gone away: the byte is lost, the run goes on.
  kBrokenPipe,
  /// The call was cancelled by a break key.
  kInterrupted,
  /// Anything else.
  kOther,
};

}  // namespace incjoin

/*
 * Turns a numeric Windows error code into one of the file layer's reasons by looking it up in a
 * constant table, with a single catch-all answer for anything the table lacks. The codes are named
 * constants, the table pairs each of them with a reason, and the lookup walks the table from the
 * top. In a Windows build a compile-time check holds the constants against the system's headers;
 * the lookup itself needs none of them. Nothing here calls the system or keeps state, so the
 * answer depends on the number alone.
 */
#include "services/system/windows_errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace incjoin {

namespace {

// The codes by their names in the system's headers, spelled here so this builds anywhere.
constexpr uint32_t kFileNotFound = 2;
// Kept apart from kFileNotFound so that a missing directory on the way to a name and a missing
// last name give different reasons.
constexpr uint32_t kPathNotFound = 3;
constexpr uint32_t kTooManyOpenFiles = 4;
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kInvalidDrive = 15;
constexpr uint32_t kWriteProtect = 19;
constexpr uint32_t kBadUnit = 20;
constexpr uint32_t kNotReady = 21;
constexpr uint32_t kCrc = 23;
constexpr uint32_t kSeek = 25;
constexpr uint32_t kNotDosDisk = 26;
constexpr uint32_t kSectorNotFound = 27;
constexpr uint32_t kOutOfPaper = 28;
constexpr uint32_t kWriteFault = 29;
constexpr uint32_t kReadFault = 30;
constexpr uint32_t kGenFailure = 31;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kLockViolation = 33;
constexpr uint32_t kWrongDisk = 34;
constexpr uint32_t kHandleDiskFull = 39;
constexpr uint32_t kBadNetpath = 53;
constexpr uint32_t kDevNotExist = 55;
constexpr uint32_t kBadNetName = 67;
constexpr uint32_t kFileExists = 80;
constexpr uint32_t kBrokenPipe = 109;
constexpr uint32_t kDiskFull = 112;
constexpr uint32_t kInvalidName = 123;
constexpr uint32_t kBadPathname = 161;
constexpr uint32_t kBusy = 170;
// CreateDirectoryW reports this for a name already taken, where CreateFileW with CREATE_NEW
// reports kFileExists, so kExists needs both codes.
constexpr uint32_t kAlreadyExists = 183;
constexpr uint32_t kFilenameExcedRange = 206;
constexpr uint32_t kNoData = 232;
constexpr uint32_t kDirectory = 267;
constexpr uint32_t kOperationAborted = 995;
constexpr uint32_t kIoDevice = 1117;
constexpr uint32_t kUserMappedFile = 1224;
// Stays out of the check below, since a header without the name would stop the build; the 1295 row
// in the test is what pins this number.
constexpr uint32_t kDiskQuotaExceeded = 1295;  // not in mingw-w64's headers
constexpr uint32_t kFileCorrupt = 1392;
constexpr uint32_t kCantResolveFilename = 1921;

#ifdef _WIN32
// A constant that differs from its header value stops the Windows build here. Other platforms have
// no ERROR_ macros, so there the check is compiled out. A new constant needs its own term, or it
// goes unchecked.
static_assert(kFileNotFound == ERROR_FILE_NOT_FOUND && kPathNotFound == ERROR_PATH_NOT_FOUND &&
              kTooManyOpenFiles == ERROR_TOO_MANY_OPEN_FILES &&
              kAccessDenied == ERROR_ACCESS_DENIED && kInvalidDrive == ERROR_INVALID_DRIVE &&
              kWriteProtect == ERROR_WRITE_PROTECT && kBadUnit == ERROR_BAD_UNIT &&
              kNotReady == ERROR_NOT_READY && kCrc == ERROR_CRC && kSeek == ERROR_SEEK &&
              kNotDosDisk == ERROR_NOT_DOS_DISK && kSectorNotFound == ERROR_SECTOR_NOT_FOUND &&
              kOutOfPaper == ERROR_OUT_OF_PAPER && kWriteFault == ERROR_WRITE_FAULT &&
              kReadFault == ERROR_READ_FAULT && kGenFailure == ERROR_GEN_FAILURE &&
              kSharingViolation == ERROR_SHARING_VIOLATION &&
              kLockViolation == ERROR_LOCK_VIOLATION && kWrongDisk == ERROR_WRONG_DISK &&
              kHandleDiskFull == ERROR_HANDLE_DISK_FULL && kBadNetpath == ERROR_BAD_NETPATH &&
              kDevNotExist == ERROR_DEV_NOT_EXIST && kBadNetName == ERROR_BAD_NET_NAME &&
              kFileExists == ERROR_FILE_EXISTS && kBrokenPipe == ERROR_BROKEN_PIPE &&
              kDiskFull == ERROR_DISK_FULL && kInvalidName == ERROR_INVALID_NAME &&
              kBadPathname == ERROR_BAD_PATHNAME && kBusy == ERROR_BUSY &&
              kAlreadyExists == ERROR_ALREADY_EXISTS &&
              kFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE && kNoData == ERROR_NO_DATA &&
              kDirectory == ERROR_DIRECTORY && kOperationAborted == ERROR_OPERATION_ABORTED &&
              kIoDevice == ERROR_IO_DEVICE && kUserMappedFile == ERROR_USER_MAPPED_FILE &&
              kFileCorrupt == ERROR_FILE_CORRUPT &&
              kCantResolveFilename == ERROR_CANT_RESOLVE_FILENAME);
#endif

// One row of the table: many codes may lead to one reason, but a code leads to just one.
struct Entry {
  // Unsigned 32 bits, as wide as the DWORD GetLastError returns, so codes compare without a sign
  // conversion.
  uint32_t code;
  SystemReason reason;
};

// Each code stands here once. The lookup takes the first match, so a second row for the same code
// would never be reached; apart from that, the order of rows has no effect and they are grouped by
// reason. For example, 39 and 112 are separate rows that both give kNoSpace.
constexpr Entry kReasons[] = {
    {kFileNotFound, SystemReason::kMissingFile},
    {kPathNotFound, SystemReason::kMissingDirectory},
    // A component of the path is a file.
    {kDirectory, SystemReason::kMissingDirectory},
    // A link loop, or a reparse point the system cannot follow.
    {kCantResolveFilename, SystemReason::kLoop},
    {kAccessDenied, SystemReason::kAccessRefused},
    {kSharingViolation, SystemReason::kSharingConflict},
    {kLockViolation, SystemReason::kSharingConflict},
    {kBusy, SystemReason::kSharingConflict},
    // A file mapped into a process: in use, as a running program is.
    {kUserMappedFile, SystemReason::kSharingConflict},
    {kWriteProtect, SystemReason::kWriteProtected},
    {kTooManyOpenFiles, SystemReason::kTooManyOpenFiles},
    {kHandleDiskFull, SystemReason::kNoSpace},
    {kDiskFull, SystemReason::kNoSpace},
    {kDiskQuotaExceeded, SystemReason::kNoSpace},
    {kWriteFault, SystemReason::kIoError},
    {kReadFault, SystemReason::kIoError},
    {kGenFailure, SystemReason::kIoError},
    {kIoDevice, SystemReason::kIoError},
    // A drive letter with no drive, and a network server or share that is not there, are
    // a device the system does not have.
    {kInvalidDrive, SystemReason::kNoDevice},
    {kBadUnit, SystemReason::kNoDevice},
    {kDevNotExist, SystemReason::kNoDevice},
    {kBadNetpath, SystemReason::kNoDevice},
    {kBadNetName, SystemReason::kNoDevice},
    {kNotReady, SystemReason::kNotReady},
    {kWrongDisk, SystemReason::kNotReady},
    {kCrc, SystemReason::kMediaError},
    {kSeek, SystemReason::kMediaError},
    {kSectorNotFound, SystemReason::kMediaError},
    {kNotDosDisk, SystemReason::kMediaError},
    {kFileCorrupt, SystemReason::kMediaError},
    {kInvalidName, SystemReason::kBadName},
    {kBadPathname, SystemReason::kBadName},
    {kFilenameExcedRange, SystemReason::kBadName},
    {kOutOfPaper, SystemReason::kOutOfPaper},
    {kFileExists, SystemReason::kExists},
    {kAlreadyExists, SystemReason::kExists},
    {kBrokenPipe, SystemReason::kBrokenPipe},
    // A write to a pipe whose reader is closing it.
    {kNoData, SystemReason::kBrokenPipe},
    // A call cancelled from the console control handler (CancelSynchronousIo).
    {kOperationAborted, SystemReason::kInterrupted},
};

}  // namespace

// Pass the code of a call that failed: CreateFileW with OPEN_ALWAYS can succeed and still leave
// 183 as the last error, which would come back as kExists.
SystemReason WindowsErrorReason(uint32_t code) {
  // A linear scan is enough for a table this short, and it lets the rows stay unsorted. Code 1224
  // passes the rows before it and returns kSharingConflict.
  for (const Entry& entry : kReasons) {
    if (entry.code == code) return entry.reason;
  }
  // Code 0 (success) ends here too, so kOther alone does not prove that something failed.
  return SystemReason::kOther;
}

}  // namespace incjoin

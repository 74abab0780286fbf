#include "services/files/disk_file.h"

#include <errno.h>
#include <fcntl.h>

#include <cstdint>
#include <cstring>

#include "services/files/system_errors.h"
#include "services/run/fatal_error.h"

namespace incjoin {

namespace {

// How far before the end of a file appending looks for an end-of-file marker.
constexpr int64_t kMarkerSearch = 128;

// The access a mode asks of the system.
int AccessOf(Mode mode) {
  return mode == Mode::kInput ? O_RDONLY : mode == Mode::kOutput ? O_WRONLY : O_RDWR;
}

// One request to open an existing file with `access`. A directory refuses every access
// and a read-only file every access that writes, whoever asks. The run's own file is never
// reached through a link: a symbolic link at its path, or a regular file there that has other
// names too, gives -ELOOP.
int TryOpen(System& system, const std::string& path, int access, FileOwner owner,
            FileStatus* status) {
  int flags = access | O_NOCTTY | (owner == FileOwner::kRun ? O_NOFOLLOW : 0);
  int fd = system.Open(path, flags, 0);
  if (fd < 0) return fd;
  int result = system.FileStat(fd, status);
  if (result == 0 && status->kind == FileStatus::kDirectory) result = -EISDIR;
  if (result == 0 && owner == FileOwner::kRun && status->kind == FileStatus::kRegular &&
      status->links > 1) {
    result = -ELOOP;
  }
  if (result == 0 && access != O_RDONLY && IsReadOnly(*status)) result = -EACCES;
  if (result != 0) {
    system.Close(fd);
    return result;
  }
  return fd;
}

// The error for a refusal where the rules say "70 or 75".
[[noreturn]] void RaiseAccess(int error_code) {
  if (int device = DeviceError(error_code)) RaiseError(device);
  RaiseError(AccessError(error_code));
}

// The error for a creation the system refused.
[[noreturn]] void RaiseCreateRefusal(int error_code, Mode mode) {
  if (int device = DeviceError(error_code)) RaiseError(device);
  if (error_code == ENOSPC || error_code == EDQUOT) RaiseError(error::kTooManyFiles);
  if (error_code == ENAMETOOLONG) RaiseError(error::kBadFileName);
  Refusal refusal = ClassifyOpenRefusal(error_code);
  if (refusal == Refusal::kAccessRefused) RaiseAccess(error_code);
  if (refusal == Refusal::kMissingDirectory) RaiseError(error::kPathNotFound);
  RaiseError(mode == Mode::kOutput ? error::kTooManyFiles : error::kPathFileAccessError);
}

// Creates the missing file, empty, and closes it again.
void Create(System& system, const std::string& identity, Mode mode) {
  int fd = system.Open(identity, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
  if (fd < 0) RaiseCreateRefusal(-fd, mode);
  system.Close(fd);
}

// Creates the run's own file where no name stands, exclusively and without following a link,
// with the access of the mode, and keeps its descriptor: a name that appears at the path
// meanwhile is refused (75), never written through.
int CreateOwn(System& system, const std::string& identity, Mode mode, FileStatus* status) {
  int fd = system.Open(identity, AccessOf(mode) | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
  if (fd == -EEXIST) RaiseError(error::kPathFileAccessError);
  if (fd < 0) RaiseCreateRefusal(-fd, mode);
  int result = system.FileStat(fd, status);
  if (result != 0) {
    system.Close(fd);
    RaiseError(TransferError(-result));
  }
  return fd;
}

// Asks the system for the file with the access of the mode, creating a missing one,
// and applies the refusal rules of the mode. A path the system does not find as spelled
// is looked up in other letter cases first. Returns the descriptor.
int OpenWithAccess(System& system, LetterCase& cases, CasedPath* path, Mode mode, FileOwner owner,
                   FileStatus* status, bool created) {
  const std::string& identity = path->path;
  int access = AccessOf(mode);
  int fd = TryOpen(system, identity, access, owner, status);
  if (fd >= 0) return fd;

  int error_code = -fd;
  if (IsNotFound(error_code) && cases.LookUp(path)) {
    fd = TryOpen(system, identity, access, owner, status);
    if (fd >= 0) return fd;
    error_code = -fd;
  }
  // A link where the run's own file stands is refused, never followed.
  if (owner == FileOwner::kRun && error_code == ELOOP) RaiseError(error::kPathFileAccessError);
  // A directory that could not be listed is what refuses the path.
  if (IsNotFound(error_code) && path->lookup_error != 0) error_code = path->lookup_error;
  if (error_code == ENAMETOOLONG) RaiseError(error::kBadFileName);
  Refusal refusal = ClassifyOpenRefusal(error_code);
  if (refusal == Refusal::kMissingFile && !path->directory_present) {
    refusal = Refusal::kMissingDirectory;
  }
  if (refusal == Refusal::kMissingFile && created) refusal = Refusal::kOther;

  switch (refusal) {
    case Refusal::kDeviceFailure:
      RaiseError(DeviceError(error_code));
    case Refusal::kMissingDirectory:
      RaiseError(error::kPathNotFound);
    case Refusal::kMissingFile:
      if (mode == Mode::kInput) RaiseError(error::kFileNotFound);
      // A new file is created as spelled, in the directory as found.
      if (owner == FileOwner::kRun) return CreateOwn(system, identity, mode, status);
      Create(system, identity, mode);
      return OpenWithAccess(system, cases, path, mode, owner, status, true);
    case Refusal::kAccessRefused:
      if (mode == Mode::kInput || mode == Mode::kOutput) RaiseAccess(error_code);
      fd = TryOpen(system, identity, O_WRONLY, owner, status);
      if (mode == Mode::kAppend) {
        if (fd < 0) RaiseAccess(-fd);
        // Appending has to read the last bytes of the file: write only will not do.
        system.Close(fd);
        RaiseError(error::kPathFileAccessError);
      }
      if (fd >= 0) return fd;
      fd = TryOpen(system, identity, O_RDONLY, owner, status);
      if (fd < 0) RaiseAccess(-fd);
      return fd;
    case Refusal::kOther:
      break;
  }
  RaiseError(mode == Mode::kInput    ? error::kFileNotFound
             : mode == Mode::kOutput ? error::kTooManyFiles
                                     : error::kPathFileAccessError);
}

// Appending starts at the first end-of-file marker among the last bytes, or at the end.
int64_t AppendOffset(System& system, int fd, int64_t size) {
  if (size == 0) return 0;
  int64_t start = size > kMarkerSearch ? size - kMarkerSearch : 0;
  int64_t moved = system.Seek(fd, start, SEEK_SET);
  if (moved < 0) RaiseError(TransferError(static_cast<int>(-moved)));
  unsigned char tail[kMarkerSearch];
  size_t got = 0;
  while (got < static_cast<size_t>(size - start)) {
    long n = system.Read(fd, tail + got, static_cast<size_t>(size - start) - got);
    if (n < 0) RaiseError(TransferError(static_cast<int>(-n)));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  const void* marker = std::memchr(tail, kEndOfFileMarker, got);
  int64_t offset =
      marker ? start + (static_cast<const unsigned char*>(marker) - tail) : start + got;
  moved = system.Seek(fd, offset, SEEK_SET);
  if (moved < 0) RaiseError(TransferError(static_cast<int>(-moved)));
  return offset;
}

}  // namespace

bool IsReadOnly(const FileStatus& status) {
  return status.kind == FileStatus::kRegular && (status.permissions & 0222) == 0;
}

void RemoveLinkAt(System& system, LetterCase& cases, CasedPath* path) {
  FileStatus status;
  int result = system.LinkStatus(path->path, &status);
  if (result != 0 && IsNotFound(-result) && cases.LookUp(path)) {
    result = system.LinkStatus(path->path, &status);
  }
  // Nothing there, or nothing to be learnt: the open that follows tells why.
  if (result != 0) return;
  bool linked = status.kind == FileStatus::kSymbolicLink ||
                (status.kind == FileStatus::kRegular && status.links > 1);
  if (!linked) return;
  result = system.Unlink(path->path);
  if (result == 0 || result == -ENOENT) return;
  int error_code = -result;
  if (int device = DeviceError(error_code)) RaiseError(device);
  if (ClassifyOpenRefusal(error_code) == Refusal::kMissingDirectory) {
    RaiseError(error::kPathNotFound);
  }
  RaiseError(AccessError(error_code));
}

void OpenOnDisk(System& system, LetterCase& cases, CasedPath* path, Mode mode, FileOwner owner,
                OpenFile* file) {
  FileStatus status;
  int fd = OpenWithAccess(system, cases, path, mode, owner, &status, false);
  file->fd = fd;
  file->identity = path->path;
  file->on_disk = true;
  file->device_id = status.device;
  file->inode = status.inode;
  if (status.kind == FileStatus::kCharacterDevice) {
    // Every byte goes to the device at once; 0x1A is never sent and reads as data.
    file->block_size = 1;
    file->marker_is_data = true;
    file->drop_markers = true;
    return;
  }
  try {
    if (mode == Mode::kOutput) file->pending_cut = status.kind == FileStatus::kRegular;
    if (mode == Mode::kAppend && status.kind == FileStatus::kRegular) {
      AppendOffset(system, fd, status.size);
    }
  } catch (...) {
    system.Close(fd);
    file->fd = -1;
    throw;
  }
}

int64_t DiskFileKind::Length(OpenFile& file) {
  if (file.block_size == 1) return 1;
  FileStatus status;
  int result = system_.FileStat(file.fd, &status);
  if (result != 0) RaiseError(TransferError(-result));
  return status.size;
}

size_t DiskFileKind::Fill(OpenFile& file) {
  long n = system_.Read(file.fd, file.block, file.block_size);
  if (n < 0) RaiseError(TransferError(static_cast<int>(-n)));
  return static_cast<size_t>(n);
}

bool DiskFileKind::WriteOut(OpenFile& file, const unsigned char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    long n = system_.Write(file.fd, bytes + done, size - done);
    if (n == 0 || n == -ENOSPC || n == -EDQUOT) return false;
    if (n < 0) RaiseError(TransferError(static_cast<int>(-n)));
    done += static_cast<size_t>(n);
  }
  return true;
}

void DiskFileKind::Close(OpenFile& file) {
  int result = system_.Close(file.fd);
  file.fd = -1;
  if (result != 0 && result != -EINTR) RaiseError(TransferError(-result));
}

}  // namespace incjoin

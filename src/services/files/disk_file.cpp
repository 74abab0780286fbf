#include "services/files/disk_file.h"

#include <cstdint>
#include <cstring>

#include "services/errors/fatal_error.h"
#include "services/files/error_numbers.h"

namespace incjoin {

namespace {

// How far before the end of a file appending looks for an end-of-file marker.
constexpr int64_t kMarkerSearch = 128;

// The access a mode asks of the system.
OpenRequest::Access AccessOf(Mode mode) {
  return mode == Mode::kInput    ? OpenRequest::kRead
         : mode == Mode::kOutput ? OpenRequest::kWrite
                                 : OpenRequest::kReadWrite;
}

// The request for a file of `owner`'s: the run's own file is never reached through a link.
OpenRequest RequestFor(OpenRequest::Access access, FileOwner owner,
                       OpenRequest::Creation creation = OpenRequest::kExisting) {
  OpenRequest request;
  request.access = access;
  request.creation = creation;
  request.follow_links = owner != FileOwner::kRun;
  return request;
}

// One request to open an existing file with `access`. A directory refuses every access
// and a read-only file every access that writes, whoever asks. The run's own file is never
// reached through a link: a symbolic link at its path, or a regular file there that has other
// names too, gives kLoop.
SystemReason TryOpen(System& system, const std::string& path, OpenRequest::Access access,
                     FileOwner owner, FileStatus* status, Handle* handle) {
  Handle opened = kNoHandle;
  SystemReason result = system.Open(path, RequestFor(access, owner), &opened);
  if (result != SystemReason::kNone) return result;
  result = system.HandleStatus(opened, status);
  if (result == SystemReason::kNone && status->kind == FileStatus::kDirectory) {
    result = SystemReason::kAccessRefused;
  }
  if (result == SystemReason::kNone && owner == FileOwner::kRun &&
      status->kind == FileStatus::kRegular && status->links > 1) {
    result = SystemReason::kLoop;
  }
  if (result == SystemReason::kNone && access != OpenRequest::kRead && IsReadOnly(*status)) {
    result = SystemReason::kAccessRefused;
  }
  if (result != SystemReason::kNone) {
    system.Close(opened);
    return result;
  }
  *handle = opened;
  return SystemReason::kNone;
}

// The error for refused access: the device error for a device failure, else 70 for a sharing
// or lock conflict or a write-protected medium and 75 for the rest.
[[noreturn]] void RaiseAccess(SystemReason reason) {
  if (int device = DeviceError(reason)) RaiseError(device);
  RaiseError(AccessError(reason));
}

// The error for a creation the system refused.
[[noreturn]] void RaiseCreateRefusal(SystemReason reason, Mode mode) {
  if (int device = DeviceError(reason)) RaiseError(device);
  if (reason == SystemReason::kNoSpace) RaiseError(error::kTooManyFiles);
  if (reason == SystemReason::kBadName) RaiseError(error::kBadFileName);
  Refusal refusal = ClassifyOpenRefusal(reason);
  if (refusal == Refusal::kAccessRefused) RaiseAccess(reason);
  if (refusal == Refusal::kMissingDirectory) RaiseError(error::kPathNotFound);
  RaiseError(mode == Mode::kOutput ? error::kTooManyFiles : error::kPathFileAccessError);
}

// Creates the missing file, empty, and closes it again.
void Create(System& system, LetterCase& cases, const std::string& identity, Mode mode) {
  Handle handle = kNoHandle;
  SystemReason result = system.Open(
      identity, RequestFor(OpenRequest::kWrite, FileOwner::kUser, OpenRequest::kCreateIfMissing),
      &handle);
  if (result != SystemReason::kNone) RaiseCreateRefusal(result, mode);
  cases.Added(identity);
  system.Close(handle);
}

// Creates a file of the run's own at `path` where no name stands, exclusively and without
// following a link, with `access`; `*handle` and `*status` are then the new file's. Returns the
// creation's reason: kExists when a name stands there, which is left as it is. Once the file is
// made, a status that cannot be learnt closes it and raises; the file stays.
SystemReason CreateNew(System& system, LetterCase& cases, const std::string& path,
                       OpenRequest::Access access, Handle* handle, FileStatus* status) {
  const SystemReason made =
      system.Open(path, RequestFor(access, FileOwner::kRun, OpenRequest::kCreateNew), handle);
  if (made != SystemReason::kNone) return made;
  cases.Added(path);
  const SystemReason looked = system.HandleStatus(*handle, status);
  if (looked != SystemReason::kNone) {
    system.Close(*handle);
    RaiseError(TransferError(looked));
  }
  return made;
}

// Creates a spill file where no name stands, and keeps its handle: a name that appears
// at the path meanwhile is refused (75), never written through.
Handle CreateSpillFile(System& system, LetterCase& cases, const std::string& identity, Mode mode,
                       FileStatus* status) {
  Handle handle = kNoHandle;
  const SystemReason result = CreateNew(system, cases, identity, AccessOf(mode), &handle, status);
  if (result == SystemReason::kExists) {
    RaiseError(error::kPathFileAccessError,
               "another process made a file of that name at the moment it was to be made");
  }
  if (result != SystemReason::kNone) RaiseCreateRefusal(result, mode);
  return handle;
}

// Opens a spill file again by its name, which must still lead to the file `own` that was
// made: another file there (or none) is refused (75) before a byte of it is read, written or
// cut, and left as it is.
Handle OpenSpillAgain(System& system, LetterCase& cases, CasedPath* path, Mode mode,
                      const FileStatus& own, FileStatus* status) {
  const OpenRequest request = RequestFor(AccessOf(mode), FileOwner::kRun);
  Handle handle = kNoHandle;
  SystemReason reason = cases.Find(path, [&] { return system.Open(path->path, request, &handle); });
  if (reason == SystemReason::kNone) {
    const SystemReason looked = system.HandleStatus(handle, status);
    if (looked == SystemReason::kNone && status->volume == own.volume &&
        status->file_id == own.file_id) {
      if (mode == Mode::kInput || !IsReadOnly(*status)) return handle;
      system.Close(handle);
      RaiseError(error::kPathFileAccessError);
    }
    system.Close(handle);
    if (looked != SystemReason::kNone) RaiseError(TransferError(looked));
    reason = SystemReason::kLoop;  // another file stands at the name
  }
  if (reason == SystemReason::kLoop || IsNotFound(reason)) {
    RaiseError(error::kPathFileAccessError,
               "another process removed or replaced the run's own file during the run; what "
               "stands at its name now was left as it is");
  }
  if (int device = DeviceError(reason)) RaiseError(device);
  if (reason == SystemReason::kBadName) RaiseError(error::kBadFileName);
  if (ClassifyOpenRefusal(reason) == Refusal::kAccessRefused) RaiseAccess(reason);
  RaiseError(mode == Mode::kInput    ? error::kFileNotFound
             : mode == Mode::kOutput ? error::kTooManyFiles
                                     : error::kPathFileAccessError);
}

// Asks the system for the file with the access of the mode, creating a missing one,
// and raises the mode's error for a refusal (see OpenOnDisk). A path the system does not find as
// spelled is looked up in other letter cases first. Returns the handle.
Handle OpenWithAccess(System& system, LetterCase& cases, CasedPath* path, Mode mode,
                      FileOwner owner, FileStatus* status, bool created) {
  const std::string& identity = path->path;
  OpenRequest::Access access = AccessOf(mode);
  Handle handle = kNoHandle;
  SystemReason reason =
      cases.Find(path, [&] { return TryOpen(system, identity, access, owner, status, &handle); });
  if (reason == SystemReason::kNone) return handle;
  // A link where the run's own file stands is refused, never followed.
  if (owner == FileOwner::kRun && reason == SystemReason::kLoop) {
    RaiseError(error::kPathFileAccessError);
  }
  // A directory that could not be listed is what refuses the path.
  if (IsNotFound(reason) && path->lookup_error != SystemReason::kNone) {
    reason = path->lookup_error;
  }
  if (reason == SystemReason::kBadName) RaiseError(error::kBadFileName);
  Refusal refusal = ClassifyOpenRefusal(reason);
  if (refusal == Refusal::kMissingFile && !path->directory_present) {
    refusal = Refusal::kMissingDirectory;
  }
  if (refusal == Refusal::kMissingFile && created) refusal = Refusal::kOther;

  switch (refusal) {
    case Refusal::kDeviceFailure:
      RaiseError(DeviceError(reason));
    case Refusal::kMissingDirectory:
      RaiseError(error::kPathNotFound);
    case Refusal::kMissingFile:
      if (mode == Mode::kInput) RaiseError(error::kFileNotFound);
      // A new file is created as spelled, in the directory as found.
      if (owner == FileOwner::kRun) {
        return CreateSpillFile(system, cases, identity, mode, status);
      }
      Create(system, cases, identity, mode);
      return OpenWithAccess(system, cases, path, mode, owner, status, true);
    case Refusal::kAccessRefused:
      if (mode == Mode::kInput || mode == Mode::kOutput) RaiseAccess(reason);
      reason = TryOpen(system, identity, OpenRequest::kWrite, owner, status, &handle);
      if (mode == Mode::kAppend) {
        if (reason != SystemReason::kNone) RaiseAccess(reason);
        // Appending has to read the last bytes of the file: write only will not do.
        system.Close(handle);
        RaiseError(error::kPathFileAccessError);
      }
      if (reason == SystemReason::kNone) return handle;
      reason = TryOpen(system, identity, OpenRequest::kRead, owner, status, &handle);
      if (reason != SystemReason::kNone) RaiseAccess(reason);
      return handle;
    case Refusal::kOther:
      break;
  }
  RaiseError(mode == Mode::kInput    ? error::kFileNotFound
             : mode == Mode::kOutput ? error::kTooManyFiles
                                     : error::kPathFileAccessError,
             reason == SystemReason::kTooManyOpenFiles ? kNoMoreOpenFiles : "");
}

// Appending starts at the first end-of-file marker among the last bytes, or at the end.
int64_t AppendOffset(System& system, Handle handle, int64_t size) {
  if (size == 0) return 0;
  int64_t start = size > kMarkerSearch ? size - kMarkerSearch : 0;
  SystemReason moved = system.SeekTo(handle, start);
  if (moved != SystemReason::kNone) RaiseError(TransferError(moved));
  unsigned char tail[kMarkerSearch];
  size_t got = 0;
  while (got < static_cast<size_t>(size - start)) {
    size_t n = 0;
    SystemReason read =
        system.Read(handle, tail + got, static_cast<size_t>(size - start) - got, &n);
    if (read != SystemReason::kNone) RaiseError(TransferError(read));
    if (n == 0) break;
    got += n;
  }
  const void* marker = std::memchr(tail, kEndOfFileMarker, got);
  int64_t offset =
      marker ? start + (static_cast<const unsigned char*>(marker) - tail) : start + got;
  moved = system.SeekTo(handle, offset);
  if (moved != SystemReason::kNone) RaiseError(TransferError(moved));
  return offset;
}

}  // namespace

bool IsTheFileMade(const FileStatus& found, const FileStatus& made) {
  return found.kind == FileStatus::kRegular && found.volume == made.volume &&
         found.file_id == made.file_id;
}

bool IsReadOnly(const FileStatus& status) {
  return status.kind == FileStatus::kRegular && status.read_only;
}

Handle MakeSpillFile(System& system, LetterCase& cases, CasedPath* path, FileStatus* status) {
  FileStatus found;
  SystemReason result = cases.Find(path, [&] { return system.LinkStatus(path->path, &found); });
  // Nothing there, or nothing to be learnt: the creation that follows tells why.
  if (result == SystemReason::kNone) {
    const bool linked = found.kind == FileStatus::kSymbolicLink ||
                        (found.kind == FileStatus::kRegular && found.links > 1);
    // A directory, a FIFO or a device is no file the run made: it is never removed.
    if (!linked && found.kind != FileStatus::kRegular) {
      RaiseError(error::kPathFileAccessError,
                 found.kind == FileStatus::kDirectory ? "" : "it is not a regular file");
    }
    if (!linked && IsReadOnly(found)) RaiseError(error::kPathFileAccessError);
    result = cases.RemoveName(path->path);
    if (result != SystemReason::kNone && result != SystemReason::kMissingFile) {
      if (int device = DeviceError(result)) RaiseError(device);
      if (ClassifyOpenRefusal(result) == Refusal::kMissingDirectory) {
        RaiseError(error::kPathNotFound);
      }
      RaiseError(AccessError(result));
    }
  }
  return CreateSpillFile(system, cases, path->path, Mode::kOutput, status);
}

namespace {

// The descriptor, identity and block settings of `file`, open under `handle` in `mode` as the
// file at `identity`, whose status is `status`; the handle is closed when a step fails.
void SetUpOnDisk(System& system, Handle handle, Mode mode, const std::string& identity,
                 const FileStatus& status, OpenFile* file);

}  // namespace

void OpenOnDisk(System& system, LetterCase& cases, CasedPath* path, Mode mode, FileOwner owner,
                OpenFile* file, const FileStatus* own) {
  FileStatus status;
  Handle handle = owner == FileOwner::kRun && own != nullptr
                      ? OpenSpillAgain(system, cases, path, mode, *own, &status)
                      : OpenWithAccess(system, cases, path, mode, owner, &status, false);
  SetUpOnDisk(system, handle, mode, path->path, status, file);
}

void AdoptOnDisk(System& system, Handle handle, Mode mode, const std::string& identity,
                 OpenFile* file) {
  FileStatus status;
  const SystemReason looked = system.HandleStatus(handle, &status);
  if (looked != SystemReason::kNone) {
    system.Close(handle);
    RaiseError(TransferError(looked));
  }
  SetUpOnDisk(system, handle, mode, identity, status, file);
}

namespace {

void SetUpOnDisk(System& system, Handle handle, Mode mode, const std::string& identity,
                 const FileStatus& status, OpenFile* file) {
  file->handle = handle;
  DiskState disk{identity, status.volume, status.file_id, status.kind};
  disk.opened_size = status.size;
  disk.opened_modified = status.modified;
  file->state = std::move(disk);
  if (status.kind == FileStatus::kCharacterDevice) {
    // Every byte goes to the device at once; 0x1A is never sent and reads as data.
    file->transfer = Transfer::kBytes;
    file->marker_is_data = true;
    file->drop_markers = true;
    return;
  }
  try {
    // An empty file has nothing to cut. The cut is left out then: some file systems take a
    // file cut to nothing as one being rewritten and write it to the disk at its close,
    // which costs the run more than all its other calls.
    if (mode == Mode::kOutput) {
      file->pending_cut = status.kind == FileStatus::kRegular && status.size > 0;
    }
    if (mode == Mode::kAppend && status.kind == FileStatus::kRegular) {
      AppendOffset(system, handle, status.size);
    }
  } catch (...) {
    system.Close(handle);
    file->handle = kNoHandle;
    throw;
  }
}

}  // namespace

int64_t DiskFileKind::FileLength(OpenFile& file) {
  if (file.transfer == Transfer::kBytes) return 1;
  FileStatus status;
  SystemReason result = system_.HandleStatus(file.handle, &status);
  if (result != SystemReason::kNone) RaiseError(TransferError(result));
  return status.size;
}

size_t DiskFileKind::Fill(OpenFile& file, size_t at) {
  size_t got = 0;
  SystemReason result = system_.Read(file.handle, file.block + at, TransferSize(file), &got);
  if (result != SystemReason::kNone) RaiseError(TransferError(result));
  DiskState& disk = DiskOf(file);
  if (disk.bytes_read == 0 && got >= 3 && std::memcmp(file.block + at, "\xEF\xBB\xBF", 3) == 0) {
    disk.began_with_byte_order_mark = true;
  }
  disk.bytes_read += static_cast<int64_t>(got);
  return got;
}

bool DiskFileKind::WriteOut(OpenFile& file, const unsigned char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    size_t stored = 0;
    SystemReason result = system_.Write(file.handle, bytes + done, size - done, &stored);
    if (result == SystemReason::kNoSpace) return false;
    if (result != SystemReason::kNone) RaiseError(TransferError(result));
    if (stored == 0) return false;
    done += stored;
  }
  return true;
}

void DiskFileKind::Close(OpenFile& file) {
  SystemReason result = system_.Close(file.handle);
  file.handle = kNoHandle;
  if (result != SystemReason::kNone && result != SystemReason::kInterrupted) {
    RaiseError(TransferError(result));
  }
}

}  // namespace incjoin

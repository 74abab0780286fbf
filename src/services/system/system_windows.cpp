// RealSystem on Windows: the one file of the tool that calls the Windows system.
//
// Every call goes to the Win32 API directly (CreateFileW, ReadFile, WriteFile, ...), never
// through the C runtime's files, so no byte is ever translated: no CR is added or removed on
// any handle, the standard ones included. Names are given to the system as UTF-16 (WideName);
// names it reports come back as UTF-8 (NameBytes). Error codes become SystemReason through
// WindowsErrorReason.
//
// Handles are small numbers into a table of this file: 0, 1 and 2 are the standard handles,
// the others the files, devices and locks opened through Open and LockDirectory.
#include <windows.h>
#include <winioctl.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <atomic>
#include <iterator>
#include <map>
#include <mutex>

#include "services/system/dos_path.h"
#include "services/system/system.h"
#include "services/system/wide_name.h"
#include "services/system/windows_errors.h"

namespace incjoin {

namespace {

// The interruption the console control handler recorded and the run has not taken yet (an
// InterruptedBy's value). The handler runs on a thread of its own that the system starts, so
// this is the process's one record.
std::atomic<int> recorded_interruption{0};

// The thread that makes the calls (the one that set the breaks), whose blocked call the
// control handler cancels.
HANDLE run_thread = nullptr;

bool Interrupted() { return recorded_interruption.load() != 0; }

// While the exit prompt waits for its key, a break key is that key: the console may send it as
// a control event rather than as key input, whatever the input mode says.
std::atomic<bool> waiting_for_key{false};
std::atomic<bool> break_key_at_prompt{false};

// Whether `event` is a break key pressed at the exit prompt (and so taken as its key).
bool TakenAsKey(DWORD event) {
  if (!waiting_for_key.load() || (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)) {
    return false;
  }
  break_key_at_prompt.store(true);
  return true;
}

SystemReason Failure() {
  DWORD code = ::GetLastError();
  if (code == ERROR_OPERATION_ABORTED && !Interrupted()) return SystemReason::kIoError;
  return WindowsErrorReason(code);
}

// The UTF-16 name of a path, NUL-terminated, for the system. "/" becomes "\": the long-path
// form (\\?\) takes only "\" as a separator, and for every other form the two are the same.
std::wstring SystemName(const std::string& path) {
  std::u16string wide = WideName(path);
  std::wstring name(wide.begin(), wide.end());
  for (wchar_t& c : name) {
    if (c == L'/') c = L'\\';
  }
  return name;
}

// Whether a system name is in the device namespace (\\.\NUL, \\.\COM9): one of the system's
// devices, never a file.
bool IsDeviceName(const std::wstring& name) { return name.compare(0, 4, L"\\\\.\\") == 0; }

// Whether a system name is on a drive the system does not have ("Q:\GAME.BI", "\\?\Q:\GAME.BI").
bool OnMissingDrive(const std::wstring& name) {
  size_t at = name.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
  if (name.size() < at + 2 || name[at + 1] != L':') return false;
  const wchar_t root[] = {name[at], L':', L'\\', L'\0'};
  return ::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR;
}

// The reason the system refused a call on the name `name`. A device or a drive the system does
// not have is no device, also where the system reports it as a name that is not there (as wine
// does for both, and Windows for a missing device).
SystemReason NameFailure(const std::wstring& name) {
  DWORD code = ::GetLastError();
  // The console's names (CON, CONIN$, CONOUT$) in a process that has no console.
  if (code == ERROR_INVALID_HANDLE) return SystemReason::kNoDevice;
  if ((code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) &&
      (IsDeviceName(name) || OnMissingDrive(name))) {
    return SystemReason::kNoDevice;
  }
  ::SetLastError(code);
  return Failure();
}

std::string ReportedName(const wchar_t* name, size_t length) {
  return NameBytes(std::u16string_view(reinterpret_cast<const char16_t*>(name), length));
}

// The break handler (installed by SetBreaks). Ctrl-C and Ctrl-Break are the break keys;
// closing the console, logging off and shutting down are requests to end the program.
BOOL WINAPI RecordInterruption(DWORD event) {
  if (TakenAsKey(event)) return TRUE;
  InterruptedBy kind = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT
                           ? InterruptedBy::kBreak
                           : InterruptedBy::kTermination;
  int expected = 0;
  recorded_interruption.compare_exchange_strong(expected, static_cast<int>(kind));
  // A call waiting in the system (a read of a pipe or a serial port, an open) is cancelled.
  // The run may be just about to enter one after its check: so the call is cancelled again
  // and again, until the run has taken the interruption (and goes on to write out and close
  // its files) or a few seconds have passed.
  for (int i = 0; i < 250 && run_thread != nullptr && Interrupted(); ++i) {
    ::CancelSynchronousIo(run_thread);
    ::Sleep(20);
  }
  if (kind == InterruptedBy::kTermination) {
    // The process ends when the handler returns: give the run the time to close its files.
    ::Sleep(5000);
  }
  return TRUE;
}

// The handler while break keys are ignored: they do nothing; any other event ends the
// program as usual.
BOOL WINAPI IgnoreBreakKeys(DWORD event) {
  TakenAsKey(event);
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
}

FileStatus::Kind KindOfAttributes(DWORD attributes, DWORD reparse_tag, bool link_itself) {
  if (link_itself && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)) {
    return FileStatus::kSymbolicLink;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileStatus::kDirectory;
  return FileStatus::kRegular;
}

// The status of an open handle: a disk file or directory by its information (the volume
// serial number and file index are the file's identity), anything else by its type.
SystemReason StatusOf(HANDLE handle, bool link_itself, FileStatus* status) {
  DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return Failure();
  *status = FileStatus();
  if (type == FILE_TYPE_CHAR) {
    status->kind = FileStatus::kCharacterDevice;
    return SystemReason::kNone;
  }
  if (type != FILE_TYPE_DISK) {
    status->kind = FileStatus::kOther;
    return SystemReason::kNone;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(handle, &info)) return Failure();
  DWORD tag = 0;
  if (link_itself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag_info;
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag_info, sizeof tag_info)) {
      tag = tag_info.ReparseTag;
    }
  }
  status->kind = KindOfAttributes(info.dwFileAttributes, tag, link_itself);
  status->read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  status->size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  status->volume = info.dwVolumeSerialNumber;
  status->file_id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  status->links = info.nNumberOfLinks;
  status->modified =
      static_cast<int64_t>(((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                            info.ftLastWriteTime.dwLowDateTime) *
                           100);
  return SystemReason::kNone;
}

// Opens a name for its attributes only: no access to the data, every kind of sharing, a
// directory too; a link itself where `link_itself` says so.
HANDLE OpenForAttributes(const std::wstring& name, bool link_itself) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (link_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  return ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

SystemReason StatusOfPath(const std::string& path, bool link_itself, FileStatus* status) {
  std::wstring name = SystemName(path);
  HANDLE handle = OpenForAttributes(name, link_itself);
  if (handle == INVALID_HANDLE_VALUE) return NameFailure(name);
  SystemReason result = StatusOf(handle, link_itself, status);
  ::CloseHandle(handle);
  // A device name that opens but tells no kind (a port that leads nowhere) is no device the
  // system has, as for Open.
  if (result != SystemReason::kNone && IsDeviceName(name)) return SystemReason::kNoDevice;
  return result;
}

// Whether the name `path` leads to `file` (a link itself, not followed); a missing name leads
// to no file.
SystemReason NameLeadsTo(const std::string& path, const FileAt& file) {
  FileStatus status;
  const SystemReason looked = StatusOfPath(path, true, &status);
  if (looked == SystemReason::kMissingFile) {
    return file.exists ? SystemReason::kReplaced : SystemReason::kNone;
  }
  if (looked != SystemReason::kNone) return looked;
  const bool same = file.exists && status.kind == FileStatus::kRegular &&
                    status.volume == file.volume && status.file_id == file.file_id;
  return same ? SystemReason::kNone : SystemReason::kReplaced;
}

// The comm state of a serial line's settings, built on the state the port had.
bool ApplySerialLine(const SerialLine& line, DCB* state) {
  bool known = false;
  for (int speed : kSerialSpeeds) known = known || speed == line.speed;
  if (!known) return false;
  state->BaudRate = static_cast<DWORD>(line.speed);
  state->fBinary = TRUE;
  state->ByteSize = static_cast<BYTE>(line.data_bits);
  switch (line.parity) {
    case 'E':
      state->Parity = EVENPARITY;
      break;
    case 'O':
      state->Parity = ODDPARITY;
      break;
    case 'S':
      state->Parity = SPACEPARITY;
      break;
    case 'M':
      state->Parity = MARKPARITY;
      break;
    default:
      state->Parity = NOPARITY;
      break;
  }
  if (line.stop_bits == 2) {
    // Five data bits take one and a half stop bits where two are asked for.
    state->StopBits = line.data_bits == 5 ? ONE5STOPBITS : TWOSTOPBITS;
  } else {
    state->StopBits = ONESTOPBIT;
  }
  state->fParity = line.parity_check ? TRUE : FALSE;
  state->fOutxCtsFlow = line.clear_to_send ? TRUE : FALSE;
  state->fRtsControl = line.clear_to_send ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  // The carrier-detect line has no part in the comm state: the port never waits for it.
  state->fOutxDsrFlow = FALSE;
  state->fDtrControl = DTR_CONTROL_ENABLE;
  state->fDsrSensitivity = FALSE;
  state->fOutX = FALSE;
  state->fInX = FALSE;
  state->fNull = FALSE;
  state->fErrorChar = FALSE;
  state->fAbortOnError = FALSE;
  return true;
}

}  // namespace

struct RealSystem::State {
  /// An open handle of the table, with what the calls on it found.
  struct Slot {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool serial_saved = false;
    DCB serial_state = {};
    COMMTIMEOUTS serial_timeouts = {};
  };
  /// The handles; 0 to 2 stand for the standard ones and hold nothing.
  std::map<Handle, Slot> slots;
  Handle next = 3;
  std::mutex lock;
  /// The console output whose mode Write changed, and the mode it had (nullptr: none).
  HANDLE console_output = nullptr;
  DWORD console_output_mode = 0;
  /// Whether SetBreaks installed a handler, and which.
  PHANDLER_ROUTINE breaks_handler = nullptr;

  /// The system's handle for one of the table's; INVALID_HANDLE_VALUE for none.
  HANDLE Get(Handle handle) {
    if (handle == kStandardInput) return ::GetStdHandle(STD_INPUT_HANDLE);
    if (handle == kStandardOutput) return ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == kStandardError) return ::GetStdHandle(STD_ERROR_HANDLE);
    std::lock_guard<std::mutex> guard(lock);
    auto it = slots.find(handle);
    return it == slots.end() ? INVALID_HANDLE_VALUE : it->second.handle;
  }

  Slot* Find(Handle handle) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = slots.find(handle);
    return it == slots.end() ? nullptr : &it->second;
  }

  Handle Add(HANDLE handle) {
    std::lock_guard<std::mutex> guard(lock);
    Handle number = next++;
    slots[number].handle = handle;
    return number;
  }
};

RealSystem::RealSystem() : state_(std::make_unique<State>()) {
  // Nothing goes through the C runtime's streams, but should anything ever: no translation.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// The console's output mode as the first write found it.
RealSystem::~RealSystem() {
  if (state_->console_output != nullptr) {
    ::SetConsoleMode(state_->console_output, state_->console_output_mode);
  }
}

SystemReason RealSystem::Open(const std::string& path, const OpenRequest& request, Handle* handle) {
  if (Interrupted()) return SystemReason::kInterrupted;
  DWORD access = 0;
  switch (request.access) {
    case OpenRequest::kRead:
      access = GENERIC_READ;
      break;
    case OpenRequest::kWrite:
      access = GENERIC_WRITE;
      break;
    case OpenRequest::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  DWORD creation = OPEN_EXISTING;
  switch (request.creation) {
    case OpenRequest::kExisting:
      break;
    case OpenRequest::kCreateIfMissing:
      creation = OPEN_ALWAYS;
      break;
    case OpenRequest::kCreateNew:
      creation = CREATE_NEW;
      break;
    case OpenRequest::kUnnamed:
      // Every file here has a name.
      return SystemReason::kNotSupported;
  }
  // Others may read, write and delete what the tool holds open, as on POSIX systems; a
  // serial port is the tool's alone.
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (request.target == OpenRequest::kSerialPort) share = 0;
  if (!request.follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  std::wstring name = SystemName(path);
  HANDLE opened = ::CreateFileW(name.c_str(), access, share, nullptr, creation, flags, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    if (Interrupted()) return SystemReason::kInterrupted;
    return NameFailure(name);
  }
  if (!request.follow_links) {
    FileStatus status;
    if (StatusOf(opened, true, &status) == SystemReason::kNone &&
        status.kind == FileStatus::kSymbolicLink) {
      ::CloseHandle(opened);
      return SystemReason::kLoop;
    }
  }
  if ((request.target == OpenRequest::kPrinter || IsDeviceName(name)) &&
      ::GetFileType(opened) == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
    // A device the system opens but can tell no kind of (under wine, a port name that leads
    // nowhere: AUX and PRN too, which are COM1 and LPT1) is no device the system has.
    ::CloseHandle(opened);
    return SystemReason::kNoDevice;
  }
  if (request.target == OpenRequest::kSerialPort) {
    // A port whose comm state cannot be read is no serial line the system has.
    DCB state = {};
    state.DCBlength = sizeof state;
    if (!::GetCommState(opened, &state)) {
      ::CloseHandle(opened);
      return SystemReason::kNoDevice;
    }
  }
  *handle = state_->Add(opened);
  return SystemReason::kNone;
}

SystemReason RealSystem::Read(Handle handle, void* buffer, size_t size, size_t* got) {
  if (Interrupted()) return SystemReason::kInterrupted;
  HANDLE h = state_->Get(handle);
  DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!::ReadFile(h, buffer, asked, &n, nullptr)) {
    DWORD code = ::GetLastError();
    // The writer of a pipe has gone: the end of the data.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) {
      *got = 0;
      return SystemReason::kNone;
    }
    if (Interrupted()) return SystemReason::kInterrupted;
    ::SetLastError(code);
    return Failure();
  }
  DWORD mode = 0;
  if (n == 0 && size > 0 && ::GetConsoleMode(h, &mode)) {
    // A console read ends with no bytes only for a break key, whose control event reaches the
    // handler on a thread of its own, a moment later: wait for it.
    for (int i = 0; i < 50 && !Interrupted(); ++i) ::Sleep(20);
    if (Interrupted()) return SystemReason::kInterrupted;
  }
  *got = n;
  return SystemReason::kNone;
}

SystemReason RealSystem::Write(Handle handle, const void* bytes, size_t size, size_t* stored) {
  if (Interrupted()) return SystemReason::kInterrupted;
  HANDLE h = state_->Get(handle);
  DWORD mode = 0;
  if (::GetFileType(h) == FILE_TYPE_CHAR && ::GetConsoleMode(h, &mode)) {
    if (state_->console_output == nullptr) {
      // The console printer's cursor moves and clears are escape sequences, and it ends a
      // line itself after one that fills the width: the console takes the sequences and
      // wraps only when a character follows a full line, as a terminal does.
      state_->console_output = h;
      state_->console_output_mode = mode;
      ::SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                              ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
    // The console shows characters: the bytes are UTF-8 where they form it, and code page
    // 437 otherwise (a byte that is not part of valid UTF-8 shows its glyph).
    std::u16string wide = WideName(std::string_view(static_cast<const char*>(bytes), size));
    const wchar_t* text = reinterpret_cast<const wchar_t*>(wide.data());
    size_t left = wide.size();
    while (left > 0) {
      DWORD part = left > 8192 ? 8192 : static_cast<DWORD>(left);
      DWORD written = 0;
      if (!::WriteConsoleW(h, text, part, &written, nullptr)) return Failure();
      if (written == 0) break;
      text += written;
      left -= written;
    }
    *stored = size;
    return SystemReason::kNone;
  }
  DWORD asked = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD n = 0;
  if (!::WriteFile(h, bytes, asked, &n, nullptr)) {
    if (Interrupted()) return SystemReason::kInterrupted;
    return Failure();
  }
  *stored = n;
  return SystemReason::kNone;
}

SystemReason RealSystem::SeekTo(Handle handle, int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return ::SetFilePointerEx(state_->Get(handle), to, nullptr, FILE_BEGIN) ? SystemReason::kNone
                                                                          : Failure();
}

SystemReason RealSystem::Truncate(Handle handle, int64_t length) {
  HANDLE h = state_->Get(handle);
  LARGE_INTEGER zero = {};
  LARGE_INTEGER position;
  if (!::SetFilePointerEx(h, zero, &position, FILE_CURRENT)) return Failure();
  LARGE_INTEGER end;
  end.QuadPart = length;
  if (!::SetFilePointerEx(h, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
    SystemReason reason = Failure();
    ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    return reason;
  }
  return ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN) ? SystemReason::kNone : Failure();
}

SystemReason RealSystem::Close(Handle handle) {
  HANDLE h = INVALID_HANDLE_VALUE;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    auto it = state_->slots.find(handle);
    if (it == state_->slots.end()) return SystemReason::kOther;
    h = it->second.handle;
    state_->slots.erase(it);
  }
  return ::CloseHandle(h) ? SystemReason::kNone : Failure();
}

SystemReason RealSystem::Status(const std::string& path, FileStatus* status) {
  return StatusOfPath(path, false, status);
}

SystemReason RealSystem::LinkStatus(const std::string& path, FileStatus* status) {
  return StatusOfPath(path, true, status);
}

// The link itself is opened (a directory's too) and its reparse data read: a name that is no
// link has none (ERROR_NOT_A_REPARSE_POINT); a file system without reparse points cannot tell.
SystemReason RealSystem::ReadLink(const std::string& path, std::string* target) {
  std::wstring name = SystemName(path);
  HANDLE handle = OpenForAttributes(name, true);
  if (handle == INVALID_HANDLE_VALUE) return NameFailure(name);
  std::string data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, '\0');
  DWORD got = 0;
  BOOL read = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                static_cast<DWORD>(data.size()), &got, nullptr);
  DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  if (!read) {
    if (code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED) {
      return SystemReason::kNotSupported;
    }
    ::SetLastError(code);
    return Failure();
  }
  data.resize(got);
  // Another kind of reparse point is no link either.
  return LinkTextOfReparseData(data, target) ? SystemReason::kNone : SystemReason::kOther;
}

SystemReason RealSystem::HandleStatus(Handle handle, FileStatus* status) {
  return StatusOf(state_->Get(handle), false, status);
}

SystemReason RealSystem::Remove(const std::string& path) {
  return ::DeleteFileW(SystemName(path).c_str()) ? SystemReason::kNone : Failure();
}

SystemReason RealSystem::Rename(const std::string& from, const std::string& to,
                                const RenameGuard& guard) {
  // The step that puts a run's work in place is not taken once the run is to stop.
  if (Interrupted()) return SystemReason::kInterrupted;
  if (guard.from_file != kNoHandle) {
    FileStatus open;
    const SystemReason looked = StatusOf(state_->Get(guard.from_file), false, &open);
    if (looked != SystemReason::kNone) return looked;
    const SystemReason there = NameLeadsTo(from, {true, open.volume, open.file_id});
    if (there != SystemReason::kNone) return there;
  }
  if (guard.check_to) {
    const SystemReason there = NameLeadsTo(to, guard.to_file);
    if (there != SystemReason::kNone) return there;
  }
  // The new name replaces the old file in one step, and is on the disk when the call returns.
  return ::MoveFileExW(SystemName(from).c_str(), SystemName(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? SystemReason::kNone
             : Failure();
}

// Every file here has a name.
SystemReason RealSystem::NameFile(Handle, const std::string&) {
  return SystemReason::kNotSupported;
}

SystemReason RealSystem::MayAccess(const std::string& path, OpenRequest::Access access) {
  // Access lists decide only when a file is opened; the read-only attribute can be told.
  const DWORD attributes = ::GetFileAttributesW(SystemName(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Failure();
  const bool writes = access != OpenRequest::kRead;
  if (writes && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return SystemReason::kAccessRefused;
  }
  return SystemReason::kNone;
}

SystemReason RealSystem::SetPermissions(Handle, uint32_t) {
  // Access lists stay as the folder gives them to a new file.
  return SystemReason::kNone;
}

// A new file's owner is the user who makes it; access lists decide the rest.
SystemReason RealSystem::SetOwner(Handle, uint32_t, uint32_t) { return SystemReason::kNone; }

SystemReason RealSystem::OpenAgain(Handle handle, OpenRequest::Access access, Handle* again) {
  const DWORD wanted = access == OpenRequest::kRead    ? GENERIC_READ
                       : access == OpenRequest::kWrite ? GENERIC_WRITE
                                                       : GENERIC_READ | GENERIC_WRITE;
  HANDLE opened = ::ReOpenFile(state_->Get(handle), wanted,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (opened == INVALID_HANDLE_VALUE) return Failure();
  *again = state_->Add(opened);
  return SystemReason::kNone;
}

SystemReason RealSystem::LockFile(Handle handle) {
  // One byte far beyond any data the tool writes: the lock stops no read or write of the file,
  // only another lock of it.
  OVERLAPPED at = {};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  if (::LockFileEx(state_->Get(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                   0, &at)) {
    return SystemReason::kNone;
  }
  const DWORD code = ::GetLastError();
  if (code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED) {
    return SystemReason::kNotSupported;
  }
  return Failure();
}

SystemReason RealSystem::ListDirectory(const std::string& directory,
                                       std::vector<std::string>* names) {
  names->clear();
  std::wstring pattern = SystemName(directory);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty directory (a drive's root has no "." entry) has nothing to list.
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? SystemReason::kNone : Failure();
  }
  do {
    std::string name = ReportedName(found.cFileName, wcslen(found.cFileName));
    if (name != "." && name != "..") names->push_back(name);
  } while (::FindNextFileW(search, &found));
  DWORD code = ::GetLastError();
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    ::SetLastError(code);
    return Failure();
  }
  return SystemReason::kNone;
}

SystemReason RealSystem::CurrentDirectory(std::string* directory) {
  DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return Failure();
  std::wstring buffer(length, L'\0');
  DWORD got = ::GetCurrentDirectoryW(length, buffer.data());
  if (got == 0 || got >= length) return Failure();
  *directory = ReportedName(buffer.data(), got);
  return SystemReason::kNone;
}

SystemReason RealSystem::DriveDirectory(char letter, std::string* directory) {
  wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
  if (::GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return SystemReason::kNoDevice;
  // "D:" alone is the current directory of drive D, as the system keeps it.
  root[2] = L'\0';
  wchar_t buffer[MAX_PATH + 1];
  DWORD got = ::GetFullPathNameW(root, MAX_PATH + 1, buffer, nullptr);
  if (got == 0) return Failure();
  if (got > MAX_PATH) {
    std::wstring longer(got, L'\0');
    DWORD again = ::GetFullPathNameW(root, got, longer.data(), nullptr);
    if (again == 0 || again >= got) return Failure();
    *directory = ReportedName(longer.data(), again);
    return SystemReason::kNone;
  }
  *directory = ReportedName(buffer, got);
  return SystemReason::kNone;
}

// The path is a DOS path, resolved natively (dos_path.h). The full path is the form the system
// is given (\\?\C:\WORK\foo.bi, letter case as written): the system's own rules decide what
// a name matches, and files that exist are told apart by their identity on disk. The current
// directory is asked first, whatever the path.
SystemReason RealSystem::FullPath(std::string_view path, PathBase& base, std::string* full,
                                  bool* has_wildcard) {
  if (path.empty()) return SystemReason::kBadName;
  DosDirectories directories;
  if (const std::string* current = base.Current()) directories.current = *current;
  directories.of_drive = [&base](char letter, std::string* directory) {
    return base.OfDrive(letter, directory);
  };
  DosPath resolved;
  const SystemReason result = ResolveDosPath(path, directories, &resolved);
  if (result != SystemReason::kNone) return result;
  *full = std::move(resolved.system);
  *has_wildcard = resolved.has_wildcard;
  return SystemReason::kNone;
}

SystemReason RealSystem::ChangeDirectory(const std::string& directory) {
  return ::SetCurrentDirectoryW(SystemName(directory).c_str()) ? SystemReason::kNone : Failure();
}

// A directory handle takes no byte-range lock, so the lock is the directory opened with the
// right to add files and without sharing that right: a second such open, by another run, is
// refused with a sharing violation until this handle is closed (or the process ends). Opens
// that only read or list the directory, and the files made in it, are not hindered.
SystemReason RealSystem::LockDirectory(const std::string& directory, Handle* lock) {
  HANDLE opened = ::CreateFileW(SystemName(directory).c_str(), FILE_ADD_FILE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return Failure();
  *lock = state_->Add(opened);
  return SystemReason::kNone;
}

bool RealSystem::IsTerminal(Handle handle) {
  HANDLE h = state_->Get(handle);
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && h != nullptr && ::GetFileType(h) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(h, &mode);
}

int RealSystem::TerminalWidth(Handle handle) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(state_->Get(handle), &info)) return 0;
  return info.dwSize.X > 0 ? info.dwSize.X : 0;
}

SystemReason RealSystem::WaitForKey(Handle input) {
  if (Interrupted()) return SystemReason::kInterrupted;
  HANDLE h = state_->Get(input);
  DWORD saved = 0;
  if (!::GetConsoleMode(h, &saved)) return SystemReason::kNotATerminal;
  // No line input, no echo, and Ctrl-C is a key like any other.
  if (!::SetConsoleMode(h, 0)) return Failure();
  ::FlushConsoleInputBuffer(h);
  break_key_at_prompt.store(false);
  waiting_for_key.store(true);
  SystemReason result = SystemReason::kNone;
  while (!break_key_at_prompt.load()) {
    // In short waits, so that a break key sent as a control event ends the wait too.
    DWORD ready = ::WaitForSingleObject(h, 50);
    if (ready == WAIT_TIMEOUT) continue;
    if (ready != WAIT_OBJECT_0) {
      result = Failure();
      break;
    }
    INPUT_RECORD record;
    DWORD got = 0;
    if (!::ReadConsoleInputW(h, &record, 1, &got)) {
      result = Failure();
      break;
    }
    if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
      // A key, not a shift or control key pressed alone.
      WORD code = record.Event.KeyEvent.wVirtualKeyCode;
      if (code != VK_SHIFT && code != VK_CONTROL && code != VK_MENU && code != VK_CAPITAL) break;
    }
  }
  waiting_for_key.store(false);
  // What the key left queued (its release) goes too.
  ::FlushConsoleInputBuffer(h);
  ::SetConsoleMode(h, saved);
  return result;
}

SystemReason RealSystem::ConfigureSerial(Handle port, const SerialLine& line) {
  State::Slot* slot = state_->Find(port);
  if (slot == nullptr) return SystemReason::kNotATerminal;
  DCB found = {};
  found.DCBlength = sizeof found;
  COMMTIMEOUTS found_timeouts = {};
  if (!::GetCommState(slot->handle, &found) || !::GetCommTimeouts(slot->handle, &found_timeouts)) {
    return SystemReason::kNotATerminal;
  }
  DCB wanted = found;
  if (!ApplySerialLine(line, &wanted)) return SystemReason::kOther;
  // No timeouts: a read waits until the bytes asked for have come (the file layer asks a
  // serial line for one byte at a time, so each read waits for one byte), a write until the
  // port took them. (The timeouts that make a read return with what has come are not kept by
  // every implementation of the calls: under wine such a read returns at once, empty.)
  COMMTIMEOUTS timeouts = {};
  if (!::SetCommState(slot->handle, &wanted) || !::SetCommTimeouts(slot->handle, &timeouts)) {
    SystemReason reason = Failure();
    ::SetCommState(slot->handle, &found);
    ::SetCommTimeouts(slot->handle, &found_timeouts);
    return reason;
  }
  slot->serial_saved = true;
  slot->serial_state = found;
  slot->serial_timeouts = found_timeouts;
  return SystemReason::kNone;
}

SystemReason RealSystem::RestoreSerial(Handle port) {
  State::Slot* slot = state_->Find(port);
  if (slot == nullptr || !slot->serial_saved) return SystemReason::kNone;
  slot->serial_saved = false;
  bool put_back = ::SetCommState(slot->handle, &slot->serial_state) != 0;
  put_back = ::SetCommTimeouts(slot->handle, &slot->serial_timeouts) != 0 && put_back;
  return put_back ? SystemReason::kNone : Failure();
}

// Windows ends no process for a write to a pipe without a reader: the write fails, and the
// byte is lost.
SystemReason RealSystem::IgnoreBrokenPipe() { return SystemReason::kNone; }

SystemReason RealSystem::RestoreBrokenPipe() { return SystemReason::kNone; }

SystemReason RealSystem::SetBreaks(Breaks breaks) {
  PHANDLER_ROUTINE wanted = breaks == Breaks::kIgnored ? IgnoreBreakKeys : RecordInterruption;
  if (wanted == state_->breaks_handler) return SystemReason::kNone;
  if (breaks == Breaks::kInterrupt && run_thread == nullptr) {
    HANDLE thread = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                           &thread, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      return Failure();
    }
    run_thread = thread;
  }
  if (!::SetConsoleCtrlHandler(wanted, TRUE)) return Failure();
  if (state_->breaks_handler != nullptr) ::SetConsoleCtrlHandler(state_->breaks_handler, FALSE);
  state_->breaks_handler = wanted;
  return SystemReason::kNone;
}

SystemReason RealSystem::RestoreBreaks() {
  if (state_->breaks_handler == nullptr) return SystemReason::kNone;
  PHANDLER_ROUTINE installed = state_->breaks_handler;
  state_->breaks_handler = nullptr;
  return ::SetConsoleCtrlHandler(installed, FALSE) ? SystemReason::kNone : Failure();
}

InterruptedBy RealSystem::TakeInterruption() {
  return static_cast<InterruptedBy>(recorded_interruption.exchange(0));
}

// The system's own device names, in the form that names the device in any directory.
DevicePaths RealSystem::DefaultDevices() {
  DevicePaths paths;
  paths.serial[0] = "\\\\.\\COM1";
  paths.serial[1] = "\\\\.\\COM2";
  for (int i = 0; i < 3; ++i) paths.printers[i] = {"\\\\.\\LPT" + std::to_string(i + 1)};
  return paths;
}

// The system finds a name in any letter case, and tells a missing directory on the path
// (kMissingDirectory) from a missing file itself.
bool RealSystem::NamesIgnoreCase() { return true; }

// The console is written through its Unicode output, which takes UTF-8.
bool RealSystem::ConsoleTakesUtf8() { return true; }

// Links are rare here, and their text is not read: the open files are compared instead.
bool RealSystem::ResolvesLinkTexts() { return false; }

void RealSystem::Pause(int milliseconds) {
  // In steps, so an interruption ends the wait.
  for (int left = milliseconds; left > 0 && !Interrupted(); left -= 10) {
    ::Sleep(left < 10 ? static_cast<DWORD>(left) : 10);
  }
}

bool RealSystem::Environment(const std::string& name, std::string* value) {
  std::u16string utf16 = WideName(name);
  std::wstring wide(utf16.begin(), utf16.end());
  DWORD length = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (length == 0) return false;
  std::wstring buffer(length, L'\0');
  DWORD got = ::GetEnvironmentVariableW(wide.c_str(), buffer.data(), length);
  if (got >= length) return false;
  *value = ReportedName(buffer.data(), got);
  return true;
}

SystemReason RealSystem::TemporaryFolder(std::string* directory) {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD length = ::GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  if (length == 0 || length >= std::size(buffer)) return Failure();
  size_t end = length;
  // "C:\TEMP\" without its last separator; a drive's root keeps it.
  if (end > 3 && (buffer[end - 1] == L'\\' || buffer[end - 1] == L'/')) --end;
  *directory = ReportedName(buffer, end);
  return SystemReason::kNone;
}

std::string RealSystem::UniqueTag() {
  LARGE_INTEGER counter = {};
  ::QueryPerformanceCounter(&counter);
  FILETIME now = {};
  ::GetSystemTimeAsFileTime(&now);
  const uint64_t mixed = static_cast<uint64_t>(counter.QuadPart) * 0x9E3779B97F4A7C15ull ^
                         ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
  char tag[48];
  std::snprintf(tag, sizeof tag, "%lu-%016llx", static_cast<unsigned long>(::GetCurrentProcessId()),
                static_cast<unsigned long long>(mixed));
  return tag;
}

}  // namespace incjoin

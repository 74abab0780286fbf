// RealSystem on POSIX systems (Linux): the one file of the tool that calls the operating system.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "services/system/posix_names.h"
#include "services/system/system.h"
#include "services/system/system_posix.h"

namespace incjoin {

namespace {

// Interruptions. The handler records the signal; the calls that may wait check for it right
// before they wait, and the handler itself ends a wait under way. Without SA_RESTART a signal
// that lands inside the wait makes the call return EINTR, but one that lands between the check
// and the start of the call would be lost and the call would wait for ever: so while such a
// call is armed, the handler jumps back out of it (siglongjmp to the guard set just before the
// check). open, read and write are async-signal-safe, so leaving them that way is allowed. The
// jump saves no signal mask (that would cost a system call per block); the mask the run keeps
// is put back by hand on the rare way out. A call that completed just before the jump is
// reported interrupted: its bytes are of no use to a run that stops, and a descriptor it
// opened stays to the process's end, which is near. The reads and writes of a regular file
// wait for no other process or device and end on their own: they are checked before and
// after, with no guard to set for each block.
//
// The handler can reach no object, so the record is the process's one, as signals are.
std::atomic<int> recorded_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler must not take a lock");
volatile sig_atomic_t armed = 0;
sigjmp_buf guard;
sigset_t mask_outside_handler;

extern "C" void OnInterruption(int signal_number) {
  int none = 0;
  recorded_signal.compare_exchange_strong(none, signal_number);
  if (armed != 0) {
    armed = 0;
    siglongjmp(guard, 1);
  }
}

bool Interrupted() { return recorded_signal.load() != 0; }

// Whether a call the system interrupted is to be made again: yes, unless the run has been
// interrupted.
bool Retry() { return errno == EINTR && !Interrupted(); }

SystemReason Failure() { return ReasonOfErrno(errno); }

// Runs `call` (a system call that may wait, returning -1 with errno on failure) so that an
// interruption stops it: kInterrupted, else kNone with its result in `*result`, or the reason
// of its errno.
template <typename WaitingCall>
SystemReason Interruptible(const WaitingCall& call, long* result) {
  for (;;) {
    if (sigsetjmp(guard, 0) != 0) {
      // Out of the handler, whose mask blocked the interrupting signals.
      sigprocmask(SIG_SETMASK, &mask_outside_handler, nullptr);
      return SystemReason::kInterrupted;
    }
    armed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (Interrupted()) {
      armed = 0;
      return SystemReason::kInterrupted;
    }
    long done = call();
    armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (done >= 0) {
      *result = done;
      return SystemReason::kNone;
    }
    // Another signal's EINTR: the loop checks for an interruption and calls again.
    if (errno != EINTR) return Failure();
  }
}

// Runs `call` (a read or write of a regular file, which waits for no other process or device)
// so that an interruption stops the run before and after it: kInterrupted, else as
// Interruptible. Such a call ends on its own, so it needs no guard to jump out of it.
template <typename Call>
SystemReason EndingOnItsOwn(const Call& call, long* result) {
  for (;;) {
    if (Interrupted()) return SystemReason::kInterrupted;
    long done = call();
    if (done >= 0) {
      if (Interrupted()) return SystemReason::kInterrupted;
      *result = done;
      return SystemReason::kNone;
    }
    if (errno != EINTR) return Failure();
  }
}

void FillStatus(const struct stat& st, FileStatus* status) {
  if (S_ISREG(st.st_mode)) {
    status->kind = FileStatus::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    status->kind = FileStatus::kDirectory;
  } else if (S_ISCHR(st.st_mode)) {
    status->kind = FileStatus::kCharacterDevice;
  } else if (S_ISLNK(st.st_mode)) {
    status->kind = FileStatus::kSymbolicLink;
  } else {
    status->kind = FileStatus::kOther;
  }
  status->read_only = (st.st_mode & 0222) == 0;
  status->size = st.st_size;
  status->volume = st.st_dev;
  status->file_id = st.st_ino;
  status->links = st.st_nlink;
  status->permissions = static_cast<uint32_t>(st.st_mode & 07777);
  status->owner = static_cast<uint32_t>(st.st_uid);
  status->group = static_cast<uint32_t>(st.st_gid);
  status->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The path by which the process opens its descriptor `fd` anew: the one way to reach a file
// without a name, and a file whose name has changed.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether descriptors can be opened anew by their paths here (Linux's /proc is mounted).
bool DescriptorsReopen() {
  static const bool reopen = ::access("/proc/self/fd", X_OK) == 0;
  return reopen;
}

// `path` split at its last "/": the directory ("." for none, "/" for the root) and the name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Whether the name `name` in the directory `dir` leads to `file` (links not followed); a
// missing name leads to no file.
SystemReason NameLeadsTo(int dir, const std::string& name, const FileAt& file) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Failure();
    return file.exists ? SystemReason::kReplaced : SystemReason::kNone;
  }
  const bool same = file.exists && S_ISREG(st.st_mode) &&
                    static_cast<uint64_t>(st.st_dev) == file.volume &&
                    static_cast<uint64_t>(st.st_ino) == file.file_id;
  return same ? SystemReason::kNone : SystemReason::kReplaced;
}

int OpenFlags(const OpenRequest& request) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (request.access) {
    case OpenRequest::kRead:
      flags |= O_RDONLY;
      break;
    case OpenRequest::kWrite:
      flags |= O_WRONLY;
      break;
    case OpenRequest::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  switch (request.creation) {
    case OpenRequest::kExisting:
      break;
    case OpenRequest::kCreateIfMissing:
      flags |= O_CREAT;
      break;
    case OpenRequest::kCreateNew:
      // O_EXCL makes any name at the path, a symbolic link among them, refuse with EEXIST.
      flags |= O_CREAT | O_EXCL;
      break;
    case OpenRequest::kUnnamed:
      flags = (flags & ~O_ACCMODE) | O_RDWR | O_TMPFILE;
      break;
  }
  switch (request.target) {
    case OpenRequest::kFile:
      break;
    case OpenRequest::kSerialPort:
      // Without O_NONBLOCK the open would wait for the carrier-detect line.
      flags |= O_NONBLOCK;
      break;
    case OpenRequest::kPrinter:
      flags |= O_APPEND;
      break;
  }
  if (!request.follow_links) flags |= O_NOFOLLOW;
  return flags;
}

bool SetBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// Saves `signal_number`'s disposition in `*saved` unless one is saved already, then installs
// `handler` (SIG_IGN, or a handler whose interruption is not restarted).
bool Install(int signal_number, void (*handler)(int), struct sigaction* saved, bool* is_saved) {
  struct sigaction wanted = {};
  wanted.sa_handler = handler;
  sigemptyset(&wanted.sa_mask);
  struct sigaction found = {};
  if (::sigaction(signal_number, &wanted, &found) != 0) return false;
  if (!*is_saved) {
    *saved = found;
    *is_saved = true;
  }
  return true;
}

// Makes `signal_number` an interruption of the run (no SA_RESTART: a wait under way ends with
// EINTR; the interrupting signals blocked in the handler), saving the disposition found as
// Install does, unless it was found ignored: that one stays ignored.
bool CatchUnlessIgnored(int signal_number, struct sigaction* saved, bool* is_saved) {
  struct sigaction catching = {};
  catching.sa_handler = OnInterruption;
  sigemptyset(&catching.sa_mask);
  sigaddset(&catching.sa_mask, SIGINT);
  sigaddset(&catching.sa_mask, SIGTERM);
  sigaddset(&catching.sa_mask, SIGHUP);
  struct sigaction found = {};
  if (::sigaction(signal_number, &catching, &found) != 0) return false;
  if (!*is_saved) {
    *saved = found;
    *is_saved = true;
  }
  if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) {
    return ::sigaction(signal_number, &found, nullptr) == 0;
  }
  return true;
}

bool PutBack(int signal_number, const struct sigaction& saved, bool* is_saved) {
  if (!*is_saved) return true;
  *is_saved = false;
  return ::sigaction(signal_number, &saved, nullptr) == 0;
}

}  // namespace

SystemReason ReasonOfErrno(int error) {
  switch (error) {
    case 0:
      return SystemReason::kNone;
    case ENOENT:
      return SystemReason::kMissingFile;
    case ENOTDIR:
      return SystemReason::kMissingDirectory;
    case ELOOP:
      return SystemReason::kLoop;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBADF:  // a transfer the handle was not opened for
      return SystemReason::kAccessRefused;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:  // EWOULDBLOCK too: a lock another process holds
      return SystemReason::kSharingConflict;
    case EROFS:
      return SystemReason::kWriteProtected;
    case EMFILE:
    case ENFILE:
      return SystemReason::kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
      return SystemReason::kNoSpace;
    case EIO:
      return SystemReason::kIoError;
    case ENXIO:
    case ENODEV:
      return SystemReason::kNoDevice;
    case ENOMEDIUM:
      return SystemReason::kNotReady;
    case EMEDIUMTYPE:
      return SystemReason::kMediaError;
    case ENAMETOOLONG:
      return SystemReason::kBadName;
    case EEXIST:
      return SystemReason::kExists;
    case EPIPE:
      return SystemReason::kBrokenPipe;
    case EINTR:
      return SystemReason::kInterrupted;
    case ETIMEDOUT:
      return SystemReason::kTimedOut;
    case ENOTTY:
      return SystemReason::kNotATerminal;
    case ENOLCK:
    case EOPNOTSUPP:
    case ENOSYS:
      return SystemReason::kNotSupported;
    default:
      return SystemReason::kOther;
  }
}

namespace {

// The termios code of one of kSerialSpeeds; false for any other speed.
bool SerialSpeedCode(int bits_per_second, speed_t* code) {
  struct Speed {
    int bits_per_second;
    speed_t code;
  };
  static constexpr Speed kCodes[] = {
      {75, B75},       {110, B110},     {150, B150},     {300, B300},       {600, B600},
      {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800},     {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
  };
  static_assert(std::size(kCodes) == std::size(kSerialSpeeds));
  for (const Speed& speed : kCodes) {
    if (speed.bits_per_second == bits_per_second) {
      *code = speed.code;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ApplySerialLine(const SerialLine& line, termios* port) {
  speed_t speed;
  if (!SerialSpeedCode(line.speed, &speed)) return false;
  cfmakeraw(port);
  cfsetispeed(port, speed);
  cfsetospeed(port, speed);
  port->c_cflag &=
      ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL);
  port->c_cflag |= CREAD;
  switch (line.data_bits) {
    case 5:
      port->c_cflag |= CS5;
      break;
    case 6:
      port->c_cflag |= CS6;
      break;
    case 7:
      port->c_cflag |= CS7;
      break;
    default:
      port->c_cflag |= CS8;
      break;
  }
  switch (line.parity) {
    case 'E':
      port->c_cflag |= PARENB;
      break;
    case 'O':
      port->c_cflag |= PARENB | PARODD;
      break;
    case 'S':
      port->c_cflag |= PARENB | CMSPAR;
      break;
    case 'M':
      port->c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    default:
      break;
  }
  if (line.stop_bits == 2) port->c_cflag |= CSTOPB;
  if (line.clear_to_send) port->c_cflag |= CRTSCTS;
  if (!line.carrier_detect) port->c_cflag |= CLOCAL;
  if (line.parity_check) port->c_iflag |= INPCK;
  // The line reader waits for each byte as it arrives.
  port->c_cc[VMIN] = 1;
  port->c_cc[VTIME] = 0;
  return true;
}

struct RealSystem::State {
  /// SIGPIPE as IgnoreBrokenPipe found it.
  struct sigaction broken_pipe = {};
  bool broken_pipe_saved = false;
  /// SIGINT, SIGTERM and SIGHUP as SetBreaks found them.
  struct sigaction interrupt = {};
  bool interrupt_saved = false;
  struct sigaction terminate = {};
  bool terminate_saved = false;
  struct sigaction hangup = {};
  bool hangup_saved = false;
  /// The settings ConfigureSerial found, by port.
  std::map<Handle, termios> serial;
  /// By descriptor: a regular file, as HandleStatus found it since it was opened, whose reads
  /// and writes end on their own.
  std::vector<char> regular;

  bool IsRegular(Handle handle) const {
    return static_cast<size_t>(handle) < regular.size() && regular[static_cast<size_t>(handle)];
  }
  void SetRegular(Handle handle, bool is) {
    if (handle < 0) return;
    if (static_cast<size_t>(handle) >= regular.size()) {
      if (!is) return;
      regular.resize(static_cast<size_t>(handle) + 1);
    }
    regular[static_cast<size_t>(handle)] = is;
  }
};

RealSystem::RealSystem() : state_(std::make_unique<State>()) {}

RealSystem::~RealSystem() = default;

SystemReason RealSystem::Open(const std::string& path, const OpenRequest& request, Handle* handle) {
  const char* name = path.c_str();
  int flags = OpenFlags(request);
  const bool unnamed = request.creation == OpenRequest::kUnnamed;
  // A file without a name is of use only when it can be opened again.
  if (unnamed && !DescriptorsReopen()) return SystemReason::kNotSupported;
  long fd = kNoHandle;
  SystemReason reason =
      Interruptible([&] { return ::open(name, flags, static_cast<mode_t>(0666)); }, &fd);
  // A kernel or a file system without unnamed files refuses them in one of these ways.
  if (unnamed && reason != SystemReason::kNone &&
      (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    return SystemReason::kNotSupported;
  }
  if (reason == SystemReason::kNone) {
    *handle = static_cast<Handle>(fd);
    state_->SetRegular(*handle, false);
  }
  return reason;
}

SystemReason RealSystem::Read(Handle handle, void* buffer, size_t size, size_t* got) {
  long n = 0;
  auto call = [&] { return ::read(handle, buffer, size); };
  SystemReason reason =
      state_->IsRegular(handle) ? EndingOnItsOwn(call, &n) : Interruptible(call, &n);
  if (reason == SystemReason::kNone) *got = static_cast<size_t>(n);
  return reason;
}

SystemReason RealSystem::Write(Handle handle, const void* bytes, size_t size, size_t* stored) {
  long n = 0;
  auto call = [&] { return ::write(handle, bytes, size); };
  SystemReason reason =
      state_->IsRegular(handle) ? EndingOnItsOwn(call, &n) : Interruptible(call, &n);
  if (reason == SystemReason::kNone) *stored = static_cast<size_t>(n);
  return reason;
}

SystemReason RealSystem::SeekTo(Handle handle, int64_t offset) {
  return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? Failure()
                                                                   : SystemReason::kNone;
}

SystemReason RealSystem::Truncate(Handle handle, int64_t length) {
  for (;;) {
    if (::ftruncate(handle, static_cast<off_t>(length)) == 0) return SystemReason::kNone;
    if (!Retry()) return Failure();
  }
}

SystemReason RealSystem::Close(Handle handle) {
  state_->serial.erase(handle);
  state_->SetRegular(handle, false);
  // The descriptor is released even when close reports an error; never retry.
  return ::close(handle) == 0 ? SystemReason::kNone : Failure();
}

SystemReason RealSystem::Status(const std::string& path, FileStatus* status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Failure();
  FillStatus(st, status);
  return SystemReason::kNone;
}

SystemReason RealSystem::LinkStatus(const std::string& path, FileStatus* status) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Failure();
  FillStatus(st, status);
  return SystemReason::kNone;
}

SystemReason RealSystem::ReadLink(const std::string& path, std::string* target) {
  char buffer[PATH_MAX];
  ssize_t size = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (size < 0) return Failure();
  // A text that fills the buffer may have been cut: no path the tool takes is that long.
  if (static_cast<size_t>(size) == sizeof buffer) return SystemReason::kBadName;
  target->assign(buffer, static_cast<size_t>(size));
  return SystemReason::kNone;
}

SystemReason RealSystem::HandleStatus(Handle handle, FileStatus* status) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return Failure();
  FillStatus(st, status);
  state_->SetRegular(handle, S_ISREG(st.st_mode));
  return SystemReason::kNone;
}

SystemReason RealSystem::Remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? SystemReason::kNone : Failure();
}

SystemReason RealSystem::Rename(const std::string& from, const std::string& to,
                                const RenameGuard& guard) {
  // The step that puts a run's work in place is not taken once the run is to stop.
  if (Interrupted()) return SystemReason::kInterrupted;
  const auto [from_folder, from_name] = SplitPath(from);
  const auto [to_folder, to_name] = SplitPath(to);
  if (from_folder != to_folder) return SystemReason::kOther;
  // The looks and the rename go through one handle of the directory: a directory on the path
  // changed meanwhile cannot lead them elsewhere.
  const int dir = ::open(to_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Failure();
  SystemReason reason = SystemReason::kNone;
  if (guard.from_file != kNoHandle) {
    struct stat st;
    FileAt file;
    if (::fstat(guard.from_file, &st) != 0) {
      reason = Failure();
    } else {
      file = {true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
      reason = NameLeadsTo(dir, from_name, file);
    }
  }
  if (reason == SystemReason::kNone && guard.check_to) {
    reason = NameLeadsTo(dir, to_name, guard.to_file);
  }
  if (reason == SystemReason::kNone &&
      ::renameat(dir, from_name.c_str(), dir, to_name.c_str()) != 0) {
    reason = Failure();
  }
  ::close(dir);
  return reason;
}

SystemReason RealSystem::NameFile(Handle handle, const std::string& path) {
  if (Interrupted()) return SystemReason::kInterrupted;
  const std::string descriptor = DescriptorPath(handle);
  return ::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
             ? SystemReason::kNone
             : Failure();
}

SystemReason RealSystem::MayAccess(const std::string& path, OpenRequest::Access access) {
  int mode = access == OpenRequest::kRead    ? R_OK
             : access == OpenRequest::kWrite ? W_OK
                                             : R_OK | W_OK;
  // The effective user decides, as it does for an open.
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? SystemReason::kNone
                                                                    : Failure();
}

SystemReason RealSystem::SetPermissions(Handle handle, uint32_t permissions) {
  return ::fchmod(handle, static_cast<mode_t>(permissions)) == 0 ? SystemReason::kNone : Failure();
}

SystemReason RealSystem::SetOwner(Handle handle, uint32_t owner, uint32_t group) {
  return ::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0
             ? SystemReason::kNone
             : Failure();
}

SystemReason RealSystem::OpenAgain(Handle handle, OpenRequest::Access access, Handle* again) {
  if (!DescriptorsReopen()) return SystemReason::kNotSupported;
  OpenRequest request;
  request.access = access;
  const int fd = ::open(DescriptorPath(handle).c_str(), OpenFlags(request));
  if (fd < 0) return Failure();
  *again = fd;
  state_->SetRegular(fd, false);
  return SystemReason::kNone;
}

SystemReason RealSystem::LockFile(Handle handle) {
  // flock, as for the directory: held by this open of the file, whichever names lead to it.
  for (;;) {
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0) return SystemReason::kNone;
    if (!Retry()) break;
  }
  if (errno == EINVAL) return SystemReason::kNotSupported;
  return Failure();
}

SystemReason RealSystem::ListDirectory(const std::string& directory,
                                       std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return Failure();
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  int error = errno;
  ::closedir(dir);
  return ReasonOfErrno(error);
}

SystemReason RealSystem::CurrentDirectory(std::string* directory) {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return Failure();
  *directory = buffer;
  return SystemReason::kNone;
}

// Paths here have no drive letters.
SystemReason RealSystem::DriveDirectory(char, std::string*) { return SystemReason::kNoDevice; }

SystemReason RealSystem::FullPath(std::string_view path, PathBase& base, std::string* full,
                                  bool* has_wildcard) {
  return PosixFullPath(path, base, full, has_wildcard);
}

SystemReason RealSystem::ChangeDirectory(const std::string& directory) {
  return ::chdir(directory.c_str()) == 0 ? SystemReason::kNone : Failure();
}

SystemReason RealSystem::LockDirectory(const std::string& directory, Handle* lock) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure();
  // flock, not fcntl locks: held by this open of the directory, not by the process, and
  // dropped when the descriptor is closed.
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      *lock = fd;
      return SystemReason::kNone;
    }
    if (!Retry()) break;
  }
  SystemReason reason = Failure();
  ::close(fd);
  return reason;
}

bool RealSystem::IsTerminal(Handle handle) { return ::isatty(handle) == 1; }

int RealSystem::TerminalWidth(Handle handle) {
  struct winsize size;
  if (::ioctl(handle, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

SystemReason RealSystem::WaitForKey(Handle input) {
  if (Interrupted()) return SystemReason::kInterrupted;
  termios saved;
  if (::tcgetattr(input, &saved) != 0) return Failure();
  termios raw = saved;
  // No line editing, no echo, and Ctrl-C and the like are keys, not signals.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcflush(input, TCIFLUSH);
  if (::tcsetattr(input, TCSANOW, &raw) != 0) return Failure();
  char key[32];
  size_t got = 0;
  SystemReason reason = Read(input, key, sizeof key, &got);
  if (reason == SystemReason::kNone && got > 0) {
    // The rest of a key that sends several bytes is already queued: drain it.
    raw.c_cc[VMIN] = 0;
    if (::tcsetattr(input, TCSANOW, &raw) == 0) {
      for (int i = 0; i < 16 && ::read(input, key, sizeof key) > 0; ++i) {
      }
    }
  }
  ::tcsetattr(input, TCSANOW, &saved);
  return reason;
}

SystemReason RealSystem::ConfigureSerial(Handle port, const SerialLine& line) {
  termios found;
  if (::tcgetattr(port, &found) != 0) return SystemReason::kNotATerminal;
  termios wanted = found;
  if (!ApplySerialLine(line, &wanted)) return SystemReason::kOther;
  if (::tcsetattr(port, TCSANOW, &wanted) != 0 || !SetBlocking(port)) {
    SystemReason reason = Failure();
    ::tcsetattr(port, TCSANOW, &found);
    return reason;
  }
  state_->serial[port] = found;
  return SystemReason::kNone;
}

SystemReason RealSystem::RestoreSerial(Handle port) {
  auto it = state_->serial.find(port);
  if (it == state_->serial.end()) return SystemReason::kNone;
  termios found = it->second;
  state_->serial.erase(it);
  return ::tcsetattr(port, TCSANOW, &found) == 0 ? SystemReason::kNone : Failure();
}

SystemReason RealSystem::IgnoreBrokenPipe() {
  return Install(SIGPIPE, SIG_IGN, &state_->broken_pipe, &state_->broken_pipe_saved)
             ? SystemReason::kNone
             : Failure();
}

SystemReason RealSystem::RestoreBrokenPipe() {
  return PutBack(SIGPIPE, state_->broken_pipe, &state_->broken_pipe_saved) ? SystemReason::kNone
                                                                           : Failure();
}

SystemReason RealSystem::SetBreaks(Breaks breaks) {
  State& state = *state_;
  if (breaks == Breaks::kIgnored) {
    if (!Install(SIGINT, SIG_IGN, &state.interrupt, &state.interrupt_saved)) return Failure();
    return SystemReason::kNone;
  }
  // The run never changes its signal mask, so the mask now is the one outside the handler.
  sigprocmask(SIG_BLOCK, nullptr, &mask_outside_handler);
  bool interrupt_was_saved = state.interrupt_saved;
  bool terminate_was_saved = state.terminate_saved;
  // Nothing is left changed by a call that failed.
  auto undo = [&] {
    SystemReason reason = Failure();
    if (!interrupt_was_saved) PutBack(SIGINT, state.interrupt, &state.interrupt_saved);
    if (!terminate_was_saved) PutBack(SIGTERM, state.terminate, &state.terminate_saved);
    return reason;
  };
  if (!CatchUnlessIgnored(SIGINT, &state.interrupt, &state.interrupt_saved)) return Failure();
  if (!CatchUnlessIgnored(SIGTERM, &state.terminate, &state.terminate_saved)) return undo();
  // A closed terminal stops the run as a request to end it does.
  if (!CatchUnlessIgnored(SIGHUP, &state.hangup, &state.hangup_saved)) return undo();
  return SystemReason::kNone;
}

SystemReason RealSystem::RestoreBreaks() {
  State& state = *state_;
  bool put_back = PutBack(SIGINT, state.interrupt, &state.interrupt_saved);
  put_back = PutBack(SIGTERM, state.terminate, &state.terminate_saved) && put_back;
  put_back = PutBack(SIGHUP, state.hangup, &state.hangup_saved) && put_back;
  return put_back ? SystemReason::kNone : Failure();
}

InterruptedBy RealSystem::TakeInterruption() {
  int signal_number = recorded_signal.exchange(0);
  if (signal_number == 0) return InterruptedBy::kNone;
  switch (signal_number) {
    case SIGTERM:
      return InterruptedBy::kTermination;
    case SIGHUP:
      return InterruptedBy::kHangup;
    default:
      return InterruptedBy::kBreak;
  }
}

DevicePaths RealSystem::DefaultDevices() { return PosixDevicePaths(); }

// Names differ by letter case; the lookup in other cases (letter_case.h) is the tool's own.
bool RealSystem::NamesIgnoreCase() { return false; }

// The locale's variables decide what the terminal takes.
bool RealSystem::ConsoleTakesUtf8() { return false; }

bool RealSystem::ResolvesLinkTexts() { return true; }

void RealSystem::Pause(int milliseconds) {
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR && !Interrupted()) {
  }
}

bool RealSystem::Environment(const std::string& name, std::string* value) {
  const char* found = ::getenv(name.c_str());
  if (found == nullptr) return false;
  *value = found;
  return true;
}

SystemReason RealSystem::TemporaryFolder(std::string* directory) {
  const char* named = ::getenv("TMPDIR");
  *directory = named != nullptr && named[0] == '/' ? named : "/tmp";
  while (directory->size() > 1 && directory->back() == '/') directory->pop_back();
  return SystemReason::kNone;
}

std::string RealSystem::UniqueTag() {
  uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // Without the system's random numbers: the clock, which no two runs of one process number
    // read alike.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    random = static_cast<uint64_t>(now.tv_sec) * 1000000007u + static_cast<uint64_t>(now.tv_nsec);
  }
  char tag[48];
  std::snprintf(tag, sizeof tag, "%ld-%016llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random));
  return tag;
}

}  // namespace incjoin

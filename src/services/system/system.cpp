#include "services/system/system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace incjoin {

namespace {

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
  status->permissions = st.st_mode & 07777;
  status->size = st.st_size;
  status->device = st.st_dev;
  status->inode = st.st_ino;
  status->links = st.st_nlink;
}

}  // namespace

// Interruptions. The handler records the signal; the calls that may wait check for it right
// before they wait, and the handler itself ends a wait under way. Without SA_RESTART a signal
// that lands inside the wait makes the call return EINTR, but one that lands between the check
// and the start of the call would be lost and the call would wait for ever: so while such a
// call is armed, the handler jumps back out of it (siglongjmp to the guard set just before the
// check). open, read and write are async-signal-safe, so leaving them that way is allowed. The
// jump saves no signal mask (that would cost a system call per block); the mask the run keeps
// is put back by hand on the rare way out. A call that completed just before the jump is
// reported interrupted: its bytes are of no use to a run that stops, and a descriptor it
// opened stays to the process's end, which is near.
namespace {

std::atomic<int> g_interruption{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler must not take a lock");
volatile sig_atomic_t g_armed = 0;
sigjmp_buf g_guard;
sigset_t g_mask_outside_handler;

void OnInterruption(int signal_number) {
  g_interruption.store(signal_number);
  if (g_armed != 0) {
    g_armed = 0;
    siglongjmp(g_guard, 1);
  }
}

// Runs `call` (a system call that may wait, returning -1 with errno on failure) so that an
// interruption stops it: -EINTR, else its result or -errno.
template <typename WaitingCall>
long Interruptible(const WaitingCall& call) {
  for (;;) {
    if (sigsetjmp(g_guard, 0) != 0) {
      // Out of the handler, whose mask blocked the interrupting signals.
      sigprocmask(SIG_SETMASK, &g_mask_outside_handler, nullptr);
      return -EINTR;
    }
    g_armed = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (g_interruption.load() != 0) {
      g_armed = 0;
      return -EINTR;
    }
    long result = call();
    g_armed = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (result >= 0) return result;
    if (errno != EINTR) return -errno;
    // Another signal's EINTR: the loop checks for an interruption and calls again.
  }
}

}  // namespace

int RealSystem::Open(const std::string& path, int flags, unsigned create_permissions) {
  const char* name = path.c_str();
  int all_flags = flags | O_CLOEXEC;
  mode_t permissions = static_cast<mode_t>(create_permissions);
  return static_cast<int>(Interruptible([&] { return ::open(name, all_flags, permissions); }));
}

long RealSystem::Read(int fd, void* buffer, size_t size) {
  return Interruptible([&] { return ::read(fd, buffer, size); });
}

void WriteAll(System& system, int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    long written = system.Write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

long RealSystem::Write(int fd, const void* bytes, size_t size) {
  return Interruptible([&] { return ::write(fd, bytes, size); });
}

int64_t RealSystem::Seek(int fd, int64_t offset, int whence) {
  off_t result = ::lseek(fd, static_cast<off_t>(offset), whence);
  return result < 0 ? -errno : result;
}

int RealSystem::Truncate(int fd, int64_t length) {
  for (;;) {
    if (::ftruncate(fd, static_cast<off_t>(length)) == 0) return 0;
    if (errno != EINTR || g_interruption.load() != 0) return -errno;
  }
}

int RealSystem::Close(int fd) {
  // The descriptor is released even when close reports an error; never retry.
  return ::close(fd) == 0 ? 0 : -errno;
}

int RealSystem::Stat(const std::string& path, FileStatus* status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -errno;
  FillStatus(st, status);
  return 0;
}

int RealSystem::LinkStatus(const std::string& path, FileStatus* status) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -errno;
  FillStatus(st, status);
  return 0;
}

int RealSystem::FileStat(int fd, FileStatus* status) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -errno;
  FillStatus(st, status);
  return 0;
}

int RealSystem::Unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : -errno; }

int RealSystem::ListDirectory(const std::string& directory, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return -errno;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  int error = errno;
  ::closedir(dir);
  return error == 0 ? 0 : -error;
}

int RealSystem::CurrentDirectory(std::string* directory) {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return -errno;
  *directory = buffer;
  return 0;
}

int RealSystem::ChangeDirectory(const std::string& directory) {
  return ::chdir(directory.c_str()) == 0 ? 0 : -errno;
}

int RealSystem::LockDirectory(const std::string& directory, int* handle) {
  // A descriptor of the directory itself carries the lock, so nothing is left behind.
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    return -error;
  }
  *handle = fd;
  return 0;
}

bool RealSystem::IsTerminal(int fd) { return ::isatty(fd) == 1; }

int RealSystem::TerminalColumns(int fd) {
  struct winsize size;
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return -errno;
  if (size.ws_col == 0) return -ENOTTY;
  return size.ws_col;
}

int RealSystem::GetTerminal(int fd, termios* settings) {
  return ::tcgetattr(fd, settings) == 0 ? 0 : -errno;
}

int RealSystem::SetTerminal(int fd, const termios& settings) {
  return ::tcsetattr(fd, TCSANOW, &settings) == 0 ? 0 : -errno;
}

int RealSystem::DiscardInput(int fd) { return ::tcflush(fd, TCIFLUSH) == 0 ? 0 : -errno; }

int RealSystem::SetBlocking(int fd, bool blocking) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -errno;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags) == 0 ? 0 : -errno;
}

int RealSystem::IgnoreSignal(int signal_number, struct sigaction* previous) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return ::sigaction(signal_number, &ignore, previous) == 0 ? 0 : -errno;
}

int RealSystem::RestoreSignal(int signal_number, const struct sigaction& previous) {
  return ::sigaction(signal_number, &previous, nullptr) == 0 ? 0 : -errno;
}

int RealSystem::CatchInterruption(int signal_number, struct sigaction* previous) {
  // The run never changes its signal mask, so the mask now is the one outside the handler.
  sigprocmask(SIG_BLOCK, nullptr, &g_mask_outside_handler);
  struct sigaction catching = {};
  catching.sa_handler = OnInterruption;
  sigemptyset(&catching.sa_mask);
  sigaddset(&catching.sa_mask, SIGINT);
  sigaddset(&catching.sa_mask, SIGTERM);
  catching.sa_flags = 0;  // no SA_RESTART: a wait under way ends with EINTR
  return ::sigaction(signal_number, &catching, previous) == 0 ? 0 : -errno;
}

int RealSystem::TakeInterruption() { return g_interruption.exchange(0); }

void RealSystem::Pause(int milliseconds) {
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR && g_interruption.load() == 0) {
  }
}

const char* RealSystem::Environment(const char* name) { return ::getenv(name); }

}  // namespace incjoin

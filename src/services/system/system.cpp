#include "services/system/system.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

int RealSystem::Open(const std::string& path, int flags, unsigned create_permissions) {
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(create_permissions));
    if (fd >= 0) return fd;
    if (errno != EINTR) return -errno;
  }
}

long RealSystem::Read(int fd, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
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
  for (;;) {
    ssize_t n = ::write(fd, bytes, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

int64_t RealSystem::Seek(int fd, int64_t offset, int whence) {
  off_t result = ::lseek(fd, static_cast<off_t>(offset), whence);
  return result < 0 ? -errno : result;
}

int RealSystem::Truncate(int fd, int64_t length) {
  for (;;) {
    if (::ftruncate(fd, static_cast<off_t>(length)) == 0) return 0;
    if (errno != EINTR) return -errno;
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

void RealSystem::Pause(int milliseconds) {
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

const char* RealSystem::Environment(const char* name) { return ::getenv(name); }

}  // namespace incjoin

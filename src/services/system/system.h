// The one seam between the tool and the operating system.
//
// Every request the tool makes of the system (files, directories, terminals,
// signals, the environment) goes through System. The real implementation calls
// POSIX; tests put a double in its place that can make any call fail.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace incjoin {

/// What the system reports about one file.
struct FileStatus {
  /// The kinds of file the tool tells apart (kSymbolicLink only from LinkStatus).
  enum Kind { kRegular, kDirectory, kCharacterDevice, kSymbolicLink, kOther };
  /// The kind of the file.
  Kind kind = kOther;
  /// The permission bits (the low 12 bits of st_mode).
  unsigned permissions = 0;
  /// The size in bytes.
  int64_t size = 0;
  /// The device that holds the file.
  uint64_t device = 0;
  /// The file's number on that device.
  uint64_t inode = 0;
  /// How many names (hard links) the file has.
  uint64_t links = 1;
};

/// The kinds of system call, one per method of System, so a test can name them.
enum class Call {
  kOpen,
  kRead,
  kWrite,
  kSeek,
  kTruncate,
  kClose,
  kStat,
  kLinkStatus,
  kFileStat,
  kUnlink,
  kListDirectory,
  kCurrentDirectory,
  kChangeDirectory,
  kLockDirectory,
  kIsTerminal,
  kTerminalColumns,
  kGetTerminal,
  kSetTerminal,
  kDiscardInput,
  kSetBlocking,
  kIgnoreSignal,
  kRestoreSignal,
  kCatchInterruption,
  kTakeInterruption,
  kPause,
  kEnvironment,
};

/// Number of entries of Call.
inline constexpr int kCallKinds = static_cast<int>(Call::kEnvironment) + 1;

/// The operating system's services. Calls that can fail return a negative errno.
///
/// Interruptions: once CatchInterruption has made SIGINT or SIGTERM an interruption of the
/// run, a caught signal stops the call that waits (Open, Read and Write, which may wait on a
/// FIFO, a terminal, a serial port or a printer): it returns -EINTR at once, also when it was
/// waiting already, and so does every later one of them until TakeInterruption takes the
/// signal. -EINTR from these calls means that and nothing else: an EINTR of any other signal
/// is retried inside. Truncate and Pause end early too.
class System {
 public:
  /// Systems are owned by whoever made them.
  virtual ~System() = default;

  /// open(2): a descriptor, or -errno. The flags are open(2)'s; the tool passes O_RDONLY,
  /// O_WRONLY or O_RDWR with O_CREAT, O_EXCL (-EEXIST when any name, a symbolic link
  /// included, stands at the path), O_NOFOLLOW (-ELOOP when the path's last component is a
  /// symbolic link), O_NOCTTY, O_NONBLOCK and O_APPEND.
  virtual int Open(const std::string& path, int flags, unsigned create_permissions) = 0;
  /// read(2): the bytes read (0 at the end), or -errno.
  virtual long Read(int fd, void* buffer, size_t size) = 0;
  /// write(2): the bytes stored, or -errno.
  virtual long Write(int fd, const void* bytes, size_t size) = 0;
  /// lseek(2): the new offset, or -errno.
  virtual int64_t Seek(int fd, int64_t offset, int whence) = 0;
  /// ftruncate(2): 0, or -errno.
  virtual int Truncate(int fd, int64_t length) = 0;
  /// close(2): 0, or -errno. The descriptor is gone either way.
  virtual int Close(int fd) = 0;
  /// stat(2), following symbolic links: 0, or -errno.
  virtual int Stat(const std::string& path, FileStatus* status) = 0;
  /// lstat(2): the status of the name itself, a symbolic link not followed (its kind is then
  /// kSymbolicLink): 0, or -errno. The file layer asks it before it makes the run's own file
  /// (the spill file) anew, so that it never writes through a link.
  virtual int LinkStatus(const std::string& path, FileStatus* status) = 0;
  /// fstat(2): 0, or -errno.
  virtual int FileStat(int fd, FileStatus* status) = 0;
  /// unlink(2): 0, or -errno.
  virtual int Unlink(const std::string& path) = 0;
  /// The entry names of a directory in the system's order, without "." and "..": 0, or -errno.
  virtual int ListDirectory(const std::string& directory, std::vector<std::string>* names) = 0;
  /// getcwd(3): 0, or -errno.
  virtual int CurrentDirectory(std::string* directory) = 0;
  /// chdir(2): 0, or -errno.
  virtual int ChangeDirectory(const std::string& directory) = 0;
  /// Takes an exclusive advisory lock on the directory itself, without waiting; no file is
  /// made for it. 0 and the lock's handle, which holds the lock until it is given to Close or
  /// the process ends; -EWOULDBLOCK when another process holds the lock; another -errno when
  /// it cannot be taken (the directory cannot be opened, the file system has no such locks).
  virtual int LockDirectory(const std::string& directory, int* handle) = 0;

  /// isatty(3).
  virtual bool IsTerminal(int fd) = 0;
  /// The column count of the terminal on fd, or -errno.
  virtual int TerminalColumns(int fd) = 0;
  /// tcgetattr(3): 0, or -errno.
  virtual int GetTerminal(int fd, termios* settings) = 0;
  /// tcsetattr(3) with TCSANOW: 0, or -errno.
  virtual int SetTerminal(int fd, const termios& settings) = 0;
  /// tcflush(3) of the input not yet read: 0, or -errno.
  virtual int DiscardInput(int fd) = 0;
  /// Clears or sets O_NONBLOCK on a descriptor: 0, or -errno.
  virtual int SetBlocking(int fd, bool blocking) = 0;

  /// Sets the signal to be ignored and stores the disposition it had: 0, or -errno.
  virtual int IgnoreSignal(int signal_number, struct sigaction* previous) = 0;
  /// Puts back a disposition saved by IgnoreSignal or CatchInterruption: 0, or -errno.
  virtual int RestoreSignal(int signal_number, const struct sigaction& previous) = 0;
  /// Makes the signal (SIGINT, SIGTERM) an interruption of the run (see above), without
  /// SA_RESTART, and stores the disposition it had: 0, or -errno.
  virtual int CatchInterruption(int signal_number, struct sigaction* previous) = 0;
  /// The signal that interrupted the run and was not taken yet, or 0; taking it lets the calls
  /// that wait go through again (so the run end can write out what is buffered).
  virtual int TakeInterruption() = 0;
  /// Waits for the given number of milliseconds.
  virtual void Pause(int milliseconds) = 0;
  /// getenv(3): the value, or nullptr when the variable is not set.
  virtual const char* Environment(const char* name) = 0;
};

/// Hands `bytes` to `fd` in one write, going on with the rest after a partial write; stops at a
/// failure or a write that stores nothing. The outcome is not reported: console text is lost
/// quietly.
void WriteAll(System& system, int fd, std::string_view bytes);

/// The System that calls POSIX; each call is the one System describes, retried on EINTR that
/// is no interruption. The interruption state is the process's own, as signals are.
class RealSystem : public System {
 public:
  // The calls of System, in its order.
  int Open(const std::string& path, int flags, unsigned create_permissions) override;
  long Read(int fd, void* buffer, size_t size) override;
  long Write(int fd, const void* bytes, size_t size) override;
  int64_t Seek(int fd, int64_t offset, int whence) override;
  int Truncate(int fd, int64_t length) override;
  int Close(int fd) override;
  int Stat(const std::string& path, FileStatus* status) override;
  int LinkStatus(const std::string& path, FileStatus* status) override;
  int FileStat(int fd, FileStatus* status) override;
  int Unlink(const std::string& path) override;
  int ListDirectory(const std::string& directory, std::vector<std::string>* names) override;
  int CurrentDirectory(std::string* directory) override;
  int ChangeDirectory(const std::string& directory) override;
  int LockDirectory(const std::string& directory, int* handle) override;
  bool IsTerminal(int fd) override;
  int TerminalColumns(int fd) override;
  int GetTerminal(int fd, termios* settings) override;
  int SetTerminal(int fd, const termios& settings) override;
  int DiscardInput(int fd) override;
  int SetBlocking(int fd, bool blocking) override;
  int IgnoreSignal(int signal_number, struct sigaction* previous) override;
  int RestoreSignal(int signal_number, const struct sigaction& previous) override;
  int CatchInterruption(int signal_number, struct sigaction* previous) override;
  int TakeInterruption() override;
  void Pause(int milliseconds) override;
  const char* Environment(const char* name) override;
};

}  // namespace incjoin

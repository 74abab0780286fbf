// The one seam between the tool and the operating system, in the tool's own terms.
//
// Every request the tool makes of the system (files, directories, terminals, serial ports,
// printers, break keys, the environment) goes through System. The interface names no type or
// constant of any operating system: opens are asked with the tool's own access and creation
// kinds, failures come back as a SystemReason, serial lines are configured from the option
// text's settings. Each platform has one implementation of RealSystem (system_posix.cpp, and a
// Windows one); tests put a double in its place that can make any call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "services/system/system_reason.h"

namespace incjoin {

/// A file, directory lock, device or standard stream the system holds open for the tool. The
/// values are the implementation's own (POSIX descriptors; a table of the implementation's on
/// Windows); callers only keep them and hand them back.
using Handle = int;
/// No handle: what a file that holds none keeps.
inline constexpr Handle kNoHandle = -1;
/// The standard streams, open before the run starts and never closed by it.
inline constexpr Handle kStandardInput = 0;
/// Standard output: the interactive screen or redirected output.
inline constexpr Handle kStandardOutput = 1;
/// Standard error: the diagnostics.
inline constexpr Handle kStandardError = 2;

/// What a request to open a path asks for.
struct OpenRequest {
  /// The transfers the handle allows.
  enum Access { kRead, kWrite, kReadWrite };
  /// What happens when no file stands at the path, or one does.
  enum Creation {
    /// Only an existing file is opened (kMissingFile otherwise).
    kExisting,
    /// A missing file is created empty (readable and writable by all the user's umask
    /// allows); an existing one is opened as it is.
    kCreateIfMissing,
    /// A new file is created; any name at the path, a symbolic link among them, gives kExists.
    kCreateNew,
    /// A new file without a name is made in the directory at the path, read and written: no
    /// other process can open it by a name, and it goes when its last handle is closed (see
    /// NameFile). kNotSupported where the system, or the file system there, makes none, or
    /// could not open it again (OpenAgain).
    kUnnamed,
  };
  /// What the path is expected to be.
  enum Target {
    /// A file (or a directory, or any of the system's character devices a path leads to). It
    /// never becomes the process's controlling terminal.
    kFile,
    /// A serial port, read and written: the open does not wait for the carrier-detect line;
    /// ConfigureSerial then makes transfers wait as the settings say.
    kSerialPort,
    /// A printer, written only: every write goes to the end of what it holds.
    kPrinter,
  };

  /// The transfers the handle allows.
  Access access = kRead;
  /// What happens when no file stands at the path, or one does.
  Creation creation = kExisting;
  /// What the path is expected to be.
  Target target = kFile;
  /// False: a symbolic link as the last name of the path is not followed, and the open gives
  /// kLoop. Links among the directories of the path are followed either way.
  bool follow_links = true;
};

/// What the system reports about one file.
struct FileStatus {
  /// The kinds of file the tool tells apart (kSymbolicLink only from LinkStatus).
  enum Kind { kRegular, kDirectory, kCharacterDevice, kSymbolicLink, kOther };
  /// The kind of the file.
  Kind kind = kOther;
  /// No one may write it: no write permission at all (POSIX), the read-only attribute (Windows).
  bool read_only = false;
  /// The size in bytes.
  int64_t size = 0;
  /// The volume that holds the file (POSIX: the device number; Windows: the volume serial).
  uint64_t volume = 0;
  /// The file's number on that volume (POSIX: the inode; Windows: the file index); with
  /// `volume` it tells whether two paths lead to the same file.
  uint64_t file_id = 0;
  /// How many names (hard links) the file has.
  uint64_t links = 1;
  /// The permission bits (POSIX: those of the mode, 07777; 0 where the system has none).
  uint32_t permissions = 0;
  /// The user and the group that own the file (POSIX ids; 0 where the system has none).
  uint32_t owner = 0;
  uint32_t group = 0;
  /// When the bytes of the file last changed, in nanoseconds from a fixed time of the system's.
  int64_t modified = 0;
};

/// A file on its volume, or none: what a name is to lead to.
struct FileAt {
  /// Whether a file is there; `volume` and `file_id` are then its own.
  bool exists = false;
  uint64_t volume = 0;
  uint64_t file_id = 0;
};

/// What Rename makes sure of right before it renames, looking at the names themselves (a
/// symbolic link is not followed); when either does not hold, it renames nothing and gives
/// kReplaced.
struct RenameGuard {
  /// The file open under this handle stands at the name renamed (kNoHandle: anything may).
  Handle from_file = kNoHandle;
  /// Whether the name replaced is looked at: it must lead to `to_file`, or to nothing when
  /// `to_file.exists` is false.
  bool check_to = false;
  FileAt to_file;
};

/// A serial line's settings, as the option text of COM1: and COM2: gives them.
struct SerialLine {
  /// Bits per second, one of kSerialSpeeds.
  int speed = 300;
  /// N (none), E (even), O (odd), S (space) or M (mark).
  char parity = 'E';
  /// 5 to 8.
  int data_bits = 7;
  /// 1 or 2.
  int stop_bits = 1;
  /// Wait for clear-to-send before sending (hardware flow control).
  bool clear_to_send = false;
  /// Honour the carrier-detect line (otherwise the line counts as always connected).
  bool carrier_detect = false;
  /// Check the parity of received bytes.
  bool parity_check = false;
};

/// The speeds a serial line can be set to, in bits per second.
inline constexpr int kSerialSpeeds[] = {75,   110,  150,  300,   600,   1200,  1800,
                                        2400, 4800, 9600, 19200, 38400, 57600, 115200};

/// What a relative path starts from, for FullPath. The caller asks the system for it (through
/// the System it holds, so that a double's answers, counts and faults apply) and FullPath asks
/// only for what the path needs.
class PathBase {
 public:
  virtual ~PathBase() = default;
  /// The current directory, absolute, as CurrentDirectory reports it; nullptr when the system
  /// cannot tell.
  virtual const std::string* Current() = 0;
  /// The current directory of drive `letter` (A to Z), as DriveDirectory reports it; false
  /// when the system has no such drive.
  virtual bool OfDrive(char letter, std::string* directory) = 0;
};

/// The system paths the tool's devices stand for by default, in the system's own forms.
struct DevicePaths {
  /// COM1 and COM2.
  std::string serial[2];
  /// LPT1 to LPT3: the paths tried in order for each.
  std::vector<std::string> printers[3];
};

/// How break keys (Ctrl-C) and requests to end the program are taken during a run.
enum class Breaks {
  /// Break keys are ignored; requests to end the program are taken as they were.
  kIgnored,
  /// Break keys and requests to end the program no longer end it: each is recorded
  /// (TakeInterruption), a call waiting in the system returns kInterrupted, and the tool ends
  /// the run itself. One the program was started with ignored (as a shell starts a background
  /// job) stays ignored.
  kInterrupt,
};

/// What interrupted the run, if anything.
enum class InterruptedBy {
  /// Nothing.
  kNone,
  /// A break key (Ctrl-C; POSIX SIGINT, Windows Ctrl-C and Ctrl-Break).
  kBreak,
  /// A request to end the program (POSIX SIGTERM; Windows closing the console, logging off).
  kTermination,
  /// The terminal the program ran on closed (POSIX SIGHUP).
  kHangup,
};

/// The kinds of system call, one per method of System that asks the operating system, so a test
/// can name them. FullPath and the questions of what the system is like ask it nothing and
/// never fail for a cause of their own: they have none.
enum class Call {
  kOpen,
  kRead,
  kWrite,
  kSeekTo,
  kTruncate,
  kClose,
  kStatus,
  kLinkStatus,
  kReadLink,
  kHandleStatus,
  kRemove,
  kRename,
  kNameFile,
  kMayAccess,
  kSetPermissions,
  kSetOwner,
  kOpenAgain,
  kLockFile,
  kListDirectory,
  kCurrentDirectory,
  kDriveDirectory,
  kChangeDirectory,
  kLockDirectory,
  kIsTerminal,
  kTerminalWidth,
  kWaitForKey,
  kConfigureSerial,
  kRestoreSerial,
  kIgnoreBrokenPipe,
  kRestoreBrokenPipe,
  kSetBreaks,
  kRestoreBreaks,
  kTakeInterruption,
  kPause,
  kEnvironment,
  kTemporaryFolder,
  kUniqueTag,
};

/// Number of entries of Call.
inline constexpr int kCallKinds = static_cast<int>(Call::kUniqueTag) + 1;

/// The operating system's services. A call that can fail returns SystemReason::kNone when it
/// succeeded and the reason of its failure otherwise; out-parameters are set only on success.
///
/// Interruptions: once SetBreaks(Breaks::kInterrupt) is in force, a break key or a request to
/// end the program stops the call that waits (Open, Read, Write and WaitForKey, which may wait
/// on a FIFO, a terminal, a serial port or a printer): it returns kInterrupted at once, also
/// when it was waiting already, and so does every later one of them until TakeInterruption
/// takes the interruption. kInterrupted from these calls means that and nothing else: a call
/// the system interrupts for another cause (another signal on POSIX) is made again. Truncate
/// and Pause end early too.
class System {
 public:
  virtual ~System() = default;

  // Files.

  /// Opens `path` as `request` asks; `*handle` is then the file's until Close.
  virtual SystemReason Open(const std::string& path, const OpenRequest& request,
                            Handle* handle) = 0;
  /// Reads at most `size` bytes at the handle's position; `*got` is how many (0 at the end).
  virtual SystemReason Read(Handle handle, void* buffer, size_t size, size_t* got) = 0;
  /// Writes at most `size` bytes; `*stored` is how many the system took (fewer than `size`
  /// when the medium is full, or a pipe or device took only part).
  virtual SystemReason Write(Handle handle, const void* bytes, size_t size, size_t* stored) = 0;
  /// Moves the handle's position to `offset` bytes from the start of the file.
  virtual SystemReason SeekTo(Handle handle, int64_t offset) = 0;
  /// Cuts the file (or extends it with zero bytes) to `length` bytes; the position stays.
  virtual SystemReason Truncate(Handle handle, int64_t length) = 0;
  /// Releases the handle; it is gone even when a failure (of data still being written) is
  /// reported.
  virtual SystemReason Close(Handle handle) = 0;

  // Names in the file system.

  /// The status of the file a path leads to, symbolic links followed.
  virtual SystemReason Status(const std::string& path, FileStatus* status) = 0;
  /// The status of the name itself: a symbolic link is not followed, its kind is kSymbolicLink.
  virtual SystemReason LinkStatus(const std::string& path, FileStatus* status) = 0;
  /// The text of the symbolic link at `path`, as it was made (a path, absolute or relative to
  /// the link's directory); kNotSupported where the system cannot tell.
  virtual SystemReason ReadLink(const std::string& path, std::string* target) = 0;
  /// The status of an open file.
  virtual SystemReason HandleStatus(Handle handle, FileStatus* status) = 0;
  /// Removes a name from its directory (a symbolic link itself, never what it leads to).
  virtual SystemReason Remove(const std::string& path) = 0;
  /// Gives the file named `from` the name `to` in one step, in place of any file named `to`
  /// (a symbolic link at either name is the name itself); both names in one directory. What
  /// `guard` asks is made sure of right before, in the same directory as the rename: kReplaced
  /// when it does not hold, and nothing renamed. Once an interruption is recorded (see above)
  /// it renames nothing and returns kInterrupted.
  virtual SystemReason Rename(const std::string& from, const std::string& to,
                              const RenameGuard& guard) = 0;
  /// Gives the file without a name open under `handle` (see OpenRequest::kUnnamed) the new
  /// name `path`, in the directory it was made in: kExists when a name stands there, which is
  /// left as it is. Once an interruption is recorded it names nothing and returns kInterrupted.
  virtual SystemReason NameFile(Handle handle, const std::string& path) = 0;
  /// Whether this user may read (kRead) or write (kWrite) the file or directory at `path`, by
  /// its permissions: kNone, or kAccessRefused; where the system cannot tell beforehand, kNone.
  virtual SystemReason MayAccess(const std::string& path, OpenRequest::Access access) = 0;
  /// Gives the open file the permission bits `permissions` (see FileStatus); where the system
  /// has none, does nothing.
  virtual SystemReason SetPermissions(Handle handle, uint32_t permissions) = 0;
  /// Gives the open file the owner and group of FileStatus; where the system has none, does
  /// nothing. kAccessRefused when this user may not.
  virtual SystemReason SetOwner(Handle handle, uint32_t owner, uint32_t group) = 0;
  /// Opens the file open under `handle` once more, for `access`, with a position of its own
  /// (a file without a name too); kNotSupported where the system cannot.
  virtual SystemReason OpenAgain(Handle handle, OpenRequest::Access access, Handle* again) = 0;
  /// Takes an exclusive lock on the open file, without waiting, that other processes' locks
  /// on the same file respect (they ask for one too; reading and writing are not stopped by
  /// it): kSharingConflict when another process holds one, kNotSupported where the file system
  /// has none. The lock goes with the handle's Close, or the process's end.
  virtual SystemReason LockFile(Handle handle) = 0;
  /// The entry names of a directory in the system's order, without "." and "..".
  virtual SystemReason ListDirectory(const std::string& directory,
                                     std::vector<std::string>* names) = 0;
  /// The absolute path of the current directory.
  virtual SystemReason CurrentDirectory(std::string* directory) = 0;
  /// The current directory of drive `letter` (A to Z), absolute ("D:\\WORK"), where the system
  /// has drive letters; kNoDevice when it has no such drive, or no drives at all.
  virtual SystemReason DriveDirectory(char letter, std::string* directory) = 0;
  /// Makes `directory` the current directory of the process.
  virtual SystemReason ChangeDirectory(const std::string& directory) = 0;
  /// The full path of `path` (a path as the control file or the command line gives it, "/" or
  /// "\\" between its names) in the system's own form: absolute, "." and ".." resolved,
  /// letter case as written, the form the system is given and two equal full paths name the
  /// same file. A relative path starts from `base`. `*has_wildcard` tells whether the path
  /// holds "*" or "?". kBadName for a path the system cannot take (empty, a refused byte, ".."
  /// above the root, too long), kNoDevice for a drive that is not there or a relative path
  /// when the current directory is unknown. It asks the operating system nothing: the same
  /// path and base give the same answer.
  virtual SystemReason FullPath(std::string_view path, PathBase& base, std::string* full,
                                bool* has_wildcard) = 0;
  /// Takes an exclusive lock on `directory` itself (no file is made for it), without waiting:
  /// kSharingConflict when another process holds it. The lock lasts until `*lock` is closed,
  /// or the process ends.
  virtual SystemReason LockDirectory(const std::string& directory, Handle* lock) = 0;

  // Terminals and serial lines.

  /// Whether the handle is a terminal (the console on Windows).
  virtual bool IsTerminal(Handle handle) = 0;
  /// The column count of the terminal on the handle; 0 when it cannot be learnt.
  virtual int TerminalWidth(Handle handle) = 0;
  /// Waits for one key on the terminal `input`, for the exit prompt: input typed ahead is
  /// discarded first, the key is read without echo and with break keys taken as ordinary keys,
  /// the rest of a key that sends several bytes is drained, and the terminal is put back as it
  /// was. The key itself is not reported.
  virtual SystemReason WaitForKey(Handle input) = 0;
  /// Sets the serial port opened on `port` to raw transfer with `line`'s settings (each read
  /// waits for one byte, each write until the port took it), after keeping the settings it had
  /// for RestoreSerial. kNotATerminal when the handle is no serial line; after any failure the
  /// port is as it was found and nothing is kept.
  virtual SystemReason ConfigureSerial(Handle port, const SerialLine& line) = 0;
  /// Puts back the settings ConfigureSerial found on `port` and forgets them; nothing to do
  /// when it kept none. Close forgets them too (without putting them back).
  virtual SystemReason RestoreSerial(Handle port) = 0;

  // Breaks and signals. Each Restore puts back what the matching call found when it was first
  // made; a Restore with nothing to put back does nothing.

  /// A write to a pipe whose reader has gone returns kBrokenPipe instead of ending the process
  /// (nothing to do where the system never ends a process for it).
  virtual SystemReason IgnoreBrokenPipe() = 0;
  /// Puts back what IgnoreBrokenPipe changed.
  virtual SystemReason RestoreBrokenPipe() = 0;
  /// Takes break keys and requests to end the program as `breaks` says; nothing is changed when
  /// it fails. Called again, it changes the handling but keeps what the first call found.
  virtual SystemReason SetBreaks(Breaks breaks) = 0;
  /// Puts back what SetBreaks changed; a recorded interruption stays recorded.
  virtual SystemReason RestoreBreaks() = 0;
  /// The interruption recorded and not taken yet (the first, when several came), or kNone.
  /// Taking it lets the calls that wait go through again, so that the run end can write out
  /// and close the files. The record is the process's own, as signals are.
  virtual InterruptedBy TakeInterruption() = 0;

  // What the system is like. These never fail and ask the operating system nothing.

  /// The paths of the serial ports and printers the device names stand for by default.
  virtual DevicePaths DefaultDevices() = 0;
  /// Whether the system's names are blind to letter case already (Windows), so that the tool
  /// never looks a name up in other letter cases.
  virtual bool NamesIgnoreCase() = 0;
  /// Whether the console takes UTF-8 whatever the locale says (the Windows console, written
  /// through its Unicode output); false where the locale's variables decide.
  virtual bool ConsoleTakesUtf8() = 0;
  /// Whether the tool follows symbolic links by their text (ReadLink, FullPath) to learn where
  /// a file made through them would be; false (Windows) where links are rare, their texts are
  /// not read and the open files are compared instead.
  virtual bool ResolvesLinkTexts() = 0;

  // The rest.

  virtual void Pause(int milliseconds) = 0;
  /// False when the variable is not set.
  virtual bool Environment(const std::string& name, std::string* value) = 0;
  /// The directory the system keeps for temporary files, absolute (POSIX: TMPDIR, else /tmp).
  virtual SystemReason TemporaryFolder(std::string* directory) = 0;
  /// A text that no other process running now is given, for names of the run's own that no
  /// other run takes: the process's number and a random part, each in letters and digits,
  /// joined by '-'.
  virtual std::string UniqueTag() = 0;
};

/// Hands `bytes` to `handle` in one write, going on with the rest after a partial write; stops
/// at a failure or a write that stores nothing. The outcome is not reported: console text is
/// lost quietly.
void WriteAll(System& system, Handle handle, std::string_view bytes);

/// The System of the platform the tool is built for (system_posix.cpp on POSIX systems,
/// system_windows.cpp on Windows).
class RealSystem : public System {
 public:
  /// A system with nothing changed yet.
  RealSystem();
  /// Puts back nothing: the run restores what it changed through the Restore calls.
  ~RealSystem() override;
  RealSystem(const RealSystem&) = delete;
  RealSystem& operator=(const RealSystem&) = delete;

  // The calls of System, in its order.
  SystemReason Open(const std::string& path, const OpenRequest& request, Handle* handle) override;
  SystemReason Read(Handle handle, void* buffer, size_t size, size_t* got) override;
  SystemReason Write(Handle handle, const void* bytes, size_t size, size_t* stored) override;
  SystemReason SeekTo(Handle handle, int64_t offset) override;
  SystemReason Truncate(Handle handle, int64_t length) override;
  SystemReason Close(Handle handle) override;
  SystemReason Status(const std::string& path, FileStatus* status) override;
  SystemReason LinkStatus(const std::string& path, FileStatus* status) override;
  SystemReason ReadLink(const std::string& path, std::string* target) override;
  SystemReason HandleStatus(Handle handle, FileStatus* status) override;
  SystemReason Remove(const std::string& path) override;
  SystemReason Rename(const std::string& from, const std::string& to,
                      const RenameGuard& guard) override;
  SystemReason NameFile(Handle handle, const std::string& path) override;
  SystemReason MayAccess(const std::string& path, OpenRequest::Access access) override;
  SystemReason SetPermissions(Handle handle, uint32_t permissions) override;
  SystemReason SetOwner(Handle handle, uint32_t owner, uint32_t group) override;
  SystemReason OpenAgain(Handle handle, OpenRequest::Access access, Handle* again) override;
  SystemReason LockFile(Handle handle) override;
  SystemReason ListDirectory(const std::string& directory,
                             std::vector<std::string>* names) override;
  SystemReason CurrentDirectory(std::string* directory) override;
  SystemReason DriveDirectory(char letter, std::string* directory) override;
  SystemReason ChangeDirectory(const std::string& directory) override;
  SystemReason FullPath(std::string_view path, PathBase& base, std::string* full,
                        bool* has_wildcard) override;
  SystemReason LockDirectory(const std::string& directory, Handle* lock) override;
  bool IsTerminal(Handle handle) override;
  int TerminalWidth(Handle handle) override;
  SystemReason WaitForKey(Handle input) override;
  SystemReason ConfigureSerial(Handle port, const SerialLine& line) override;
  SystemReason RestoreSerial(Handle port) override;
  SystemReason IgnoreBrokenPipe() override;
  SystemReason RestoreBrokenPipe() override;
  SystemReason SetBreaks(Breaks breaks) override;
  SystemReason RestoreBreaks() override;
  InterruptedBy TakeInterruption() override;
  DevicePaths DefaultDevices() override;
  bool NamesIgnoreCase() override;
  bool ConsoleTakesUtf8() override;
  bool ResolvesLinkTexts() override;
  void Pause(int milliseconds) override;
  bool Environment(const std::string& name, std::string* value) override;
  SystemReason TemporaryFolder(std::string* directory) override;
  std::string UniqueTag() override;

 private:
  /// What the platform's implementation keeps: settings found and to be put back.
  struct State;
  /// Never null.
  std::unique_ptr<State> state_;
};

}  // namespace incjoin

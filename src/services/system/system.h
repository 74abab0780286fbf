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

/// The kinds of system call, one per member of System that asks the operating system, so a
/// test can name them (see system_calls.h). FullPath and the questions of what the system is
/// like ask it nothing and never fail for a cause of their own: they have none.
enum class Call {
#define INCJOIN_SYSTEM_CALL(name, ...) k##name,
#define INCJOIN_SYSTEM_QUESTION(...)
#include "services/system/system_calls.h"
};

/// Number of entries of Call.
inline constexpr int kCallKinds = 0
#define INCJOIN_SYSTEM_CALL(...) +1
#define INCJOIN_SYSTEM_QUESTION(...)
#include "services/system/system_calls.h"
    ;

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

  // The calls and the questions, each with its doc comment in system_calls.h.
#define INCJOIN_SYSTEM_CALL(name, result, parameters, ...) virtual result name parameters = 0;
#define INCJOIN_SYSTEM_QUESTION(name, result, parameters, ...) virtual result name parameters = 0;
#include "services/system/system_calls.h"
};

/// An entry of system_calls.h written as the declaration of its override, in a class that
/// implements System: defined as both INCJOIN_SYSTEM_CALL and INCJOIN_SYSTEM_QUESTION before
/// the list is included in the class.
#define INCJOIN_SYSTEM_OVERRIDE(name, result, parameters, ...) result name parameters override;

/// Hands `bytes` to `handle` in one write, going on with the rest after a partial write; stops
/// at a failure or a write that stores nothing. Returns kNone, or the failure's reason, or
/// `none_stored` for a write that stored nothing.
SystemReason WriteAll(System& system, Handle handle, std::string_view bytes,
                      SystemReason none_stored);
/// As above, the outcome not reported: console text is lost quietly.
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

  // The calls of System.
#define INCJOIN_SYSTEM_CALL INCJOIN_SYSTEM_OVERRIDE
#define INCJOIN_SYSTEM_QUESTION INCJOIN_SYSTEM_OVERRIDE
#include "services/system/system_calls.h"

 private:
  /// What the platform's implementation keeps: settings found and to be put back.
  struct State;
  /// Never null.
  std::unique_ptr<State> state_;
};

}  // namespace incjoin

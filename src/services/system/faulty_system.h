// A System for tests: it passes every call on to another System and makes
// chosen calls fail, so that each failure of the system can be simulated.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "services/system/system.h"

namespace incjoin {

/// One planned failure: which call fails, when, and how.
struct Fault {
  /// The kind of call that fails.
  Call call = Call::kOpen;
  /// Which of the matching calls fails first, counted from 1.
  int nth = 1;
  /// The errno the call reports (ignored when `stored` is set).
  int error = 0;
  /// For writes: store only this many bytes and report success, instead of failing.
  long stored = -1;
  /// Only calls on a path (or a descriptor opened from a path) containing this text match.
  std::string path;
  /// Fail every matching call from the nth on, not only the nth.
  bool sticky = false;
  /// How many matching calls have been seen so far.
  int seen = 0;

  /// This fault, limited to calls on paths that contain `part`.
  Fault OnPath(const std::string& part) const {
    Fault fault = *this;
    fault.path = part;
    return fault;
  }
  /// This fault, repeated for every matching call after the nth.
  Fault Sticky() const {
    Fault fault = *this;
    fault.sticky = true;
    return fault;
  }
};

/// A fault that makes the nth call of `call` fail with `error`.
inline Fault Fail(Call call, int nth, int error) {
  Fault fault;
  fault.call = call;
  fault.nth = nth;
  fault.error = error;
  return fault;
}

/// A fault that makes the nth write store only `stored` bytes.
inline Fault ShortWrite(int nth, long stored) {
  Fault fault = Fail(Call::kWrite, nth, 0);
  fault.stored = stored;
  return fault;
}

/// A System double that injects faults into a real System's calls.
class FaultySystem : public System {
 public:
  /// Passes the calls that do not fail on to `inner`.
  explicit FaultySystem(System& inner) : inner_(inner) {}

  /// Plans a failure.
  void Add(const Fault& fault) { faults_.push_back(fault); }
  /// Makes the nth call of any kind, counted over all calls from now, fail with `error`.
  void FailNthCall(long nth, int error);
  /// Keeps writes to `fd` in `captured` instead of passing them on.
  void Capture(int fd) { capture_fd_ = fd; }
  /// Keeps writes to standard error in `captured_errors` instead of passing them on.
  void CaptureErrors() { capture_errors_ = true; }
  /// Simulates a caught SIGINT or SIGTERM: from now on Open, Read and Write report -EINTR
  /// without reaching the inner system, and Pause returns at once, until TakeInterruption
  /// takes it. A fault whose errno is EINTR does the same with SIGINT, arriving during the
  /// call it hits (which itself goes on unless it is one of those that wait).
  void Interrupt(int signal_number) { interruption_ = signal_number; }
  /// Makes IsTerminal answer `answer` for `fd` without asking the inner system.
  void SetTerminalAnswer(int fd, bool answer) { terminal_answers_[fd] = answer; }
  /// Makes CurrentDirectory answer `directory` without asking the inner system.
  void SetCurrentDirectory(const std::string& directory) { cwd_ = directory; }
  /// Makes the current directory unknown (CurrentDirectory fails with `error`).
  void SetCurrentDirectoryError(int error) { cwd_error_ = error; }

  /// The bytes written to the captured descriptor.
  std::string captured;
  /// The bytes written to standard error, once CaptureErrors was called.
  std::string captured_errors;
  /// Calls made so far, by kind.
  long count(Call call) const { return counts_[static_cast<int>(call)]; }
  /// Calls made so far, of all kinds.
  long total() const { return total_; }
  /// Descriptors opened through this double and not yet closed.
  int open_descriptors() const { return static_cast<int>(paths_.size()); }

  // The calls of System: each is counted, fails when a planned fault hits it, and is
  // passed on to the inner system otherwise.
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
  /// With a current directory set by SetCurrentDirectory, moves that one (the test process
  /// stays where it is); otherwise passes the call on.
  int ChangeDirectory(const std::string& directory) override;
  /// Locks the directory; "." is the directory set by SetCurrentDirectory when one is set.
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

 private:
  /// Counts a call and returns the fault that hits it, or nullptr.
  const Fault* Hit(Call call, const std::string& path);
  /// Where the writes to `fd` are kept, or nullptr when they are passed on.
  std::string* CaptureOf(int fd);
  /// The path a descriptor was opened from ("" when unknown).
  std::string PathOf(int fd) const;

  /// The system the calls go to when they do not fail.
  System& inner_;
  /// The planned failures.
  std::vector<Fault> faults_;
  /// The failure of FailNthCall.
  Fault overall_;
  /// The call, counted over all kinds, that FailNthCall fails (0: none).
  long overall_nth_ = 0;
  /// Calls so far by kind.
  long counts_[kCallKinds] = {};
  /// Calls so far.
  long total_ = 0;
  /// The descriptor whose writes are captured (-1: none).
  int capture_fd_ = -1;
  /// Whether writes to standard error are kept.
  bool capture_errors_ = false;
  /// The simulated interruption not yet taken (0: none).
  int interruption_ = 0;
  /// The errno CurrentDirectory reports (0: none).
  int cwd_error_ = 0;
  /// The directory CurrentDirectory answers ("": ask the inner system).
  std::string cwd_;
  /// IsTerminal answers by descriptor.
  std::map<int, bool> terminal_answers_;
  /// The paths of the open descriptors.
  std::map<int, std::string> paths_;
};

}  // namespace incjoin

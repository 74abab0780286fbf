// A System for tests: it passes every call on to another System and makes
// chosen calls fail, so that each failure of the system can be simulated; it counts the calls
// and the handles left open. Over the real system it also stands in for what belongs to the
// test process: the standard streams, the current directory, the terminal answers and the
// environment. The environment is the doubles' only one (MemorySystem sets no variable): the
// tool run over the real disk must never see the test process's LANG or LC_ALL, which decide
// the console's code page.
#pragma once

#include <functional>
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
  /// The reason the call reports (ignored when `stored` is set).
  SystemReason reason = SystemReason::kIoError;
  /// For writes: store only this many bytes and report success, instead of failing.
  long stored = -1;
  /// Only calls on a path (or a descriptor opened from a path) containing this text match.
  std::string path;
  /// Fail every matching call from the nth on, not only the nth.
  bool sticky = false;
  /// When set, the call does not fail: this runs first, as another process could act right
  /// before the call (see Before).
  std::function<void()> before;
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

/// A fault that makes the nth call of `call` fail with `reason`; kInterrupted stands for a break
/// key during the call (see FaultySystem::Interrupt). Calls that report no reason fail in their
/// own way: IsTerminal answers false, TerminalWidth 0, Environment finds nothing, Pause does not
/// wait; TakeInterruption cannot fail.
inline Fault Fail(Call call, int nth, SystemReason reason) {
  Fault fault;
  fault.call = call;
  fault.nth = nth;
  fault.reason = reason;
  return fault;
}

/// Not a failure: `action` runs right before the nth call of `call`, which then goes on as
/// usual (another process changing names at that moment, say).
inline Fault Before(Call call, int nth, std::function<void()> action) {
  Fault fault = Fail(call, nth, SystemReason::kNone);
  fault.before = std::move(action);
  return fault;
}

/// A fault that makes the nth write store only `stored` bytes.
inline Fault ShortWrite(int nth, long stored) {
  Fault fault = Fail(Call::kWrite, nth, SystemReason::kNone);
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
  /// Makes the nth call of any kind, counted over all calls from now, fail with `reason`.
  void FailNthCall(long nth, SystemReason reason);
  /// Keeps writes to `handle` in `captured` instead of passing them on: over the real system,
  /// whose streams are the test process's (a MemorySystem keeps its own).
  void Capture(Handle handle) { capture_handle_ = handle; }
  /// Keeps writes to standard error in `captured_errors` instead of passing them on.
  void CaptureErrors() { capture_errors_ = true; }
  /// Simulates a break key or a request to end the program: from now on Open, Read, Write and
  /// WaitForKey report kInterrupted without reaching the inner system, and Pause returns at
  /// once, until TakeInterruption takes it. A fault whose reason is kInterrupted does the same
  /// with a break key, arriving during the call it hits (which itself goes on unless it is one
  /// of those that wait).
  void Interrupt(InterruptedBy by) { interruption_ = by; }
  /// Makes IsTerminal answer `answer` for `handle` without asking the inner system.
  void SetTerminalAnswer(Handle handle, bool answer) { terminal_answers_[handle] = answer; }
  /// Makes CurrentDirectory answer `directory` without asking the inner system.
  void SetCurrentDirectory(const std::string& directory) { cwd_ = directory; }
  /// Sets a variable of the double's own environment (which starts empty).
  void SetEnvironment(const std::string& name, const std::string& value) {
    environment_[name] = value;
  }
  /// Removes a variable of the double's own environment.
  void UnsetEnvironment(const std::string& name) { environment_.erase(name); }

  /// The bytes written to the captured descriptor.
  std::string captured;
  /// The bytes written to standard error, once CaptureErrors was called.
  std::string captured_errors;
  /// When set, every call from now on is written to `log`: its kind and path, and for reads
  /// and writes the size asked for, a line each.
  bool keep_log = false;
  /// The calls, when `keep_log` is set.
  std::string log;
  /// Calls made so far, by kind.
  long count(Call call) const { return counts_[static_cast<int>(call)]; }
  /// Calls made so far, of all kinds.
  long total() const { return total_; }
  /// Whether every change to the handling of broken pipes and break keys that went through the
  /// double (IgnoreBrokenPipe, SetBreaks) was followed by its Restore call. A Restore that a
  /// fault fails counts too: the caller did its part.
  bool signal_handling_put_back() const { return !broken_pipe_changed_ && !breaks_changed_; }
  /// Handles opened through this double and not yet closed: over any system, the one count of
  /// what a run leaves open.
  int open_descriptors() const { return static_cast<int>(paths_.size()); }

  // The calls of System: each is counted, fails when a planned fault hits it, and is passed
  // on to the inner system otherwise (system_calls.h says which calls do more). Where the
  // answers are this double's own:
  //   - With a current directory set by SetCurrentDirectory, CurrentDirectory answers it and
  //     ChangeDirectory moves it (the test process stays where it is); LockDirectory locks it
  //     for ".".
  //   - Environment answers from the double's own environment, never the inner system's;
  //     TemporaryFolder is the double's own TMPDIR when it has one, else the inner system's
  //     answer.
  //   - A failed UniqueTag gives "0-0", a tag that another run may hold as well.
  //   - The questions (FullPath and what the system is like) are passed on, neither counted
  //     nor failed: they ask the operating system nothing (the current and drive directories
  //     FullPath needs come through `base`, which asks this double).
#define INCJOIN_SYSTEM_CALL INCJOIN_SYSTEM_OVERRIDE
#define INCJOIN_SYSTEM_QUESTION INCJOIN_SYSTEM_OVERRIDE
#include "services/system/system_calls.h"

 private:
  /// Counts a call and returns the fault that hits it, or nullptr.
  const Fault* Hit(Call call, const std::string& path);
  /// Where the writes to `handle` are kept, or nullptr when they are passed on.
  std::string* CaptureOf(Handle handle);
  bool Interrupted() const;
  /// "" when the handle was not opened through the double.
  std::string PathOf(Handle handle) const;
  /// What a fault's path is matched against for a call on `handle`, on `path`, or on no file.
  std::string On(Handle handle) const { return PathOf(handle); }
  static const std::string& On(const std::string& path) { return path; }
  static std::string On() { return std::string(); }

  System& inner_;
  std::vector<Fault> faults_;
  /// The failure of FailNthCall.
  Fault overall_;
  /// The call, counted over all kinds, that FailNthCall fails (0: none).
  long overall_nth_ = 0;
  long counts_[kCallKinds] = {};
  long total_ = 0;
  /// The handle whose writes are captured (kNoHandle: none).
  Handle capture_handle_ = kNoHandle;
  /// Whether writes to standard error are kept.
  bool capture_errors_ = false;
  /// Whether IgnoreBrokenPipe changed the handling and no RestoreBrokenPipe followed yet.
  bool broken_pipe_changed_ = false;
  /// Whether SetBreaks changed the handling and no RestoreBreaks followed yet.
  bool breaks_changed_ = false;
  /// The simulated interruption not yet taken.
  InterruptedBy interruption_ = InterruptedBy::kNone;
  /// The directory CurrentDirectory answers ("": ask the inner system).
  std::string cwd_;
  std::map<std::string, std::string> environment_;
  std::map<Handle, bool> terminal_answers_;
  /// The paths of the handles opened through the double and not closed yet.
  std::map<Handle, std::string> paths_;
};

}  // namespace incjoin

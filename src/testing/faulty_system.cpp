/*
 * Sends the counted system calls through Hit, which logs and counts them and returns the planned
 * fault that takes effect, or nullptr when the call should go on to the inner system. An
 * interruption travels separately: Hit or Interrupt sets interruption_, the calls that can be
 * broken off look at it after Hit, and TakeInterruption clears it. Successful opens and locks
 * record their path in paths_ until Close, so that faults limited to a path also reach calls that
 * carry only a handle. Calls without a body of their own are generated at the end from the entries
 * in system_calls.h.
 */
#include "testing/faulty_system.h"

#include "services/system/posix_names.h"
#include "services/text/ascii.h"

namespace incjoin {

namespace {

// Nothing to start from: Joined gives PosixFullPath absolute paths only.
struct NoBase : PathBase {
  const std::string* Current() override { return nullptr; }
  bool OfDrive(char, std::string*) override { return false; }
};

// `directory` taken from the directory `from`, with "." and ".." resolved and "/" between the
// names, as a system reports its current directory. A drive ("C:") before the root is kept.
std::string Joined(const std::string& from, const std::string& directory) {
  const bool absolute = IsAbsolutePath(directory);
  const std::string path = absolute ? directory : from + "/" + directory;
  // The drive is cut off before the names are resolved and put back afterwards: "C:/x" and "../y"
  // join to "C:/x/../y", "/x/../y" becomes "/y", and the result is "C:/y".
  const size_t drive = path.size() > 1 && path[1] == ':' ? 2 : 0;
  NoBase none;
  std::string full;
  bool wildcard = false;
  if (PosixFullPath(std::string_view(path).substr(drive), none, &full, &wildcard) !=
      SystemReason::kNone) {
    return path;  // the system refuses it as given
  }
  // The length test keeps the slash of the root itself.
  if (full.size() > 1 && full.back() == '/') full.pop_back();
  return path.substr(0, drive) + full;
}

}  // namespace

// After 10 calls, nth 3 sets the mark to 13; Hit raises total_ before comparing, so the third call
// from now fails. There is one such mark, and a second plan replaces it.
void FaultySystem::FailNthCall(long nth, SystemReason reason) {
  overall_nth_ = total_ + nth;
  overall_.reason = reason;
}

// FailNthCall's failure comes first, then the planned faults in the order they were added. The
// result points into overall_ or faults_, so it is to be used before another Add can move the
// vector's elements.
const Fault* FaultySystem::Hit(Call call, const std::string& path) {
  if (keep_log) log += std::to_string(static_cast<int>(call)) + " " + path + "\n";
  ++counts_[static_cast<int>(call)];
  ++total_;
  const Fault* hit = nullptr;
  if (overall_nth_ != 0 && total_ == overall_nth_) {
    overall_.call = call;
    hit = &overall_;
  }
  // Every matching fault counts the call, whichever of them takes effect.
  for (Fault& fault : faults_) {
    // A call taken by FailNthCall's failure does not advance `seen` in the planned faults.
    if (fault.call != call || hit == &overall_) continue;
    // A fault without a path matches every call of its kind; one with a path cannot match a call
    // that passes "".
    if (!fault.path.empty() && path.find(fault.path) == std::string::npos) continue;
    ++fault.seen;
    // With nth 2, the first match passes, the second is hit, and the third is hit only when the
    // fault is sticky.
    if (hit == nullptr && (fault.seen == fault.nth || (fault.sticky && fault.seen > fault.nth))) {
      hit = &fault;
    }
  }
  if (hit != nullptr && hit->before) {
    // Returning nullptr afterwards lets the call go on and meet whatever the action changed.
    hit->before();
    return nullptr;
  }
  // A fault with `stored` set is a short write whose reason is ignored, so it must not count as a
  // break.
  if (hit != nullptr && hit->reason == SystemReason::kInterrupted && hit->stored < 0) {
    // A break key arrives during this call.
    interruption_ = InterruptedBy::kBreak;
    return nullptr;
  }
  return hit;
}

bool FaultySystem::Interrupted() const { return interruption_ != InterruptedBy::kNone; }

std::string FaultySystem::PathOf(Handle handle) const {
  // Handles not opened through the double, such as the standard streams, give "", so only faults
  // without a path can hit them.
  auto it = paths_.find(handle);
  return it == paths_.end() ? std::string() : it->second;
}

SystemReason FaultySystem::Open(const std::string& path, const OpenRequest& request,
                                Handle* handle) {
  if (const Fault* fault = Hit(Call::kOpen, path)) return fault->reason;
  // Asked after Hit, because a kInterrupted fault sets the flag in there and must stop this very
  // call.
  if (Interrupted()) return SystemReason::kInterrupted;
  SystemReason result = inner_.Open(path, request, handle);
  if (result == SystemReason::kNone) paths_[*handle] = path;
  return result;
}

SystemReason FaultySystem::Read(Handle handle, void* buffer, size_t size, size_t* got) {
  // The size therefore stands one line above the entry that Hit writes for the same call.
  if (keep_log) log += "  " + std::to_string(size) + "\n";
  if (const Fault* fault = Hit(Call::kRead, PathOf(handle))) return fault->reason;
  if (Interrupted()) return SystemReason::kInterrupted;
  return inner_.Read(handle, buffer, size, got);
}

std::string* FaultySystem::CaptureOf(Handle handle) {
  // This test comes first: if Capture was given standard error, its bytes go to `captured` even
  // after CaptureErrors.
  if (handle == capture_handle_) return &captured;
  if (handle == kStandardError && capture_errors_) return &captured_errors;
  return nullptr;
}

SystemReason FaultySystem::Write(Handle handle, const void* bytes, size_t size, size_t* stored) {
  if (keep_log) log += "  " + std::to_string(size) + "\n";
  std::string* kept = CaptureOf(handle);
  if (const Fault* fault = Hit(Call::kWrite, PathOf(handle))) {
    if (fault->stored < 0) return fault->reason;
    // With `stored` 3, a write of 10 bytes is cut to 3 and one of 2 stays whole; the caller learns
    // the count through *stored.
    size = static_cast<size_t>(fault->stored) < size ? static_cast<size_t>(fault->stored) : size;
    // A write cut to nothing is answered here without troubling the inner system; a captured one
    // appends zero bytes below.
    if (size == 0 && kept == nullptr) {
      *stored = 0;
      return SystemReason::kNone;
    }
  } else if (Interrupted()) {
    // Looked at only when no fault hit, so a planned short write takes effect even while an
    // interruption is pending.
    return SystemReason::kInterrupted;
  }
  if (kept != nullptr) {
    kept->append(static_cast<const char*>(bytes), size);
    *stored = size;
    return SystemReason::kNone;
  }
  return inner_.Write(handle, bytes, size, stored);
}

SystemReason FaultySystem::Close(Handle handle) {
  const Fault* fault = Hit(Call::kClose, PathOf(handle));
  // A failing close still releases the handle, as the system's does.
  SystemReason result = inner_.Close(handle);
  // Erased whatever the outcome, so a close that fails does not leave the handle in
  // open_descriptors.
  paths_.erase(handle);
  return fault != nullptr ? fault->reason : result;
}

SystemReason FaultySystem::OpenAgain(Handle handle, OpenRequest::Access access, Handle* again) {
  const std::string path = PathOf(handle);
  if (const Fault* fault = Hit(Call::kOpenAgain, path)) return fault->reason;
  SystemReason result = inner_.OpenAgain(handle, access, again);
  // The second handle takes over the path, so faults limited to it hit both handles, and each
  // needs its own Close.
  if (result == SystemReason::kNone) paths_[*again] = path;
  return result;
}

SystemReason FaultySystem::CurrentDirectory(std::string* directory) {
  if (const Fault* fault = Hit(Call::kCurrentDirectory, "")) return fault->reason;
  if (!cwd_.empty()) {
    *directory = cwd_;
    return SystemReason::kNone;
  }
  return inner_.CurrentDirectory(directory);
}

SystemReason FaultySystem::ChangeDirectory(const std::string& directory) {
  if (const Fault* fault = Hit(Call::kChangeDirectory, directory)) return fault->reason;
  if (cwd_.empty()) return inner_.ChangeDirectory(directory);
  const std::string target = Joined(cwd_, directory);
  FileStatus status;
  // An empty name is refused here, since Joined would turn "/a" and "" into "/a" and the change
  // would succeed.
  SystemReason result =
      directory.empty() ? SystemReason::kMissingFile : inner_.Status(target, &status);
  if (result != SystemReason::kNone) return result;
  if (status.kind != FileStatus::kDirectory) return SystemReason::kMissingDirectory;
  // Moved only once the target is known to be a directory; a failed change leaves cwd_ as it was.
  cwd_ = target;
  return SystemReason::kNone;
}

SystemReason FaultySystem::LockDirectory(const std::string& directory, Handle* lock) {
  if (const Fault* fault = Hit(Call::kLockDirectory, directory)) return fault->reason;
  // The inner system would take "." as its own current directory, not the simulated one.
  std::string target = directory == "." && !cwd_.empty() ? cwd_ : directory;
  SystemReason result = inner_.LockDirectory(target, lock);
  if (result == SystemReason::kNone) paths_[*lock] = target;
  return result;
}

bool FaultySystem::IsTerminal(Handle handle) {
  // A fault wins even over an answer set by SetTerminalAnswer.
  if (Hit(Call::kIsTerminal, PathOf(handle)) != nullptr) return false;
  auto it = terminal_answers_.find(handle);
  if (it != terminal_answers_.end()) return it->second;
  return inner_.IsTerminal(handle);
}

SystemReason FaultySystem::IgnoreBrokenPipe() {
  if (const Fault* fault = Hit(Call::kIgnoreBrokenPipe, "")) return fault->reason;
  SystemReason result = inner_.IgnoreBrokenPipe();
  // Set only on success: a call that failed leaves nothing to put back.
  if (result == SystemReason::kNone) broken_pipe_changed_ = true;
  return result;
}

SystemReason FaultySystem::RestoreBrokenPipe() {
  // Cleared before Hit, whose fault would otherwise return early and leave the flag set.
  broken_pipe_changed_ = false;
  if (const Fault* fault = Hit(Call::kRestoreBrokenPipe, "")) return fault->reason;
  return inner_.RestoreBrokenPipe();
}

SystemReason FaultySystem::SetBreaks(Breaks breaks) {
  if (const Fault* fault = Hit(Call::kSetBreaks, "")) return fault->reason;
  SystemReason result = inner_.SetBreaks(breaks);
  if (result == SystemReason::kNone) breaks_changed_ = true;
  return result;
}

SystemReason FaultySystem::RestoreBreaks() {
  breaks_changed_ = false;
  if (const Fault* fault = Hit(Call::kRestoreBreaks, "")) return fault->reason;
  return inner_.RestoreBreaks();
}

InterruptedBy FaultySystem::TakeInterruption() {
  // The result is dropped, yet the call is counted, and a kInterrupted fault hitting it is taken
  // by the very next lines.
  Hit(Call::kTakeInterruption, "");
  InterruptedBy simulated = interruption_;
  interruption_ = InterruptedBy::kNone;
  // Asked even when a simulated interruption is at hand, so that one pending inside does not
  // surface later; the simulated one wins.
  InterruptedBy inner = inner_.TakeInterruption();
  return simulated != InterruptedBy::kNone ? simulated : inner;
}

void FaultySystem::Pause(int milliseconds) {
  // Hit stands first so that a pause cut short by an interruption is still counted.
  if (Hit(Call::kPause, "") != nullptr || Interrupted()) return;
  inner_.Pause(milliseconds);
}

bool FaultySystem::Environment(const std::string& name, std::string* value) {
  // The variable's name is not passed to Hit, so a fault limited to a path cannot single out a
  // variable.
  if (Hit(Call::kEnvironment, "") != nullptr) return false;
  auto it = environment_.find(name);
  if (it == environment_.end()) return false;
  *value = it->second;
  return true;
}

SystemReason FaultySystem::TemporaryFolder(std::string* directory) {
  if (const Fault* fault = Hit(Call::kTemporaryFolder, "")) return fault->reason;
  // Read straight from the map, so this does not count as an Environment call.
  auto it = environment_.find("TMPDIR");
  if (it != environment_.end()) {
    *directory = it->second;
    return SystemReason::kNone;
  }
  return inner_.TemporaryFolder(directory);
}

// The calls that need nothing of their own, written from their entries in system_calls.h: the
// `fault` column names the form of the body, the rest of the entry fills it in.
#define INCJOIN_FAULTY_kOwnBody(...)  // written by hand above
// The trailing arguments choose the On overload: a handle gives its recorded path, a path gives
// itself, and none gives "".
#define INCJOIN_FAULTY_kWrap(name, result, parameters, arguments, ...)                  \
  result FaultySystem::name parameters {                                                \
    if (const Fault* fault = Hit(Call::k##name, On(__VA_ARGS__))) return fault->reason; \
    return inner_.name arguments;                                                       \
  }
#define INCJOIN_FAULTY_kWrapInterruptible(name, result, parameters, arguments, ...)     \
  result FaultySystem::name parameters {                                                \
    if (const Fault* fault = Hit(Call::k##name, On(__VA_ARGS__))) return fault->reason; \
    if (Interrupted()) return SystemReason::kInterrupted;                               \
    return inner_.name arguments;                                                       \
  }
// For results that are no SystemReason: a hit returns the entry's `value`, and the fault's own
// reason is not reported.
#define INCJOIN_FAULTY_kWrapFailingAs(name, result, parameters, arguments, value, ...) \
  result FaultySystem::name parameters {                                               \
    if (Hit(Call::k##name, On(__VA_ARGS__)) != nullptr) return value;                  \
    return inner_.name arguments;                                                      \
  }
// Pasting the `fault` column onto the prefix selects one of the macros above; kOwnBody expands to
// nothing, which avoids a second definition of the methods written by hand.
#define INCJOIN_SYSTEM_CALL(name, result, parameters, arguments, fault, ...) \
  INCJOIN_FAULTY_##fault(name, result, parameters, arguments, __VA_ARGS__)
// The questions are passed on as they are.
#define INCJOIN_SYSTEM_QUESTION(name, result, parameters, arguments) \
  result FaultySystem::name parameters { return inner_.name arguments; }
#include "services/system/system_calls.h"
#undef INCJOIN_FAULTY_kOwnBody
#undef INCJOIN_FAULTY_kWrap
#undef INCJOIN_FAULTY_kWrapInterruptible
#undef INCJOIN_FAULTY_kWrapFailingAs

}  // namespace incjoin

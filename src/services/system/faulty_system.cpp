/*
 * Lays planned failures over another System. Each call first goes through Hit, which counts it and
 * looks for a fault that is due; a fault usually comes back as a negated errno, and otherwise the
 * inner system does the work. Open, Read and Write look at the pending interruption after Hit, so
 * a signal that arrives during a call already ends that call. The map from descriptors to paths
 * lets faults limited to a path also match calls that have only a descriptor, and its size is the
 * number of open descriptors.
 */
#include "services/system/faulty_system.h"

#include <errno.h>

namespace incjoin {

// The position is stored as an absolute count: after 10 calls, an nth of 3 fails call 13. A new
// plan replaces the earlier one.
void FaultySystem::FailNthCall(long nth, int error) {
  overall_nth_ = total_ + nth;
  overall_.error = error;
}

// The counters go up before any matching, so failing calls are counted as well. The result points
// into this object's own faults, so callers use it at once and do not keep it.
const Fault* FaultySystem::Hit(Call call, const std::string& path) {
  ++counts_[static_cast<int>(call)];
  ++total_;
  const Fault* hit = nullptr;
  if (overall_nth_ != 0 && total_ == overall_nth_) {
    overall_.call = call;
    hit = &overall_;
  }
  // Every matching fault counts the call, whichever of them takes effect.
  for (Fault& fault : faults_) {
    if (fault.call != call || hit == &overall_) continue;
    // The path is matched as a substring. A descriptor of unknown path arrives as an empty string
    // and so never matches a fault that names a path.
    if (!fault.path.empty() && path.find(fault.path) == std::string::npos) continue;
    ++fault.seen;
    // With nth 2, the second matching call fails and the third passes, unless the fault is sticky.
    // If two faults are due at once, the one added first takes effect.
    if (hit == nullptr && (fault.seen == fault.nth || (fault.sticky && fault.seen > fault.nth))) {
      hit = &fault;
    }
  }
  // EINTR is not returned as an ordinary failure but becomes a pending SIGINT. Open, Read and
  // Write then report -EINTR themselves, while calls that do not wait carry on. Short writes, with
  // `stored` at 0 or more, are left out.
  if (hit != nullptr && hit->error == EINTR && hit->stored < 0) {
    // A signal arrives during this call.
    interruption_ = SIGINT;
    return nullptr;
  }
  return hit;
}

std::string FaultySystem::PathOf(int fd) const {
  auto it = paths_.find(fd);
  return it == paths_.end() ? std::string() : it->second;
}

int FaultySystem::Open(const std::string& path, int flags, unsigned create_permissions) {
  if (const Fault* fault = Hit(Call::kOpen, path)) return -fault->error;
  if (interruption_ != 0) return -EINTR;
  int fd = inner_.Open(path, flags, create_permissions);
  // Only successful opens are remembered; a failed one must not count as an open descriptor.
  if (fd >= 0) paths_[fd] = path;
  return fd;
}

long FaultySystem::Read(int fd, void* buffer, size_t size) {
  if (const Fault* fault = Hit(Call::kRead, PathOf(fd))) return -fault->error;
  if (interruption_ != 0) return -EINTR;
  return inner_.Read(fd, buffer, size);
}

// The descriptor given to Capture is checked first, so with Capture(2) standard error goes to
// `captured` even when CaptureErrors is on.
std::string* FaultySystem::CaptureOf(int fd) {
  if (fd == capture_fd_) return &captured;
  if (fd == 2 && capture_errors_) return &captured_errors;
  return nullptr;
}

long FaultySystem::Write(int fd, const void* bytes, size_t size) {
  if (const Fault* fault = Hit(Call::kWrite, PathOf(fd))) {
    if (fault->stored < 0) return -fault->error;
    // The planned count is limited to what the caller passed: a plan for 3 bytes stores 3 of 10,
    // and a plan for 50 stores all 10.
    size_t stored = static_cast<size_t>(fault->stored) < size ? fault->stored : size;
    if (std::string* kept = CaptureOf(fd)) {
      kept->append(static_cast<const char*>(bytes), stored);
      return static_cast<long>(stored);
    }
    // A plan for 0 bytes returns 0 without reaching the inner system.
    return stored == 0 ? 0 : inner_.Write(fd, bytes, stored);
  }
  // Checked only when no fault hit, so a planned short write takes effect even while an
  // interruption is pending.
  if (interruption_ != 0) return -EINTR;
  if (std::string* kept = CaptureOf(fd)) {
    kept->append(static_cast<const char*>(bytes), size);
    return static_cast<long>(size);
  }
  return inner_.Write(fd, bytes, size);
}

int64_t FaultySystem::Seek(int fd, int64_t offset, int whence) {
  if (const Fault* fault = Hit(Call::kSeek, PathOf(fd))) return -fault->error;
  return inner_.Seek(fd, offset, whence);
}

int FaultySystem::Truncate(int fd, int64_t length) {
  if (const Fault* fault = Hit(Call::kTruncate, PathOf(fd))) return -fault->error;
  return inner_.Truncate(fd, length);
}

int FaultySystem::Close(int fd) {
  // The path is looked up here, before the entry is erased below, or a fault limited to a path
  // could not match.
  const Fault* fault = Hit(Call::kClose, PathOf(fd));
  // A failing close still releases the descriptor, as close(2) does.
  int result = inner_.Close(fd);
  paths_.erase(fd);
  return fault != nullptr ? -fault->error : result;
}

int FaultySystem::Stat(const std::string& path, FileStatus* status) {
  if (const Fault* fault = Hit(Call::kStat, path)) return -fault->error;
  return inner_.Stat(path, status);
}

int FaultySystem::LinkStatus(const std::string& path, FileStatus* status) {
  if (const Fault* fault = Hit(Call::kLinkStatus, path)) return -fault->error;
  return inner_.LinkStatus(path, status);
}

int FaultySystem::FileStat(int fd, FileStatus* status) {
  if (const Fault* fault = Hit(Call::kFileStat, PathOf(fd))) return -fault->error;
  return inner_.FileStat(fd, status);
}

int FaultySystem::Unlink(const std::string& path) {
  if (const Fault* fault = Hit(Call::kUnlink, path)) return -fault->error;
  return inner_.Unlink(path);
}

int FaultySystem::ListDirectory(const std::string& directory, std::vector<std::string>* names) {
  if (const Fault* fault = Hit(Call::kListDirectory, directory)) return -fault->error;
  return inner_.ListDirectory(directory, names);
}

int FaultySystem::CurrentDirectory(std::string* directory) {
  if (const Fault* fault = Hit(Call::kCurrentDirectory, "")) return -fault->error;
  // A planned fault comes first, then the error set for the directory, then the directory set by
  // the test; the inner system is asked last.
  if (cwd_error_ != 0) return -cwd_error_;
  if (!cwd_.empty()) {
    *directory = cwd_;
    return 0;
  }
  return inner_.CurrentDirectory(directory);
}

int FaultySystem::ChangeDirectory(const std::string& directory) {
  if (const Fault* fault = Hit(Call::kChangeDirectory, directory)) return -fault->error;
  if (cwd_.empty()) return inner_.ChangeDirectory(directory);
  // The path is joined as text and not simplified: moving to ".." from "/a" gives "/a/..".
  std::string target =
      !directory.empty() && directory[0] == '/' ? directory : cwd_ + "/" + directory;
  FileStatus status;
  // The inner system is asked directly, so this check is not counted as a Stat call and no fault
  // planned for Stat can hit it.
  int result = directory.empty() ? -ENOENT : inner_.Stat(target, &status);
  if (result != 0) return result;
  if (status.kind != FileStatus::kDirectory) return -ENOTDIR;
  // Changed only after the target proved to be a directory, so a failed move leaves the old
  // directory in place.
  cwd_ = target;
  return 0;
}

int FaultySystem::LockDirectory(const std::string& directory, int* handle) {
  if (const Fault* fault = Hit(Call::kLockDirectory, directory)) return -fault->error;
  // Only "." is replaced by the simulated directory; another relative path reaches the inner
  // system as it is.
  std::string target = directory == "." && !cwd_.empty() ? cwd_ : directory;
  int result = inner_.LockDirectory(target, handle);
  // The lock's handle is recorded like an opened file, so it counts as open until it goes through
  // Close.
  if (result == 0) paths_[*handle] = target;
  return result;
}

bool FaultySystem::IsTerminal(int fd) {
  // The answer has no room for an errno, so a planned failure reads as "not a terminal".
  if (Hit(Call::kIsTerminal, PathOf(fd)) != nullptr) return false;
  auto it = terminal_answers_.find(fd);
  if (it != terminal_answers_.end()) return it->second;
  return inner_.IsTerminal(fd);
}

int FaultySystem::TerminalColumns(int fd) {
  if (const Fault* fault = Hit(Call::kTerminalColumns, PathOf(fd))) return -fault->error;
  return inner_.TerminalColumns(fd);
}

int FaultySystem::GetTerminal(int fd, termios* settings) {
  if (const Fault* fault = Hit(Call::kGetTerminal, PathOf(fd))) return -fault->error;
  return inner_.GetTerminal(fd, settings);
}

int FaultySystem::SetTerminal(int fd, const termios& settings) {
  if (const Fault* fault = Hit(Call::kSetTerminal, PathOf(fd))) return -fault->error;
  return inner_.SetTerminal(fd, settings);
}

int FaultySystem::DiscardInput(int fd) {
  if (const Fault* fault = Hit(Call::kDiscardInput, PathOf(fd))) return -fault->error;
  return inner_.DiscardInput(fd);
}

int FaultySystem::SetBlocking(int fd, bool blocking) {
  if (const Fault* fault = Hit(Call::kSetBlocking, PathOf(fd))) return -fault->error;
  return inner_.SetBlocking(fd, blocking);
}

int FaultySystem::IgnoreSignal(int signal_number, struct sigaction* previous) {
  // Signal calls have no path, so a fault limited to a path never matches them.
  if (const Fault* fault = Hit(Call::kIgnoreSignal, "")) return -fault->error;
  return inner_.IgnoreSignal(signal_number, previous);
}

int FaultySystem::RestoreSignal(int signal_number, const struct sigaction& previous) {
  if (const Fault* fault = Hit(Call::kRestoreSignal, "")) return -fault->error;
  return inner_.RestoreSignal(signal_number, previous);
}

int FaultySystem::CatchInterruption(int signal_number, struct sigaction* previous) {
  if (const Fault* fault = Hit(Call::kCatchInterruption, "")) return -fault->error;
  return inner_.CatchInterruption(signal_number, previous);
}

int FaultySystem::TakeInterruption() {
  // The result is ignored because this call cannot fail, but the call is still counted. A fault
  // with EINTR planned here sets the interruption that the next line picks up.
  Hit(Call::kTakeInterruption, "");
  int signal_number = interruption_;
  interruption_ = 0;
  // The inner system is asked even when a simulated signal is pending; the simulated one wins if
  // both are there.
  int inner = inner_.TakeInterruption();
  return signal_number != 0 ? signal_number : inner;
}

void FaultySystem::Pause(int milliseconds) {
  // Hit has to run first: a signal arriving during this very call then shows in the second
  // condition and ends the pause at once.
  if (Hit(Call::kPause, "") != nullptr || interruption_ != 0) return;
  inner_.Pause(milliseconds);
}

const char* FaultySystem::Environment(const char* name) {
  // A planned failure looks to the caller like a variable that is not set.
  if (Hit(Call::kEnvironment, "") != nullptr) return nullptr;
  return inner_.Environment(name);
}

}  // namespace incjoin

// Test helpers: a fresh temporary directory with whole-file reads and writes, and the
// error number an operation raised.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "services/system/system_reason.h"
#include "testing/faulty_system.h"

namespace incjoin {

/// A directory made fresh for one test and removed with everything in it afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The directory's absolute path.
  const std::string& path() const { return path_; }
  /// The absolute path of `name` inside the directory.
  std::string At(const std::string& name) const { return path_ + "/" + name; }
  /// Writes `bytes` to `name` (created or replaced).
  void Write(const std::string& name, const std::string& bytes) const;
  /// The bytes of `name`, or "<missing>" when it does not exist.
  std::string Read(const std::string& name) const;
  /// Whether `name` exists.
  bool Exists(const std::string& name) const;

 private:
  /// The absolute path of the directory.
  std::string path_;
};

/// The bytes with every LF that does not directly follow a CR made CR LF: the same text with
/// DOS line ends.
std::string WithCrLf(const std::string& bytes);

/// A double over the real system for running the whole tool in-process: relative paths lead
/// into `dir`, standard output and standard error are captured, and neither standard stream is
/// a terminal.
struct InProcessSystem {
  /// The double over `real`.
  explicit InProcessSystem(const TempDir& dir);
  /// The system passed on to.
  RealSystem real;
  /// The double the tool runs on.
  FaultySystem system;
};

/// `text` with every `directory` in it written as "<dir>", for lines that name a test's
/// directory.
std::string WithoutDirectory(std::string text, const std::string& directory);

/// Shows a reason in test messages by its words.
inline std::ostream& operator<<(std::ostream& out, SystemReason reason) {
  return out << ReasonText(reason);
}

/// The error number `operation` raised as a fatal error, or 0 when it raised none.
int RaisedError(const std::function<void()>& operation);

}  // namespace incjoin

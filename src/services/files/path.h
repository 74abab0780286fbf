// Path names: the device a path names, the identity path that names a file,
// and the test whether two paths name the same file.
//
// Both "/" and "\" separate components. A relative path is taken from the current
// directory. The identity path is what the system is given, its full path (System::FullPath):
// absolute, "." and ".." resolved, letter case as written (the file layer then looks up a name
// missing as spelled in other letter cases where the system's names are not blind to case).
// Its form is the system's, and the functions that take it apart follow the form: "/"
// between the components of a POSIX path, "\" in the Windows forms.
#pragma once

#include <string>
#include <string_view>

#include "services/system/system.h"

namespace incjoin {

/// The devices a path can name, by the four letters before its fifth-character colon.
enum class Device { kNone, kKeyboard, kScreen, kConsole, kCom1, kCom2, kLpt1, kLpt2, kLpt3, kPipe };

/// The device a path names, if any.
struct DevicePath {
  /// The device named, or kNone for a file.
  Device device = Device::kNone;
  /// The text after the colon.
  std::string options;
};

/// The device `path` names, as open tells it: five or more characters, ":" fifth, a device
/// name before it in any case (kNone: a file).
DevicePath DeviceNamed(std::string_view path);

/// A file's identity path.
struct IdentityPath {
  /// The absolute, normalised path.
  std::string path;
  /// Whether the path holds "*" or "?".
  bool has_wildcard = false;
};

/// The current directory, asked of the system at the first relative path and kept from then on:
/// nothing changes the directory while the tool runs. A failure is not kept, so the next
/// relative path asks again.
class CurrentDirectoryCache {
 public:
  /// A cache that asks `system`.
  explicit CurrentDirectoryCache(System& system) : system_(system) {}
  /// The current directory; nullptr when the system cannot tell.
  const std::string* Get();

 private:
  /// The system asked.
  System& system_;
  /// The directory, once known.
  std::string directory_;
  /// Whether directory_ holds it.
  bool known_ = false;
};

/// Builds the identity path of `path` (the system's FullPath); returns 0, or the error number
/// that refuses it (64 for kBadName, 68 for kNoDevice). The current directory comes from
/// `current` when given, else straight from the system; either is asked only when the system
/// needs it for the path.
int BuildIdentityPath(std::string_view path, System& system, IdentityPath* identity,
                      CurrentDirectoryCache* current = nullptr);

/// The identity path of `path`; raises error 64 or 68 when the path is refused.
IdentityPath MakeIdentityPath(std::string_view path, System& system,
                              CurrentDirectoryCache* current = nullptr);

/// Whether an identity path is in one of the Windows forms, which all begin with "\\"
/// ("\\?\C:\X", "\\?\UNC\server\share\x", "\\.\NUL"); the POSIX form begins with "/".
/// The form, not the platform the tool is built for, decides how the path is taken apart.
inline bool IsWindowsForm(std::string_view identity) {
  return !identity.empty() && identity[0] == '\\';
}

/// The separator between the names of an identity path, and of the paths the tool prints for
/// it: "\\" in the Windows forms, "/" otherwise.
inline char SeparatorOf(std::string_view identity) { return IsWindowsForm(identity) ? '\\' : '/'; }

/// An identity path as a user reads it: the Windows forms without the long-path prefix
/// ("\\?\C:\X" shows as "C:\X", "\\?\UNC\server\share" as "\\server\share"); any
/// other unchanged.
std::string ShownPath(const std::string& identity);

/// A path as the user gave it (`given`, "/" or "\\" between its names) in the form a listing
/// prints it: each name in the letter case of `found`, the identity path of the file it led to;
/// "." and ".." taken out (".." at its start stays); relative when `given` is, else `found` as
/// shown; the separator of `found` (SeparatorOf) between names.
std::string ListedPath(std::string_view given, const std::string& found);

/// The directory part of an identity path ("/" for a file at the POSIX root; a Windows form
/// without a separator is its own directory).
std::string DirectoryOf(const std::string& identity);

/// The last component of an identity path.
std::string NameOf(const std::string& identity);

}  // namespace incjoin

// Path names on Windows: the DOS paths of the control file, resolved natively.
//
// A path may begin with a drive letter and ":"; without one it is on the current drive. A
// path that does not begin with a separator starts from the current directory of its drive,
// as the system reports it; one that begins with two separators is a network path
// (\\server\share\...), which is absolute. "\" and "/" both separate components; "." is
// dropped, ".." takes the component before it away and may not climb above the drive's root
// or the share. Names are long and keep their case for the system, whose own rules decide
// what a name matches; trailing dots and spaces of a name are dropped, as the system would
// (so "FOO." is "FOO", as on DOS).
//
// The result is the identity path, which decides whether two paths name the same file, and
// the path the system is given: in the long-path form (\\?\C:\..., \\?\UNC\server\share\...),
// so no length limit but the system's own applies; or, for the system's reserved device names
// (NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, with any extension, in any directory), the
// device itself (\\.\NUL), which the long-path form would take as a file of that name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "services/system/system_reason.h"

namespace incjoin {

/// What relative paths start from, as the system reports it.
struct DosDirectories {
  /// The current directory, absolute: "C:\WORK", "C:\", "\\server\share\dir" (a leading
  /// "\\?\" or "\\?\UNC\" is taken off).
  std::string current;
  /// Sets `*directory` to the current directory of drive `letter` (A to Z, any drive but the
  /// current one) in the form "D:\DIR"; false when the system has no such drive.
  std::function<bool(char letter, std::string* directory)> of_drive;
};

/// Where a path leads.
struct DosPath {
  /// Absolute, "." and ".." resolved, "\" between the components, a to z as A to Z: two paths
  /// with equal identity paths name the same file.
  std::string identity;
  /// What the system is given (as UTF-16): "\\?\C:\WORK\foo.bi", "\\?\UNC\server\share\foo.bi",
  /// or "\\.\NUL" for a reserved device name. Letter case as written.
  std::string system;
  /// Whether the path holds "*" or "?".
  bool has_wildcard = false;
  /// Whether the path names one of the system's reserved devices.
  bool is_device = false;
};

/// Resolves `path` from `directories`; returns kNone, or the reason that refuses it: kBadName
/// for a malformed path (a refused character, ".." above the root, a name of dots or spaces
/// only, a network path without server and share; the file layer's 64), kNoDevice for a drive
/// the system does not have or a relative path when the current directory is unknown (68).
SystemReason ResolveDosPath(std::string_view path, const DosDirectories& directories,
                            DosPath* resolved);

}  // namespace incjoin

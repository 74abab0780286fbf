#include "services/files/path.h"

#include <cstring>
#include <vector>

#include "services/errors/fatal_error.h"
#include "services/text/ascii.h"
#ifdef _WIN32
#include "services/files/dos_path.h"
#endif

namespace incjoin {

namespace {

// The longest path the system takes, in bytes with its terminating NUL (Linux's PATH_MAX).
constexpr size_t kLongestPath = 4096;

struct DeviceEntry {
  const char* name;
  Device device;
};

constexpr DeviceEntry kDevices[] = {
    {"KYBD", Device::kKeyboard}, {"SCRN", Device::kScreen}, {"CONS", Device::kConsole},
    {"COM1", Device::kCom1},     {"COM2", Device::kCom2},   {"LPT1", Device::kLpt1},
    {"LPT2", Device::kLpt2},     {"LPT3", Device::kLpt3},   {"PIPE", Device::kPipe},
};

}  // namespace

DevicePath DeviceNamed(std::string_view path) {
  DevicePath result;
  if (path.size() < 5 || path[4] != ':') return result;
  char name[5] = {};
  for (int i = 0; i < 4; ++i) {
    char c = path[i];
    name[i] = AsciiUpper(c);
  }
  for (const DeviceEntry& entry : kDevices) {
    if (std::memcmp(name, entry.name, 4) == 0) {
      result.device = entry.device;
      result.options = std::string(path.substr(5));
      return result;
    }
  }
  return result;
}

const std::string* CurrentDirectoryCache::Get() {
  if (!known_) known_ = system_.CurrentDirectory(&directory_) == SystemReason::kNone;
  return known_ ? &directory_ : nullptr;
}

#ifdef _WIN32

// Windows: the path is a DOS path, resolved natively (dos_path.h). The identity path is the
// form the system is given (\\?\C:\WORK\foo.bi, letter case as written): the system's own
// rules decide what a name matches, and files that exist are told apart by their identity on
// disk.
int BuildIdentityPath(std::string_view path, System& system, IdentityPath* identity,
                      CurrentDirectoryCache* current) {
  identity->path.clear();
  identity->has_wildcard = false;
  if (path.empty()) return error::kBadFileName;
  DosDirectories directories;
  if (current != nullptr) {
    if (const std::string* known = current->Get()) directories.current = *known;
  } else if (system.CurrentDirectory(&directories.current) != SystemReason::kNone) {
    directories.current.clear();
  }
  directories.of_drive = [&system](char letter, std::string* directory) {
    return system.DriveDirectory(letter, directory) == SystemReason::kNone;
  };
  DosPath resolved;
  int error_number = ResolveDosPath(path, directories, &resolved);
  if (error_number != 0) return error_number;
  identity->path = std::move(resolved.system);
  identity->has_wildcard = resolved.has_wildcard;
  return 0;
}

#else

int BuildIdentityPath(std::string_view path, System& system, IdentityPath* identity,
                      CurrentDirectoryCache* current) {
  identity->path.clear();
  identity->has_wildcard = false;
  if (path.empty()) return error::kBadFileName;

  std::vector<std::string_view> components;
  std::string asked;
  if (!IsPathSeparator(path[0])) {
    const std::string* directory = &asked;
    if (current != nullptr) {
      directory = current->Get();
      if (directory == nullptr) return error::kDeviceUnavailable;
    } else if (system.CurrentDirectory(&asked) != SystemReason::kNone) {
      return error::kDeviceUnavailable;
    }
    std::string_view base = *directory;
    size_t start = 0;
    while (start < base.size()) {
      size_t end = base.find('/', start);
      if (end == std::string_view::npos) end = base.size();
      if (end > start) components.push_back(base.substr(start, end - start));
      start = end + 1;
    }
  }

  for (char c : path) {
    if (IsRefusedInPath(c)) return error::kBadFileName;
    if (c == '*' || c == '?') identity->has_wildcard = true;
  }

  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      if (components.empty()) return error::kBadFileName;
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }

  std::string& result = identity->path;
  for (std::string_view component : components) {
    result += '/';
    result += component;
  }
  if (result.empty() || IsPathSeparator(path.back())) result += '/';
  if (result.size() >= kLongestPath) return error::kBadFileName;
  return 0;
}

#endif

IdentityPath MakeIdentityPath(std::string_view path, System& system,
                              CurrentDirectoryCache* current) {
  IdentityPath identity;
  int error_number = BuildIdentityPath(path, system, &identity, current);
  if (error_number != 0) RaiseError(error_number);
  return identity;
}

#ifdef _WIN32

std::string ShownPath(const std::string& identity) {
  if (identity.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + identity.substr(8);
  if (identity.compare(0, 4, "\\\\?\\") == 0) return identity.substr(4);
  return identity;
}

std::string DirectoryOf(const std::string& identity) {
  size_t slash = identity.rfind('\\');
  return slash == std::string::npos ? identity : identity.substr(0, slash);
}

std::string NameOf(const std::string& identity) {
  size_t slash = identity.rfind('\\');
  return slash == std::string::npos ? identity : identity.substr(slash + 1);
}

#else

std::string ShownPath(const std::string& identity) { return identity; }

std::string DirectoryOf(const std::string& identity) {
  size_t slash = identity.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : identity.substr(0, slash);
}

std::string NameOf(const std::string& identity) {
  size_t slash = identity.rfind('/');
  return slash == std::string::npos ? identity : identity.substr(slash + 1);
}

#endif

std::string ListedPath(std::string_view given, const std::string& found) {
  const bool absolute = !given.empty() && (given[0] == '/' || given[0] == '\\' ||
                                           (given.size() > 1 && given[1] == ':'));
  const std::string shown = ShownPath(found);
  if (absolute) return shown;
  // The names the given path keeps once "." and ".." are taken out.
  size_t kept = 0;
  int ups = 0;
  size_t start = 0;
  while (start <= given.size()) {
    size_t end = given.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = given.size();
    const std::string_view name = given.substr(start, end - start);
    if (name == "..") {
      if (kept > 0) {
        --kept;
      } else {
        ++ups;
      }
    } else if (!name.empty() && name != ".") {
      ++kept;
    }
    start = end + 1;
  }
  // As many names from the end of the path found, in their letter case there.
  size_t from = shown.size();
  for (size_t i = 0; i < kept; ++i) {
    const size_t separator = from == 0 ? std::string::npos : shown.rfind(kPathSeparator, from - 1);
    if (separator == std::string::npos) return shown;
    from = separator;
  }
  std::string listed;
  for (int i = 0; i < ups; ++i) listed += std::string("..") + kPathSeparator;
  listed += kept == 0 ? std::string(".") : shown.substr(from + 1);
  if (kept == 0 && ups > 0) listed.pop_back();
  return listed;
}

}  // namespace incjoin

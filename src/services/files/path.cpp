/*
 * Turns the paths a program gives into device names or full identity paths, and turns identity
 * paths back into text to show or list. DeviceNamed picks out names such as "COM1:" by their form
 * alone, without asking the system. BuildIdentityPath leaves the resolving to the system's
 * FullPath, which calls back through AskedBase for the directories that relative paths start from.
 * The functions after it work on the text of a finished identity path and its separator.
 */
#include "services/files/path.h"

#include <cstring>

#include "services/errors/fatal_error.h"
#include "services/text/ascii.h"

namespace incjoin {

namespace {

struct DeviceEntry {
  const char* name;
  Device device;
};

// Each name has exactly four characters in upper case, since DeviceNamed upper-cases four bytes of
// the path and compares just those.
constexpr DeviceEntry kDevices[] = {
    {"KYBD", Device::kKeyboard}, {"SCRN", Device::kScreen}, {"CONS", Device::kConsole},
    {"COM1", Device::kCom1},     {"COM2", Device::kCom2},   {"LPT1", Device::kLpt1},
    {"LPT2", Device::kLpt2},     {"LPT3", Device::kLpt3},   {"PIPE", Device::kPipe},
};

}  // namespace

// The colon must be the fifth character: "lpt1:x" gives kLpt1 with options "x", while "C:\a"
// leaves the result as it was constructed. The size test comes first so that path[4] exists.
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

// Only a success is remembered; after a failure the next call asks the system again. The pointer
// leads to the cache's own string, so it must not outlive the cache.
const std::string* CurrentDirectoryCache::Get() {
  if (!known_) known_ = system_.CurrentDirectory(&directory_) == SystemReason::kNone;
  return known_ ? &directory_ : nullptr;
}

namespace {

// What relative paths start from, asked of the cache only when the system's FullPath needs it.
class AskedBase : public PathBase {
 public:
  AskedBase(System& system, CurrentDirectoryCache& current) : system_(system), current_(current) {}
  const std::string* Current() override { return current_.Get(); }
  bool OfDrive(char letter, std::string* directory) override {
    return system_.DriveDirectory(letter, directory) == SystemReason::kNone;
  }

 private:
  System& system_;
  CurrentDirectoryCache& current_;
};

}  // namespace

// Returns 0 or an error number without raising it. The identity is cleared first, so a failure
// leaves it with an empty path.
int BuildIdentityPath(std::string_view path, System& system, IdentityPath* identity,
                      CurrentDirectoryCache* current) {
  identity->path.clear();
  identity->has_wildcard = false;
  if (path.empty()) return error::kBadFileName;
  // Without a cache of the run's, one for this path alone.
  CurrentDirectoryCache own(system);
  AskedBase base(system, current != nullptr ? *current : own);
  std::string full;
  bool has_wildcard = false;
  switch (system.FullPath(path, base, &full, &has_wildcard)) {
    case SystemReason::kNone:
      identity->path = std::move(full);
      identity->has_wildcard = has_wildcard;
      return 0;
    case SystemReason::kNoDevice:
      return error::kDeviceUnavailable;
    default:
      return error::kBadFileName;
  }
}

IdentityPath MakeIdentityPath(std::string_view path, System& system,
                              CurrentDirectoryCache* current) {
  IdentityPath identity;
  int error_number = BuildIdentityPath(path, system, &identity, current);
  if (error_number != 0) RaiseError(error_number);
  return identity;
}

std::string ShownPath(const std::string& identity) {
  // The longer prefix is tested first because it also begins with the shorter one: "\\?\UNC\srv\a"
  // becomes "\\srv\a", and "\\?\C:\a" becomes "C:\a".
  if (identity.compare(0, 8, "\\\\?\\UNC\\") == 0) return "\\\\" + identity.substr(8);
  if (identity.compare(0, 4, "\\\\?\\") == 0) return identity.substr(4);
  return identity;
}

std::string DirectoryOf(const std::string& identity) {
  const size_t slash = identity.rfind(SeparatorOf(identity));
  if (IsWindowsForm(identity)) {
    return slash == std::string::npos ? identity : identity.substr(0, slash);
  }
  // For "/a" the slash is at 0, and cutting there would give an empty string instead of the root.
  return slash == 0 || slash == std::string::npos ? "/" : identity.substr(0, slash);
}

std::string NameOf(const std::string& identity) {
  const size_t slash = identity.rfind(SeparatorOf(identity));
  return slash == std::string::npos ? identity : identity.substr(slash + 1);
}

std::string ListedPath(std::string_view given, const std::string& found) {
  const bool absolute = IsAbsolutePath(given);
  const std::string shown = ShownPath(found);
  if (absolute) return shown;
  const char between = SeparatorOf(found);
  // The names the given path keeps once "." and ".." are taken out.
  size_t kept = 0;
  int ups = 0;
  size_t start = 0;
  while (start <= given.size()) {
    size_t end = given.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = given.size();
    const std::string_view name = given.substr(start, end - start);
    if (name == "..") {
      // A ".." cancels the name before it, so "a/../b" keeps one name; with none left to cancel it
      // climbs.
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
    // Searching from from - 1 steps past the separator found last; the test for 0 keeps that from
    // wrapping around.
    const size_t separator = from == 0 ? std::string::npos : shown.rfind(between, from - 1);
    if (separator == std::string::npos) return shown;
    from = separator;
  }
  std::string listed;
  for (int i = 0; i < ups; ++i) listed += std::string("..") + between;
  listed += kept == 0 ? std::string(".") : shown.substr(from + 1);
  // After a climb the "." is not needed: ".." alone gives "../", while "." stays ".".
  if (kept == 0 && ups > 0) listed.pop_back();
  return listed;
}

}  // namespace incjoin

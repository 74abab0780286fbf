/*
 * Resolves a path by text alone, so symbolic links and whether a file exists play no part. Names
 * from the current directory, then from the path, go onto one stack that ".." pops, and the result
 * is joined from it. Both outputs are set only once every check has passed.
 */
#include "services/system/posix_names.h"

#include <vector>

#include "services/text/ascii.h"

namespace incjoin {

namespace {

// The longest path the system takes, in bytes with its terminating NUL (Linux's PATH_MAX).
constexpr size_t kLongestPath = 4096;

}  // namespace

SystemReason PosixFullPath(std::string_view path, PathBase& base, std::string* full,
                           bool* has_wildcard) {
  if (path.empty()) return SystemReason::kBadName;

  // These views point into `path` and the string from `base`, so both must stay unchanged until
  // `result` is built.
  std::vector<std::string_view> components;
  if (!IsPathSeparator(path[0])) {
    const std::string* directory = base.Current();
    if (directory == nullptr) return SystemReason::kNoDevice;
    std::string_view from = *directory;
    size_t start = 0;
    while (start < from.size()) {
      size_t end = from.find('/', start);
      if (end == std::string_view::npos) end = from.size();
      if (end > start) components.push_back(from.substr(start, end - start));
      start = end + 1;
    }
  }

  bool wildcard = false;
  for (char c : path) {
    if (IsRefusedInPath(c)) return SystemReason::kBadName;
    if (c == '*' || c == '?') wildcard = true;
  }

  size_t start = 0;
  // With `<=`, a trailing separator yields one last empty component, which is skipped: "a/" pushes
  // only "a".
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      if (components.empty()) return SystemReason::kBadName;
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }

  std::string result;
  for (std::string_view component : components) {
    result += '/';
    result += component;
  }
  // An empty stack means the root: from /work, ".." gives "/".
  if (result.empty() || IsPathSeparator(path.back())) result += '/';
  // The NUL needs a byte too, so 4095 is the longest size accepted.
  if (result.size() >= kLongestPath) return SystemReason::kBadName;
  *full = std::move(result);
  *has_wildcard = wildcard;
  return SystemReason::kNone;
}

DevicePaths PosixDevicePaths() {
  DevicePaths paths;
  paths.serial[0] = "/dev/ttyS0";
  paths.serial[1] = "/dev/ttyS1";
  for (int i = 0; i < 3; ++i) {
    paths.printers[i] = {"/dev/lp" + std::to_string(i), "/dev/usb/lp" + std::to_string(i)};
  }
  return paths;
}

}  // namespace incjoin

#include "services/errors/starting_folder.h"

namespace incjoin {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && (IsSeparator(path[0]) || (path.size() > 1 && path[1] == ':'));
}

void StartingFolder::Enter(std::string_view directory) {
  if (IsAbsolutePath(directory)) {
    size_t start = 0;
    if (directory.size() > 1 && directory[1] == ':') {
      root_ = std::string(directory.substr(0, 2));
      start = 2;
      if (start < directory.size() && IsSeparator(directory[start])) root_ += separator_;
    } else {
      // One separator, or two for a server's path.
      const bool server = directory.size() > 1 && IsSeparator(directory[1]);
      root_ = std::string(server ? 2 : 1, separator_);
    }
    while (start < directory.size() && IsSeparator(directory[start])) ++start;
    names_.clear();
    directory = directory.substr(start);
  }
  AddNames(directory, false, &names_);
}

void StartingFolder::AddNames(std::string_view path, bool resolve,
                              std::vector<std::string>* names) const {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty() || name == ".") continue;
    if (resolve && name == "..") {
      if (!names->empty() && names->back() != "..") {
        names->pop_back();
        continue;
      }
      // Above the root is the root.
      if (!root_.empty() && IsSeparator(root_.back())) continue;
    }
    names->emplace_back(name);
  }
}

std::string StartingFolder::Joined(const std::vector<std::string>& names) const {
  std::string joined = root_;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += separator_;
    joined += names[i];
  }
  return joined;
}

std::string StartingFolder::Named(std::string_view path) const {
  if (path.empty() || IsAbsolutePath(path) || !moved()) return std::string(path);
  std::string named = Joined(names_);
  // A root of its own ends in a separator, or is a drive's current folder ("D:").
  if (!names_.empty()) named += separator_;
  named += path;
  return named;
}

std::string StartingFolder::Listed(std::string_view listed) const {
  if (IsAbsolutePath(listed) || !moved()) return std::string(listed);
  std::vector<std::string> names;
  for (const std::string& name : names_) AddNames(name, true, &names);
  AddNames(listed, true, &names);
  std::string joined = Joined(names);
  return joined.empty() ? "." : joined;
}

}  // namespace incjoin

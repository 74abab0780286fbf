#include "services/errors/starting_folder.h"

namespace incjoin {

namespace {

// Whether `c` separates the names of a path the run uses: "\\" does on every system.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && (IsSeparator(path[0]) || (path.size() > 1 && path[1] == ':'));
}

bool StartingFolder::SeparatesWay(char c) const { return c == '/' || (windows() && c == '\\'); }

void StartingFolder::Enter(std::string_view directory) {
  // The folder is the system's to find: its rules say what is a root and what separates.
  const bool absolute =
      windows() ? IsAbsolutePath(directory) : !directory.empty() && directory[0] == '/';
  if (absolute) {
    size_t start = 0;
    if (directory[0] != '/' && directory[0] != '\\') {
      // A drive, with its root or its current folder.
      root_ = std::string(directory.substr(0, 2));
      start = 2;
      if (start < directory.size() && SeparatesWay(directory[start])) root_ += separator_;
    } else {
      // One separator, or two for a server's path.
      const bool server = directory.size() > 1 && SeparatesWay(directory[1]);
      root_ = std::string(server ? 2 : 1, separator_);
    }
    while (start < directory.size() && SeparatesWay(directory[start])) ++start;
    names_.clear();
    directory = directory.substr(start);
  }
  AddNames(directory, false, true, &names_);
}

void StartingFolder::AddNames(std::string_view path, bool resolve, bool way,
                              std::vector<std::string>* names) const {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !(way ? SeparatesWay(path[end]) : IsSeparator(path[end]))) ++end;
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    AddName(name, resolve, names);
  }
}

void StartingFolder::AddName(std::string_view name, bool resolve,
                             std::vector<std::string>* names) const {
  if (name.empty() || name == ".") return;
  if (resolve && name == "..") {
    if (!names->empty() && names->back() != "..") {
      names->pop_back();
      return;
    }
    // Above the root is the root.
    if (!root_.empty() && IsSeparator(root_.back())) return;
  }
  names->emplace_back(name);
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
  for (const std::string& name : names_) AddName(name, true, &names);
  AddNames(listed, true, false, &names);
  std::string joined = Joined(names);
  return joined.empty() ? "." : joined;
}

}  // namespace incjoin

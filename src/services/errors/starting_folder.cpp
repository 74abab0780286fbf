/*
 * Records the way from the starting folder to the working folder as a root and a list of names,
 * and uses it to rewrite paths as seen from the start. Move changes directory step by step, lets
 * Enter record each step, then has Arrived compare the recorded text with where the system says it
 * is. Only when the two differ, as after a symbolic link, is the system's folder kept in working_.
 * Named and Listed fall back on it for paths whose ".." would cancel a name wrongly.
 */
#include "services/errors/starting_folder.h"

#include "services/text/ascii.h"

namespace incjoin {

namespace {

// Whether `names`, read from the start, takes a ".." out against a name before it.
bool TakesOutByText(const std::vector<std::string>& names) {
  // Leading ".." names cancel nothing: "../.." gives false, "../a/.." gives true.
  bool named = false;
  for (const std::string& name : names) {
    if (name == ".." && named) return true;
    if (name != "..") named = true;
  }
  return false;
}

}  // namespace

bool StartingFolder::SeparatesWay(char c) const { return c == '/' || (windows() && c == '\\'); }

// Returns the offset of the first name after the root, with repeated separators skipped:
// "/usr/lib" gives 1. A relative folder gives 0 and an empty root.
size_t StartingFolder::RootOf(std::string_view folder, std::string* root) const {
  root->clear();
  // The folder is the system's to find: its rules say what is a root and what separates.
  const bool absolute = windows() ? IsAbsolutePath(folder) : !folder.empty() && folder[0] == '/';
  if (!absolute) return 0;
  size_t start = 0;
  if (folder[0] != '/' && folder[0] != '\\') {
    // A drive, with its root or its current folder.
    *root = std::string(folder.substr(0, 2));
    start = 2;
    if (start < folder.size() && SeparatesWay(folder[start])) *root += separator_;
  } else {
    // One separator, or two for a server's path.
    const bool server = folder.size() > 1 && SeparatesWay(folder[1]);
    *root = std::string(server ? 2 : 1, separator_);
  }
  while (start < folder.size() && SeparatesWay(folder[start])) ++start;
  return start;
}

void StartingFolder::Enter(std::string_view directory) {
  std::string root;
  const size_t start = RootOf(directory, &root);
  // An absolute directory makes the way so far irrelevant. A relative one is appended with its
  // ".." kept, since the parent of a linked folder may lie elsewhere.
  if (!root.empty()) {
    root_ = root;
    names_.clear();
  }
  AddNames(directory.substr(start), false, true, root_, &names_);
}

// `*failed` is set only on failure. The directories before it stay entered, and Arrived is not
// reached.
SystemReason StartingFolder::Move(System& system, const std::vector<std::string>& directories,
                                  size_t* failed) {
  if (directories.empty()) return SystemReason::kNone;
  std::string started;
  // An unknown start is left empty, which makes Arrived give up on a relative way.
  if (system.CurrentDirectory(&started) != SystemReason::kNone) started.clear();
  for (size_t i = 0; i < directories.size(); ++i) {
    const SystemReason result = system.ChangeDirectory(directories[i]);
    if (result != SystemReason::kNone) {
      *failed = i;
      return result;
    }
    Enter(directories[i]);
  }
  std::string working;
  if (system.CurrentDirectory(&working) == SystemReason::kNone) Arrived(started, working);
  return SystemReason::kNone;
}

void StartingFolder::Arrived(std::string_view started, std::string_view working) {
  working_.clear();
  if (!moved()) return;
  // Where the way's text leads: from the starting folder when it is relative.
  std::string root = root_;
  std::vector<std::string> names;
  if (root.empty()) {
    const size_t start = RootOf(started, &root);
    if (root.empty()) return;
    AddNames(started.substr(start), true, true, root, &names);
  }
  // Here ".." is taken out by text on purpose, to see whether that agrees with the system. From
  // /home/u, entering "lib" should lead to /home/u/lib; if the system reports /srv/lib, that is
  // kept in working_.
  for (const std::string& name : names_) AddName(name, true, root, &names);
  std::string root_now;
  std::vector<std::string> names_now;
  AddNames(working.substr(RootOf(working, &root_now)), true, true, root_now, &names_now);
  // Windows names its folders blind to letter case.
  auto same = [this](const std::string& a, const std::string& b) {
    return windows() ? EqualIgnoringCase(a, b) : a == b;
  };
  bool leads = same(root, root_now) && names.size() == names_now.size();
  for (size_t i = 0; leads && i < names.size(); ++i) leads = same(names[i], names_now[i]);
  if (!leads) working_ = std::string(working);
}

// `way` selects the separators of the system's folders instead of those of the run's paths.
// Doubled or trailing separators yield empty names, which AddName drops.
void StartingFolder::AddNames(std::string_view path, bool resolve, bool way,
                              const std::string& root, std::vector<std::string>* names) const {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !(way ? SeparatesWay(path[end]) : IsPathSeparator(path[end])))
      ++end;
    const std::string_view name = path.substr(start, end - start);
    start = end + 1;
    AddName(name, resolve, root, names);
  }
}

// With `resolve`, ".." removes the name before it. With none to remove it vanishes at a root
// ending in a separator, but is kept after a relative start or a bare drive.
void StartingFolder::AddName(std::string_view name, bool resolve, const std::string& root,
                             std::vector<std::string>* names) const {
  if (name.empty() || name == ".") return;
  if (resolve && name == "..") {
    if (!names->empty() && names->back() != "..") {
      names->pop_back();
      return;
    }
    // Above the root is the root.
    if (!root.empty() && IsPathSeparator(root.back())) return;
  }
  names->emplace_back(name);
}

std::string StartingFolder::Joined(const std::string& root,
                                   const std::vector<std::string>& names) const {
  std::string joined = root;
  for (size_t i = 0; i < names.size(); ++i) {
    // No separator follows the root here: it brings its own, and adding one to "D:" would change
    // its meaning.
    if (i > 0) joined += separator_;
    joined += names[i];
  }
  return joined;
}

// An empty working_ means no disagreement was found, so the text may be used. Otherwise "lib"
// followed by "../x.bi" gives true.
bool StartingFolder::GoesUpByText(std::string_view path) const {
  if (working_.empty()) return false;
  std::vector<std::string> names = names_;
  AddNames(path, false, false, root_, &names);
  return TakesOutByText(names);
}

std::string StartingFolder::Named(std::string_view path) const {
  if (path.empty() || IsAbsolutePath(path) || !moved() ||
      (same_everywhere_ != nullptr && same_everywhere_(path))) {
    return std::string(path);
  }
  std::string named;
  if (GoesUpByText(path)) {
    // The system's own folder, whose ".." every reader may take out by its text.
    named = working_;
    if (!SeparatesWay(named.back())) named += separator_;
  } else {
    named = Joined(root_, names_);
    // A root of its own ends in a separator, or is a drive's current folder ("D:").
    if (!names_.empty()) named += separator_;
  }
  // The path is appended untouched, its ".." included: "../x.bi" with working_ "/srv/lib" becomes
  // "/srv/lib/../x.bi".
  named += path;
  return named;
}

// Unlike Named, this takes ".." out: "../x.bi" seen from "lib" becomes "x.bi".
std::string StartingFolder::Listed(std::string_view listed) const {
  if (IsAbsolutePath(listed) || !moved()) return std::string(listed);
  std::string root = root_;
  std::vector<std::string> names;
  if (GoesUpByText(listed)) {
    const std::string_view working = working_;
    AddNames(working.substr(RootOf(working, &root)), true, true, root, &names);
  } else {
    for (const std::string& name : names_) AddName(name, true, root, &names);
  }
  AddNames(listed, true, false, root, &names);
  std::string joined = Joined(root, names);
  // Names that cancel out entirely, such as "lib" and "..", leave the starting folder itself.
  return joined.empty() ? "." : joined;
}

}  // namespace incjoin

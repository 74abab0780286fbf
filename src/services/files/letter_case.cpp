#include "services/files/letter_case.h"

#include <algorithm>

#include "services/files/error_numbers.h"
#include "services/files/path.h"
#include "services/text/ascii.h"

namespace incjoin {

namespace {

// Where each component of an absolute path begins and ends.
struct Span {
  size_t start;
  size_t end;
};

std::vector<Span> Components(const std::string& path) {
  std::vector<Span> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back({start, end});
    start = end + 1;
  }
  return parts;
}

// The directory that holds the component `part` of `path`.
std::string DirectoryBefore(const std::string& path, const Span& part) {
  return part.start <= 1 ? "/" : path.substr(0, part.start - 1);
}

}  // namespace

std::string_view LetterCase::Match(const Folder& folder, std::string_view name,
                                   std::string_view where) {
  folder.names.Matches(name, &candidates_);
  for (std::string_view entry : candidates_) {
    if (entry == name) return entry;
  }
  if (candidates_.size() <= 1) return candidates_.empty() ? std::string_view() : candidates_[0];
  ambiguous_ = name;

  if (diagnostics_ != nullptr && reported_.emplace(where).second) {
    std::sort(candidates_.begin(), candidates_.end());
    std::string line = "'";
    line.append(name).append("' matches several names in another letter case:");
    for (size_t i = 0; i < candidates_.size(); ++i) {
      line.append(i == 0 ? " '" : ", '").append(candidates_[i]).append("'");
    }
    line += "; none is taken";
    diagnostics_->Line(line);
  }
  return std::string_view();
}

const LetterCase::Folder* LetterCase::FolderAt(const std::string& path, SystemReason* error) {
  auto known = folders_.find(path);
  if (known != folders_.end()) return &known->second;
  const SystemReason result = system_.ListDirectory(path, &names_);
  if (result != SystemReason::kNone && !IsNotFound(result)) {
    *error = result;
    return nullptr;
  }
  Folder& folder = folders_[path];
  folder.present = result == SystemReason::kNone;
  if (folder.present) folder.names.Assign(names_);
  return &folder;
}

bool LetterCase::LookUp(CasedPath* file) {
  if (file->looked_up) return false;
  file->looked_up = true;
  if (system_.NamesIgnoreCase()) {
    // The system's names are blind to letter case already, and it tells a missing directory on
    // the path (kMissingDirectory) from a missing file itself.
    file->directory_present = true;
    return false;
  }
  file->spelled = file->path;
  if (Resolve(file)) return true;
  // The table holds the path as spelled, which the system did not find.
  return LookUpAgain(file);
}

bool LetterCase::LookUpAgain(CasedPath* file) {
  if (!file->promised || file->looked_again) return false;
  file->looked_again = true;
  ForgetFolders(file->spelled);
  ForgetFolders(file->path);
  const std::string found = file->path;
  file->path = file->spelled;
  file->lookup_error = SystemReason::kNone;
  file->directory_present = false;
  file->promised = false;
  Resolve(file);
  return file->path != found;
}

void LetterCase::ForgetFolders(const std::string& path) {
  for (const Span& part : Components(path)) folders_.erase(DirectoryBefore(path, part));
}

bool LetterCase::Holds(const std::string& path) {
  const Folder* folder = ListedFolderOf(path);
  return folder != nullptr && folder->present && folder->names.Holds(NameOf(path));
}

LetterCase::Folder* LetterCase::ListedFolderOf(const std::string& path) {
  if (folders_.empty()) return nullptr;
  auto known = folders_.find(DirectoryOf(path));
  return known == folders_.end() ? nullptr : &known->second;
}

void LetterCase::Added(const std::string& path) {
  Folder* folder = ListedFolderOf(path);
  if (folder == nullptr) return;
  folder->present = true;
  folder->names.Add(NameOf(path));
}

void LetterCase::Removed(const std::string& path) {
  Folder* folder = ListedFolderOf(path);
  if (folder != nullptr) folder->names.Remove(NameOf(path));
}

SystemReason LetterCase::RemoveName(const std::string& path) {
  const SystemReason result = system_.Remove(path);
  if (result == SystemReason::kNone) Removed(path);
  return result;
}

SystemReason LetterCase::RenameName(const std::string& from, const std::string& to,
                                    const RenameGuard& guard) {
  const SystemReason result = system_.Rename(from, to, guard);
  if (result == SystemReason::kNone) {
    Removed(from);
    Added(to);
  }
  return result;
}

bool LetterCase::Resolve(CasedPath* file) {
  ambiguous_.clear();
  std::string& path = file->path;
  const std::vector<Span> parts = Components(path);
  if (parts.empty()) return false;
  const size_t last = parts.size() - 1;

  // Back to the deepest directory of the path that is there: every directory below it is
  // missing as spelled.
  size_t level = last;
  const Folder* folder = nullptr;
  for (;;) {
    folder = FolderAt(DirectoryBefore(path, parts[level]), &file->lookup_error);
    if (folder == nullptr) return false;
    if (folder->present) break;
    if (level == 0) return false;
    --level;
  }

  // Forward again, one component at a time.
  bool changed = false;
  for (;;) {
    if (level == last) file->directory_present = true;
    const Span& part = parts[level];
    std::string_view name(path.data() + part.start, part.end - part.start);
    const std::string_view match = Match(*folder, name, std::string_view(path.data(), part.end));
    if (match.empty()) return changed;
    file->promised = level == last;
    if (match != name) {
      // Names equal in another case have the same length: the spans stay valid.
      path.replace(part.start, match.size(), match);
      changed = true;
    }
    if (level == last) return changed;
    // With nothing changed yet, the next directory is one the walk back found missing.
    if (!changed) return false;
    ++level;
    SystemReason error = SystemReason::kNone;
    folder = FolderAt(DirectoryBefore(path, parts[level]), &error);
    if (folder == nullptr) {
      file->lookup_error = error;
      return changed;
    }
    if (!folder->present) return changed;
  }
}

}  // namespace incjoin

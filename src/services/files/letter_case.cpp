#include "services/files/letter_case.h"

#include <algorithm>

#include "services/files/system_errors.h"

namespace incjoin {

namespace {

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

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

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

const std::string* LetterCase::Match(const std::vector<std::string>& names, std::string_view name,
                                     const std::string& where) {
  std::vector<const std::string*> candidates;
  for (const std::string& entry : names) {
    if (entry == name) return &entry;
    if (EqualIgnoringCase(entry, name)) candidates.push_back(&entry);
  }
  if (candidates.size() <= 1) return candidates.empty() ? nullptr : candidates[0];
  ambiguous_ = name;

  if (diagnostics_ != nullptr && reported_.insert(where).second) {
    std::sort(candidates.begin(), candidates.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    std::string line = "'";
    line.append(name).append("' matches several names in another letter case:");
    for (size_t i = 0; i < candidates.size(); ++i) {
      line.append(i == 0 ? " '" : ", '").append(*candidates[i]).append("'");
    }
    line += "; none is taken";
    diagnostics_->Line(line);
  }
  return nullptr;
}

bool LetterCase::LookUp(CasedPath* file) {
  if (file->looked_up) return false;
  file->looked_up = true;
#ifdef _WIN32
  // The system's names are blind to letter case already, and it tells a missing directory on
  // the path (kMissingDirectory) from a missing file itself.
  file->directory_present = true;
  return false;
#endif
  ambiguous_.clear();
  std::string& path = file->path;
  const std::vector<Span> parts = Components(path);
  if (parts.empty()) return false;
  const size_t last = parts.size() - 1;

  // Back to the deepest directory of the path that can be listed: every directory below it is
  // missing as spelled.
  size_t level = last;
  for (;;) {
    SystemReason result = system_.ListDirectory(DirectoryBefore(path, parts[level]), &names_);
    if (result == SystemReason::kNone) break;
    if (!IsNotFound(result)) {
      file->lookup_error = result;
      return false;
    }
    if (level == 0) return false;
    --level;
  }

  // Forward again, one component at a time.
  bool changed = false;
  for (;;) {
    if (level == last) file->directory_present = true;
    const Span& part = parts[level];
    std::string_view name(path.data() + part.start, part.end - part.start);
    const std::string* match = Match(names_, name, path.substr(0, part.end));
    if (match == nullptr) return changed;
    if (*match != name) {
      // Names equal in another case have the same length: the spans stay valid.
      path.replace(part.start, match->size(), *match);
      changed = true;
    }
    if (level == last) return changed;
    // With nothing changed yet, the next directory is one the walk back found missing.
    if (!changed) return false;
    ++level;
    SystemReason result = system_.ListDirectory(DirectoryBefore(path, parts[level]), &names_);
    if (result != SystemReason::kNone) {
      if (!IsNotFound(result)) file->lookup_error = result;
      return changed;
    }
  }
}

}  // namespace incjoin

#include "services/files/same_file.h"

#include "services/errors/fatal_error.h"
#include "services/files/error_numbers.h"
#include "services/files/path.h"

namespace incjoin {

namespace {

// How many symbolic links one path may lead through before it counts as a loop (the system's
// own limit).
constexpr int kMostLinks = 40;

// Whether a link's text is an absolute path.
bool IsAbsolute(const std::string& text) { return !text.empty() && text[0] == '/'; }

// `path` with the links on it followed; `*links` counts the links followed so far. Paths and
// link texts are POSIX ones: only a system whose paths are (ResolvesLinkTexts) gets here.
std::string Resolve(System& system, const std::string& path, int* links) {
  const std::string parent = DirectoryOf(path);
  if (parent.size() >= path.size()) return path;  // the root
  const std::string directory = Resolve(system, parent, links);
  const std::string here = (directory == "/" ? "" : directory) + "/" + NameOf(path);

  FileStatus status;
  SystemReason result = system.LinkStatus(here, &status);
  if (IsNotFound(result) || result == SystemReason::kLoop) return here;
  if (result != SystemReason::kNone) RaiseStatusFailure(result);
  if (status.kind != FileStatus::kSymbolicLink || ++*links > kMostLinks) return here;
  std::string text;
  result = system.ReadLink(here, &text);
  // A link the system cannot read the text of, or one that is gone or no link any more, is
  // left as it is.
  if (result == SystemReason::kNotSupported || result == SystemReason::kOther ||
      IsNotFound(result)) {
    return here;
  }
  if (result != SystemReason::kNone) RaiseStatusFailure(result);
  if (!IsAbsolute(text)) text = (directory == "/" ? "" : directory) + "/" + text;
  IdentityPath target;
  if (BuildIdentityPath(text, system, &target) != 0 || target.has_wildcard) {
    return here;
  }
  return Resolve(system, target.path, links);
}

}  // namespace

void RaiseIfThereAfterAll(System& system, const std::string& path, SystemReason reason) {
  FileStatus name;
  if (system.LinkStatus(path, &name) != SystemReason::kNone ||
      name.kind == FileStatus::kSymbolicLink) {
    return;
  }
  // Missing, then there: a name that another process made or replaced between the two looks.
  if (IsNotFound(reason)) {
    RaiseError(error::kPathFileAccessError,
               "another process made or replaced it while it was looked at; nothing was done "
               "to it");
  }
  RaiseStatusFailure(reason);
}

void RaiseStatusFailure(SystemReason reason) {
  PassInterruption(reason);
  if (reason == SystemReason::kBadName) RaiseError(error::kBadFileName);
  // A loop of symbolic links leads to no directory.
  if (reason == SystemReason::kLoop || reason == SystemReason::kMissingDirectory) {
    RaiseError(error::kPathNotFound);
  }
  if (reason == SystemReason::kMissingFile) RaiseError(error::kFileNotFound);
  if (reason == SystemReason::kReplaced) RaiseError(error::kPathFileAccessError);
  RaiseError(TransferError(reason));
}

std::string ResolveLinks(System& system, const std::string& path) {
  // Where links are not followed by their text (Windows: links there are rare, and the open
  // files are compared instead), the path is taken as it is.
  if (!system.ResolvesLinkTexts()) return path;
  int links = 0;
  return Resolve(system, path, &links);
}

FileIdentity IdentifyFile(System& system, LetterCase& cases, CasedPath* path) {
  FileIdentity identity;
  FileStatus status;
  const SystemReason result = cases.Find(path, [&] { return system.Status(path->path, &status); });
  identity.path = path->path;
  if (result == SystemReason::kNone) {
    identity.exists = true;
    identity.volume = status.volume;
    identity.file_id = status.file_id;
    return identity;
  }
  // A loop of links is no file, and neither is a drive or device that is not there: such a
  // path cannot be another one's file, and its open tells why in its turn. Any other failure
  // leaves that open, and ends the run.
  if (!IsNotFound(result) && result != SystemReason::kLoop && result != SystemReason::kNoDevice) {
    RaiseStatusFailure(result);
  }
  // Only a name its directory's listing holds can be there after all.
  if (IsNotFound(result) && cases.Holds(path->path))
    RaiseIfThereAfterAll(system, path->path, result);
  return identity;
}

bool SameFile(System& system, FileIdentity* a, FileIdentity* b) {
  if (a->path == b->path) return true;
  if (a->exists && b->exists) return a->volume == b->volume && a->file_id == b->file_id;
  if (a->exists || b->exists) return false;
  if (a->resolved.empty()) a->resolved = ResolveLinks(system, a->path);
  if (b->resolved.empty()) b->resolved = ResolveLinks(system, b->path);
  return EqualIgnoringCase(a->resolved, b->resolved);
}

}  // namespace incjoin

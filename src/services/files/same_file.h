// Whether two paths name the same file: by the file on disk where there is one, and where
// there is none yet, by the place where it would be made, symbolic links on the way followed
// (also the last, when it leads to no file yet).
#pragma once

#include <cstdint>
#include <string>

#include "services/files/letter_case.h"
#include "services/system/system.h"

namespace incjoin {

/// What tells one file from another.
struct FileIdentity {
  /// The identity path, as found in any letter case.
  std::string path;
  /// Whether a file is there; `volume` and `file_id` are then its own.
  bool exists = false;
  /// The volume that holds the file.
  uint64_t volume = 0;
  /// The file's number on the volume.
  uint64_t file_id = 0;
  /// Where no file is, once asked for (see SameFile): the path that making one at `path`
  /// would make, every symbolic link on the way followed as far as it leads.
  std::string resolved;
};

/// The identity of the file at `path` (looked up in other letter cases when missing as
/// spelled). A status call that fails for another reason than a missing file, a loop of links
/// or a drive or device that is not there raises its error: a file that cannot be looked at is
/// never taken for another one.
FileIdentity IdentifyFile(System& system, LetterCase& cases, CasedPath* path);

/// Whether two identities are one file: the same identity path; both there and the same file
/// on disk; or both missing where their resolved paths differ only in letter case (whichever is
/// made first, the other then finds it). The resolved paths are found when first needed.
bool SameFile(System& system, FileIdentity* a, FileIdentity* b);

/// Whether the file of `identity` is the file on disk `volume`, `file_id`.
inline bool IsFileOnDisk(const FileIdentity& identity, uint64_t volume, uint64_t file_id) {
  return identity.exists && identity.volume == volume && identity.file_id == file_id;
}
/// Whether the file found at `at` is the file on disk `volume`, `file_id`.
inline bool IsFileOnDisk(const FileAt& at, uint64_t volume, uint64_t file_id) {
  return at.exists && at.volume == volume && at.file_id == file_id;
}

/// `path` (an identity path) with every symbolic link on it followed, as the system follows
/// them to make a file there, where the system has links followed by their text
/// (System::ResolvesLinkTexts; elsewhere `path` as it is); a component that is missing, or a link
/// whose text the tool cannot take as a path, ends the following and the rest stays as it is.
/// Raises the error of a status call that fails for another reason than a missing name.
std::string ResolveLinks(System& system, const std::string& path);

/// After a status call said that the file at the identity path `path` is missing (`reason`):
/// when the name is there after all and is no symbolic link that leads nowhere, raises 75 for
/// a name that another process made or replaced between the looks, else that call's error; a
/// file that cannot be looked at is never taken for none.
void RaiseIfThereAfterAll(System& system, const std::string& path, SystemReason reason);

/// Raises the error for a status call that failed with `reason`: 64 for a name the system
/// refuses, 76 for a loop of symbolic links or a missing directory, 53 for a missing file, 75
/// for a file another process replaced, else the error of a refused transfer (57 for a device
/// failure, 75 for refused access, ...).
[[noreturn]] void RaiseStatusFailure(SystemReason reason);

}  // namespace incjoin

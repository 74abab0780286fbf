// Names in any letter case, as on DOS: a path component that does not exist
// as spelled stands for the one entry of its directory whose name equals it
// without regard to ASCII letter case.
//
// The lookup is made only after the system has reported a path missing as
// spelled (a missing file or directory), so paths whose names are exact cost no call
// more. The exact spelling always wins; when several entries match and none
// exactly, the component stays as spelled and one diagnostic line names the
// candidates.
//
// Each directory is listed at most once per run: its names are kept in a table, which also
// tells that a name is not there, and which the run keeps true of the names it makes and
// removes itself. When a path the table holds is not there (another process changed a
// directory since it was listed), the directories on its way are listed again, once; a name
// the table does not hold is taken as missing.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/errors/diagnostics.h"
#include "services/files/error_numbers.h"
#include "services/files/folder_names.h"
#include "services/system/system.h"
#include "services/text/ascii.h"

namespace incjoin {

/// An identity path on its way to the system, looked up in other letter cases at most once.
struct CasedPath {
  /// The identity path: as spelled until the lookup, then as found.
  std::string path;
  /// The path as spelled, once the lookup has been made.
  std::string spelled = {};
  /// Whether the lookup has been made.
  bool looked_up = false;
  /// Whether the listings the lookup took hold every component of the path as found.
  bool promised = false;
  /// Whether the directories have been listed again for it (see LetterCase::LookUpAgain).
  bool looked_again = false;
  /// After the lookup: why a directory listing failed, when for another reason than a missing
  /// directory; kNone otherwise.
  SystemReason lookup_error = SystemReason::kNone;
  /// After the lookup: whether the directory that holds the last component exists.
  bool directory_present = false;
};

/// Looks up the components of paths in other letter cases.
class LetterCase {
 public:
  /// Lists directories through `system`; names ambiguous components on `diagnostics` (nullptr:
  /// nowhere).
  LetterCase(System& system, Diagnostics* diagnostics)
      : system_(system), diagnostics_(diagnostics) {}

  /// Resolves `file` once, after the system reported its path missing as spelled: from the
  /// deepest directory of the path that exists, each component that is not there as spelled
  /// becomes the one entry of its directory that equals it in another case. Returns whether
  /// the path changed; a second call does nothing and returns false.
  bool LookUp(CasedPath* file);
  /// After the path that the table gave for `file` (see CasedPath::promised) was not found
  /// either: lists the directories on its way again, as another process has changed them, and
  /// looks it up from its spelling anew. Returns whether that gave another path; once per
  /// path, and only for a path the table held.
  bool LookUpAgain(CasedPath* file);
  /// Makes `call` (a system call on `file->path`) and, when the system does not find the
  /// path, looks it up in other letter cases and makes the call again; when the path found
  /// is not there either, once more after LookUpAgain. Returns the last call's reason.
  template <typename Call>
  SystemReason Find(CasedPath* file, Call&& call) {
    SystemReason result = call();
    if (!IsNotFound(result) || !LookUp(file)) return result;
    result = call();
    if (IsNotFound(result) && LookUpAgain(file)) result = call();
    return result;
  }

  /// The run made a name at the identity path `path`. Only the listing of its directory by
  /// that path changes: the run's own names are made and removed by one spelling each.
  void Added(const std::string& path);
  /// The run removed the name at the identity path `path` (as Added).
  void Removed(const std::string& path);
  /// Removes the name at the identity path `path` through the system, and from the table when
  /// that succeeds; returns the system's reason.
  SystemReason RemoveName(const std::string& path);
  /// Gives the file named `from` the name `to` through the system (see System::Rename, which
  /// makes sure of `guard` first), and in the table when that succeeds; returns the system's
  /// reason.
  SystemReason RenameName(const std::string& from, const std::string& to,
                          const RenameGuard& guard = RenameGuard());
  /// Whether the listing of the directory that holds the identity path `path` has been made
  /// and holds its last component, spelled exactly so.
  bool Holds(const std::string& path);
  /// The component that the last lookup left as spelled because several entries match it in
  /// another case; empty when it found none such.
  const std::string& ambiguous() const { return ambiguous_; }

 private:
  /// A directory as listed: whether it was there, and its names.
  struct Folder {
    bool present = false;
    FolderNames names;
  };

  /// Resolves the components of `file->path` from the table (see LookUp).
  bool Resolve(CasedPath* file);
  /// The directory at `path`, listed when the table lacks it; nullptr when the listing failed
  /// for another reason than a missing directory, which is then `*error`.
  const Folder* FolderAt(const std::string& path, SystemReason* error);
  /// The entry of `folder` that `name` stands for: `name` itself when present, else the one
  /// entry equal to it in another case; empty when there is none, or several (named on the
  /// diagnostics once per `where`).
  std::string_view Match(const Folder& folder, std::string_view name, std::string_view where);
  /// The listing of the directory that holds the identity path `path`; nullptr when that
  /// directory has not been listed.
  Folder* ListedFolderOf(const std::string& path);
  /// Forgets the listings of the directories on the way to `path`.
  void ForgetFolders(const std::string& path);

  /// The system the directories are listed through.
  System& system_;
  /// Where ambiguous names are reported (nullptr: nowhere).
  Diagnostics* diagnostics_;
  /// The ambiguous components already reported, by their path.
  std::set<std::string> reported_;
  /// The component the last lookup left as spelled (see ambiguous()).
  std::string ambiguous_;
  /// The directories listed, by their identity path (a map's elements stay where they are).
  std::unordered_map<std::string, Folder> folders_;
  /// The entries of the directory being listed, their room reused.
  std::vector<std::string> names_;
  /// The matches of the name being looked up, their room reused.
  std::vector<std::string_view> candidates_;
};

}  // namespace incjoin

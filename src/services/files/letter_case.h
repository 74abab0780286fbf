// Names in any letter case, as on DOS: a path component that does not exist
// as spelled stands for the one entry of its directory whose name equals it
// without regard to ASCII letter case.
//
// The lookup is made only after the system has reported a path missing as
// spelled (a missing file or directory), so paths whose names are exact cost no call
// more. The exact spelling always wins; when several entries match and none
// exactly, the component stays as spelled and one diagnostic line names the
// candidates.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "services/errors/diagnostics.h"
#include "services/system/system.h"

namespace incjoin {

/// Whether `a` and `b` are equal when A-Z and a-z are taken as one; other bytes compare exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// An identity path on its way to the system, looked up in other letter cases at most once.
struct CasedPath {
  /// The identity path: as spelled until the lookup, then as found.
  std::string path;
  /// Whether the lookup has been made.
  bool looked_up = false;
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
  /// The component that the last lookup left as spelled because several entries match it in
  /// another case; empty when it found none such.
  const std::string& ambiguous() const { return ambiguous_; }

 private:
  /// The entry of `names` that `name` stands for: `name` itself when present, else the one
  /// entry equal to it in another case; nullptr when there is none, or several (named on the
  /// diagnostics once per `where`).
  const std::string* Match(const std::vector<std::string>& names, std::string_view name,
                           const std::string& where);

  /// The system the directories are listed through.
  System& system_;
  /// Where ambiguous names are reported (nullptr: nowhere).
  Diagnostics* diagnostics_;
  /// The ambiguous components already reported, by their path.
  std::set<std::string> reported_;
  /// See ambiguous().
  std::string ambiguous_;
  /// The entries of the directory being looked at, their room reused.
  std::vector<std::string> names_;
};

}  // namespace incjoin

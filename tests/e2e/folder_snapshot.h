// What a folder holds, taken before and after a run to show that the run changed nothing in it
// (or only what it may change): every entry below it with its bytes, time stamp, kind,
// permissions and identity, as the tool's own system reports them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>

#include "services/system/system.h"
#include "testing/test_support.h"

namespace incjoin {

/// What a folder holds of one file (folders too), with what tells a change: the bytes, the
/// time stamp, the kind and the permissions, and the file's identity.
struct SnapshotEntry {
  std::string bytes;
  /// The last write, in the ticks of the file clock (0 for a link).
  int64_t modified = 0;
  FileStatus::Kind kind = FileStatus::kOther;
  uint32_t permissions = 0;
  bool read_only = false;
  uint64_t volume = 0;
  uint64_t file_id = 0;
  bool operator==(const SnapshotEntry&) const = default;
};
/// A folder, file by file, by the name under the folder ("deps/out.d").
using Snapshot = std::map<std::string, SnapshotEntry>;

/// What the folder `folder` holds now. The system's own status of each name (links not followed)
/// gives its kind, permissions and identity.
inline Snapshot SnapshotOf(const std::string& folder) {
  RealSystem system;
  Snapshot snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().generic_string();
    FileStatus status;
    if (system.LinkStatus(path, &status) != SystemReason::kNone) continue;
    const std::string name = path.substr(folder.size() + 1);
    SnapshotEntry& kept = snapshot[name];
    if (status.kind == FileStatus::kRegular) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      kept.bytes = bytes.str();
    }
    std::error_code no_time;
    if (status.kind != FileStatus::kSymbolicLink) {
      kept.modified =
          std::filesystem::last_write_time(entry.path(), no_time).time_since_epoch().count();
    }
    kept.kind = status.kind;
    kept.permissions = status.permissions;
    kept.read_only = status.read_only;
    kept.volume = status.volume;
    kept.file_id = status.file_id;
  }
  return snapshot;
}

/// What the test's folder `dir` holds now.
inline Snapshot SnapshotOf(const TempDir& dir) { return SnapshotOf(dir.path()); }

/// The names of a snapshot, one per line, for failure messages.
inline std::string NamesOf(const Snapshot& snapshot) {
  std::string names;
  for (const auto& [name, entry] : snapshot) names += name + "\n";
  return names;
}

/// Sets a file's time stamp to one long past, so that any write shows.
inline void MakeOld(const TempDir& dir, const std::string& name) {
  std::error_code failed;
  std::filesystem::last_write_time(
      dir.At(name), std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 7000),
      failed);
  ASSERT_FALSE(failed) << name << ": " << failed.message();
}

}  // namespace incjoin

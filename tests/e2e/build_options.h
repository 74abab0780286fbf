// The folder the end-to-end tests of the build options run in, and what tells whether a run
// changed anything in it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "services/system/system.h"
#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"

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

/// What `dir` holds now. The system's own status of each name (links not followed) gives its
/// kind, permissions and identity.
inline Snapshot SnapshotOf(const TempDir& dir) {
  RealSystem system;
  Snapshot snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    const std::string path = entry.path().generic_string();
    FileStatus status;
    if (system.LinkStatus(path, &status) != SystemReason::kNone) continue;
    const std::string name = path.substr(dir.path().size() + 1);
    SnapshotEntry& kept = snapshot[name];
    if (status.kind == FileStatus::kRegular) kept.bytes = dir.Read(name);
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

/// The control file and the two includes of the prepared folder.
inline const std::string kPreparedControl = Lines({"outf=out.bi", "file=a.bi", "file=b.bi"});
inline const std::string kPreparedA = Lines({"DECLARE SUB A ()", "DIM SHARED a"});
inline const std::string kPreparedB = Lines({"CONST B = 2", "PRINT b"});

/// Makes `dir` a folder with a control file, two includes, a stale spill file and an output
/// that is what the merge makes, every time stamp long past.
inline void Prepare(const TempDir& dir) {
  dir.Write("incJoin.dat", kPreparedControl);
  dir.Write("a.bi", kPreparedA);
  dir.Write("b.bi", kPreparedB);
  ASSERT_EQ(0, RunInDirectory(dir.path(), {"--quiet"}).status);
  dir.Write("merging.ok", "a stale spill file\r\n");
  for (const char* name : {"incJoin.dat", "a.bi", "b.bi", "out.bi", "merging.ok"}) {
    MakeOld(dir, name);
  }
}

/// The options that stage the output in a temporary file.
inline const std::vector<std::vector<std::string>> kStagedOptions = {
    {"--atomic"}, {"--check"}, {"--atomic", "--check"}};

/// Options joined, each followed by a space, for failure messages.
inline std::string Joined(const std::vector<std::string>& options) {
  std::string joined;
  for (const std::string& option : options) joined += option + " ";
  return joined;
}

}  // namespace incjoin

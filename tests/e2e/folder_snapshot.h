// What a folder holds, taken before and after a run to show that the run changed nothing in it
// (or only what it may change): every entry below it with its bytes, time stamp, mode and file
// number. POSIX only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "testing/test_support.h"

namespace incjoin {

/// One entry of a folder, with what tells a change: the bytes (of a regular file), the time
/// stamp, the mode (kind and permission bits) and the file's number.
struct Entry {
  std::string bytes;
  long long modified_ns = 0;
  unsigned mode = 0;
  unsigned long long inode = 0;
  bool operator==(const Entry&) const = default;
};
/// Every entry below a folder (folders too), by its path inside it.
using Snapshot = std::map<std::string, Entry>;

/// What the folder `folder` holds now.
inline Snapshot SnapshotOf(const std::string& folder) {
  Snapshot snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().string().substr(folder.size() + 1);
    struct stat st;
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    Entry& kept = snapshot[name];
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      kept.bytes = bytes.str();
    }
    kept.modified_ns = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    kept.mode = st.st_mode;
    kept.inode = st.st_ino;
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

/// Sets a file's time stamp (a link's own) to a second long past, so that any write shows.
inline void MakeOld(const TempDir& dir, const std::string& name) {
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, dir.At(name).c_str(), times, AT_SYMLINK_NOFOLLOW)) << name;
}

}  // namespace incjoin

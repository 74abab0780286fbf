// A System that keeps a whole file system in memory: regular files, directories,
// symbolic and hard links, a null character device, the current directory, and
// handles with their offsets. Standard output and standard error are captured, no variable is
// set, no handle is a terminal or serial line, and signals are left alone. Fuzz targets and tests
// run the tool over it without touching the machine's disk.
//
// Every file belongs to the user the tool runs as: the owner permission bits decide
// what may be read and written, as they would for anyone but the superuser.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "services/system/system.h"

namespace incjoin {

/// The file system, the descriptors and the standard streams of one process, in memory.
class MemorySystem : public System {
 public:
  /// An empty file system: the root directory alone, which is the current directory.
  MemorySystem();
  ~MemorySystem() override;

  // Setting up the file system. Paths are taken as the system takes them (relative to
  // the current directory, links followed except in the last component where a name is
  // made); each returns the reason the system's own call would give in the same place.

  /// Creates or replaces a regular file with `bytes` and `permissions`.
  SystemReason WriteFile(const std::string& path, const std::string& bytes,
                         unsigned permissions = 0644);
  /// Makes a directory.
  SystemReason MakeDirectory(const std::string& path);
  /// Makes a symbolic link at `path` whose text is `target`.
  SystemReason MakeSymbolicLink(const std::string& target, const std::string& path);
  /// Makes `path` a second name of the existing non-directory `existing`.
  SystemReason MakeHardLink(const std::string& existing, const std::string& path);
  /// Makes a character device at `path` that reads as empty and takes every byte written.
  SystemReason MakeNullDevice(const std::string& path);
  /// Removes an empty directory.
  SystemReason RemoveDirectory(const std::string& path);
  /// Sets the permission bits of a file (links followed).
  SystemReason SetPermissions(const std::string& path, unsigned permissions);
  /// Makes CurrentDirectory fail with `reason`, as when the directory was removed (kNone:
  /// answer again).
  void SetCurrentDirectoryError(SystemReason reason) { cwd_error_ = reason; }
  /// Limits the bytes all regular files may hold together; a write beyond stores what
  /// fits, or fails with kNoSpace when nothing does.
  void SetCapacity(int64_t bytes) { capacity_ = bytes; }
  /// The bytes standard input gives, after which it reads as ended.
  void SetStandardInput(const std::string& bytes) { stdin_ = bytes; }
  /// Whether files without a name can be made (OpenRequest::kUnnamed), as on Linux; false: as
  /// on a system or a file system that makes none (kNotSupported).
  void SetUnnamedFiles(bool on) { unnamed_files_ = on; }
  /// Whether LockFile takes locks; false: as on a file system that has none (kNotSupported).
  void SetFileLocks(bool on) { file_locks_ = on; }
  /// Takes the lock of LockFile on the regular file `path`, as another process that holds it;
  /// true when it could.
  bool HoldFileLock(const std::string& path);

  // Looking at the file system afterwards.

  /// Whether `path` names anything (links followed).
  bool Exists(const std::string& path);
  /// Whether the bytes of the regular file `path` could be read into `bytes`.
  bool ReadFile(const std::string& path, std::string* bytes);
  /// The bytes of the regular file `path`, or "<missing>".
  std::string Contents(const std::string& path);
  /// The names in a directory, sorted, or empty when it is none.
  std::vector<std::string> Names(const std::string& directory);
  /// The bytes written to standard output.
  const std::string& standard_output() const { return stdout_; }
  /// The bytes written to standard error.
  const std::string& standard_error() const { return stderr_; }

  // The calls of System. The failures are the reasons a POSIX system gives in the same place,
  // whichever platform the tests run on. Where the answers are this double's own:
  //   - LockFile is as flock: another descriptor's lock on the file refuses it, whoever opened
  //     it; LockDirectory is an exclusive lock held by a handle of the directory, as flock
  //     gives.
  //   - DriveDirectory: no drive letters here, kNoDevice.
  //   - FullPath takes POSIX paths on every platform (PosixFullPath).
  //   - DefaultDevices gives the POSIX device paths (/dev/ttyS0, /dev/lp0, ...), which no file
  //     here stands at unless a test makes one.
  //   - NamesIgnoreCase is false (names differ by letter case, as on POSIX), ConsoleTakesUtf8
  //     false (the locale's variables decide), ResolvesLinkTexts true (symbolic links are
  //     followed by their text).
  //   - Environment: no variables are set. The doubles' one environment is FaultySystem's,
  //     which tests over the real disk need as well.
  //   - TemporaryFolder is "/tmp", which a test makes when it needs it.
  //   - UniqueTag gives a new text at each call.
#define INCJOIN_SYSTEM_CALL INCJOIN_SYSTEM_OVERRIDE
#define INCJOIN_SYSTEM_QUESTION INCJOIN_SYSTEM_OVERRIDE
#include "services/system/system_calls.h"

  /// The device number every file reports.
  static constexpr uint64_t kDevice = 0x4D53;

 private:
  /// One file of any kind; directories and links are files too.
  struct Node {
    FileStatus::Kind kind = FileStatus::kRegular;
    bool is_link = false;
    unsigned permissions = 0644;
    uint64_t inode = 0;
    /// Names in directories that lead to it.
    int links = 0;
    /// Descriptors open on it.
    int opened = 0;
    /// A directory: whether a descriptor holds its lock.
    bool locked = false;
    /// A regular file: whether a descriptor (or a test, see HoldFileLock) holds its LockFile.
    bool file_locked = false;
    /// The owner and group that SetOwner gave it.
    uint32_t owner = 0;
    uint32_t group = 0;
    /// Counts the changes of its bytes, for its time stamp.
    int64_t modified = 0;
    /// A file made without a name: the directory it was made in, until it is named.
    Node* made_in = nullptr;
    /// A regular file's bytes, or a link's text.
    std::string bytes;
    /// A directory's entries.
    std::map<std::string, Node*> entries;
    /// A directory's own parent (the root is its own).
    Node* parent = nullptr;
  };
  /// One open descriptor.
  struct Descriptor {
    Node* node = nullptr;
    int64_t offset = 0;
    bool readable = false;
    bool writable = false;
    bool append = false;
    /// Whether it holds its directory's lock.
    bool holds_lock = false;
    /// Whether it holds its file's lock (LockFile).
    bool holds_file_lock = false;
  };
  /// Where a path leads: its directory, its last name, and the file of that name.
  struct Place {
    Node* directory = nullptr;
    std::string name;
    Node* node = nullptr;
  };

  /// Opens `path` as `request` asks; with `must_be_directory`, anything but a directory gives
  /// kMissingDirectory before its permissions are looked at.
  SystemReason OpenNode(const std::string& path, const OpenRequest& request, bool must_be_directory,
                        Handle* handle);
  /// Resolves `path` up to its last component, following links in the directories on the
  /// way (and in the last component when `follow_last`). A missing last component is not an
  /// error: the place then has no node.
  SystemReason Resolve(const std::string& path, bool follow_last, Place* place, int depth = 0);
  /// As Resolve, but a missing last component is kMissingFile.
  SystemReason ResolveExisting(const std::string& path, bool follow_last, Place* place);
  /// A new node of `kind`, entered as `name` in `directory`.
  Node* Enter(Node* directory, const std::string& name, FileStatus::Kind kind);
  /// Removes the entry `name` of `directory`, freeing its node when nothing uses it.
  void RemoveEntry(Node* directory, const std::string& name);
  /// Frees a node that no name and no descriptor uses any more.
  void Release(Node* node);
  /// Prepares `path` for a new entry: its place, or kExists when the name is taken.
  SystemReason PlaceForNew(const std::string& path, Place* place);
  /// A new descriptor on `node`, the lowest number free from 3 on.
  Handle AddDescriptor(Node* node, bool reads, bool writes, bool append);
  /// The descriptor `fd`, or nullptr.
  Descriptor* Find(int fd);
  /// The absolute path of a directory.
  std::string PathOf(const Node* directory) const;
  /// Fills a status from a node.
  static void Describe(const Node& node, FileStatus* status);
  /// Bytes all regular files hold.
  int64_t Used() const;

  /// Every node, by inode.
  std::map<uint64_t, std::unique_ptr<Node>> nodes_;
  Node* root_ = nullptr;
  Node* cwd_ = nullptr;
  /// The reason CurrentDirectory reports (kNone: none).
  SystemReason cwd_error_ = SystemReason::kNone;
  uint64_t next_inode_ = 2;
  /// Open descriptors from 3 on.
  std::map<int, Descriptor> descriptors_;
  /// The most bytes regular files may hold (-1: no limit).
  int64_t capacity_ = -1;
  /// Standard input not yet read.
  std::string stdin_;
  bool unnamed_files_ = true;
  bool file_locks_ = true;
  /// The tags UniqueTag gave.
  long tags_ = 0;
  std::string stdout_;
  std::string stderr_;
};

}  // namespace incjoin

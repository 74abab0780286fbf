#include "testing/memory_system.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>

#include <cstring>

#include "services/system/system_posix.h"

namespace incjoin {

namespace {

// Links followed in one resolution before it is a loop, as Linux counts them.
constexpr int kMaxLinkDepth = 40;
// The most descriptors open at once, as a usual limit on open files.
constexpr int kMaxDescriptors = 1024;
// The mask a new file's permissions pass through.
constexpr unsigned kUmask = 022;

constexpr unsigned kOwnerRead = 0400;
constexpr unsigned kOwnerWrite = 0200;

bool IsStandardStream(int fd) { return fd >= 0 && fd <= 2; }

// The reason of a result that is 0 or -errno.
SystemReason Why(int result) { return ReasonOfErrno(result < 0 ? -result : 0); }

}  // namespace

MemorySystem::MemorySystem() {
  auto root = std::make_unique<Node>();
  root->kind = FileStatus::kDirectory;
  root->permissions = 0755;
  root->inode = next_inode_++;
  root->links = 1;
  root->parent = root.get();
  root_ = cwd_ = root.get();
  nodes_[root_->inode] = std::move(root);
}

MemorySystem::~MemorySystem() = default;

MemorySystem::Node* MemorySystem::Enter(Node* directory, const std::string& name,
                                        FileStatus::Kind kind) {
  auto node = std::make_unique<Node>();
  node->kind = kind;
  node->inode = next_inode_++;
  node->links = 1;
  if (kind == FileStatus::kDirectory) {
    node->permissions = 0755;
    node->parent = directory;
  }
  Node* made = node.get();
  directory->entries[name] = made;
  nodes_[made->inode] = std::move(node);
  return made;
}

void MemorySystem::Release(Node* node) {
  if (node->links == 0 && node->opened == 0) nodes_.erase(node->inode);
}

void MemorySystem::RemoveEntry(Node* directory, const std::string& name) {
  auto it = directory->entries.find(name);
  Node* node = it->second;
  directory->entries.erase(it);
  --node->links;
  Release(node);
}

int MemorySystem::Resolve(const std::string& path, bool follow_last, Place* place, int depth) {
  *place = Place();
  if (path.empty()) return -ENOENT;
  if (path.size() >= PATH_MAX) return -ENAMETOOLONG;
  std::vector<std::string> components;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // A trailing separator asks for a directory, through a link if need be.
  bool directory_only = path.back() == '/';
  if (directory_only) follow_last = true;

  Node* current = path[0] == '/' ? root_ : cwd_;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    if (name.size() > NAME_MAX) return -ENAMETOOLONG;
    if (current->kind != FileStatus::kDirectory) return -ENOTDIR;
    bool last = i + 1 == components.size();
    Node* next = nullptr;
    if (name == ".") {
      next = current;
    } else if (name == "..") {
      next = current->parent;
    } else {
      auto it = current->entries.find(name);
      if (it == current->entries.end()) {
        if (!last) return -ENOENT;
        place->directory = current;
        place->name = name;
        return directory_only ? -ENOENT : 0;
      }
      next = it->second;
      if (next->is_link && (!last || follow_last)) {
        if (depth >= kMaxLinkDepth) return -ELOOP;
        // The link's text is taken from the directory that holds the link.
        Node* saved = cwd_;
        cwd_ = current;
        Place target;
        int result = Resolve(next->bytes, true, &target, depth + 1);
        cwd_ = saved;
        if (result != 0) return result;
        if (last) {
          *place = target;
          if (directory_only && target.node != nullptr &&
              target.node->kind != FileStatus::kDirectory) {
            return -ENOTDIR;
          }
          return 0;
        }
        if (target.node == nullptr) return -ENOENT;
        next = target.node;
      }
    }
    if (last) {
      if (name != "." && name != "..") {
        place->directory = current;
        place->name = name;
      }
      place->node = next;
      if (directory_only && next->kind != FileStatus::kDirectory) return -ENOTDIR;
      return 0;
    }
    current = next;
  }
  // No component at all: the start directory itself.
  place->node = current;
  return 0;
}

int MemorySystem::PlaceForNew(const std::string& path, Place* place) {
  int result = Resolve(path, false, place);
  if (result != 0) return result;
  if (place->node != nullptr || place->directory == nullptr) return -EEXIST;
  if ((place->directory->permissions & kOwnerWrite) == 0) return -EACCES;
  return 0;
}

MemorySystem::Descriptor* MemorySystem::Find(int fd) {
  auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? nullptr : &it->second;
}

std::string MemorySystem::PathOf(const Node* directory) const {
  std::string path;
  while (directory != root_) {
    const Node* parent = directory->parent;
    for (const auto& [name, node] : parent->entries) {
      if (node == directory) {
        path = "/" + name + path;
        break;
      }
    }
    directory = parent;
  }
  return path.empty() ? "/" : path;
}

void MemorySystem::Describe(const Node& node, FileStatus* status) {
  status->kind = node.is_link ? FileStatus::kSymbolicLink : node.kind;
  status->read_only = (node.permissions & 0222) == 0;
  status->size = node.kind == FileStatus::kRegular || node.is_link
                     ? static_cast<int64_t>(node.bytes.size())
                     : 0;
  status->volume = kDevice;
  status->file_id = node.inode;
  status->links = static_cast<uint64_t>(node.links);
  status->permissions = node.permissions;
}

int64_t MemorySystem::Used() const {
  int64_t used = 0;
  for (const auto& [inode, node] : nodes_) {
    if (node->kind == FileStatus::kRegular && !node->is_link) {
      used += static_cast<int64_t>(node->bytes.size());
    }
  }
  return used;
}

int MemorySystem::WriteFile(const std::string& path, const std::string& bytes,
                            unsigned permissions) {
  Place place;
  int result = Resolve(path, true, &place);
  if (result != 0) return result;
  Node* node = place.node;
  if (node == nullptr) {
    if (place.directory == nullptr) return -ENOENT;
    node = Enter(place.directory, place.name, FileStatus::kRegular);
  }
  if (node->kind != FileStatus::kRegular) return -EISDIR;
  node->bytes = bytes;
  node->permissions = permissions & 07777;
  return 0;
}

int MemorySystem::MakeDirectory(const std::string& path) {
  Place place;
  int result = PlaceForNew(path, &place);
  if (result != 0) return result;
  Enter(place.directory, place.name, FileStatus::kDirectory);
  return 0;
}

int MemorySystem::MakeSymbolicLink(const std::string& target, const std::string& path) {
  Place place;
  int result = PlaceForNew(path, &place);
  if (result != 0) return result;
  Node* link = Enter(place.directory, place.name, FileStatus::kOther);
  link->is_link = true;
  link->permissions = 0777;
  link->bytes = target;
  return 0;
}

int MemorySystem::MakeHardLink(const std::string& existing, const std::string& path) {
  Place from;
  int result = Resolve(existing, false, &from);
  if (result != 0) return result;
  if (from.node == nullptr) return -ENOENT;
  if (from.node->kind == FileStatus::kDirectory) return -EPERM;
  Place place;
  result = PlaceForNew(path, &place);
  if (result != 0) return result;
  place.directory->entries[place.name] = from.node;
  ++from.node->links;
  return 0;
}

int MemorySystem::MakeNullDevice(const std::string& path) {
  Place place;
  int result = PlaceForNew(path, &place);
  if (result != 0) return result;
  Enter(place.directory, place.name, FileStatus::kCharacterDevice)->permissions = 0666;
  return 0;
}

int MemorySystem::SetPermissions(const std::string& path, unsigned permissions) {
  Place place;
  int result = Resolve(path, true, &place);
  if (result != 0) return result;
  if (place.node == nullptr) return -ENOENT;
  place.node->permissions = permissions & 07777;
  return 0;
}

bool MemorySystem::Exists(const std::string& path) {
  Place place;
  return Resolve(path, true, &place) == 0 && place.node != nullptr;
}

bool MemorySystem::ReadFile(const std::string& path, std::string* bytes) {
  Place place;
  if (Resolve(path, true, &place) != 0 || place.node == nullptr ||
      place.node->kind != FileStatus::kRegular) {
    return false;
  }
  *bytes = place.node->bytes;
  return true;
}

std::string MemorySystem::Contents(const std::string& path) {
  std::string bytes;
  return ReadFile(path, &bytes) ? bytes : "<missing>";
}

std::vector<std::string> MemorySystem::Names(const std::string& directory) {
  std::vector<std::string> names;
  ListDirectory(directory, &names);
  return names;
}

SystemReason MemorySystem::Open(const std::string& path, const OpenRequest& request,
                                Handle* handle) {
  int flags = request.access == OpenRequest::kRead    ? O_RDONLY
              : request.access == OpenRequest::kWrite ? O_WRONLY
                                                      : O_RDWR;
  if (request.creation == OpenRequest::kCreateIfMissing) flags |= O_CREAT;
  if (request.creation == OpenRequest::kCreateNew) flags |= O_CREAT | O_EXCL;
  if (!request.follow_links) flags |= O_NOFOLLOW;
  if (request.target == OpenRequest::kPrinter) flags |= O_APPEND;
  int fd = OpenWithFlags(path, flags);
  if (fd < 0) return Why(fd);
  *handle = fd;
  return SystemReason::kNone;
}

int MemorySystem::OpenWithFlags(const std::string& path, int flags) {
  constexpr unsigned create_permissions = 0666;
  int access = flags & O_ACCMODE;
  if (access != O_RDONLY && access != O_WRONLY && access != O_RDWR) return -EINVAL;
  bool create = (flags & O_CREAT) != 0;
  bool exclusive = create && (flags & O_EXCL) != 0;
  Place place;
  int result = Resolve(path, !exclusive && (flags & O_NOFOLLOW) == 0, &place);
  // A new name with a trailing separator would have to be a directory.
  if (result == -ENOENT && create && place.directory != nullptr) return -EISDIR;
  if (result != 0) return result;
  Node* node = place.node;
  if (node == nullptr) {
    if (!create || place.directory == nullptr) return -ENOENT;
    if ((place.directory->permissions & kOwnerWrite) == 0) return -EACCES;
  } else {
    if (exclusive) return -EEXIST;
    if (node->is_link) return -ELOOP;
    if ((flags & O_DIRECTORY) != 0 && node->kind != FileStatus::kDirectory) return -ENOTDIR;
    if (node->kind == FileStatus::kDirectory && access != O_RDONLY) return -EISDIR;
    if (access != O_WRONLY && (node->permissions & kOwnerRead) == 0) return -EACCES;
    if (access != O_RDONLY && (node->permissions & kOwnerWrite) == 0) return -EACCES;
  }
  if (static_cast<int>(descriptors_.size()) >= kMaxDescriptors) return -EMFILE;
  if (node == nullptr) {
    node = Enter(place.directory, place.name, FileStatus::kRegular);
    node->permissions = create_permissions & 07777 & ~kUmask;
  }
  int fd = 3;
  while (descriptors_.count(fd) != 0) ++fd;
  Descriptor& descriptor = descriptors_[fd];
  descriptor.node = node;
  descriptor.readable = access != O_WRONLY;
  descriptor.writable = access != O_RDONLY;
  descriptor.append = (flags & O_APPEND) != 0;
  ++node->opened;
  return fd;
}

SystemReason MemorySystem::Read(Handle handle, void* buffer, size_t size, size_t* got) {
  if (handle == kStandardInput) {
    size_t n = size < stdin_.size() ? size : stdin_.size();
    std::memcpy(buffer, stdin_.data(), n);
    stdin_.erase(0, n);
    *got = n;
    return SystemReason::kNone;
  }
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr || !descriptor->readable) return Why(-EBADF);
  Node& node = *descriptor->node;
  if (node.kind == FileStatus::kDirectory) return Why(-EISDIR);
  *got = 0;
  if (node.kind != FileStatus::kRegular) return SystemReason::kNone;
  int64_t length = static_cast<int64_t>(node.bytes.size());
  if (descriptor->offset >= length) return SystemReason::kNone;
  size_t n = static_cast<size_t>(length - descriptor->offset);
  if (size < n) n = size;
  std::memcpy(buffer, node.bytes.data() + descriptor->offset, n);
  descriptor->offset += static_cast<int64_t>(n);
  *got = n;
  return SystemReason::kNone;
}

SystemReason MemorySystem::Write(Handle handle, const void* bytes, size_t size, size_t* stored) {
  if (handle == kStandardOutput || handle == kStandardError) {
    (handle == kStandardOutput ? stdout_ : stderr_).append(static_cast<const char*>(bytes), size);
    *stored = size;
    return SystemReason::kNone;
  }
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr || !descriptor->writable) return Why(-EBADF);
  Node& node = *descriptor->node;
  *stored = size;
  if (node.kind != FileStatus::kRegular) return SystemReason::kNone;
  if (descriptor->append) descriptor->offset = static_cast<int64_t>(node.bytes.size());
  int64_t end = descriptor->offset + static_cast<int64_t>(size);
  int64_t growth = end - static_cast<int64_t>(node.bytes.size());
  if (capacity_ >= 0 && growth > 0) {
    int64_t room = capacity_ - Used();
    if (room < 0) room = 0;
    if (growth > room) {
      int64_t cut = growth - room;
      if (cut >= static_cast<int64_t>(size)) return Why(-ENOSPC);
      size -= static_cast<size_t>(cut);
      end -= cut;
    }
  }
  if (end > static_cast<int64_t>(node.bytes.size())) node.bytes.resize(static_cast<size_t>(end));
  std::memcpy(node.bytes.data() + descriptor->offset, bytes, size);
  descriptor->offset = end;
  *stored = size;
  return SystemReason::kNone;
}

SystemReason MemorySystem::SeekTo(Handle handle, int64_t offset) {
  if (IsStandardStream(handle)) return Why(-ESPIPE);
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return Why(-EBADF);
  if (descriptor->node->kind == FileStatus::kCharacterDevice) return SystemReason::kNone;
  if (offset < 0) return Why(-EINVAL);
  descriptor->offset = offset;
  return SystemReason::kNone;
}

SystemReason MemorySystem::Truncate(Handle handle, int64_t length) {
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return Why(-EBADF);
  Node& node = *descriptor->node;
  if (!descriptor->writable || node.kind != FileStatus::kRegular || length < 0) {
    return Why(-EINVAL);
  }
  int64_t growth = length - static_cast<int64_t>(node.bytes.size());
  if (capacity_ >= 0 && growth > 0 && growth > capacity_ - Used()) return Why(-ENOSPC);
  node.bytes.resize(static_cast<size_t>(length));
  return SystemReason::kNone;
}

SystemReason MemorySystem::Close(Handle handle) {
  auto it = descriptors_.find(handle);
  if (it == descriptors_.end()) return Why(-EBADF);
  Node* node = it->second.node;
  if (it->second.holds_lock) node->locked = false;
  descriptors_.erase(it);
  --node->opened;
  Release(node);
  return SystemReason::kNone;
}

SystemReason MemorySystem::Status(const std::string& path, FileStatus* status) {
  Place place;
  int result = Resolve(path, true, &place);
  if (result != 0) return Why(result);
  if (place.node == nullptr) return Why(-ENOENT);
  Describe(*place.node, status);
  return SystemReason::kNone;
}

SystemReason MemorySystem::LinkStatus(const std::string& path, FileStatus* status) {
  Place place;
  int result = Resolve(path, false, &place);
  if (result != 0) return Why(result);
  if (place.node == nullptr) return Why(-ENOENT);
  Describe(*place.node, status);
  return SystemReason::kNone;
}

SystemReason MemorySystem::ReadLink(const std::string& path, std::string* target) {
  Place place;
  int result = Resolve(path, false, &place);
  if (result != 0) return Why(result);
  if (place.node == nullptr) return Why(-ENOENT);
  if (place.node->kind != FileStatus::kSymbolicLink) return Why(-EINVAL);
  *target = place.node->bytes;
  return SystemReason::kNone;
}

SystemReason MemorySystem::HandleStatus(Handle handle, FileStatus* status) {
  if (IsStandardStream(handle)) {
    // The standard streams are pipes: neither files nor terminals.
    *status = FileStatus();
    status->kind = FileStatus::kOther;
    status->volume = kDevice;
    status->file_id = 1;
    return SystemReason::kNone;
  }
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return Why(-EBADF);
  Describe(*descriptor->node, status);
  return SystemReason::kNone;
}

SystemReason MemorySystem::Remove(const std::string& path) {
  Place place;
  int result = Resolve(path, false, &place);
  if (result != 0) return Why(result);
  if (place.node == nullptr) return Why(-ENOENT);
  if (place.node->kind == FileStatus::kDirectory) return Why(-EISDIR);
  if (place.directory == nullptr) return Why(-EINVAL);
  if ((place.directory->permissions & kOwnerWrite) == 0) return Why(-EACCES);
  RemoveEntry(place.directory, place.name);
  return SystemReason::kNone;
}

SystemReason MemorySystem::Rename(const std::string& from, const std::string& to) {
  Place source;
  int result = Resolve(from, false, &source);
  if (result != 0) return Why(result);
  if (source.node == nullptr) return Why(-ENOENT);
  if (source.directory == nullptr) return Why(-EINVAL);
  Place target;
  result = Resolve(to, false, &target);
  if (result != 0) return Why(result);
  if (target.directory == nullptr) return Why(-EINVAL);
  if ((source.directory->permissions & kOwnerWrite) == 0 ||
      (target.directory->permissions & kOwnerWrite) == 0) {
    return Why(-EACCES);
  }
  if (target.node == source.node) return SystemReason::kNone;
  if (target.node != nullptr) {
    if (target.node->kind == FileStatus::kDirectory) return Why(-EISDIR);
    RemoveEntry(target.directory, target.name);
  }
  Node* node = source.node;
  source.directory->entries.erase(source.name);
  target.directory->entries[target.name] = node;
  if (node->kind == FileStatus::kDirectory) node->parent = target.directory;
  return SystemReason::kNone;
}

SystemReason MemorySystem::MayAccess(const std::string& path, OpenRequest::Access access) {
  Place place;
  int result = Resolve(path, true, &place);
  if (result != 0) return Why(result);
  if (place.node == nullptr) return Why(-ENOENT);
  const unsigned wanted = access == OpenRequest::kRead    ? kOwnerRead
                          : access == OpenRequest::kWrite ? kOwnerWrite
                                                          : kOwnerRead | kOwnerWrite;
  return (place.node->permissions & wanted) == wanted ? SystemReason::kNone : Why(-EACCES);
}

SystemReason MemorySystem::SetPermissions(Handle handle, uint32_t permissions) {
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return Why(-EBADF);
  descriptor->node->permissions = permissions & 07777;
  return SystemReason::kNone;
}

SystemReason MemorySystem::ListDirectory(const std::string& directory,
                                         std::vector<std::string>* names) {
  names->clear();
  Place place;
  int result = Resolve(directory, true, &place);
  if (result != 0) return Why(result);
  if (place.node == nullptr) return Why(-ENOENT);
  if (place.node->kind != FileStatus::kDirectory) return Why(-ENOTDIR);
  if ((place.node->permissions & kOwnerRead) == 0) return Why(-EACCES);
  for (const auto& entry : place.node->entries) names->push_back(entry.first);
  return SystemReason::kNone;
}

SystemReason MemorySystem::DriveDirectory(char, std::string*) { return SystemReason::kNoDevice; }

SystemReason MemorySystem::CurrentDirectory(std::string* directory) {
  if (cwd_error_ != 0) return Why(-cwd_error_);
  *directory = PathOf(cwd_);
  return SystemReason::kNone;
}

SystemReason MemorySystem::ChangeDirectory(const std::string& directory) {
  Place place;
  int result = Resolve(directory, true, &place);
  if (result != 0) return Why(result);
  if (place.node == nullptr) return Why(-ENOENT);
  if (place.node->kind != FileStatus::kDirectory) return Why(-ENOTDIR);
  cwd_ = place.node;
  return SystemReason::kNone;
}

SystemReason MemorySystem::LockDirectory(const std::string& directory, Handle* lock) {
  int fd = OpenWithFlags(directory, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return Why(fd);
  Descriptor* descriptor = Find(fd);
  if (descriptor->node->locked) {
    Close(fd);
    return Why(-EWOULDBLOCK);
  }
  descriptor->node->locked = true;
  descriptor->holds_lock = true;
  *lock = fd;
  return SystemReason::kNone;
}

bool MemorySystem::IsTerminal(Handle) { return false; }

int MemorySystem::TerminalWidth(Handle) { return 0; }

SystemReason MemorySystem::WaitForKey(Handle input) {
  return Why(IsStandardStream(input) || Find(input) != nullptr ? -ENOTTY : -EBADF);
}

SystemReason MemorySystem::ConfigureSerial(Handle port, const SerialLine&) {
  return WaitForKey(port);
}

SystemReason MemorySystem::RestoreSerial(Handle) { return SystemReason::kNone; }

SystemReason MemorySystem::IgnoreBrokenPipe() { return SystemReason::kNone; }

SystemReason MemorySystem::RestoreBrokenPipe() { return SystemReason::kNone; }

SystemReason MemorySystem::SetBreaks(Breaks) { return SystemReason::kNone; }

SystemReason MemorySystem::RestoreBreaks() { return SystemReason::kNone; }

// No break key reaches a file system in memory.
InterruptedBy MemorySystem::TakeInterruption() { return InterruptedBy::kNone; }

void MemorySystem::Pause(int) {}

bool MemorySystem::Environment(const std::string& name, std::string* value) {
  auto it = env_.find(name);
  if (it == env_.end()) return false;
  *value = it->second;
  return true;
}

}  // namespace incjoin

// ---- The full path and the questions of what the system is like (seam-platform) ----
#include "services/system/posix_names.h"

namespace incjoin {

SystemReason MemorySystem::FullPath(std::string_view path, PathBase& base, std::string* full,
                                    bool* has_wildcard) {
  return PosixFullPath(path, base, full, has_wildcard);
}

DevicePaths MemorySystem::DefaultDevices() { return PosixDevicePaths(); }

bool MemorySystem::NamesIgnoreCase() { return false; }

bool MemorySystem::ConsoleTakesUtf8() { return false; }

bool MemorySystem::ResolvesLinkTexts() { return true; }

}  // namespace incjoin
// ---- End of seam-platform ----

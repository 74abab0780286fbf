/*
 * Keeps a small POSIX-like file system in memory, so that code written against a system interface
 * can be tested without touching a disk. Nodes are owned by a table keyed by inode, while
 * directory entries, descriptors and the current directory hold plain pointers into it. Path
 * operations go through one resolver, which yields a Place: the node found, or the directory and
 * name where a new one would go. Handle operations start from the descriptor table instead. A node
 * lives while it has a link or an open descriptor, so names and descriptors must be added and
 * dropped through the helpers that keep both counts.
 */
#include "testing/memory_system.h"

#include <cstring>

#include "services/system/posix_names.h"

namespace incjoin {

namespace {

using R = SystemReason;

// Links followed in one resolution before it is a loop, and the longest path and name, as Linux
// counts them: the same on every platform the tests run on.
constexpr int kMaxLinkDepth = 40;
constexpr size_t kMaxPath = 4096;
constexpr size_t kMaxName = 255;
// The most descriptors open at once, as a usual limit on open files.
constexpr int kMaxDescriptors = 1024;
// The mask a new file's permissions pass through.
constexpr unsigned kUmask = 022;

constexpr unsigned kOwnerRead = 0400;
constexpr unsigned kOwnerWrite = 0200;

// Descriptors 0 to 2 have no entry in the descriptor table, so a method that accepts them has to
// test for them before it calls Find.
bool IsStandardStream(int fd) { return fd >= 0 && fd <= 2; }

}  // namespace

// The root is its own parent, which makes ".." at the top stay at the top and gives path
// resolution no null parent to handle. Its one link has no entry behind it and keeps Release from
// erasing it.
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

// The caller must have made sure that the name is free: an existing entry would be overwritten
// without its node's link count going down. The one link counted here stands for the new entry.
// Callers set the permissions of anything but a directory.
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
  // The table takes ownership last; the raw pointer stored in the entry stays valid because moving
  // the unique_ptr does not move the node.
  nodes_[made->inode] = std::move(node);
  return made;
}

// Both counts must be zero, as on POSIX systems: a removed file can still be read and written
// through a descriptor, and goes away at the last Close. Call this after lowering either count,
// and do not use the node afterwards.
void MemorySystem::Release(Node* node) {
  if (node->links == 0 && node->opened == 0) nodes_.erase(node->inode);
}

// The name must exist, since the iterator is used unchecked. The node may be gone on return, so
// callers must not touch it again.
void MemorySystem::RemoveEntry(Node* directory, const std::string& name) {
  auto it = directory->entries.find(name);
  Node* node = it->second;
  directory->entries.erase(it);
  --node->links;
  Release(node);
}

// Walks the path one component at a time and has three outcomes. An error; kNone with a node, when
// the path exists; or kNone with a null node, when just the last name is missing, and then
// directory and name say where to create it. For a path that ends in "." or "..", or has no
// component, directory stays null, which callers read as a thing that cannot be removed, renamed
// or created. Permissions are not looked at here.
R MemorySystem::Resolve(const std::string& path, bool follow_last, Place* place, int depth) {
  *place = Place();
  if (path.empty()) return R::kMissingFile;
  // The limit counts a terminating null, as PATH_MAX does, so 4095 characters pass and 4096 do
  // not. A name has no such allowance: 255 characters pass.
  if (path.size() >= kMaxPath) return R::kBadName;
  std::vector<std::string> components;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty pieces are dropped, so repeated separators count as one: "/a//b/" gives "a" and "b",
    // and "/" gives no component.
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  // A trailing separator asks for a directory, through a link if need be.
  bool directory_only = path.back() == '/';
  if (directory_only) follow_last = true;

  Node* current = path[0] == '/' ? root_ : cwd_;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    if (name.size() > kMaxName) return R::kBadName;
    // Checked before "." and ".." too, so "file/." fails in the same way as "file/x".
    if (current->kind != FileStatus::kDirectory) return R::kMissingDirectory;
    bool last = i + 1 == components.size();
    Node* next = nullptr;
    if (name == ".") {
      next = current;
    } else if (name == "..") {
      next = current->parent;
    } else {
      auto it = current->entries.find(name);
      if (it == current->entries.end()) {
        if (!last) return R::kMissingFile;
        // Filled in even when a trailing separator turns the result into kMissingFile. OpenNode
        // relies on this to tell "new/" from a path whose parent is missing, where directory stays
        // null.
        place->directory = current;
        place->name = name;
        return directory_only ? R::kMissingFile : R::kNone;
      }
      next = it->second;
      // A link in the middle of a path is followed whatever the caller asked; follow_last decides
      // for the final component alone.
      if (next->is_link && (!last || follow_last)) {
        // A link that names itself comes back here one level deeper each time, and at depth 40 the
        // walk ends with kLoop instead of recursing without end.
        if (depth >= kMaxLinkDepth) return R::kLoop;
        // The link's text is taken from the directory that holds the link.
        Node* saved = cwd_;
        // The recursive call starts relative paths from cwd_, so the member is swapped for the
        // length of the call. An absolute link text starts from the root and is not affected.
        cwd_ = current;
        Place target;
        R result = Resolve(next->bytes, true, &target, depth + 1);
        // Restored before the result is examined, so that a broken link cannot leave the current
        // directory changed.
        cwd_ = saved;
        if (result != R::kNone) return result;
        // The place of the target replaces that of the link. If /d/a links to a missing "b", the
        // result is directory /d and name "b", so creating through the link makes /d/b.
        if (last) {
          *place = target;
          if (directory_only && target.node != nullptr &&
              target.node->kind != FileStatus::kDirectory) {
            return R::kMissingDirectory;
          }
          return R::kNone;
        }
        if (target.node == nullptr) return R::kMissingFile;
        next = target.node;
      }
    }
    if (last) {
      if (name != "." && name != "..") {
        place->directory = current;
        place->name = name;
      }
      place->node = next;
      if (directory_only && next->kind != FileStatus::kDirectory) return R::kMissingDirectory;
      return R::kNone;
    }
    current = next;
  }
  // No component at all: the start directory itself.
  place->node = current;
  return R::kNone;
}

// For callers that need a node: turns the resolver's "free name" success into kMissingFile, so
// after kNone the node is not null.
R MemorySystem::ResolveExisting(const std::string& path, bool follow_last, Place* place) {
  R result = Resolve(path, follow_last, place);
  if (result == R::kNone && place->node == nullptr) return R::kMissingFile;
  return result;
}

// The last link is not followed, so a name taken by a dangling link counts as existing. After
// kNone, directory is set and the name is free, as Enter requires.
R MemorySystem::PlaceForNew(const std::string& path, Place* place) {
  R result = Resolve(path, false, place);
  if (result != R::kNone) return result;
  if (place->node != nullptr || place->directory == nullptr) return R::kExists;
  if ((place->directory->permissions & kOwnerWrite) == 0) return R::kAccessRefused;
  return R::kNone;
}

MemorySystem::Descriptor* MemorySystem::Find(int fd) {
  auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? nullptr : &it->second;
}

// Directories do not store their own names, so each step up searches the parent's entries for the
// node. For /a/b the path grows from "/b" to "/a/b". The directory must be reachable from the
// root, or the walk would not end at it; RemoveDirectory keeps this true for cwd_ by refusing to
// remove it.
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

// A link node has its own flag beside kind, and the flag wins here. Its size is the length of its
// text; directories and devices report 0.
void MemorySystem::Describe(const Node& node, FileStatus* status) {
  status->kind = node.is_link ? FileStatus::kSymbolicLink : node.kind;
  // Read-only means that nobody has a write bit: 0444 is read-only, 0644 and 0420 are not.
  status->read_only = (node.permissions & 0222) == 0;
  status->size = node.kind == FileStatus::kRegular || node.is_link
                     ? static_cast<int64_t>(node.bytes.size())
                     : 0;
  status->volume = kDevice;
  status->file_id = node.inode;
  status->links = static_cast<uint64_t>(node.links);
  status->permissions = node.permissions;
  status->owner = node.owner;
  status->group = node.group;
  status->modified = node.modified;
}

// Goes over nodes, not names, so a file with two hard links counts once, and one that is removed
// or unnamed but still open counts too. Link texts take no space.
int64_t MemorySystem::Used() const {
  int64_t used = 0;
  for (const auto& [inode, node] : nodes_) {
    if (node->kind == FileStatus::kRegular && !node->is_link) {
      used += static_cast<int64_t>(node->bytes.size());
    }
  }
  return used;
}

// Sets up a file directly, with no descriptor: neither permission bits, the mask nor the capacity
// are consulted. An existing file gets both new bytes and new permissions, and a dangling link
// gets its target created.
R MemorySystem::WriteFile(const std::string& path, const std::string& bytes, unsigned permissions) {
  Place place;
  R result = Resolve(path, true, &place);
  if (result != R::kNone) return result;
  Node* node = place.node;
  if (node == nullptr) {
    if (place.directory == nullptr) return R::kMissingFile;
    node = Enter(place.directory, place.name, FileStatus::kRegular);
  }
  if (node->kind != FileStatus::kRegular) return R::kAccessRefused;
  node->bytes = bytes;
  node->permissions = permissions & 07777;
  return R::kNone;
}

R MemorySystem::MakeDirectory(const std::string& path) {
  Place place;
  R result = PlaceForNew(path, &place);
  if (result != R::kNone) return result;
  Enter(place.directory, place.name, FileStatus::kDirectory);
  return R::kNone;
}

R MemorySystem::MakeSymbolicLink(const std::string& target, const std::string& path) {
  Place place;
  R result = PlaceForNew(path, &place);
  if (result != R::kNone) return result;
  Node* link = Enter(place.directory, place.name, FileStatus::kOther);
  link->is_link = true;
  link->permissions = 0777;
  link->bytes = target;
  return R::kNone;
}

// The last component is not followed, so linking to a symbolic link gives that link a second name
// instead of its target. Both names then share one node, with its bytes, permissions and locks.
R MemorySystem::MakeHardLink(const std::string& existing, const std::string& path) {
  Place from;
  R result = ResolveExisting(existing, false, &from);
  if (result != R::kNone) return result;
  if (from.node->kind == FileStatus::kDirectory) return R::kAccessRefused;
  Place place;
  result = PlaceForNew(path, &place);
  if (result != R::kNone) return result;
  place.directory->entries[place.name] = from.node;
  ++from.node->links;
  return R::kNone;
}

R MemorySystem::MakeNullDevice(const std::string& path) {
  Place place;
  R result = PlaceForNew(path, &place);
  if (result != R::kNone) return result;
  Enter(place.directory, place.name, FileStatus::kCharacterDevice)->permissions = 0666;
  return R::kNone;
}

// A link to a directory is not followed and so is refused as not being a directory. A directory
// that still has entries gives kOther; its children would otherwise keep a parent pointer to a
// freed node.
R MemorySystem::RemoveDirectory(const std::string& path) {
  Place place;
  R result = ResolveExisting(path, false, &place);
  if (result != R::kNone) return result;
  if (place.node->kind != FileStatus::kDirectory) return R::kMissingDirectory;
  // The root and the current directory are busy.
  if (place.directory == nullptr || place.node == cwd_) return R::kSharingConflict;
  if (!place.node->entries.empty()) return R::kOther;
  RemoveEntry(place.directory, place.name);
  return R::kNone;
}

R MemorySystem::SetPermissions(const std::string& path, unsigned permissions) {
  Place place;
  R result = ResolveExisting(path, true, &place);
  if (result != R::kNone) return result;
  place.node->permissions = permissions & 07777;
  return R::kNone;
}

// A dangling link resolves with a null node and therefore does not exist here, though LinkStatus
// finds it.
bool MemorySystem::Exists(const std::string& path) {
  Place place;
  return Resolve(path, true, &place) == R::kNone && place.node != nullptr;
}

bool MemorySystem::ReadFile(const std::string& path, std::string* bytes) {
  Place place;
  if (Resolve(path, true, &place) != R::kNone || place.node == nullptr ||
      place.node->kind != FileStatus::kRegular) {
    return false;
  }
  *bytes = place.node->bytes;
  return true;
}

// The marker stands for whatever ReadFile refuses, a directory included, so that a test can
// compare one string.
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
  return OpenNode(path, request, false, handle);
}

// Does the work of Open and LockDirectory. The checks run before anything is created, so a refused
// open leaves no new file behind. Existing bytes are kept; shortening a file is left to Truncate.
R MemorySystem::OpenNode(const std::string& path, const OpenRequest& request,
                         bool must_be_directory, Handle* handle) {
  constexpr unsigned create_permissions = 0666;
  if (request.creation == OpenRequest::kUnnamed) {
    if (!unnamed_files_) return R::kNotSupported;
    Place place;
    R result = ResolveExisting(path, true, &place);
    if (result != R::kNone) return result;
    if (place.node->kind != FileStatus::kDirectory) return R::kMissingDirectory;
    if ((place.node->permissions & kOwnerWrite) == 0) return R::kAccessRefused;
    if (static_cast<int>(descriptors_.size()) >= kMaxDescriptors) return R::kTooManyOpenFiles;
    auto made = std::make_unique<Node>();
    made->inode = next_inode_++;
    // With no link, the file lives by its descriptor alone and vanishes at Close unless NameFile
    // enters it first. The directory is remembered because NameFile accepts a name in that
    // directory only.
    made->links = 0;
    made->permissions = create_permissions & ~kUmask;
    made->made_in = place.node;
    Node* node = made.get();
    nodes_[node->inode] = std::move(made);
    *handle = AddDescriptor(node, true, true, false);
    return R::kNone;
  }
  const bool create = request.creation != OpenRequest::kExisting;
  const bool exclusive = request.creation == OpenRequest::kCreateNew;
  const bool reads = request.access != OpenRequest::kWrite;
  const bool writes = request.access != OpenRequest::kRead;
  Place place;
  // An exclusive creation must not look through a link: the link itself is found, and the name
  // counts as taken even if its target is missing.
  R result = Resolve(path, !exclusive && request.follow_links, &place);
  // A new name with a trailing separator would have to be a directory.
  if (result == R::kMissingFile && create && place.directory != nullptr) {
    return R::kAccessRefused;
  }
  if (result != R::kNone) return result;
  Node* node = place.node;
  if (node == nullptr) {
    if (!create || place.directory == nullptr) return R::kMissingFile;
    if ((place.directory->permissions & kOwnerWrite) == 0) return R::kAccessRefused;
  } else {
    if (exclusive) return R::kExists;
    // A link can still be here only when the request said not to follow it; kLoop matches what
    // POSIX reports for O_NOFOLLOW.
    if (node->is_link) return R::kLoop;
    if (must_be_directory && node->kind != FileStatus::kDirectory) return R::kMissingDirectory;
    if (node->kind == FileStatus::kDirectory && writes) return R::kAccessRefused;
    if (reads && (node->permissions & kOwnerRead) == 0) return R::kAccessRefused;
    if (writes && (node->permissions & kOwnerWrite) == 0) return R::kAccessRefused;
  }
  // Tested before Enter, so that running out of descriptors does not leave an empty file.
  if (static_cast<int>(descriptors_.size()) >= kMaxDescriptors) return R::kTooManyOpenFiles;
  if (node == nullptr) {
    node = Enter(place.directory, place.name, FileStatus::kRegular);
    // 0666 passed through the mask 022 gives 0644.
    node->permissions = create_permissions & 07777 & ~kUmask;
  }
  *handle = AddDescriptor(node, reads, writes, request.target == OpenRequest::kPrinter);
  return R::kNone;
}

// Takes the lowest free number from 3 up, as POSIX does: with 3 and 5 open, the next is 4. The
// caller checks the limit first. The count raised here is the one that Close lowers.
Handle MemorySystem::AddDescriptor(Node* node, bool reads, bool writes, bool append) {
  Handle fd = 3;
  while (descriptors_.count(fd) != 0) ++fd;
  Descriptor& descriptor = descriptors_[fd];
  descriptor.node = node;
  descriptor.readable = reads;
  descriptor.writable = writes;
  descriptor.append = append;
  ++node->opened;
  return fd;
}

// Standard input is consumed from the front of a string, and other handles advance their own
// offset. Zero bytes with kNone means the end, which is also what a device gives at once.
SystemReason MemorySystem::Read(Handle handle, void* buffer, size_t size, size_t* got) {
  if (handle == kStandardInput) {
    size_t n = size < stdin_.size() ? size : stdin_.size();
    std::memcpy(buffer, stdin_.data(), n);
    stdin_.erase(0, n);
    *got = n;
    return SystemReason::kNone;
  }
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr || !descriptor->readable) return R::kAccessRefused;
  Node& node = *descriptor->node;
  if (node.kind == FileStatus::kDirectory) return R::kAccessRefused;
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

// Output to the standard streams is collected in strings, and a device accepts everything and
// keeps nothing. For a regular file the capacity may shorten the write, so callers must look at
// stored and not just at the result.
SystemReason MemorySystem::Write(Handle handle, const void* bytes, size_t size, size_t* stored) {
  if (handle == kStandardOutput || handle == kStandardError) {
    (handle == kStandardOutput ? stdout_ : stderr_).append(static_cast<const char*>(bytes), size);
    *stored = size;
    return SystemReason::kNone;
  }
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr || !descriptor->writable) return R::kAccessRefused;
  Node& node = *descriptor->node;
  *stored = size;
  if (node.kind != FileStatus::kRegular) return SystemReason::kNone;
  // The end is looked up at each write, so bytes added through another descriptor are not
  // overwritten.
  if (descriptor->append) descriptor->offset = static_cast<int64_t>(node.bytes.size());
  int64_t end = descriptor->offset + static_cast<int64_t>(size);
  // Only bytes past the present end need room; overwriting is free even on a full disk. A gap left
  // by seeking beyond the end counts as growth.
  int64_t growth = end - static_cast<int64_t>(node.bytes.size());
  if (capacity_ >= 0 && growth > 0) {
    int64_t room = capacity_ - Used();
    if (room < 0) room = 0;
    if (growth > room) {
      // With a capacity of 10, 6 bytes used by this file and 8 written at offset 6, growth is 8
      // and room 4, so cut is 4: 4 bytes are stored and end becomes 10. If nothing of the data
      // would fit, the file stays unchanged.
      int64_t cut = growth - room;
      if (cut >= static_cast<int64_t>(size)) return R::kNoSpace;
      size -= static_cast<size_t>(cut);
      end -= cut;
    }
  }
  if (end > static_cast<int64_t>(node.bytes.size())) node.bytes.resize(static_cast<size_t>(end));
  std::memcpy(node.bytes.data() + descriptor->offset, bytes, size);
  ++node.modified;
  descriptor->offset = end;
  *stored = size;
  return SystemReason::kNone;
}

// An offset beyond the end is accepted: reads there return nothing, and a write fills the gap with
// zero bytes.
SystemReason MemorySystem::SeekTo(Handle handle, int64_t offset) {
  if (IsStandardStream(handle)) return R::kOther;
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return R::kAccessRefused;
  if (descriptor->node->kind == FileStatus::kCharacterDevice) return SystemReason::kNone;
  if (offset < 0) return R::kOther;
  descriptor->offset = offset;
  return SystemReason::kNone;
}

// Works in both directions, and growth adds zero bytes. Unlike Write it is all or nothing when
// space runs out. The offset does not move.
SystemReason MemorySystem::Truncate(Handle handle, int64_t length) {
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return R::kAccessRefused;
  Node& node = *descriptor->node;
  if (!descriptor->writable || node.kind != FileStatus::kRegular || length < 0) {
    return R::kOther;
  }
  int64_t growth = length - static_cast<int64_t>(node.bytes.size());
  if (capacity_ >= 0 && growth > 0 && growth > capacity_ - Used()) return R::kNoSpace;
  node.bytes.resize(static_cast<size_t>(length));
  ++node.modified;
  return SystemReason::kNone;
}

// Locks belong to the descriptor that took them, so they are dropped only if this one holds them.
// The node pointer is copied out first because erasing the entry invalidates the iterator, and
// Release comes last because it may free the node.
SystemReason MemorySystem::Close(Handle handle) {
  auto it = descriptors_.find(handle);
  if (it == descriptors_.end()) return R::kAccessRefused;
  Node* node = it->second.node;
  if (it->second.holds_lock) node->locked = false;
  if (it->second.holds_file_lock) node->file_locked = false;
  descriptors_.erase(it);
  --node->opened;
  Release(node);
  return SystemReason::kNone;
}

SystemReason MemorySystem::Status(const std::string& path, FileStatus* status) {
  Place place;
  R result = ResolveExisting(path, true, &place);
  if (result != R::kNone) return result;
  Describe(*place.node, status);
  return SystemReason::kNone;
}

SystemReason MemorySystem::LinkStatus(const std::string& path, FileStatus* status) {
  Place place;
  R result = ResolveExisting(path, false, &place);
  if (result != R::kNone) return result;
  Describe(*place.node, status);
  return SystemReason::kNone;
}

SystemReason MemorySystem::ReadLink(const std::string& path, std::string* target) {
  Place place;
  R result = ResolveExisting(path, false, &place);
  if (result != R::kNone) return result;
  if (place.node->kind != FileStatus::kSymbolicLink) return R::kOther;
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
  if (descriptor == nullptr) return R::kAccessRefused;
  Describe(*descriptor->node, status);
  return SystemReason::kNone;
}

// A link is removed itself, not its target. Descriptors open on the file go on working, since the
// node stays until they are closed.
SystemReason MemorySystem::Remove(const std::string& path) {
  Place place;
  R result = ResolveExisting(path, false, &place);
  if (result != R::kNone) return result;
  if (place.node->kind == FileStatus::kDirectory) return R::kAccessRefused;
  if (place.directory == nullptr) return R::kOther;
  if ((place.directory->permissions & kOwnerWrite) == 0) return R::kAccessRefused;
  RemoveEntry(place.directory, place.name);
  return SystemReason::kNone;
}

// Moves a name within one directory; another directory gives kOther. The guard is checked before
// anything changes, so a refusal leaves both names as they were.
SystemReason MemorySystem::Rename(const std::string& from, const std::string& to,
                                  const RenameGuard& guard) {
  Place source;
  R result = ResolveExisting(from, false, &source);
  if (result != R::kNone)
    return guard.from_file != kNoHandle && result == R::kMissingFile ? R::kReplaced : result;
  if (source.directory == nullptr) return R::kOther;
  Place target;
  result = Resolve(to, false, &target);
  if (result != R::kNone) return result;
  if (target.directory == nullptr) return R::kOther;
  if (target.directory != source.directory) return R::kOther;
  if (guard.from_file != kNoHandle) {
    const Descriptor* open = Find(guard.from_file);
    if (open == nullptr) return R::kAccessRefused;
    if (open->node != source.node) return R::kReplaced;
  }
  if (guard.check_to) {
    const Node* there = target.node;
    // Either the caller expects a file, and the same regular file by volume and inode must be
    // there and not a link, or it expects none and the name must be free.
    const bool holds = guard.to_file.exists ? there != nullptr && !there->is_link &&
                                                  there->kind == FileStatus::kRegular &&
                                                  guard.to_file.volume == kDevice &&
                                                  guard.to_file.file_id == there->inode
                                            : there == nullptr;
    if (!holds) return R::kReplaced;
  }
  if ((source.directory->permissions & kOwnerWrite) == 0 ||
      (target.directory->permissions & kOwnerWrite) == 0) {
    return R::kAccessRefused;
  }
  // Two hard links to one file: POSIX makes this a success that keeps both names. Going on would
  // remove one of them.
  if (target.node == source.node) return SystemReason::kNone;
  if (target.node != nullptr) {
    if (target.node->kind == FileStatus::kDirectory) return R::kAccessRefused;
    // The old target must lose its link through RemoveEntry; merely overwriting the entry would
    // keep its node in the table. The moved node's own link count does not change, as one name
    // replaces another.
    RemoveEntry(target.directory, target.name);
  }
  Node* node = source.node;
  source.directory->entries.erase(source.name);
  target.directory->entries[target.name] = node;
  if (node->kind == FileStatus::kDirectory) node->parent = target.directory;
  return SystemReason::kNone;
}

// Looks at the owner bits only. Read and write together need both: 0400 masked with 0600 leaves
// 0400, which is not 0600, so access is refused.
SystemReason MemorySystem::MayAccess(const std::string& path, OpenRequest::Access access) {
  Place place;
  R result = ResolveExisting(path, true, &place);
  if (result != R::kNone) return result;
  const unsigned wanted = access == OpenRequest::kRead    ? kOwnerRead
                          : access == OpenRequest::kWrite ? kOwnerWrite
                                                          : kOwnerRead | kOwnerWrite;
  return (place.node->permissions & wanted) == wanted ? SystemReason::kNone : R::kAccessRefused;
}

// Descriptors already open keep their access, because Read and Write test the flags set at opening
// and not the node's permissions.
SystemReason MemorySystem::SetPermissions(Handle handle, uint32_t permissions) {
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return R::kAccessRefused;
  descriptor->node->permissions = permissions & 07777;
  return SystemReason::kNone;
}

// Gives an unnamed file its first name. Clearing made_in makes this work once: a second call, or
// one on a file opened by name, returns kOther.
SystemReason MemorySystem::NameFile(Handle handle, const std::string& path) {
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return R::kAccessRefused;
  Node* node = descriptor->node;
  if (node->made_in == nullptr) return R::kOther;
  Place place;
  R result = PlaceForNew(path, &place);
  if (result != R::kNone) return result;
  if (place.directory != node->made_in) return R::kOther;
  if ((place.directory->permissions & kOwnerWrite) == 0) return R::kAccessRefused;
  place.directory->entries[place.name] = node;
  node->links = 1;
  node->made_in = nullptr;
  return R::kNone;
}

SystemReason MemorySystem::SetOwner(Handle handle, uint32_t owner, uint32_t group) {
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return R::kAccessRefused;
  descriptor->node->owner = owner;
  descriptor->node->group = group;
  return R::kNone;
}

// Goes from the node and not from a path, so it also works for a file that is unnamed or already
// removed. The present permissions are checked anew, and the new descriptor has its own offset and
// locks.
SystemReason MemorySystem::OpenAgain(Handle handle, OpenRequest::Access access, Handle* again) {
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return R::kAccessRefused;
  Node* node = descriptor->node;
  const bool reads = access != OpenRequest::kWrite;
  const bool writes = access != OpenRequest::kRead;
  if ((reads && (node->permissions & kOwnerRead) == 0) ||
      (writes && (node->permissions & kOwnerWrite) == 0)) {
    return R::kAccessRefused;
  }
  if (static_cast<int>(descriptors_.size()) >= kMaxDescriptors) return R::kTooManyOpenFiles;
  *again = AddDescriptor(node, reads, writes, false);
  return R::kNone;
}

SystemReason MemorySystem::LockFile(Handle handle) {
  Descriptor* descriptor = Find(handle);
  if (descriptor == nullptr) return R::kAccessRefused;
  if (!file_locks_) return R::kNotSupported;
  // Must come before the test of the node, or a descriptor would conflict with its own lock.
  // Another descriptor on the same file does conflict, even within one program.
  if (descriptor->holds_file_lock) return R::kNone;
  if (descriptor->node->file_locked) return R::kSharingConflict;
  descriptor->node->file_locked = true;
  descriptor->holds_file_lock = true;
  return R::kNone;
}

// Plays another program that holds the lock: no descriptor is marked as the holder, so no Close
// releases it.
bool MemorySystem::HoldFileLock(const std::string& path) {
  Place place;
  if (ResolveExisting(path, true, &place) != R::kNone) return false;
  if (place.node->kind != FileStatus::kRegular || place.node->file_locked) return false;
  place.node->file_locked = true;
  return true;
}

// The list is emptied first, so after a failure it is empty and not stale. "." and ".." are not
// listed, because they are never stored as entries.
SystemReason MemorySystem::ListDirectory(const std::string& directory,
                                         std::vector<std::string>* names) {
  names->clear();
  Place place;
  R result = ResolveExisting(directory, true, &place);
  if (result != R::kNone) return result;
  if (place.node->kind != FileStatus::kDirectory) return R::kMissingDirectory;
  if ((place.node->permissions & kOwnerRead) == 0) return R::kAccessRefused;
  for (const auto& entry : place.node->entries) names->push_back(entry.first);
  return SystemReason::kNone;
}

SystemReason MemorySystem::DriveDirectory(char, std::string*) { return SystemReason::kNoDevice; }

SystemReason MemorySystem::CurrentDirectory(std::string* directory) {
  // A preset error lets a test see how its subject copes when the current directory cannot be
  // found.
  if (cwd_error_ != R::kNone) return cwd_error_;
  *directory = PathOf(cwd_);
  return SystemReason::kNone;
}

SystemReason MemorySystem::ChangeDirectory(const std::string& directory) {
  Place place;
  R result = ResolveExisting(directory, true, &place);
  if (result != R::kNone) return result;
  if (place.node->kind != FileStatus::kDirectory) return R::kMissingDirectory;
  cwd_ = place.node;
  return SystemReason::kNone;
}

// The lock lasts until the returned handle is closed. It uses a flag of its own, apart from the
// one LockFile sets.
SystemReason MemorySystem::LockDirectory(const std::string& directory, Handle* lock) {
  Handle fd = kNoHandle;
  R result = OpenNode(directory, OpenRequest(), true, &fd);
  if (result != R::kNone) return result;
  Descriptor* descriptor = Find(fd);
  if (descriptor->node->locked) {
    // Closing gives back the descriptor just opened and leaves the other holder's lock alone,
    // since holds_lock was not set on this one.
    Close(fd);
    return R::kSharingConflict;
  }
  descriptor->node->locked = true;
  descriptor->holds_lock = true;
  *lock = fd;
  return SystemReason::kNone;
}

bool MemorySystem::IsTerminal(Handle) { return false; }

int MemorySystem::TerminalWidth(Handle) { return 0; }

// No handle is a terminal here, so an open one gives kNotATerminal and an unknown one
// kAccessRefused. ConfigureSerial shares this answer, as there are no serial ports either.
SystemReason MemorySystem::WaitForKey(Handle input) {
  return IsStandardStream(input) || Find(input) != nullptr ? R::kNotATerminal : R::kAccessRefused;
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

// Returns at once, so that tests of code that waits take no time.
void MemorySystem::Pause(int) {}

bool MemorySystem::Environment(const std::string&, std::string*) { return false; }

// Just names the folder. The constructor makes nothing but the root, so a test that needs /tmp has
// to create it.
SystemReason MemorySystem::TemporaryFolder(std::string* directory) {
  *directory = "/tmp";
  return R::kNone;
}

// The counter makes each tag differ from the one before, while the fixed prefix keeps names
// predictable in tests.
std::string MemorySystem::UniqueTag() { return "4242-" + std::to_string(++tags_); }

// POSIX path rules apply whatever platform the tests run on, in keeping with the "/" that Resolve
// splits at.
SystemReason MemorySystem::FullPath(std::string_view path, PathBase& base, std::string* full,
                                    bool* has_wildcard) {
  return PosixFullPath(path, base, full, has_wildcard);
}

DevicePaths MemorySystem::DefaultDevices() { return PosixDevicePaths(); }

bool MemorySystem::NamesIgnoreCase() { return false; }

bool MemorySystem::ConsoleTakesUtf8() { return false; }

bool MemorySystem::ResolvesLinkTexts() { return true; }

}  // namespace incjoin

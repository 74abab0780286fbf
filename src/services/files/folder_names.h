// The entries of one directory, found by their name in any ASCII letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace incjoin {

/// A directory's entry names in one buffer, with an open-addressing table keyed by the name
/// with a-z taken as A-Z: a lookup costs one hash of the name, whatever the directory's size,
/// and a listing of 50,000 names takes one buffer and one table, no allocation per name.
class FolderNames {
 public:
  /// The names of a fresh listing, in place of any held.
  void Assign(const std::vector<std::string>& names);
  /// A name made in the directory; nothing when it is held already.
  void Add(std::string_view name);
  /// A name gone from the directory; nothing when it is not held.
  void Remove(std::string_view name);
  /// Every held name equal to `name` when A-Z and a-z are taken as one, the exact spelling
  /// among them, in `*found` (cleared first), in no particular order.
  void Matches(std::string_view name, std::vector<std::string_view>* found) const;
  /// Whether `name` is held, spelled exactly so.
  bool Holds(std::string_view name) const;
  /// How many names are held.
  size_t size() const { return count_; }

 private:
  /// A slot that never held a name: it ends a probe.
  static constexpr uint32_t kEmpty = 0;
  /// A slot whose name was removed: a probe goes past it.
  static constexpr uint32_t kRemoved = UINT32_MAX;

  std::string_view NameAt(uint32_t slot) const;
  /// Puts a name held in bytes_ at `offset` into a free slot; the table has room.
  void Place(uint32_t hash, uint32_t offset);
  /// Makes the table twice as large as `count` names need, without removed slots.
  void Rebuild(size_t count);
  /// The slot that holds exactly `name`, or slots_.size().
  size_t Find(std::string_view name, uint32_t hash) const;

  /// The names, each ended by a NUL (no name holds one).
  std::string bytes_;
  /// kEmpty, kRemoved, or the offset in bytes_ of a name plus one. The size is a power of two.
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
  size_t removed_ = 0;
};

}  // namespace incjoin

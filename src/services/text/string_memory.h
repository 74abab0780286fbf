// The string memory: one store of fixed capacity that holds the bytes of every
// live text value.
//
// Each value's bytes form one block: a header that names the owning Text and
// the block size, then the bytes. New blocks go on top; a freed block on top
// gives its room back at once, others when the store is compacted, which
// happens when a new block does not fit. After the one allocation of the store
// itself, no operation on text values asks the heap for memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace incjoin {

class Text;

/// The capacity of the string memory in bytes, block headers included.
inline constexpr size_t kStringMemoryCapacity = 65000;

/// The store that holds the bytes of all live text values.
class StringMemory {
 public:
  /// A store of `capacity` bytes; the tool's own store has kStringMemoryCapacity.
  explicit StringMemory(size_t capacity = kStringMemoryCapacity);
  /// Values point into the store: it is never copied or assigned.
  StringMemory(const StringMemory&) = delete;
  StringMemory& operator=(const StringMemory&) = delete;

  /// Room for `size` bytes owned by `owner`; compacts when needed; raises error 14 when it cannot.
  /// Compaction moves other values' bytes, so pointers into the store are stale afterwards.
  char* Allocate(Text* owner, size_t size);
  /// Gives the block that holds `data` back.
  void Release(char* data);
  /// Makes `owner` the owner of the block that holds `data` (after a move of the Text).
  void SetOwner(char* data, Text* owner);

  /// The largest value that could be allocated now, compaction included.
  size_t LargestValue() const {
    size_t free = capacity_ - live_;
    return free > kHeaderSize ? free - kHeaderSize : 0;
  }
  /// Bytes taken by live blocks, headers included.
  size_t live() const { return live_; }
  /// The capacity in bytes.
  size_t capacity() const { return capacity_; }
  /// Slides the live blocks to the bottom of the store.
  void Compact();

  /// The bytes a block header takes.
  static constexpr size_t kHeaderSize = sizeof(Text*) + sizeof(uint16_t);

 private:
  std::unique_ptr<char[]> store_;
  size_t capacity_;
  /// Where the next block goes.
  size_t top_ = 0;
  /// Bytes taken by live blocks.
  size_t live_ = 0;
};

}  // namespace incjoin

/*
 * Packs the bytes of text values into one array. Blocks lie end to end up to top_, so adding a
 * block's size to its position finds the next header, and a null owner marks a freed block.
 * Allocate appends at top_ and calls Compact when the room above is too small; Compact slides the
 * owned blocks down and writes each new address into its owner's data_.
 */
#include "services/text/string_memory.h"

#include <cstring>

#include "services/errors/fatal_error.h"
#include "services/text/text.h"

namespace incjoin {

namespace {

Text* OwnerAt(const char* header) {
  Text* owner;
  // A block may start at any byte, so header fields are copied in and out rather than read through
  // a cast pointer.
  std::memcpy(&owner, header, sizeof owner);
  return owner;
}

void SetOwnerAt(char* header, Text* owner) { std::memcpy(header, &owner, sizeof owner); }

size_t SizeAt(const char* header) {
  uint16_t size;
  std::memcpy(&size, header + sizeof(Text*), sizeof size);
  return size;
}

void SetSizeAt(char* header, size_t size) {
  uint16_t stored = static_cast<uint16_t>(size);
  std::memcpy(header + sizeof(Text*), &stored, sizeof stored);
}

}  // namespace

StringMemory::StringMemory(size_t capacity) : store_(new char[capacity]), capacity_(capacity) {}

char* StringMemory::Allocate(Text* owner, size_t size) {
  size_t needed = kHeaderSize + size;
  if (capacity_ - top_ < needed) {
    Compact();
    if (capacity_ - top_ < needed) RaiseError(error::kOutOfStringSpace);
  }
  char* header = store_.get() + top_;
  SetOwnerAt(header, owner);
  SetSizeAt(header, size);
  top_ += needed;
  live_ += needed;
  return header + kHeaderSize;
}

void StringMemory::Release(char* data) {
  char* header = data - kHeaderSize;
  size_t block = kHeaderSize + SizeAt(header);
  SetOwnerAt(header, nullptr);
  live_ -= block;
  if (header + block == store_.get() + top_) top_ -= block;
}

void StringMemory::SetOwner(char* data, Text* owner) { SetOwnerAt(data - kHeaderSize, owner); }

void StringMemory::Compact() {
  char* base = store_.get();
  size_t read = 0;
  size_t write = 0;
  while (read < top_) {
    char* header = base + read;
    // Size and owner are read before the move, which may overwrite this header.
    size_t block = kHeaderSize + SizeAt(header);
    Text* owner = OwnerAt(header);
    if (owner != nullptr) {
      if (write != read) std::memmove(base + write, header, block);
      owner->data_ = base + write + kHeaderSize;
      write += block;
    }
    read += block;
  }
  top_ = write;
}

}  // namespace incjoin

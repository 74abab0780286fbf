/*
 * Keeps a set of names in an open-addressed hash table that ignores ASCII case when hashing but
 * not when comparing, so names differing only in case are separate entries on one probe path. A
 * used slot holds one plus the offset of a NUL-terminated name in bytes_. Add, Holds and Remove
 * use Find for the exact spelling, while Matches walks the same path to gather the case variants.
 */
#include "services/files/folder_names.h"

#include <cstring>

#include "services/files/letter_case.h"
#include "services/text/ascii.h"

namespace incjoin {

namespace {

// FNV-1a over the name with a-z taken as A-Z.
uint32_t FoldedHash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : name) {
    hash = (hash ^ static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)))) * 16777619u;
  }
  return hash;
}

}  // namespace

std::string_view FolderNames::NameAt(uint32_t slot) const {
  const char* start = bytes_.data() + (slots_[slot] - 1);
  return std::string_view(start, std::strlen(start));
}

void FolderNames::Place(uint32_t hash, uint32_t offset) {
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at] != kEmpty && slots_[at] != kRemoved) at = (at + 1) & mask;
  if (slots_[at] == kRemoved) --removed_;
  slots_[at] = offset + 1;
}

// The size is a power of two so that hash & mask stays in range; 9 names give 32 slots. Removed
// markers are dropped, but the text of removed names stays in bytes_.
void FolderNames::Rebuild(size_t count) {
  size_t size = 16;
  while (size < count * 2) size *= 2;
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(size, kEmpty);
  removed_ = 0;
  for (uint32_t slot : old) {
    if (slot == kEmpty || slot == kRemoved) continue;
    const char* start = bytes_.data() + (slot - 1);
    Place(FoldedHash(std::string_view(start, std::strlen(start))), slot - 1);
  }
}

void FolderNames::Assign(const std::vector<std::string>& names) {
  size_t total = 0;
  for (const std::string& name : names) total += name.size() + 1;
  bytes_.clear();
  bytes_.reserve(total);
  // Must be emptied before Rebuild, which would otherwise look up old offsets in the cleared
  // bytes_.
  slots_.clear();
  count_ = 0;
  Rebuild(names.size());
  for (const std::string& name : names) Add(name);
}

size_t FolderNames::Find(std::string_view name, uint32_t hash) const {
  // Zero equals slots_.size() here, so callers read it as not found.
  if (slots_.empty()) return 0;
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask; slots_[at] != kEmpty; at = (at + 1) & mask) {
    if (slots_[at] != kRemoved && NameAt(static_cast<uint32_t>(at)) == name) return at;
  }
  return slots_.size();
}

void FolderNames::Add(std::string_view name) {
  const uint32_t hash = FoldedHash(name);
  if (Find(name, hash) < slots_.size()) return;
  // Markers count as used, so half the slots stay empty and probe loops end. With 16 slots, 3
  // names and 5 markers, Rebuild(4) keeps 16 and drops the markers.
  if ((count_ + removed_ + 1) * 2 > slots_.size()) Rebuild(count_ + 1);
  const uint32_t offset = static_cast<uint32_t>(bytes_.size());
  bytes_.append(name).push_back('\0');
  Place(hash, offset);
  ++count_;
}

bool FolderNames::Holds(std::string_view name) const {
  return Find(name, FoldedHash(name)) < slots_.size();
}

void FolderNames::Remove(std::string_view name) {
  const size_t at = Find(name, FoldedHash(name));
  if (at >= slots_.size()) return;
  // Storing kEmpty here would end probes early and hide names placed further along.
  slots_[at] = kRemoved;
  ++removed_;
  --count_;
}

// The views point into bytes_, so a later Add or Assign can invalidate them.
void FolderNames::Matches(std::string_view name, std::vector<std::string_view>* found) const {
  found->clear();
  if (slots_.empty()) return;
  const size_t mask = slots_.size() - 1;
  for (size_t at = FoldedHash(name) & mask; slots_[at] != kEmpty; at = (at + 1) & mask) {
    if (slots_[at] == kRemoved) continue;
    std::string_view entry = NameAt(static_cast<uint32_t>(at));
    if (EqualIgnoringCase(entry, name)) found->push_back(entry);
  }
}

}  // namespace incjoin

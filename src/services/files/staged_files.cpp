#include "services/files/staged_files.h"

#include <algorithm>
#include <cstring>

#include "services/files/error_numbers.h"
#include "services/files/open_file.h"

namespace incjoin {

namespace {

// A file open for reading, read a block at a time; closed when it goes.
class BlockReader {
 public:
  BlockReader(System& system, Handle handle) : system_(system), handle_(handle) {}
  ~BlockReader() { system_.Close(handle_); }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The bytes not yet taken of the block, the next block read when it is used up; empty at the
  // end of the data.
  std::string_view Bytes() {
    if (at_ == held_ && !ended_) {
      size_t got = 0;
      const SystemReason result = system_.Read(handle_, block_, sizeof block_, &got);
      if (result != SystemReason::kNone) RaiseError(TransferError(result));
      at_ = 0;
      held_ = got;
      ended_ = got == 0;
    }
    return {reinterpret_cast<const char*>(block_) + at_, held_ - at_};
  }
  void Take(size_t count) { at_ += count; }

 private:
  System& system_;
  Handle handle_;
  unsigned char block_[kBlockSize];
  size_t at_ = 0;
  size_t held_ = 0;
  bool ended_ = false;
};

OpenRequest ReadRequest() {
  OpenRequest request;
  request.access = OpenRequest::kRead;
  return request;
}

}  // namespace

long FirstDifferingLine(System& system, const std::string& made, const std::string& existing) {
  Handle old_handle = kNoHandle;
  SystemReason result = system.Open(existing, ReadRequest(), &old_handle);
  if (IsNotFound(result)) return -1;
  if (result != SystemReason::kNone) RaiseError(TransferError(result));
  BlockReader old_file(system, old_handle);
  Handle new_handle = kNoHandle;
  result = system.Open(made, ReadRequest(), &new_handle);
  if (result != SystemReason::kNone) RaiseError(TransferError(result));
  BlockReader new_file(system, new_handle);

  long line = 1;
  for (;;) {
    const std::string_view a = new_file.Bytes();
    const std::string_view b = old_file.Bytes();
    if (a.empty() || b.empty()) return a.empty() && b.empty() ? 0 : line;
    const size_t common = std::min(a.size(), b.size());
    const size_t same = static_cast<size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first -
        a.begin());
    line += static_cast<long>(
        std::count(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(same), '\n'));
    if (same < common) return line;
    new_file.Take(same);
    old_file.Take(same);
  }
}

}  // namespace incjoin

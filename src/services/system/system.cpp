/*
 * Sends bytes through System::Write, resuming after each partial write until all are stored or one
 * fails.
 */
#include "services/system/system.h"

namespace incjoin {

SystemReason WriteAll(System& system, Handle handle, std::string_view bytes,
                      SystemReason none_stored) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t stored = 0;
    const SystemReason result =
        system.Write(handle, bytes.data() + done, bytes.size() - done, &stored);
    if (result != SystemReason::kNone) return result;
    // Without this exit `done` would stand still and the same write would repeat, perhaps forever.
    if (stored == 0) return none_stored;
    done += stored;
  }
  return SystemReason::kNone;
}

void WriteAll(System& system, Handle handle, std::string_view bytes) {
  WriteAll(system, handle, bytes, SystemReason::kIoError);
}

}  // namespace incjoin

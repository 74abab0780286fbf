/*
 * Builds whole-text output on System's virtual Write alone.
 */
#include "services/system/system.h"

namespace incjoin {

void WriteAll(System& system, Handle handle, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t stored = 0;
    // A successful write that stores nothing would otherwise repeat for ever.
    if (system.Write(handle, bytes.data() + done, bytes.size() - done, &stored) !=
            SystemReason::kNone ||
        stored == 0) {
      return;
    }
    done += stored;
  }
}

}  // namespace incjoin

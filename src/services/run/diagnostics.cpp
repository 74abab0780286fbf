/*
 * Writes one prefixed line to descriptor 2, going on after short writes and giving up silently
 * when a write fails.
 */
#include "services/run/diagnostics.h"

#include <string>

namespace incjoin {

void Diagnostics::Line(std::string_view text) {
  std::string line = "incjoin: ";
  line += text;
  line += '\n';
  size_t done = 0;
  while (done < line.size()) {
    long written = system_.Write(2, line.data() + done, line.size() - done);
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

}  // namespace incjoin

// Where the run is in the merge code: the frame asks it for the place of a failure that no
// operation of the merge code gave a place (one at the run end, say).
#pragma once

#include <cstdint>

namespace incjoin {

/// The place of the merge code whose operation is under way, or was last.
class CallPlace {
 public:
  virtual ~CallPlace() = default;
  /// The place's number (see FailureAddress::place); 0 before the first.
  virtual uint16_t Last() const = 0;
};

}  // namespace incjoin

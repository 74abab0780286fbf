// The whole tool over one System: the start of the run, the services, the
// merge, and the run end.
#pragma once

#include "services/system/system.h"

namespace incjoin {

/// Runs the tool once through `system` and returns its exit status.
int RunTool(System& system);

}  // namespace incjoin

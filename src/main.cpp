// incjoin: composes one BASIC include file out of the files its control file names.
#include "services/run/run_frame.h"
#include "services/system/system.h"

int main() {
  incjoin::RealSystem system;
  incjoin::RunFrame frame(system);
  if (!frame.Start()) return incjoin::exit_status::kSetUpFailure;
  return frame.Run([] { return incjoin::Outcome::kMerged; });
}

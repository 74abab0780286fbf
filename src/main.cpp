// incjoin: composes one BASIC include file out of the files its control file names.
#include "merge/tool.h"
#include "services/system/system.h"

int main() {
  incjoin::RealSystem system;
  return incjoin::RunTool(system);
}

// incjoin: composes one BASIC include file out of the files its control file names.
#include <string>
#include <vector>

#include "command_line.h"
#include "services/system/system.h"

int main(int argc, char** argv) {
  incjoin::RealSystem system;
  return incjoin::RunCommandLine(system, std::vector<std::string>(argv + 1, argv + argc));
}

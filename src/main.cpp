// incjoin: composes one BASIC include file out of the files its control file or its command
// line names.
#include <string>
#include <vector>

#include "command_line.h"
#include "services/system/system.h"
#ifdef _WIN32
#include "services/system/wide_name.h"
#endif

#ifdef _WIN32
// The arguments as the system holds them, UTF-16, taken as UTF-8 (a directory of -C in any
// script reaches the system unchanged).
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::wstring_view argument(argv[i]);
    arguments.push_back(incjoin::NameBytes(
        std::u16string_view(reinterpret_cast<const char16_t*>(argument.data()), argument.size())));
  }
  incjoin::RealSystem system;
  return incjoin::RunCommandLine(system, arguments, incjoin::Host::kWindows);
}
#else
int main(int argc, char** argv) {
  incjoin::RealSystem system;
  return incjoin::RunCommandLine(system, std::vector<std::string>(argv + 1, argv + argc),
                                 incjoin::Host::kPosix);
}
#endif

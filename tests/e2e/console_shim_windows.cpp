// Starts a program with the console it runs on as its standard input, output and error, and
// exits with the program's status. A program started on a pseudo console does not always get
// the console as its standard handles (under wine it gets none when its starter's are pipes),
// so the end-to-end tests start the tool through this shim: the console's handles, opened here
// as CONIN$ and CONOUT$, are what GetStdHandle gives the tool, as in a console window.
#include <windows.h>

#include <string>

// Ctrl-C and the other console events are the program's to take: the shim waits for it and
// passes on its status. (A handler, not the ignore flag, which the program would inherit.)
BOOL WINAPI LeaveEventsToTheProgram(DWORD) { return TRUE; }

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 120;
  SetConsoleCtrlHandler(LeaveEventsToTheProgram, TRUE);
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE) return 121;
  // The rest of our own command line, as it stands, is the program's.
  std::wstring line = GetCommandLineW();
  size_t start = 0;
  bool quoted = false;
  for (; start < line.size(); ++start) {
    if (line[start] == L'"') quoted = !quoted;
    if (!quoted && line[start] == L' ') break;
  }
  while (start < line.size() && line[start] == L' ') ++start;
  line = line.substr(start);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 122;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}

// Running the tool from end-to-end tests on Windows: CreateProcessW with pipes for standard
// input, output and error, in a directory of the test's own; or on a pseudo console.
#ifndef NTDDI_VERSION
#define NTDDI_VERSION 0x0A000006  // Windows 10 1809, which has the pseudo console
#endif
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"

#ifndef INCJOIN_BINARY
#error "INCJOIN_BINARY must name the tool under test"
#endif
#ifndef INCJOIN_CONSOLE_SHIM
#error "INCJOIN_CONSOLE_SHIM must name the program that hands the console to the tool"
#endif

namespace incjoin {

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// One argument as the C runtime's command-line parser reads it back: in quotes, a quote as \",
// backslashes doubled where a quote follows them.
void AppendQuoted(const std::wstring& argument, std::wstring* line) {
  line->push_back(L'"');
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}

// A program named without a directory is the one beside this test program: the build puts
// them side by side. (Under wine the build's own paths are Unix paths, which CreateProcessW
// does not take.)
std::wstring ProgramPath(const std::string& program) {
  std::wstring name = Wide(program);
  size_t slash = name.find_last_of(L"/\\");
  if (slash != std::wstring::npos) name = name.substr(slash + 1);
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) throw std::runtime_error("GetModuleFileNameW failed");
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

// Both ends of a pipe; the child's end is inheritable, ours is not.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

Pipe MakePipe(bool child_reads) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) throw std::runtime_error("CreatePipe");
  SetHandleInformation(child_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

void Close(HANDLE* handle) {
  if (*handle != nullptr) CloseHandle(*handle);
  *handle = nullptr;
}

// Reads everything from `handle` until the writer closes it.
void Drain(HANDLE handle, std::string* bytes) {
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &count, nullptr) && count > 0) {
    bytes->append(buffer, count);
  }
}

// The command line that starts `path` with `arguments`.
std::wstring CommandLine(const std::wstring& path, const std::vector<std::string>& arguments) {
  std::wstring line;
  AppendQuoted(path, &line);
  for (const std::string& argument : arguments) {
    line.push_back(L' ');
    AppendQuoted(Wide(argument), &line);
  }
  return line;
}

// Starts `path` with command line `line` in `directory`, with one attribute for the new process
// (`attribute`, the `size` bytes at `value`) and, when `handles` is given, those three handles
// as its standard input, output and error. Returns the process, or nullptr with the system's
// error in `*error`.
HANDLE Start(const std::wstring& path, std::wstring line, const std::string& directory,
             DWORD_PTR attribute, void* value, size_t size, const HANDLE* handles, DWORD* error) {
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> attributes(list_size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size)) {
    throw std::runtime_error("InitializeProcThreadAttributeList");
  }
  if (!UpdateProcThreadAttribute(list, 0, attribute, value, size, nullptr, nullptr)) {
    DeleteProcThreadAttributeList(list);
    throw std::runtime_error("UpdateProcThreadAttribute");
  }
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = list;
  if (handles != nullptr) {
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles[0];
    startup.StartupInfo.hStdOutput = handles[1];
    startup.StartupInfo.hStdError = handles[2];
  }
  PROCESS_INFORMATION process = {};
  std::wstring wide_directory = Wide(directory);
  BOOL started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, handles != nullptr,
                                EXTENDED_STARTUPINFO_PRESENT, nullptr, wide_directory.c_str(),
                                &startup.StartupInfo, &process);
  *error = GetLastError();
  DeleteProcThreadAttributeList(list);
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace

ToolRun RunProgram(const std::string& program, const std::string& directory,
                   const std::vector<std::string>& arguments, const std::string& input) {
  std::wstring path = ProgramPath(program);
  std::wstring line = CommandLine(path, arguments);

  Pipe in = MakePipe(true);
  Pipe out = MakePipe(false);
  Pipe err = MakePipe(false);
  // Only these three handles reach the child, not whatever else the test has open.
  HANDLE inherited[] = {in.read, out.write, err.write};
  DWORD start_error = 0;
  HANDLE process = Start(path, line, directory, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                         sizeof inherited, inherited, &start_error);
  Close(&in.read);
  Close(&out.write);
  Close(&err.write);
  if (process == nullptr) {
    Close(&in.write);
    Close(&out.read);
    Close(&err.read);
    throw std::runtime_error("CreateProcessW failed with error " + std::to_string(start_error));
  }

  ToolRun run;
  // Both pipes at once, so a child that fills one while we wait on the other never stalls.
  std::thread errors(Drain, err.read, &run.errors);
  // The input is small: it fits in the pipe without a reader.
  DWORD written = 0;
  if (!input.empty()) {
    WriteFile(in.write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  }
  Close(&in.write);
  Drain(out.read, &run.output);
  errors.join();
  Close(&out.read);
  Close(&err.read);
  WaitForSingleObject(process, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  CloseHandle(process);
  run.status = static_cast<int>(status);
  return run;
}

ToolRun RunInDirectory(const std::string& directory, const std::vector<std::string>& arguments,
                       const std::string& input) {
  return RunProgram(INCJOIN_BINARY, directory, arguments, input);
}

struct ConsoleSession::State {
  // Ends the program if it still runs; closing the console then ends its output, and so the
  // reader. Also when the session could not be started completely.
  ~State() {
    if (process != nullptr) {
      if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
      CloseHandle(process);
    }
    if (console != nullptr) ClosePseudoConsole(console);
    if (reader.joinable()) reader.join();
    if (keys != nullptr) CloseHandle(keys);
    if (screen != nullptr) CloseHandle(screen);
  }

  HPCON console = nullptr;
  // Our ends: what we type, what the console shows.
  HANDLE keys = nullptr;
  HANDLE screen = nullptr;
  HANDLE process = nullptr;
  std::thread reader;
  mutable std::mutex mutex;
  std::condition_variable arrived;
  std::string output;
};

ConsoleSession::ConsoleSession(const std::string& program, const std::string& directory,
                               int columns, const std::vector<std::string>& arguments)
    : state_(std::make_unique<State>()) {
  HANDLE keys_read = nullptr;
  HANDLE screen_write = nullptr;
  if (!CreatePipe(&keys_read, &state_->keys, nullptr, 0) ||
      !CreatePipe(&state_->screen, &screen_write, nullptr, 0)) {
    throw std::runtime_error("CreatePipe");
  }
  HRESULT made = CreatePseudoConsole(COORD{static_cast<SHORT>(columns), 25}, keys_read,
                                     screen_write, 0, &state_->console);
  // The console holds its own copies of its ends.
  CloseHandle(keys_read);
  CloseHandle(screen_write);
  if (FAILED(made)) throw std::runtime_error("CreatePseudoConsole");
  // The console writes only while its output is read.
  state_->reader = std::thread([state = state_.get()] {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(state->screen, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->output.append(buffer, count);
      state->arrived.notify_all();
    }
  });

  std::wstring shim = ProgramPath(INCJOIN_CONSOLE_SHIM);
  std::wstring line = CommandLine(shim, {});
  line.push_back(L' ');
  line += CommandLine(ProgramPath(program), arguments);
  DWORD error = 0;
  state_->process = Start(shim, line, directory, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                          state_->console, sizeof state_->console, nullptr, &error);
  if (state_->process == nullptr) {
    throw std::runtime_error("CreateProcessW on the pseudo console failed with error " +
                             std::to_string(error));
  }
}

ConsoleSession::~ConsoleSession() = default;

void ConsoleSession::Type(const std::string& keys) {
  DWORD written = 0;
  WriteFile(state_->keys, keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr);
}

namespace {

// The test process's own handler while it is attached to a session's console: the event it
// sends is for the programs there.
BOOL WINAPI IgnoreOwnEvent(DWORD) { return TRUE; }

}  // namespace

bool ConsoleSession::PressCtrlC() {
  static const bool installed = SetConsoleCtrlHandler(IgnoreOwnEvent, TRUE) != 0;
  if (!installed) return false;
  FreeConsole();
  if (!AttachConsole(GetProcessId(state_->process))) return false;
  bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  // The event reaches every process of the console, this one too, on threads of their own.
  Sleep(200);
  FreeConsole();
  return sent;
}

bool ConsoleSession::WaitFor(const std::string& text, int timeout_ms) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                  [&] { return state_->output.find(text) != std::string::npos; });
}

bool ConsoleSession::WaitForExit(int timeout_ms) {
  if (status_ >= 0) return true;
  if (WaitForSingleObject(state_->process, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
    return false;
  }
  DWORD status = 0;
  GetExitCodeProcess(state_->process, &status);
  status_ = static_cast<int>(status);
  return true;
}

std::string ConsoleSession::output() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->output;
}

}  // namespace incjoin

// Running the tool from end-to-end tests on Windows: CreateProcessW with pipes for standard
// input, output and error, in a directory of the test's own.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"

#ifndef INCJOIN_BINARY
#error "INCJOIN_BINARY must name the tool under test"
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

}  // namespace

ToolRun RunProgram(const std::string& program, const std::string& directory,
                   const std::vector<std::string>& arguments, const std::string& input) {
  std::wstring path = ProgramPath(program);
  std::wstring line;
  AppendQuoted(path, &line);
  for (const std::string& argument : arguments) {
    line.push_back(L' ');
    AppendQuoted(Wide(argument), &line);
  }

  Pipe in = MakePipe(true);
  Pipe out = MakePipe(false);
  Pipe err = MakePipe(false);
  // Only these three handles reach the child, not whatever else the test has open.
  HANDLE inherited[] = {in.read, out.write, err.write};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size) ||
      !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    throw std::runtime_error("the handle list for CreateProcessW");
  }
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.read;
  startup.StartupInfo.hStdOutput = out.write;
  startup.StartupInfo.hStdError = err.write;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process = {};
  std::wstring wide_directory = Wide(directory);
  BOOL started = CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE,
                                EXTENDED_STARTUPINFO_PRESENT, nullptr, wide_directory.c_str(),
                                &startup.StartupInfo, &process);
  DWORD start_error = GetLastError();
  DeleteProcThreadAttributeList(list);
  Close(&in.read);
  Close(&out.write);
  Close(&err.write);
  if (!started) {
    Close(&in.write);
    Close(&out.read);
    Close(&err.read);
    throw std::runtime_error("CreateProcessW failed with error " + std::to_string(start_error));
  }
  CloseHandle(process.hThread);

  ToolRun run;
  // Both pipes at once, so a child that fills one while we wait on the other never stalls.
  std::thread errors(Drain, err.read, &run.errors);
  DWORD written = 0;
  if (!input.empty()) {
    WriteFile(in.write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  }
  Close(&in.write);
  Drain(out.read, &run.output);
  errors.join();
  Close(&out.read);
  Close(&err.read);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  run.status = static_cast<int>(status);
  return run;
}

ToolRun RunInDirectory(const std::string& directory, const std::vector<std::string>& arguments,
                       const std::string& input) {
  return RunProgram(INCJOIN_BINARY, directory, arguments, input);
}

}  // namespace incjoin

// A program for the test of the Windows process runner: it copies standard input to standard
// output byte for byte, writes its arguments to standard error one a line, creates "here.txt"
// in its current directory, and exits with the status its first argument names. With "flood"
// as its second argument it first writes a megabyte to each of standard output and error; with
// "console" it instead writes the width of the console on standard output, discards typed-ahead
// input, reads one key from the console and writes it.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void WriteAll(HANDLE handle, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD count = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &count,
                   nullptr)) {
      return;
    }
    done += count;
  }
}

}  // namespace

int main(int argc, char** argv) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (argc > 2 && std::string(argv[2]) == "flood") {
    WriteAll(out, std::string(1 << 20, 'o'));
    WriteAll(err, std::string(1 << 20, 'e'));
  }
  if (argc > 2 && std::string(argv[2]) == "console") {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(out, &screen)) return 90;
    WriteAll(out, "width=" + std::to_string(screen.dwSize.X) + "\r\n");
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    FlushConsoleInputBuffer(in);
    WriteAll(out, "ready\r\n");
    INPUT_RECORD record;
    DWORD count = 0;
    while (ReadConsoleInputW(in, &record, 1, &count) && count == 1) {
      if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
        char key = static_cast<char>(record.Event.KeyEvent.uChar.UnicodeChar);
        WriteAll(out, std::string("key=") + key + "\r\n");
        return std::atoi(argv[1]);
      }
    }
    return 91;
  }
  for (int i = 1; i < argc; ++i) WriteAll(err, std::string(argv[i]) + "\n");
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) &&
         count > 0) {
    WriteAll(out, std::string(buffer, count));
  }
  HANDLE here = CreateFileW(L"here.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (here != INVALID_HANDLE_VALUE) CloseHandle(here);
  return argc > 1 ? std::atoi(argv[1]) : 0;
}

#include "testing/test_support.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "services/errors/fatal_error.h"

namespace incjoin {

// Only the standard library here, so the tests of the parts that call no operating system
// build on every platform.
TempDir::TempDir() {
  std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  // A new name until one is free: create_directory reports an existing one as not created.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "incjoin-test-" + std::to_string(random() % 1000000000);
    std::filesystem::path candidate = base / name;
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("no fresh temporary directory in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only entries and directories must not keep the tree from going.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (!entry.is_symlink(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(At(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
  std::ifstream in(At(name), std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDir::Exists(const std::string& name) const {
  std::error_code ignored;
  return std::filesystem::symlink_status(At(name), ignored).type() !=
         std::filesystem::file_type::not_found;
}

std::string WithCrLf(const std::string& bytes) {
  std::string converted;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) converted += '\r';
    converted += bytes[i];
  }
  return converted;
}

namespace {

// Whether a directory is a Windows one: on a drive ("C:/Users") or a share ("//server/share").
bool IsWindowsDirectory(const std::string& directory) {
  return (directory.size() >= 2 && directory[1] == ':') ||
         (directory.size() >= 2 && (directory[0] == '/' || directory[0] == '\\') &&
          directory[0] == directory[1]);
}

// `text` with every `directory` in it written as "<dir>"; with `separators`, a "\\" right
// after it is written "/", as the tool shows the paths of a Windows directory with "\\".
std::string Replaced(std::string text, const std::string& directory, bool separators) {
  for (size_t at = text.find(directory); at != std::string::npos; at = text.find(directory, at)) {
    text.replace(at, directory.size(), "<dir>");
    if (separators && text.compare(at + 5, 1, "\\") == 0) text[at + 5] = '/';
  }
  return text;
}

}  // namespace

std::string WithoutDirectory(std::string text, const std::string& directory) {
  // The form of the directory decides, not the platform the tests are built for: the tool
  // shows a Windows directory as the system spells it, with "\\" between its names.
  const bool windows = IsWindowsDirectory(directory);
  if (windows) {
    std::string shown = directory;
    for (char& c : shown) {
      if (c == '/') c = '\\';
    }
    if (shown != directory) text = Replaced(text, shown, true);
  }
  return Replaced(text, directory, windows);
}

int RaisedError(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FatalError& failure) {
    return failure.error_number();
  }
  return 0;
}

InProcessSystem::InProcessSystem(const TempDir& dir) : system(real) {
  system.SetCurrentDirectory(dir.path());
  system.Capture(1);
  system.CaptureErrors();
  system.SetTerminalAnswer(0, false);
  system.SetTerminalAnswer(1, false);
}

}  // namespace incjoin

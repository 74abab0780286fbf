#include "testing/test_support.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "services/run/fatal_error.h"

namespace incjoin {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/incjoin-test-XXXXXX";
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = base;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only entries and directories must not keep the tree from going.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    chmod(entry.path().c_str(), 0755);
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
  struct stat st;
  return lstat(At(name).c_str(), &st) == 0;
}

std::string WithCrLf(const std::string& bytes) {
  std::string converted;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) converted += '\r';
    converted += bytes[i];
  }
  return converted;
}

int RaisedError(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FatalError& failure) {
    return failure.error_number();
  }
  return 0;
}

}  // namespace incjoin

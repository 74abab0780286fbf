// The project's own files, for the end-to-end tests that compare with golden files.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#ifndef INCJOIN_SOURCE_DIR
#error "INCJOIN_SOURCE_DIR must name the project's source folder"
#endif

namespace incjoin {

/// The bytes of the file at `relative` in the project's source folder ("" when it cannot be
/// read).
inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(INCJOIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace incjoin

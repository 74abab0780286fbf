// The three ways a control file is refused, and the message each prints.
#pragma once

#include <string_view>

namespace incjoin {

/// Why a control file is refused (the run then exits with status 1).
enum class ControlRefusal {
  /// The control file is missing, empty, or no regular file.
  kNoControlFile,
  /// No "outf=" entry names an output.
  kNoOutputPath,
  /// No "file=" entry names an include file.
  kNoIncludeFiles,
};

/// The message the refusal prints on standard output.
constexpr std::string_view MessageOf(ControlRefusal refusal) {
  switch (refusal) {
    case ControlRefusal::kNoControlFile:
      return "Error: Temporary not found!";
    case ControlRefusal::kNoOutputPath:
      return "Error: No Path Specified in Temporary!";
    case ControlRefusal::kNoIncludeFiles:
      break;
  }
  return "Error: No Include Files Specified in Temporary!";
}

}  // namespace incjoin

// What both fuzz targets check, and the line reader's rules written out plainly as the
// reference the targets compare the tool against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/system/system_reason.h"

namespace incjoin {
class MemorySystem;
}

namespace incjoin::fuzz {

/// Every reason a system call can fail with, for the fault an input picks.
inline constexpr SystemReason kFailureReasons[] = {
    SystemReason::kIoError,        SystemReason::kNoSpace,
    SystemReason::kAccessRefused,  SystemReason::kTooManyOpenFiles,
    SystemReason::kMissingFile,    SystemReason::kMissingDirectory,
    SystemReason::kWriteProtected, SystemReason::kSharingConflict,
    SystemReason::kNoDevice,       SystemReason::kNotReady,
    SystemReason::kMediaError,     SystemReason::kBadName,
    SystemReason::kOther,          SystemReason::kLoop,
    SystemReason::kInterrupted,    SystemReason::kExists,
    SystemReason::kBrokenPipe,     SystemReason::kTimedOut,
    SystemReason::kNotATerminal,   SystemReason::kNotSupported,
    SystemReason::kOutOfPaper,
};
/// The number of entries of kFailureReasons.
inline constexpr int kFailureReasonCount = sizeof kFailureReasons / sizeof kFailureReasons[0];

/// Ends the process with a trap when `holds` is false, saying which check failed: the
/// fuzzer then keeps the input that broke it.
#define FUZZ_CHECK(holds, what) \
  ((holds) ? (void)0 : ::incjoin::fuzz::CheckFailed(what, __FILE__, __LINE__))

/// Reports a failed check and traps.
[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

/// Whether the tool may exit with `status`: 0, 1, 255, 130 or 143 (interrupted), or an
/// error number the message table has a text for.
bool IsToolExitStatus(int status);

/// Whether `line` is a diagnostic line: "incjoin: " and a text, or a place in a file,
/// "FILE:LINE: " and "error: ", "warning: " or "note: ".
bool IsDiagnosticLine(std::string_view line);

/// Whether a message number has an entry of its own in the message table.
bool HasMessageEntry(unsigned message);

/// The lines a reader takes out of a file's bytes, one byte at a time: CR ends a line
/// and takes one LF after it along, a CR straight after an LF is an ordinary byte, NUL
/// is dropped (and forgets the LF before it), 0x1A ends the data unless it is data.
/// When `line_feed_ends_lines`, every other LF ends a line too. A file that holds only
/// dropped bytes still gives one empty line.
std::vector<std::string> ReferenceLines(std::string_view bytes, bool marker_is_data,
                                        bool line_feed_ends_lines = false);

/// A to Z made lower case; every other byte as it is.
inline char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

/// An absolute path with each component that is missing as spelled replaced by the one
/// entry of its directory that equals it in another letter case, if there is exactly one.
std::string FindInAnyCase(MemorySystem& fs, const std::string& path);

/// The first `limit` bytes of a fuzz input section.
std::string_view Prefix(std::string_view bytes, size_t limit);

/// Splits `bytes` at every occurrence of `separator`.
std::vector<std::string_view> Split(std::string_view bytes, std::string_view separator);

}  // namespace incjoin::fuzz

// What both fuzz targets check, and the line reader's rules written out plainly as the
// reference the targets compare the tool against.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace incjoin::fuzz {

/// Ends the process with a trap when `holds` is false, saying which check failed: the
/// fuzzer then keeps the input that broke it.
#define FUZZ_CHECK(holds, what) \
  ((holds) ? (void)0 : ::incjoin::fuzz::CheckFailed(what, __FILE__, __LINE__))

/// Reports a failed check and traps.
[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

/// Whether the tool may exit with `status`: 0, 1, 255, or an error number the message
/// table has a text for.
bool IsToolExitStatus(int status);

/// Whether a message number has an entry of its own in the message table.
bool HasMessageEntry(unsigned message);

/// The lines a reader takes out of a file's bytes, one byte at a time: CR ends a line
/// and takes one LF after it along, a CR straight after an LF is an ordinary byte, NUL
/// is dropped (and forgets the LF before it), 0x1A ends the data unless it is data.
/// A file that holds only dropped bytes still gives one empty line.
std::vector<std::string> ReferenceLines(std::string_view bytes, bool marker_is_data);

/// The first `limit` bytes of a fuzz input section.
std::string_view Prefix(std::string_view bytes, size_t limit);

/// Splits `bytes` at every occurrence of `separator`.
std::vector<std::string_view> Split(std::string_view bytes, std::string_view separator);

}  // namespace incjoin::fuzz

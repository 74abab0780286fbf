// The service operations as the merge code invokes them.
//
// Each operation records where in the merge code it was invoked before it
// runs, so that a failure inside it reports that place in its failure address.
// The merge code itself never looks at an error: a failing operation ends the
// run.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>
#include <vector>

#include "services/console/console.h"
#include "services/files/file_layer.h"
#include "services/text/text.h"

namespace incjoin {

/// An invocation place in the merge code.
using Site = std::source_location;

/// The failure-address number of a place: a tag of its source file (1 to 15) and its line.
uint16_t PlaceNumber(std::string_view file, unsigned line);

/// The most entries an include list can have.
inline constexpr long kMaxListEntries = 16384;

/// The services of the merge code.
class Runtime {
 public:
  /// Operations over these services.
  Runtime(FileLayer& files, Console& console, StringMemory& memory)
      : files_(files), console_(console), memory_(memory) {}

  /// The lowest free file number.
  int FreeFile(Site site = Site::current());
  /// Opens a file or device.
  void Open(const Text& path, int number, Mode mode, Site site = Site::current());
  /// Closes a file; nothing for a number not in use.
  void Close(int number, Site site = Site::current());
  /// Whether a file open for reading has no data left.
  bool AtEnd(int number, Site site = Site::current());
  /// The length of an open file in bytes.
  int32_t Length(int number, Site site = Site::current());
  /// Reads the next line.
  Text ReadLine(int number, Site site = Site::current());
  /// Writes a line and its line end.
  void WriteLine(int number, const Text& line, Site site = Site::current());
  /// Deletes the files a path names.
  void Delete(const Text& path, Site site = Site::current());
  /// Error 55 when `path` names the same file as one of `others`.
  void RefuseSameFile(const Text& path, const std::vector<Text>& others,
                      Site site = Site::current());

  /// Prints a text item on the console.
  void Print(const Text& text, ItemEnd end, Site site = Site::current());
  /// Prints an integer item on the console.
  void PrintInteger(long value, ItemEnd end, Site site = Site::current());

  /// A text value of fixed bytes.
  Text Literal(std::string_view bytes, Site site = Site::current());
  /// The one-byte value of a code.
  Text Chr(int code, Site site = Site::current());
  /// a followed by b.
  Text Concat(const Text& a, const Text& b, Site site = Site::current());
  /// s with A to Z made lower case.
  Text Lower(const Text& s, Site site = Site::current());
  /// s without leading and trailing spaces.
  Text Trim(const Text& s, Site site = Site::current());
  /// s upper-cased and without leading and trailing spaces: the normalised line.
  Text Normalise(const Text& s, Site site = Site::current());
  /// The first `count` bytes of s.
  Text Left(const Text& s, int count, Site site = Site::current());
  /// The last `count` bytes of s.
  Text Right(const Text& s, int count, Site site = Site::current());
  /// An include list of `entries` empty paths; error 9 above kMaxListEntries, 7 without memory.
  std::vector<Text> CreateList(long entries, Site site = Site::current());

 private:
  /// The files and devices.
  FileLayer& files_;
  /// The console printer.
  Console& console_;
  /// The string memory.
  StringMemory& memory_;
};

}  // namespace incjoin

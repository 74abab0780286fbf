/*
 * Finds message texts by binary search in one constant table. The search needs strictly rising
 * numbers, which a static_assert checks, so a misplaced or doubled entry stops the build.
 * MessageText falls back to the entry for kUnprintableError, while HasMessage tells only whether
 * the number itself has an entry.
 */
#include "services/errors/messages.h"

#include "services/errors/fatal_error.h"

namespace incjoin {

namespace {

// `number` is the full message number, group byte included. `text` points to a string literal, so
// the pointers MessageText returns stay valid for the whole run.
struct Entry {
  uint16_t number;
  const char* text;
};

// Every text by its message number, the one place a text stands: the numbers the run uses by
// their names (error:: and message::), the others as numbers. Sorted by message number.
constexpr Entry kMessages[] = {
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {ErrorMessage(error::kIllegalFunctionCall), "Illegal function call"},
    {0x1006, "Overflow"},
    {ErrorMessage(error::kOutOfMemory), "Out of memory"},
    {ErrorMessage(error::kSubscriptOutOfRange), "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {ErrorMessage(error::kOutOfStringSpace), "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {ErrorMessage(error::kDeviceTimeout), "Device timeout"},
    {ErrorMessage(error::kDeviceFault), "Device fault"},
    {ErrorMessage(error::kOutOfPaper), "Out of paper"},
    {0x1027, "CASE ELSE expected"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {ErrorMessage(error::kBadFileNameOrNumber), "Bad file name or number"},
    {ErrorMessage(error::kFileNotFound), "File not found"},
    {ErrorMessage(error::kBadFileMode), "Bad file mode"},
    {ErrorMessage(error::kFileAlreadyOpen), "File already open"},
    {0x1038, "FIELD statement active"},
    {ErrorMessage(error::kDeviceIoError), "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {ErrorMessage(error::kDiskFull), "Disk full"},
    {ErrorMessage(error::kInputPastEndOfFile), "Input past end of file"},
    {0x103F, "Bad record number"},
    {ErrorMessage(error::kBadFileName), "Bad file name"},
    {ErrorMessage(error::kTooManyFiles), "Too many files"},
    {ErrorMessage(error::kDeviceUnavailable), "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {ErrorMessage(error::kPermissionDenied), "Permission denied"},
    {ErrorMessage(error::kDiskNotReady), "Disk not ready"},
    {ErrorMessage(error::kDiskMediaError), "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {ErrorMessage(error::kPathFileAccessError), "Path/File access error"},
    {ErrorMessage(error::kPathNotFound), "Path not found"},
    {message::kUnprintableError, "Unprintable error"},
    {message::kHitAnyKey, "Hit any key to return to system"},
    {message::kIn, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {message::kModule, "module "},
    {message::kAtAddress, " at address "},
    {0x800D, "*Break*"},
    {0x9000, "String space corrupt"},
    {0x9005, "Error in EXE file"},
    {0x9006, "STOP"},
    {0x9007, "Out of stack space"},
    {0x9400, "No line number in "},
    {0x9800, "Requires DOS 2.10 or later"},
    {message::kInitializationError, "Error during run-time initialization"},
    {message::kStartUpOutOfMemory, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
};

constexpr bool IsSorted() {
  for (size_t i = 1; i < sizeof kMessages / sizeof kMessages[0]; ++i) {
    // Equal neighbours are refused too: of two entries with one number, the search would return
    // whichever it met first.
    if (kMessages[i - 1].number >= kMessages[i].number) return false;
  }
  return true;
}
static_assert(IsSorted(), "the message table is sorted by number, each number once");

// Halves the range from low to high until the number is found or the range is empty. A middle
// entry that does not match is left out of the next range, so the range shrinks on every pass and
// the loop ends.
const Entry* EntryFor(uint16_t message) {
  int low = 0;
  // Signed on purpose: for a number below the first entry, such as 0x1001, high ends at -1, which
  // an unsigned index could not hold.
  int high = static_cast<int>(sizeof kMessages / sizeof kMessages[0]) - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (kMessages[middle].number == message) return &kMessages[middle];
    if (kMessages[middle].number < message) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return nullptr;
}

}  // namespace

// Error 60 is 0x103C, which has no entry, so the second search supplies "Unprintable error". That
// fallback entry must stay in the table, because its result is used without a further check.
const char* MessageText(uint16_t message) {
  const Entry* entry = EntryFor(message);
  if (entry == nullptr) entry = EntryFor(message::kUnprintableError);
  return entry->text;
}

// True for 0x10FF as well, since the fallback text is an entry like the others.
bool HasMessage(uint16_t message) { return EntryFor(message) != nullptr; }

}  // namespace incjoin

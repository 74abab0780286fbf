/*
 * Looks up message texts by number in a constant table. Both public functions go through the same
 * binary search, so a new entry must go in at its place in the number order, or the search can
 * miss it and others.
 */
#include "services/run/messages.h"

namespace incjoin {

namespace {

// The texts are string literals, so a pointer handed out stays valid for the whole run and is not
// the caller's to free.
struct Entry {
  uint16_t number;
  const char* text;
};

// Sorted by message number.
constexpr Entry kMessages[] = {
    {0x1002, "Syntax error"},
    {0x1003, "RETURN without GOSUB"},
    {0x1004, "Out of DATA"},
    {0x1005, "Illegal function call"},
    {0x1006, "Overflow"},
    {0x1007, "Out of memory"},
    {0x1009, "Subscript out of range"},
    {0x100A, "Duplicate definition"},
    {0x100B, "Division by zero"},
    {0x100D, "Type mismatch"},
    {0x100E, "Out of string space"},
    {0x1010, "String formula too complex"},
    {0x1013, "No RESUME"},
    {0x1014, "RESUME without error"},
    {0x1018, "Device timeout"},
    {0x1019, "Device fault"},
    {0x101B, "Out of paper"},
    {0x1027, "CASE ELSE expected"},
    {0x1028, "Variable required"},
    {0x1032, "FIELD overflow"},
    {0x1033, "Internal error"},
    {0x1034, "Bad file name or number"},
    {0x1035, "File not found"},
    {0x1036, "Bad file mode"},
    {0x1037, "File already open"},
    {0x1038, "FIELD statement active"},
    {0x1039, "Device I/O error"},
    {0x103A, "File already exists"},
    {0x103B, "Bad record length"},
    {0x103D, "Disk full"},
    {0x103E, "Input past end of file"},
    {0x103F, "Bad record number"},
    {0x1040, "Bad file name"},
    {0x1043, "Too many files"},
    {0x1044, "Device unavailable"},
    {0x1045, "Communication-buffer overflow"},
    {0x1046, "Permission denied"},
    {0x1047, "Disk not ready"},
    {0x1048, "Disk-media error"},
    {0x1049, "Advanced feature unavailable"},
    {0x104A, "Rename across disks"},
    {0x104B, "Path/File access error"},
    {0x104C, "Path not found"},
    {0x10FF, "Unprintable error"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9000, "String space corrupt"},
    {0x9005, "Error in EXE file"},
    {0x9006, "STOP"},
    {0x9007, "Out of stack space"},
    {0x9400, "No line number in "},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9801, "Error during run-time initialization"},
    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
};

// Gives nullptr for a number in a gap: 0x1008 falls between 0x1007 and 0x1009, so low passes high
// and the loop ends.
const Entry* Find(uint16_t message) {
  int low = 0;
  // Signed on purpose of the loop's end: for a number below the first entry, such as 0x1001, high
  // reaches -1.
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

const char* MessageText(uint16_t message) {
  const Entry* entry = Find(message);
  // The fallback entry must stay in the table, because its result is used without another check.
  // The parameter does not hide the namespace of the same name, since a name before :: is looked
  // up only among namespaces and types.
  if (entry == nullptr) entry = Find(message::kUnprintableError);
  return entry->text;
}

// Tells a real entry from the fallback text, which MessageText alone cannot: for 0x1008 this is
// false, while MessageText still returns "Unprintable error".
bool HasMessage(uint16_t message) { return Find(message) != nullptr; }

}  // namespace incjoin

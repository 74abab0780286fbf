// The message table: every text the run end prints, by message number.
//
// The high byte of a message number is its group: 0x10 error texts (the low
// byte is the error number), 0x80 fragments of the report and the prompt,
// 0x90 internal fatal errors, 0x98 start-up failures.
#pragma once

#include <cstdint>

namespace incjoin {

/// Message numbers of the fragments and of the errors outside group 0x10.
namespace message {
inline constexpr uint16_t kUnprintableError = 0x10FF;     ///< "Unprintable error"
inline constexpr uint16_t kHitAnyKey = 0x8007;            ///< "Hit any key to return to system"
inline constexpr uint16_t kIn = 0x8008;                   ///< " in "
inline constexpr uint16_t kOf = 0x8009;                   ///< " of "
inline constexpr uint16_t kLine = 0x800A;                 ///< "line "
inline constexpr uint16_t kModule = 0x800B;               ///< "module "
inline constexpr uint16_t kAtAddress = 0x800C;            ///< " at address "
inline constexpr uint16_t kBreak = 0x800D;                ///< "*Break*"
inline constexpr uint16_t kStringSpaceCorrupt = 0x9000;   ///< "String space corrupt"
inline constexpr uint16_t kErrorInExeFile = 0x9005;       ///< "Error in EXE file"
inline constexpr uint16_t kStop = 0x9006;                 ///< "STOP"
inline constexpr uint16_t kOutOfStackSpace = 0x9007;      ///< "Out of stack space"
inline constexpr uint16_t kNoLineNumberIn = 0x9400;       ///< "No line number in "
inline constexpr uint16_t kRequiresNewerSystem = 0x9800;  ///< "Requires DOS 2.10 or later"
inline constexpr uint16_t kInitializationError =
    0x9801;                                              ///< "Error during run-time initialization"
inline constexpr uint16_t kStartUpOutOfMemory = 0x9802;  ///< "Out of memory"
inline constexpr uint16_t kMemoryArenaError = 0x9803;    ///< "DOS memory-arena error"
inline constexpr uint16_t kFarHeapCorrupt = 0x9804;      ///< "Far heap corrupt"
}  // namespace message

/// The message group of a message number: its high byte.
inline constexpr int MessageGroup(uint16_t message) { return message >> 8; }

/// Whether a message number is a start-up failure (group 0x98): text alone, no prompt.
inline constexpr bool IsStartUpFailure(uint16_t message) { return MessageGroup(message) == 0x98; }

/// The text of a message number; "Unprintable error" when the table has no entry.
const char* MessageText(uint16_t message);

/// Whether the table has an entry of its own for the message number.
bool HasMessage(uint16_t message);

}  // namespace incjoin

// The message table: every text the run end prints, by message number.
//
// The high byte of a message number is its group: 0x10 error texts (the low
// byte is the error number), 0x80 fragments of the report and the prompt,
// 0x90 internal fatal errors, 0x98 start-up failures.
#pragma once

#include <cstdint>

namespace incjoin {

/// The message numbers outside group 0x10 that the run uses, and the fallback text's; their
/// texts stand in the message table (messages.cpp).
namespace message {
inline constexpr uint16_t kUnprintableError = 0x10FF;
inline constexpr uint16_t kHitAnyKey = 0x8007;
inline constexpr uint16_t kIn = 0x8008;
inline constexpr uint16_t kModule = 0x800B;
inline constexpr uint16_t kAtAddress = 0x800C;
inline constexpr uint16_t kInitializationError = 0x9801;
inline constexpr uint16_t kStartUpOutOfMemory = 0x9802;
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

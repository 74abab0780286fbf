// Fatal errors: how a failing service operation ends the run.
//
// A failing operation throws FatalError. Nothing catches it but the run frame,
// which reports it once and ends the run. The error carries the message number
// and the failure address: the place in the merge code whose service
// invocation was under way when the failure happened.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace incjoin {

/// The error numbers the service operations raise; their texts stand in the message table
/// (messages.cpp).
namespace error {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEndOfFile = 62;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace error

/// The message number that stands for an error number (1 to 255).
inline constexpr uint16_t ErrorMessage(int error_number) {
  return static_cast<uint16_t>(0x1000 + (error_number & 0xFF));
}

/// The two numbers that name where in the merge code a failing operation was invoked.
struct FailureAddress {
  /// The code unit that holds the merge code; the same for every place.
  uint16_t unit = 0;
  /// The invocation place within it; the same for the same place in every run.
  uint16_t place = 0;
};

/// The first number of every failure address.
inline constexpr uint16_t kMergeCodeUnit = 0x1F3C;

/// The second number of the address of a failure of the run frame's own step that takes the
/// working directory's lock. The places of the merge code all begin with the digit of their
/// merge unit (1 to 4), so none of them is this one, nor 0, which is no place yet.
inline constexpr uint16_t kDirectoryLockPlace = 0x0001;

/// What the diagnostic line after a report says of a failure, filled in on the way up from
/// where the failure is known; nothing of it is made before a failure.
struct FailureContext {
  /// What failed, with the file concerned: "opening include file 'a.bi' (incJoin.dat line 3)".
  std::string what;
  /// The likely cause when one is known: "it is a directory".
  std::string cause;
  /// The place in a file the failure is about, when there is one: "lib/mouse.bi:12". The
  /// diagnostic line then begins with it, as compilers print a place.
  std::string where;
};

/// A failed operation, from the throw to the one report at the top of the run.
class FatalError : public std::exception {
 public:
  /// An error of message group 0x10 (error numbers 1 to 255), at no place yet (see SetPlace).
  static FatalError ForError(int error_number);
  /// Any message number, at no place yet.
  explicit FatalError(uint16_t message);

  /// The message number: 0x1000 plus the error number for ordinary errors.
  uint16_t message() const { return message_; }
  /// The error number (the low byte of the message number).
  int error_number() const { return message_ & 0xFF; }
  /// Where the failing operation was invoked.
  FailureAddress address() const { return address_; }
  /// The place of the merge code whose operation failed, given on the failure's way up by the
  /// operation that meets it first; a place given already stays.
  void SetPlace(uint16_t place) {
    if (address_.place == 0) address_.place = place;
  }
  /// A short description for diagnostics outside the run frame.
  const char* what() const noexcept override;
  /// What the diagnostics say of the failure (empty until someone fills it in).
  const FailureContext& context() const { return context_; }
  /// The same, for the code that knows more of it.
  FailureContext& context() { return context_; }

 private:
  uint16_t message_;
  FailureAddress address_;
  FailureContext context_;
};

/// A caught SIGINT or SIGTERM on its way from the call it stopped to the run frame. It is no
/// error: nothing reports it, and the run ends as interrupted.
class Interruption : public std::exception {
 public:
  /// For diagnostics outside the run frame.
  const char* what() const noexcept override { return "interrupted"; }
};

/// Ends the operation under way with error number `error_number`.
[[noreturn]] void RaiseError(int error_number);
/// The same, with the likely cause for the diagnostic line ("" for none known).
[[noreturn]] void RaiseError(int error_number, const std::string& cause);

}  // namespace incjoin

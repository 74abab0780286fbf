/*
 * Builds the exception that carries a message number up the stack, and throws it for an error
 * number.
 */
#include "services/errors/fatal_error.h"

#include "services/errors/messages.h"

namespace incjoin {

// Place 0 means none yet, so the first nonzero SetPlace on the way up wins.
FatalError::FatalError(uint16_t message)
    : message_(message), address_(FailureAddress{kMergeCodeUnit, 0}) {}

FatalError FatalError::ForError(int error_number) { return FatalError(ErrorMessage(error_number)); }

const char* FatalError::what() const noexcept { return MessageText(message_); }

void RaiseError(int error_number) { throw FatalError::ForError(error_number); }

void RaiseError(int error_number, const std::string& cause) {
  FatalError failure = FatalError::ForError(error_number);
  failure.context().cause = cause;
  throw failure;
}

}  // namespace incjoin

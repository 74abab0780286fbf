/*
 * Carries out the merge code's service calls by forwarding each to the file layer, the console or
 * the text functions over the string memory. Nearly all go through Guarded, which stores the
 * place, runs the lambda and, on a failure, adds the place and the file concerned before throwing
 * on. Results come back by return value, so a caller sees either a finished operation or an
 * exception, and no error codes to test.
 */
#include "merge/runtime.h"

#include <new>

#include "services/errors/fatal_error.h"

namespace incjoin {

// Only stores the place; without Guarded, nothing is added here to an error on its way up.
int Runtime::FreeFile(Place place) {
  Record(place);
  return files_.NextFreeNumber();
}

// Both the number and the path go to Guarded, so a failure can be described by the name that was
// asked for.
void Runtime::Open(Place place, const Text& path, int number, Mode mode) {
  Guarded(place, number, &path, [&] { files_.Open(path.view(), number, mode); });
}

void Runtime::OpenOwn(Place place, const Text& path, int number, Mode mode) {
  Guarded(place, number, &path, [&] { files_.Open(path.view(), number, mode, FileOwner::kRun); });
}

// The diagnostics are told before the file layer lets go of the number, and before this place is
// recorded.
void Runtime::Close(Place place, int number) {
  diagnostics_.Closing(place, number);
  Guarded(place, number, nullptr, [&] { files_.Close(number); });
}

bool Runtime::AtEnd(Place place, int number) {
  return Guarded(place, number, nullptr, [&] { return files_.EndOfFile(number) != 0; });
}

int32_t Runtime::FileLength(Place place, int number) {
  return Guarded(place, number, nullptr, [&] { return files_.FileLength(number); });
}

Text Runtime::ReadLine(Place place, int number) {
  return Guarded(place, number, nullptr, [&] { return files_.ReadLine(number); });
}

// No service call is made here, so there is nothing to guard: the error is built on the spot, and
// its context comes from the caller's `where` and `what` instead of from Describe.
void Runtime::Fail(Place place, int error_number, const std::string& where,
                   const std::string& what) {
  Record(place);
  FatalError failure = FatalError::ForError(error_number);
  failure.SetPlace(static_cast<uint16_t>(place));
  failure.context().where = where;
  failure.context().what = what;
  throw failure;
}

// Number 0 goes with a path here: no file is open, and the path alone tells the diagnostics which
// file is meant.
void Runtime::Delete(Place place, const Text& path) {
  Guarded(place, 0, &path, [&] { files_.Delete(path.view()); });
}

void Runtime::DeleteOwn(Place place, const Text& path) {
  Guarded(place, 0, &path, [&] { files_.DeleteOwn(path.view()); });
}

bool Runtime::IsRegularFile(Place place, int number) {
  return Guarded(place, number, nullptr, [&] { return files_.IsRegularFile(number); });
}

void Runtime::RefuseOpenSameFile(Place place, int number, const std::vector<Text>& others,
                                 const std::vector<Text>& more) {
  Guarded(place, number, nullptr, [&] { files_.RefuseOpenSameFile(number, others, more); });
}

// A failure is described as one of `again`, the later opening, not of `number`.
void Runtime::RequireSameFile(Place place, int number, int again) {
  Guarded(place, again, nullptr, [&] { files_.RequireSameFile(number, again); });
}

void Runtime::Rewind(Place place, int number) {
  Guarded(place, number, nullptr, [&] { files_.Rewind(number); });
}

void Runtime::LockOutput(Place place, int number) {
  Guarded(place, number, nullptr, [&] { files_.LockOutput(number); });
}

void Runtime::RefuseWrittenFile(Place place, int number) {
  Guarded(place, number, nullptr, [&] { files_.RefuseWrittenFile(number); });
}

void Runtime::RefuseSameFile(Place place, const Text& path, const std::vector<Text>& others,
                             const Text& also) {
  Guarded(place, 0, &path, [&] { files_.RefuseSameFile(path.view(), others, also.view()); });
}

void Runtime::RefuseSameFile(Place place, const Text& path, const std::vector<Text>& others) {
  Guarded(place, 0, &path, [&] { files_.RefuseSameFile(path.view(), others); });
}

// Number 0 and no path: a failure of a console or text operation concerns no file.
void Runtime::Print(Place place, const Text& text, ItemEnd end) {
  Guarded(place, 0, nullptr, [&] { console_.PrintText(text.view(), end); });
}

// The console takes an int, so `value` has to lie in int's range even where long is wider.
void Runtime::PrintInteger(Place place, long value, ItemEnd end) {
  Guarded(place, 0, nullptr, [&] { console_.PrintInteger(static_cast<int>(value), end); });
}

Text Runtime::Literal(Place place, std::string_view bytes) {
  return Guarded(place, 0, nullptr, [&] { return Text(memory_, bytes); });
}

Text Runtime::Chr(Place place, int code) {
  return Guarded(place, 0, nullptr, [&] { return CharacterFromCode(memory_, code); });
}

// The qualified name is needed: inside the class, plain Concat finds this member, which hides the
// function of the namespace.
Text Runtime::Concat(Place place, const Text& a, const Text& b) {
  return Guarded(place, 0, nullptr, [&] { return incjoin::Concat(a, b); });
}

Text Runtime::Lower(Place place, const Text& s) {
  return Guarded(place, 0, nullptr, [&] { return LowerCase(s); });
}

Text Runtime::Trim(Place place, const Text& s) {
  return Guarded(place, 0, nullptr, [&] { return TrimLeft(TrimRight(s)); });
}

// The room test keeps error 14 although no copy is made. With 80 bytes as the largest value, a
// line of 80 passes and one of 81 fails. LongestLineBeside works out the same need in advance for
// PassLines, so the two must change together.
NormalisedHead Runtime::Normalise(Place place, const Text& s) {
  return Guarded(place, 0, nullptr, [&] {
    // The copy would take a block as long as s (trimming keeps the block), none when s is empty.
    if (!s.empty() && memory_.LargestValue() < static_cast<size_t>(s.size())) {
      RaiseError(error::kOutOfStringSpace);
    }
    return HeadOf(s.view());
  });
}

Text Runtime::Left(Place place, const Text& s, int count) {
  return Guarded(place, 0, nullptr, [&] { return LeftPart(s, count); });
}

Text Runtime::Right(Place place, const Text& s, int count) {
  return Guarded(place, 0, nullptr, [&] { return RightPart(s, count); });
}

// A count of 16384 is accepted and 16385 gives error 9, before any memory is asked for.
std::vector<Text> Runtime::CreateList(Place place, long entries) {
  return Guarded(place, 0, nullptr, [&] {
    if (entries > kMaxListEntries) RaiseError(error::kSubscriptOutOfRange);
    try {
      // The control-file line of each entry, for the diagnostics.
      notes().include_lines.assign(static_cast<size_t>(entries), 0);
      // The notes get one zero per entry, matching the list index for index. Both allocations
      // stand inside the try, so either one running out of memory ends as error 7.
      return std::vector<Text>(static_cast<size_t>(entries));
    } catch (const std::bad_alloc&) {
      RaiseError(error::kOutOfMemory);
    }
  });
}

}  // namespace incjoin

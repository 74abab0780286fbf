#include "merge/runtime.h"

#include <new>

#include "services/run/fatal_error.h"

namespace incjoin {

int Runtime::FreeFile(Place place) {
  At(place);
  return files_.NextFreeNumber();
}

void Runtime::Open(Place place, const Text& path, int number, Mode mode) {
  At(place);
  files_.Open(path.view(), number, mode);
}

void Runtime::OpenOwn(Place place, const Text& path, int number, Mode mode) {
  At(place);
  files_.Open(path.view(), number, mode, FileOwner::kRun);
}

void Runtime::Close(Place place, int number) {
  At(place);
  files_.Close(number);
}

bool Runtime::AtEnd(Place place, int number) {
  At(place);
  return files_.EndOfFile(number) != 0;
}

int32_t Runtime::Length(Place place, int number) {
  At(place);
  return files_.Length(number);
}

Text Runtime::ReadLine(Place place, int number) {
  At(place);
  return files_.ReadLine(number);
}

void Runtime::Delete(Place place, const Text& path) {
  At(place);
  files_.Delete(path.view());
}

void Runtime::RefuseSameFile(Place place, const Text& path, const std::vector<Text>& others,
                             const Text& also) {
  At(place);
  files_.RefuseSameFile(path.view(), others, also.view());
}

void Runtime::RefuseSameFile(Place place, const Text& path, const std::vector<Text>& others) {
  At(place);
  files_.RefuseSameFile(path.view(), others);
}

void Runtime::Print(Place place, const Text& text, ItemEnd end) {
  At(place);
  console_.PrintText(text.view(), end);
}

void Runtime::PrintInteger(Place place, long value, ItemEnd end) {
  At(place);
  console_.PrintInteger(static_cast<int>(value), end);
}

Text Runtime::Literal(Place place, std::string_view bytes) {
  At(place);
  return Text(memory_, bytes);
}

Text Runtime::Chr(Place place, int code) {
  At(place);
  return CharacterFromCode(memory_, code);
}

Text Runtime::Concat(Place place, const Text& a, const Text& b) {
  At(place);
  return incjoin::Concat(a, b);
}

Text Runtime::Lower(Place place, const Text& s) {
  At(place);
  return LowerCase(s);
}

Text Runtime::Trim(Place place, const Text& s) {
  At(place);
  return TrimLeft(TrimRight(s));
}

NormalisedHead Runtime::Normalise(Place place, const Text& s) {
  At(place);
  // The copy would take a block as long as s (trimming keeps the block), none when s is empty.
  if (!s.empty() && memory_.LargestValue() < static_cast<size_t>(s.size())) {
    RaiseError(error::kOutOfStringSpace);
  }
  return HeadOf(s.view());
}

Text Runtime::Left(Place place, const Text& s, int count) {
  At(place);
  return LeftPart(s, count);
}

Text Runtime::Right(Place place, const Text& s, int count) {
  At(place);
  return RightPart(s, count);
}

std::vector<Text> Runtime::CreateList(Place place, long entries) {
  At(place);
  if (entries > kMaxListEntries) RaiseError(error::kSubscriptOutOfRange);
  try {
    return std::vector<Text>(static_cast<size_t>(entries));
  } catch (const std::bad_alloc&) {
    RaiseError(error::kOutOfMemory);
  }
}

}  // namespace incjoin

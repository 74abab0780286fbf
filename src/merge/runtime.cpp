#include "merge/runtime.h"

#include <new>

#include "services/run/fatal_error.h"

namespace incjoin {

namespace {

void At(const Site& site) { SetCallPlace(PlaceNumber(site.file_name(), site.line())); }

}  // namespace

uint16_t PlaceNumber(std::string_view file, unsigned line) {
  // The file's tag in the high four bits keeps the places of the merge units apart.
  size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  uint16_t tag = static_cast<uint16_t>(hash % 15 + 1);
  return static_cast<uint16_t>(tag << 12 | (line & 0x0FFF));
}

int Runtime::FreeFile(Site site) {
  At(site);
  return files_.NextFreeNumber();
}

void Runtime::Open(const Text& path, int number, Mode mode, Site site) {
  At(site);
  files_.Open(path.view(), number, mode);
}

void Runtime::Close(int number, Site site) {
  At(site);
  files_.Close(number);
}

bool Runtime::AtEnd(int number, Site site) {
  At(site);
  return files_.EndOfFile(number) != 0;
}

int32_t Runtime::Length(int number, Site site) {
  At(site);
  return files_.Length(number);
}

Text Runtime::ReadLine(int number, Site site) {
  At(site);
  return files_.ReadLine(number);
}

void Runtime::WriteLine(int number, const Text& line, Site site) {
  At(site);
  files_.WriteLine(number, line.view());
}

void Runtime::Delete(const Text& path, Site site) {
  At(site);
  files_.Delete(path.view());
}

void Runtime::RefuseSameFile(const Text& path, const std::vector<Text>& others, Site site) {
  At(site);
  files_.RefuseSameFile(path.view(), others);
}

void Runtime::Print(const Text& text, ItemEnd end, Site site) {
  At(site);
  console_.PrintText(text.view(), end);
}

void Runtime::PrintInteger(long value, ItemEnd end, Site site) {
  At(site);
  console_.PrintInteger(static_cast<int>(value), end);
}

Text Runtime::Literal(std::string_view bytes, Site site) {
  At(site);
  return Text(memory_, bytes);
}

Text Runtime::Chr(int code, Site site) {
  At(site);
  return CharacterFromCode(memory_, code);
}

Text Runtime::Concat(const Text& a, const Text& b, Site site) {
  At(site);
  return incjoin::Concat(a, b);
}

Text Runtime::Lower(const Text& s, Site site) {
  At(site);
  return LowerCase(s);
}

Text Runtime::Trim(const Text& s, Site site) {
  At(site);
  return TrimLeft(TrimRight(s));
}

Text Runtime::Normalise(const Text& s, Site site) {
  At(site);
  return TrimLeft(TrimRight(UpperCase(s)));
}

Text Runtime::Left(const Text& s, int count, Site site) {
  At(site);
  return LeftPart(s, count);
}

Text Runtime::Right(const Text& s, int count, Site site) {
  At(site);
  return RightPart(s, count);
}

std::vector<Text> Runtime::CreateList(long entries, Site site) {
  At(site);
  if (entries > kMaxListEntries) RaiseError(error::kSubscriptOutOfRange);
  try {
    return std::vector<Text>(static_cast<size_t>(entries));
  } catch (const std::bad_alloc&) {
    RaiseError(error::kOutOfMemory);
  }
}

}  // namespace incjoin

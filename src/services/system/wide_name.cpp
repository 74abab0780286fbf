#include "services/system/wide_name.h"

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

#include "services/text/ascii.h"
#include "services/text/cp437.h"

namespace incjoin {

namespace {

// The reparse tags of a symbolic link and of a junction (a directory's mount point), by their
// names in the system's headers.
constexpr uint32_t kSymlinkTag = 0xA000000C;
constexpr uint32_t kMountPointTag = 0xA0000003;
#ifdef _WIN32
static_assert(kSymlinkTag == IO_REPARSE_TAG_SYMLINK &&
              kMountPointTag == IO_REPARSE_TAG_MOUNT_POINT);
#endif
// The tag, the length of the data after these eight bytes, and two bytes kept free.
constexpr size_t kReparseHeader = 8;
// Where the names start after the header: a link's offsets, lengths and flags; a junction's
// offsets and lengths.
constexpr size_t kSymlinkNames = kReparseHeader + 12;
constexpr size_t kMountPointNames = kReparseHeader + 8;

// The little-endian number of `size` bytes at `at`.
uint32_t LittleEndian(std::string_view data, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(data[at + i]);
  return value;
}

// The UTF-16 name of `length` bytes at `offset` in `names`; false when it does not lie there.
bool ReparseName(std::string_view names, size_t offset, size_t length, std::u16string* name) {
  if (offset % 2 != 0 || length % 2 != 0 || offset > names.size() ||
      length > names.size() - offset) {
    return false;
  }
  name->clear();
  for (size_t at = offset; at < offset + length; at += 2) {
    name->push_back(static_cast<char16_t>(LittleEndian(names, at, 2)));
  }
  return true;
}

// A substitute name as a path the user would write: without "\??\" (the system's namespace of
// drives and devices), a network path with its two separators.
std::u16string_view UserPath(std::u16string_view substitute, std::u16string* network) {
  if (substitute.substr(0, 8) == u"\\??\\UNC\\") {
    *network = u"\\\\";
    network->append(substitute.substr(8));
    return *network;
  }
  if (substitute.substr(0, 4) == u"\\??\\") return substitute.substr(4);
  return substitute;
}

// The length of the valid UTF-8 sequence at the start of `bytes` and its code point, or 0.
size_t DecodeUtf8(std::string_view bytes, char32_t* code) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

void AppendUtf16(char32_t code, std::u16string* out) {
  if (code < 0x10000) {
    out->push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

void AppendComponent(std::string_view component, std::u16string* out) {
  if (IsValidUtf8(component)) {
    while (!component.empty()) {
      char32_t code = 0;
      size_t length = DecodeUtf8(component, &code);
      AppendUtf16(code, out);
      component.remove_prefix(length);
    }
  } else {
    for (char c : component) {
      unsigned char byte = static_cast<unsigned char>(c);
      out->push_back(byte < 0x80 ? byte : Cp437Glyph(byte));
    }
  }
}

void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    char32_t code = 0;
    size_t length = DecodeUtf8(bytes, &code);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::u16string WideName(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t start = 0;
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && !IsPathSeparator(bytes[i])) continue;
    AppendComponent(bytes.substr(start, i - start), &out);
    if (i < bytes.size()) out.push_back(static_cast<char16_t>(bytes[i]));
    start = i + 1;
  }
  return out;
}

std::string NameBytes(std::u16string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    char32_t code = name[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    AppendUtf8(code, &out);
  }
  return out;
}

bool LinkTextOfReparseData(std::string_view data, std::string* text) {
  if (data.size() < kReparseHeader) return false;
  uint32_t tag = LittleEndian(data, 0, 4);
  size_t names_start = tag == kSymlinkTag      ? kSymlinkNames
                       : tag == kMountPointTag ? kMountPointNames
                                               : 0;
  size_t end = kReparseHeader + LittleEndian(data, 4, 2);
  if (names_start == 0 || end < names_start || end > data.size()) return false;
  std::string_view names = data.substr(names_start, end - names_start);
  std::u16string substitute;
  std::u16string print;
  if (!ReparseName(names, LittleEndian(data, 8, 2), LittleEndian(data, 10, 2), &substitute) ||
      !ReparseName(names, LittleEndian(data, 12, 2), LittleEndian(data, 14, 2), &print)) {
    return false;
  }
  std::u16string network;
  std::u16string_view shown = print.empty() ? UserPath(substitute, &network) : print;
  if (shown.empty()) return false;
  *text = NameBytes(shown);
  return true;
}

}  // namespace incjoin

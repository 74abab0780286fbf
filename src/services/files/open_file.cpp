#include "services/files/open_file.h"

#include "services/run/fatal_error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace incjoin {

bool FileKind::AtEnd(OpenFile&) { Lacks(); }
int64_t FileKind::Length(OpenFile&) { Lacks(); }
size_t FileKind::Fill(OpenFile&) { Lacks(); }
bool FileKind::WriteOut(OpenFile&, const unsigned char*, size_t) { Lacks(); }
void FileKind::WriteLine(OpenFile&, std::string_view) { Lacks(); }
void FileKind::Close(OpenFile&) {}

void FileKind::Lacks() const { RaiseError(missing_error_); }

}  // namespace incjoin

namespace incjoin {

namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;

// Whether the line reader decides on this byte.
bool IsSpecial(unsigned char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == 0 || byte == kEndOfFileMarker;
}

// The bit mask of the bytes the line reader decides on among the 16 bytes at `bytes`.
#if defined(__SSE2__)
uint64_t SpecialMask16(const unsigned char* bytes) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  __m128i hits = _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kCarriageReturn))),
                   _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kLineFeed)))),
      _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_setzero_si128()),
                   _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(kEndOfFileMarker)))));
  return static_cast<uint32_t>(_mm_movemask_epi8(hits));
}
#else
uint64_t SpecialMask16(const unsigned char* bytes) {
  uint64_t mask = 0;
  for (int i = 0; i < 16; ++i) {
    if (IsSpecial(bytes[i])) mask |= uint64_t{1} << i;
  }
  return mask;
}
#endif

// Marks the bytes of the block the line reader decides on, a word of 64 at a time; the words
// past `held` keep old marks, which the reader never looks at.
void MarkSpecialBytes(OpenFile& file) {
  const unsigned char* block = file.block;
  size_t i = 0;
  for (; i + 64 <= file.held; i += 64) {
    file.special[i / 64] = SpecialMask16(block + i) | SpecialMask16(block + i + 16) << 16 |
                           SpecialMask16(block + i + 32) << 32 |
                           SpecialMask16(block + i + 48) << 48;
  }
  if (i == file.held) return;
  uint64_t word = 0;
  for (; i + 16 <= file.held; i += 16) word |= SpecialMask16(block + i) << (i % 64);
  for (; i < file.held; ++i) {
    if (IsSpecial(block[i])) word |= uint64_t{1} << (i % 64);
  }
  file.special[(file.held - 1) / 64] = word;
}

}  // namespace

bool RefillBlock(OpenFile& file) {
  size_t got = file.kind->Fill(file);
  if (got == 0) {
    file.end_of_data = true;
    return false;
  }
  file.held = got;
  file.consumed = 0;
  MarkSpecialBytes(file);
  return true;
}

}  // namespace incjoin

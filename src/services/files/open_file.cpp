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

// Marks the bytes of the block the line reader decides on, sixteen at a time where the
// processor can.
void MarkSpecialBytes(OpenFile& file) {
  for (uint64_t& word : file.special) word = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i carriage_return = _mm_set1_epi8(static_cast<char>(kCarriageReturn));
  const __m128i line_feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const __m128i marker = _mm_set1_epi8(static_cast<char>(kEndOfFileMarker));
  const __m128i nul = _mm_setzero_si128();
  for (; i + 16 <= file.held; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(file.block + i));
    __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriage_return), _mm_cmpeq_epi8(bytes, line_feed)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, marker)));
    uint64_t mask = static_cast<uint32_t>(_mm_movemask_epi8(hits));
    file.special[i / 64] |= mask << (i % 64);
  }
#endif
  for (; i < file.held; ++i) {
    unsigned char byte = file.block[i];
    if (byte == kCarriageReturn || byte == kLineFeed || byte == 0 || byte == kEndOfFileMarker) {
      file.special[i / 64] |= uint64_t{1} << (i % 64);
    }
  }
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

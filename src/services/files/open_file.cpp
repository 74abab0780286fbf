#include "services/files/open_file.h"

#include <cstring>

#include "services/errors/fatal_error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace incjoin {

bool FileKind::AtEnd(OpenFile&) { Lacks(); }
int64_t FileKind::FileLength(OpenFile&) { Lacks(); }
size_t FileKind::Fill(OpenFile&, size_t) { Lacks(); }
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

// Marks the bytes from `i`, where the last 64 bytes of the block's bytes fall short of a word,
// up to `held`.
void MarkLastWord(OpenFile& file, size_t i) {
  if (i == file.held) return;
  const unsigned char* block = file.block;
  uint64_t word = 0;
  for (; i + 16 <= file.held; i += 16) word |= SpecialMask16(block + i) << (i % 64);
  for (; i < file.held; ++i) {
    if (IsSpecial(block[i])) word |= uint64_t{1} << (i % 64);
  }
  file.special[(file.held - 1) / 64] = word;
}

// Marks the bytes of the block the line reader decides on from `from` (a multiple of 64), a
// word of 64 at a time; the words past `held` keep old marks, which the reader never looks at.
void MarkSpecialBytesBy16(OpenFile& file, size_t from) {
  const unsigned char* block = file.block;
  size_t i = from;
  for (; i + 64 <= file.held; i += 64) {
    file.special[i / 64] = SpecialMask16(block + i) | SpecialMask16(block + i + 16) << 16 |
                           SpecialMask16(block + i + 32) << 32 |
                           SpecialMask16(block + i + 48) << 48;
  }
  MarkLastWord(file, i);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same marks 32 bytes at a time, on processors with AVX2. Each byte's low four bits pick
// the one byte below 0x20 of the special ones that has them (0x00, LF or CR; 0xFF for the
// others), which matches the byte only when it is that one; 0x1A is compared on its own.
// Bytes from 0x80 up look up 0x00 and match nothing.
__attribute__((target("avx2"))) uint64_t SpecialMask32(const unsigned char* bytes) {
  const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i by_low_bits = _mm256_setr_epi8(
      0, -1, -1, -1, -1, -1, -1, -1, -1, -1, kLineFeed, -1, -1, kCarriageReturn, -1, -1, 0, -1, -1,
      -1, -1, -1, -1, -1, -1, -1, kLineFeed, -1, -1, kCarriageReturn, -1, -1);
  const __m256i hits = _mm256_or_si256(
      _mm256_cmpeq_epi8(_mm256_shuffle_epi8(by_low_bits, chunk), chunk),
      _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(static_cast<char>(kEndOfFileMarker))));
  return static_cast<uint32_t>(_mm256_movemask_epi8(hits));
}

__attribute__((target("avx2"))) void MarkSpecialBytesBy32(OpenFile& file, size_t from) {
  const unsigned char* block = file.block;
  size_t i = from;
  for (; i + 64 <= file.held; i += 64) {
    file.special[i / 64] = SpecialMask32(block + i) | SpecialMask32(block + i + 32) << 32;
  }
  MarkLastWord(file, i);
}

void MarkSpecialBytes(OpenFile& file, size_t from) {
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    MarkSpecialBytesBy32(file, from);
  } else {
    MarkSpecialBytesBy16(file, from);
  }
}
#else
void MarkSpecialBytes(OpenFile& file, size_t from) { MarkSpecialBytesBy16(file, from); }
#endif

}  // namespace

bool RefillBlock(OpenFile& file) {
  // The system has told the end already (see RefillBehind): it is not asked again.
  size_t got = file.drained ? 0 : file.kind->Fill(file, 0);
  if (got == 0) {
    file.end_of_data = true;
    return false;
  }
  file.held = got;
  file.consumed = 0;
  MarkSpecialBytes(file, 0);
  return true;
}

bool RefillBehind(OpenFile& file) {
  // The bytes left move to end where the next block begins, at the first multiple of 64 that
  // has room for them: the words of marks below it are all clear, and the block is marked a
  // whole word at a time.
  const size_t left = file.held - file.consumed;
  const size_t start = (left + 63) / 64 * 64;
  std::memmove(file.block + start - left, file.block + file.consumed, left);
  const size_t got = file.kind->Fill(file, start);
  file.consumed = start - left;
  file.held = start + got;
  // The words below the block's (at most eight) are cleared, those of the block marked.
  std::memset(file.special, 0, kBlockSize / 64 * sizeof file.special[0]);
  if (got == 0) {
    if (left == 0) file.end_of_data = true;
    file.drained = true;
    return false;
  }
  MarkSpecialBytes(file, start);
  return true;
}

}  // namespace incjoin

// The file layer's loops over the lines of a block: PassLines, CopyLines and WriteLine move a
// line with no allocation and no call per line. They are inline, as members defined in the class
// would be, so that the run's routes compile into them; only file_layer.h includes this file.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "services/files/file_layer.h"

namespace incjoin {

template <typename Route, typename Before>
inline PassedLines FileLayer::PassLines(int from, int first, int second, size_t longest,
                                        Route&& route, Before&& before) {
  OpenFile* in = MutableEntry(from);
  OpenFile* to_first = MutableEntry(first);
  OpenFile* to_second = MutableEntry(second);
  if (in == nullptr || in->mode != Mode::kInput || IsDevice(*in) || in->end_of_data ||
      in->transfer != Transfer::kBlocks || !IsBlockWriter(to_first) || !IsBlockWriter(to_second))
    return PassedLines();
  // The state of the loop is kept in locals whose address is never taken, so that it can
  // stay in registers from line to line.
  long lines = 0;
  long to_second_lines = 0;
  bool ended = false;
  const unsigned char* const block = in->block;
  size_t held = in->held;
  size_t at = in->consumed;
  for (;;) {
    const size_t stop = SpecialByteFrom(*in, at);
    if (stop == held) {
      const bool more = ReadOnBehind(*in, from, longest, at, before);
      at = in->consumed;
      held = in->held;
      if (!more) break;
      continue;
    }
    // The line ends at a CR whose next byte is in the block too (an LF there is taken
    // along), or for a file read for LF line ends at an LF; anything else is for ReadLine.
    if (stop + 1 == held) break;
    size_t next = stop + 1;
    if (block[stop] == '\r') {
      next += block[next] == '\n';
    } else if (block[stop] != '\n' || !in->line_feed_ends_line) {
      break;
    }
    const size_t size = stop - at;
    if (size > longest) break;
    const char* bytes = reinterpret_cast<const char*>(block + at);
    const LineRoute where = route(std::string_view(bytes, size));
    if (where == LineRoute::kStop) break;
    // Only a route that holds lines takes them and hands them back.
    constexpr bool kHolds = requires { route.TakeHeld(); };
    if (kHolds && where == LineRoute::kTaken) {
      at = next;
      ++lines;
      continue;
    }
    const bool to_second_file =
        where == LineRoute::kSecond || (kHolds && where == LineRoute::kSecondAfterHeld);
    OpenFile* to = to_second_file ? to_second : to_first;
    const size_t put = where == LineRoute::kFirstAsEmpty ? 0 : size;
    at = next;
    if constexpr (kHolds) {
      if (where == LineRoute::kFirstAfterHeld || where == LineRoute::kSecondAfterHeld) {
        const std::string_view held = route.TakeHeld();
        if (kBlockSize - to->waiting >= held.size()) {
          std::memcpy(to->block + to->waiting, held.data(), held.size());
          to->waiting += held.size();
        } else {
          in->consumed = at;
          before(PassStep::kWriteOut, to->number);
          Put(*to, held.data(), held.size());
        }
      }
    }
    if (kBlockSize - to->waiting >= put + 2) {
      unsigned char* out = to->block + to->waiting;
      // A line with room for it in the slack past both blocks is copied in one fixed-size
      // move, the bytes after it with it; those past the line end are never written out.
      if (size <= kBlockSlack / 2) {
        std::memcpy(out, bytes, kBlockSlack / 2);
      } else if (size <= kBlockSlack) {
        std::memcpy(out, bytes, kBlockSlack);
      } else {
        std::memcpy(out, bytes, put);
      }
      out[put] = '\r';
      out[put + 1] = '\n';
      to->waiting += put + 2;
    } else {
      // The line is taken before it is written, as by ReadLine and WriteLine.
      in->consumed = at;
      before(PassStep::kWriteOut, to->number);
      PutLine(*to, bytes, put);
    }
    ++lines;
    to_second_lines += to_second_file;
    if (where == LineRoute::kFirstThenEnd) {
      ended = true;
      break;
    }
  }
  in->consumed = at;
  return PassedLines{lines, to_second_lines, ended};
}

template <typename Before>
inline void FileLayer::CopyLines(int from, int to, size_t longest, Before&& before) {
  OpenFile* in = MutableEntry(from);
  OpenFile* out = MutableEntry(to);
  if (in == nullptr || in->mode != Mode::kInput || IsDevice(*in) || in->end_of_data ||
      in->transfer != Transfer::kBlocks || !IsBlockWriter(out))
    return;
  const unsigned char* const block = in->block;
  size_t held = in->held;
  size_t at = in->consumed;
  // The lines from `run` to `at` are taken and not yet written: they are written as one.
  size_t run = at;
  auto write_run = [&] {
    const size_t size = at - run;
    in->consumed = at;
    if (kBlockSize - out->waiting >= size) {
      std::memcpy(out->block + out->waiting, block + run, size);
      out->waiting += size;
    } else {
      before(PassStep::kWriteOut, out->number);
      Put(*out, reinterpret_cast<const char*>(block + run), size);
    }
    run = at;
  };
  for (;;) {
    // The special bytes of the block are taken from their marks a word at a time: each must
    // be the CR of a CR LF, and the LF after it is dropped with it.
    size_t word = at / 64;
    uint64_t bits = in->special[word] & (~uint64_t{0} << at % 64);
    for (;;) {
      while (bits == 0 && (word + 1) * 64 < held) bits = in->special[++word];
      const size_t stop = word * 64 + static_cast<size_t>(std::countr_zero(bits));
      if (bits == 0 || stop >= held) break;  // marks past `held` are an earlier block's
      if (stop + 1 == held || block[stop] != '\r' || block[stop + 1] != '\n' ||
          stop - at > longest) {
        write_run();
        return;
      }
      at = stop + 2;
      bits &= bits - 1;
      if (stop % 64 != 63) {
        bits &= bits - 1;
      } else {
        bits = in->special[++word] & ~uint64_t{1};
      }
    }
    // The lines taken are written before the next block is read, as one by one.
    write_run();
    const bool more = ReadOnBehind(*in, from, longest, at, before);
    at = in->consumed;
    held = in->held;
    run = at;
    if (!more) break;
  }
  write_run();
}

inline void FileLayer::WriteLine(int number, std::string_view line) {
  OpenFile* file = const_cast<OpenFile*>(OpenEntry(number));
  size_t size = line.size();
  if (file == nullptr || !IsWriting(*file) || IsDevice(*file) ||
      TransferSize(*file) - file->waiting < size + 2) {
    WriteLineByParts(number, line);
    return;
  }
  // The line and its line end fit in the block: no write-out can fall between them.
  unsigned char* at = file->block + file->waiting;
  CopyBytes(at, line.data(), size);
  at[size] = '\r';
  at[size + 1] = '\n';
  file->waiting += size + 2;
}

template <typename Before>
inline bool FileLayer::ReadOnBehind(OpenFile& in, int from, size_t longest, size_t at,
                                    Before& before) {
  in.consumed = at;
  const size_t left = in.held - at;
  if (left > longest || left > kBlockSize || in.drained) return false;
  before(left == 0 ? PassStep::kReadNextBlock : PassStep::kReadRestOfLine, from);
  return RefillBehind(in);
}

inline size_t FileLayer::SpecialByteFrom(const OpenFile& file, size_t at) {
  const size_t word = at / 64;
  const uint64_t here = file.special[word] & (~uint64_t{0} << at % 64);
  const uint64_t after = file.special[word + 1];
  size_t stop = here != 0 ? word * 64 + static_cast<size_t>(std::countr_zero(here))
                          : word * 64 + 64 + static_cast<size_t>(std::countr_zero(after));
  if ((here | after) == 0) stop = NextSpecialByte(file, at);
  return stop < file.held ? stop : file.held;  // marks past `held` are an earlier block's
}

inline bool FileLayer::IsBlockWriter(const OpenFile* file) {
  return file != nullptr && IsWriting(*file) && !IsDevice(*file) &&
         file->transfer == Transfer::kBlocks;
}

}  // namespace incjoin

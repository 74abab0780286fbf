// One entry of the open-file table, and the kinds of file that reach the
// system through their own fixed table of operations.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "services/files/path.h"

namespace incjoin {

/// The modes a file is opened in.
enum class Mode { kInput, kOutput, kAppend, kBinary };

/// Whose file an open reaches.
enum class FileOwner {
  /// A file of the user's: a symbolic link at its path is followed.
  kUser,
  /// A file the run makes for itself and never reaches through a link: the spill file
  /// merging.ok, or a section file of a modern merge, each holding lines until the end. Opening
  /// it for output removes a symbolic link, or a file that has other names too, at its path and
  /// makes a new file there, so the file such a name led to is never opened; the other modes
  /// refuse such a path (error 75). Under --atomic and --check its temporary file stands for it.
  kRun,
};

/// The block through which a disk file is read and written.
inline constexpr size_t kBlockSize = 512;
/// The bytes past the end of a file's block that may be read and written with no meaning, so
/// that a short line can be moved in one fixed-size copy.
inline constexpr size_t kBlockSlack = 128;
/// The byte that ends a file's data for every reader.
inline constexpr unsigned char kEndOfFileMarker = 0x1A;

/// Whether a mode writes (output and appending).
inline bool IsWritingMode(Mode mode) { return mode == Mode::kOutput || mode == Mode::kAppend; }

class FileKind;

/// How the block of an open file is handed to and taken from the system.
enum class Transfer {
  /// 512 bytes at a time: files of the file system.
  kBlocks,
  /// Each byte at once: the system's character devices, the keyboard and the serial ports.
  kBytes,
};

/// What a file of the file system keeps of its own.
struct DiskState {
  /// The identity path it was opened by.
  std::string identity;
  /// The volume that holds it and its number there (see FileStatus): the same file under any
  /// name.
  uint64_t volume = 0;
  /// The file's number on the volume.
  uint64_t file_id = 0;
  /// What kind of file it is.
  FileStatus::Kind kind = FileStatus::kOther;
  /// Reading: the bytes taken from the system so far.
  int64_t bytes_read = 0;
  /// Reading: the first bytes read were a UTF-8 byte-order mark.
  bool began_with_byte_order_mark = false;
  /// Its size and time stamp when it was opened.
  int64_t opened_size = 0;
  int64_t opened_modified = 0;
};

/// What a device of the device names keeps of its own.
struct DeviceState {
  Device device = Device::kNone;
  /// The line end written after each line: CR LF, or CR (the screen; serial ports without LF).
  std::string line_end = "\r\n";
  /// The printers and the screen: the columns of a line (0 for the others).
  int width = 0;
  /// The printers: the output column.
  int column = 0;
};

/// One open file or device: its number and kind, its block with the state of the line reader
/// and writer, and the state of its own kind (a file of the file system or a device).
struct OpenFile {
  /// The file number that names it, 1 to 255.
  int number = 0;
  /// The mode it was opened in.
  Mode mode = Mode::kInput;
  /// Its kind, through which the layer reaches the system.
  FileKind* kind = nullptr;
  /// The system's handle, or kNoHandle.
  Handle handle = kNoHandle;
  /// What the kind keeps: a file of the file system, or a device of the device names.
  std::variant<DiskState, DeviceState> state;

  /// How the block is handed to the system.
  Transfer transfer = Transfer::kBlocks;
  /// The bytes to the system and from it. Writing fills the first kBlockSize bytes. Reading
  /// reads a block at the start, or behind the bytes left of the block before (see
  /// RefillBehind), so the bytes held may reach to the end.
  unsigned char block[2 * kBlockSize + kBlockSlack] = {};
  /// Reading: bytes of the block already taken.
  size_t consumed = 0;
  /// Reading: bytes the block holds.
  size_t held = 0;
  /// Reading: bit i % 64 of word i / 64 is set when byte i of the block is a byte the line
  /// reader decides on (CR, LF, NUL, 0x1A); marked when the block is filled, up to `held`.
  /// The words past them (two more than the block needs) may be looked at and mean nothing.
  uint64_t special[2 * kBlockSize / 64 + 2] = {};
  /// Reading: the data has ended; stays set while the file is open.
  bool end_of_data = false;
  /// Reading: the data ended at an end-of-file mark that a line read ran up to, after a byte
  /// that ends no line (for the diagnostics: the mark then stands on that line).
  bool mark_inside_line = false;
  /// Reading: the system has told that the data ends, and the block still holds its last bytes;
  /// the data ends when they are taken.
  bool drained = false;
  /// Output and appending: bytes waiting in the block.
  size_t waiting = 0;
  /// Output: the old content is still to be cut at the first write-out.
  bool pending_cut = false;
  /// A 0x1A read is an ordinary byte.
  bool marker_is_data = false;
  /// A 0x1A written is never sent.
  bool drop_markers = false;
  /// The line reader takes an LF after a line's CR along (files), or leaves it (devices).
  bool swallow_line_feed = true;
  /// A lone LF ends a line as CR LF would (files read for LF line ends).
  bool line_feed_ends_line = false;
  /// Some line read so far held an LF (a sign of LF line ends, for the diagnostics).
  bool line_held_line_feed = false;
};

/// Whether a file is a device of the device names (not a path of the file system).
inline bool IsDevice(const OpenFile& file) {
  return std::holds_alternative<DeviceState>(file.state);
}
/// The state of a file of the file system (IsDevice false).
inline DiskState& DiskOf(OpenFile& file) { return std::get<DiskState>(file.state); }
/// The state of a file of the file system (IsDevice false).
inline const DiskState& DiskOf(const OpenFile& file) { return std::get<DiskState>(file.state); }
/// The state of a device (IsDevice true).
inline DeviceState& DeviceOf(OpenFile& file) { return std::get<DeviceState>(file.state); }
/// The state of a device (IsDevice true).
inline const DeviceState& DeviceOf(const OpenFile& file) {
  return std::get<DeviceState>(file.state);
}
/// How many bytes of the block one transfer uses: 512, or 1.
inline size_t TransferSize(const OpenFile& file) {
  return file.transfer == Transfer::kBytes ? 1 : kBlockSize;
}

/// One kind of open file. Each kind is one fixed table of operations; an operation a
/// kind lacks raises that kind's fixed error.
class FileKind {
 public:
  virtual ~FileKind() = default;

  /// End-of-file test of a device (files use the block test of the layer).
  virtual bool AtEnd(OpenFile& file);
  /// The length in bytes.
  virtual int64_t FileLength(OpenFile& file);
  /// Reads the next bytes into the block from offset `at`; returns how many (0 when the data
  /// has ended).
  virtual size_t Fill(OpenFile& file, size_t at);
  /// Hands the bytes to the system; returns false when it stored fewer (disk full).
  virtual bool WriteOut(OpenFile& file, const unsigned char* bytes, size_t size);
  /// Writes one line of a device with its line end (files use the block writer of the layer).
  virtual void WriteLine(OpenFile& file, std::string_view line);
  /// Releases what the file holds of the system; raises a failure after releasing it.
  virtual void Close(OpenFile& file);

 protected:
  /// A kind whose missing operations raise `missing_error`.
  explicit FileKind(int missing_error) : missing_error_(missing_error) {}
  /// Raises the kind's fixed error.
  [[noreturn]] void Lacks() const;

 private:
  /// The error of the operations the kind lacks.
  int missing_error_;
};

}  // namespace incjoin

namespace incjoin {

/// Refills the used-up block of a file open for reading through its kind and marks its special
/// bytes; false when the data has ended (the end-of-data flag is then set).
bool RefillBlock(OpenFile& file);

/// Reads the next block of a disk file open for reading behind the bytes not yet taken of its
/// block, at most a block of them and none a byte the line reader decides on, so that the line they
/// begin lies in one piece; false when the data has ended (the end-of-data flag is then set, unless
/// bytes are left, which are then the last).
bool RefillBehind(OpenFile& file);

/// The offset of the first CR, LF, NUL or 0x1A at or after `from` in the block of a file open
/// for reading; `held` when there is none.
inline size_t NextSpecialByte(const OpenFile& file, size_t from) {
  // Bits past `held` may be marks of an earlier block's bytes: any found is past the end.
  size_t word = from / 64;
  uint64_t bits = from < file.held ? file.special[word] >> (from % 64) : 0;
  size_t at = from + static_cast<size_t>(std::countr_zero(bits));
  while (bits == 0 && ++word * 64 < file.held) {
    bits = file.special[word];
    at = word * 64 + static_cast<size_t>(std::countr_zero(bits));
  }
  return bits != 0 && at < file.held ? at : file.held;
}

/// Takes the next byte of a file open for reading, refilling its block when it is used up;
/// false when the data has ended (at the end of the file or at an end-of-file marker).
inline bool TakeByte(OpenFile& file, unsigned char* byte) {
  if (file.end_of_data) return false;
  if (file.consumed == file.held && !RefillBlock(file)) return false;
  unsigned char next = file.block[file.consumed];
  if (next == kEndOfFileMarker && !file.marker_is_data) {
    file.end_of_data = true;  // the marker is not consumed
    return false;
  }
  ++file.consumed;
  *byte = next;
  return true;
}

/// Whether a file is open for output or appending.
inline bool IsWriting(const OpenFile& file) { return IsWritingMode(file.mode); }

/// Gives the byte just taken back, so that the next TakeByte returns it again.
inline void GiveBack(OpenFile& file) { --file.consumed; }

/// The end-of-file test on the block: true when no data is left.
inline bool BlockAtEnd(OpenFile& file) {
  unsigned char byte;
  if (!TakeByte(file, &byte)) return true;
  GiveBack(file);
  return false;
}

}  // namespace incjoin

/*
 * Keeps a table of numbered open files and moves bytes between callers and each entry's block,
 * while the entry's kind talks to the system or device. Open resolves the path, refuses clashes
 * with files already open and ends in a null file, a staged temporary, a device or a disk file.
 * Reading goes through ReadLine; writing gathers bytes in the block until WriteOut passes them on,
 * so a file must be closed through Close or CloseAll for its last bytes to arrive. Tests for the
 * same file compare volume and file id, since one file can have several names.
 */
#include "services/files/file_layer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "services/errors/fatal_error.h"
#include "services/files/error_numbers.h"

namespace incjoin {

namespace {

constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kNul = 0x00;

// The first byte at or after `from` in the block that is a CR, LF, NUL or 0x1A; the end of
// the block's bytes when there is none.
const unsigned char* FindSpecialByte(const OpenFile& file, size_t from) {
  return file.block + NextSpecialByte(file, from);
}

// Serves the paths where another error is already on its way or none may leave, such as the
// destructor. The entry stays in the table, so a caller that goes on has to call Remove as well.
void CloseQuietly(OpenFile& file) {
  try {
    file.kind->Close(file);
  } catch (const FatalError&) {
  } catch (const Interruption&) {
  }
}

// A length of 3,000,000,000 is given as 2,147,483,647; a plain cast would make it negative.
int32_t ClampLength(int64_t length) {
  return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

}  // namespace

// Remembers only the newest star: on a mismatch that star takes one more byte of the name and
// matching resumes behind it. For "abcbd" against "a*bd" the first b matches, c fails against d,
// the star then takes "b" and "bc", and the second b and the d match.
bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  // A name that begins with a dot matches no pattern, not even "*" or one that spells the dot out.
  if (!name.empty() && name[0] == '.') return false;
  size_t n = 0;
  size_t p = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || EqualIgnoringCase(pattern.substr(p, 1), name.substr(n, 1)))) {
      ++n;
      ++p;
    } else if (star != std::string_view::npos) {
      // The star first stands for no bytes; each return to this branch moves its end one byte on,
      // so the loop comes to an end.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Stars left over may stand for nothing, but any other rest of the pattern still needs a byte:
  // "a?" does not match "a".
  return p == pattern.size();
}

FileLayer::FileLayer(System& system, StringMemory& memory, DeviceOpener* devices,
                     Diagnostics* diagnostics)
    : system_(system),
      memory_(memory),
      devices_(devices),
      disk_kind_(system),
      current_directory_(system),
      cases_(system, diagnostics),
      staged_(system, cases_) {
  // ReadLineByParts keeps its line within kMaxLineLength, so this one reservation spares it from
  // growing the buffer.
  line_.reserve(kMaxLineLength + 1);
}

// Closes through the kinds alone, without WriteOut: bytes still waiting in a block are dropped
// here. Output that matters has to be closed before the layer goes.
FileLayer::~FileLayer() {
  for (auto& entry : table_) {
    if (entry) CloseQuietly(*entry);
  }
  ReleaseMadeFiles();
  staged_.DropAll();
}

// A second call does nothing, because the handle is cleared after the close. From then on
// MadeFileAt passes the record over.
void FileLayer::ReleaseMadeFile(MadeFile* own) {
  if (own->held == kNoHandle) return;
  system_.Close(own->held);
  own->held = kNoHandle;
}

void FileLayer::ReleaseMadeFiles() {
  for (MadeFile& own : made_files_) ReleaseMadeFile(&own);
  made_files_.clear();
}

FileLayer::MadeFile* FileLayer::MadeFileAt(const std::string& path) {
  for (MadeFile& own : made_files_) {
    if (own.path == path && own.held != kNoHandle) return &own;
  }
  return nullptr;
}

// With no number free the result is kMaxFileNumber + 1, which Open turns down as a bad number.
int FileLayer::NextFreeNumber() const {
  for (int number = 1; number <= kMaxFileNumber; ++number) {
    if (!table_[number]) return number;
  }
  return kMaxFileNumber + 1;
}

// A number out of range and one that is not open raise the same error. The reference lasts only
// until the number is removed, which WriteOut does by itself when the disk is full.
OpenFile& FileLayer::Entry(int number) {
  if (number < 1 || number > kMaxFileNumber || !table_[number]) {
    RaiseError(error::kBadFileNameOrNumber);
  }
  return *table_[number];
}

// Destroys the entry, and with it whatever references to it are still around; the callers here
// have closed it first.
void FileLayer::Remove(int number) { table_[number].reset(); }

// The path is read anew each time the lambda runs, so a spelling that Find puts in place is the
// one examined. Callers go on with the path as Find left it.
SystemReason FileLayer::StatFound(CasedPath* path, FileStatus* status) {
  return cases_.Find(path, [&] { return system_.Status(path->path, status); });
}

// Devices are left out on both sides: any number of entries may share one.
void FileLayer::RefuseIfOpen(CasedPath* path) {
  bool any = false;
  // With no disk file open nothing can clash, and the lookup is spared.
  for (const auto& entry : table_) any = any || (entry && !IsDevice(*entry));
  if (!any) return;
  FileStatus status;
  bool exists = StatFound(path, &status) == SystemReason::kNone;
  for (const auto& entry : table_) {
    if (!entry || IsDevice(*entry)) continue;
    const DiskState& open = DiskOf(*entry);
    // The path comparison also works for a file that cannot be examined. Volume and file id catch
    // the same file under another name, such as a hard link.
    if (open.identity == path->path ||
        (exists && open.volume == status.volume && open.file_id == status.file_id)) {
      RaiseError(error::kFileAlreadyOpen);
    }
  }
}

// The name, the number and the table slot are tested before anything on the disk is made or
// removed. Two forms of the path travel on: file_path may take the spelling found on disk, while
// spelled keeps the one asked for, which is the key for the run's own files.
void FileLayer::Open(std::string_view path, int number, Mode mode, FileOwner owner) {
  // The path the same-file test looked up serves this open only.
  CasedPath checked = std::exchange(checked_, CasedPath());
  std::string checked_spelling = std::exchange(checked_spelling_, std::string());
  if (path.empty()) RaiseError(error::kBadFileNameOrNumber);
  DevicePath device = DeviceNamed(path);
  CasedPath file_path;
  // The identity path as spelled: the run's own files are kept by it.
  std::string spelled;
  if (device.device == Device::kNone) {
    IdentityPath identity = MakeIdentityPath(path, system_, &current_directory_);
    if (identity.has_wildcard) RaiseError(error::kBadFileName);
    file_path.path = std::move(identity.path);
    spelled = file_path.path;
    // The earlier lookup is taken over only for the very path it was made for; for another one it
    // is dropped and the path is looked up afresh.
    if (checked.looked_up && file_path.path == checked_spelling) file_path = std::move(checked);
  }
  if (number < 1 || number > kMaxFileNumber) RaiseError(error::kBadFileNameOrNumber);
  if (table_[number]) RaiseError(error::kFileAlreadyOpen);
  // The run's own files get a null entry even for reading, as their bytes were never kept. The
  // user's files opened for reading go on to the real open.
  if (staged_.mode() == Staging::kDiscard && (owner == FileOwner::kRun || IsWritingMode(mode))) {
    // Sent nowhere, a device's bytes too: a null file takes them, and has none to read.
    std::unique_ptr<OpenFile> null = std::make_unique<OpenFile>();
    null->number = number;
    null->mode = mode;
    null->kind = &null_kind_;
    null->state = DeviceState{};
    table_[number] = std::move(null);
    return;
  }
  if (staged_.mode() == Staging::kCompare && device.device != Device::kNone &&
      mode == Mode::kOutput && owner == FileOwner::kUser) {
    RaiseError(error::kPathFileAccessError, "--check compares the merge with a file, not a device");
  }
  if (staged_.Stages() && device.device == Device::kNone) {
    if (owner == FileOwner::kUser && mode == Mode::kOutput) {
      // An output is looked up as its open would look it up, and is none open already.
      FileStatus status;
      const SystemReason found = StatFound(&file_path, &status);
      // RefuseIfOpen takes a failed lookup for a file that is not there. A loop or a refusal
      // therefore has to be raised before it, while a missing file is no obstacle for an output.
      if (found == SystemReason::kLoop) RaiseError(error::kPathNotFound);
      if (found != SystemReason::kNone && !IsNotFound(found)) RaiseStatusFailure(found);
      RefuseIfOpen(&file_path);
    }
    // Null means that staging has no part in this open, and the ordinary way below is taken.
    if (const Temporary* made = staged_.ForOpen(spelled, file_path.path, path, mode, owner)) {
      OpenStaged(*made, number, mode, spelled);
      return;
    }
  }
  const bool own = device.device == Device::kNone && owner == FileOwner::kRun;
  if (own && mode == Mode::kOutput) {
    // The run's own file is made anew, once: whatever stood at its name is removed, never
    // opened, so a file a link there led to cannot count as this one; a file open under the
    // name itself still can.
    for (const auto& entry : table_) {
      if (entry && !IsDevice(*entry) && DiskOf(*entry).identity == file_path.path) {
        RaiseError(error::kFileAlreadyOpen);
      }
    }
    MadeFile* made = MadeFileAt(spelled);
    if (made == nullptr) {
      made_files_.emplace_back();
      made = &made_files_.back();
      made->path = spelled;
    }
    // The old handle goes first: should making the file throw, the record then holds no handle and
    // is not mistaken for a file of the run.
    ReleaseMadeFile(made);
    // This handle is kept beside the one the open below gives. While a file is held open the
    // system gives its id to no other file, so the stored status goes on identifying it.
    made->held = MakeSpillFile(system_, cases_, &file_path, &made->status);
  } else if (device.device == Device::kNone && IsWritingMode(mode)) {
    RefuseIfOpen(&file_path);
  }

  std::unique_ptr<OpenFile> file;
  try {
    file = std::make_unique<OpenFile>();
  } catch (const std::bad_alloc&) {
    RaiseError(error::kOutOfMemory);
  }
  file->number = number;
  file->mode = mode;
  if (device.device != Device::kNone) {
    // A device name is recognised even when no opener was given to the layer; only then is the
    // device unavailable.
    if (devices_ == nullptr) RaiseError(error::kDeviceUnavailable);
    file->state = DeviceState{device.device};
    devices_->Open(device, mode, file.get(), table_);
  } else {
    file->kind = &disk_kind_;
    file->line_feed_ends_line = line_feed_ends_lines_;
    // The record is found by the spelling asked for, because file_path may have changed during a
    // lookup. Files that are not the run's own pass no status.
    const MadeFile* made = own ? MadeFileAt(spelled) : nullptr;
    OpenOnDisk(system_, cases_, &file_path, mode, own ? FileOwner::kRun : owner, file.get(),
               made != nullptr ? &made->status : nullptr);
    if (record_reads_ && !own && (mode == Mode::kInput || mode == Mode::kBinary)) {
      NoteRead(path, *file);
    }
  }
  // The slot is filled last: when a step above throws, the entry is dropped and the number stays
  // free.
  table_[number] = std::move(file);
}

// Opens the temporary file but hands over the path it stands for as the identity.
// RefuseOpenSameFile later asks staged_ about the target by that identity.
void FileLayer::OpenStaged(const Temporary& made, int number, Mode mode,
                           const std::string& identity) {
  std::unique_ptr<OpenFile> file;
  try {
    file = std::make_unique<OpenFile>();
  } catch (const std::bad_alloc&) {
    RaiseError(error::kOutOfMemory);
  }
  file->number = number;
  file->mode = mode;
  file->kind = &disk_kind_;
  file->line_feed_ends_line = line_feed_ends_lines_;
  AdoptOnDisk(system_, staged_.OpenAgain(made, mode), mode, identity, file.get());
  table_[number] = std::move(file);
}

// IdentityOf gives an empty path for a wildcard or for a name no path can be built from, so these
// end in the same error as a device name.
void FileLayer::ReserveWhole(std::string_view path) {
  if (DeviceNamed(path).device != Device::kNone) RaiseError(error::kBadFileName);
  FileIdentity identity = IdentityOf(path);
  if (identity.path.empty()) RaiseError(error::kBadFileName);
  staged_.ReserveWhole(identity.path);
}

// Compares the file that already stands at the reserved name with the files read and with the
// output before any byte is staged. The inputs must have been opened by then with record_reads_
// set, since only what NoteRead stored is known here. With no file at that name there is nothing
// to compare.
void FileLayer::StageWhole(std::string_view bytes, std::string_view output) {
  const FileAt& existing = staged_.whole_existing();
  if (existing.exists) {
    for (const ReadRecord& read : reads_) {
      if (read.volume == existing.volume && read.file_id == existing.file_id) {
        RaiseError(error::kFileAlreadyOpen,
                   "it is a file the merge reads, " + QuotedPath(read.listed));
      }
    }
    const FileIdentity written = IdentityOf(output);
    if (IsFileOnDisk(written, existing.volume, existing.file_id)) {
      RaiseError(error::kFileAlreadyOpen, "it is the output file");
    }
  }
  staged_.StageWhole(bytes);
}

void FileLayer::NoteRead(std::string_view given, const OpenFile& file) {
  if (IsDevice(file)) return;
  const DiskState& disk = DiskOf(file);
  for (const ReadRecord& read : reads_) {
    // One record for each file on disk: a second open, even by another name, keeps the path listed
    // first.
    if (read.volume == disk.volume && read.file_id == disk.file_id) return;
  }
  // A file the run writes is none it reads (a modern merge reads its output back).
  for (const auto& entry : table_) {
    if (entry && !IsDevice(*entry) && IsWriting(*entry) && DiskOf(*entry).volume == disk.volume &&
        DiskOf(*entry).file_id == disk.file_id) {
      return;
    }
  }
  reads_.push_back({ListedPath(given, disk.identity), disk.volume, disk.file_id});
}

std::string FileLayer::ListedForm(std::string_view path) {
  CasedPath file{FullPath(path)};
  if (file.path.empty()) return std::string(path);
  FileStatus status;
  // The status is not used. The call is made for the spelling it may leave in file.path, so a file
  // that cannot be examined still gets a listed form.
  StatFound(&file, &status);
  return ListedPath(path, file.path);
}

// The answer is -1 for true and 0 for false.
int FileLayer::EndOfFile(int number) {
  OpenFile& file = Entry(number);
  // A device's own table decides, down to the error of a device that has no such test.
  if (IsDevice(file)) return file.kind->AtEnd(file) ? -1 : 0;
  if (IsWriting(file)) RaiseError(error::kBadFileMode);
  // A file opened as binary answers 0 without a look at its data.
  if (file.mode == Mode::kBinary) return 0;
  return BlockAtEnd(file) ? -1 : 0;
}

int32_t FileLayer::FileLength(int number) {
  OpenFile& file = Entry(number);
  // Bytes still waiting in the block belong to the length. If the disk is full, WriteOut raises,
  // so the entry it removed is not used below.
  if (!IsDevice(file) && IsWriting(file)) WriteOut(file);
  return ClampLength(file.kind->FileLength(file));
}

// Tries to take the whole line from the block in one piece and otherwise leaves the work to
// ReadLineByParts. The quick way consumes nothing before it is sure of the line, so the slow way
// starts at the same byte.
Text FileLayer::ReadLine(int number) {
  OpenFile& file = Entry(number);
  if (IsWriting(file)) RaiseError(error::kInputPastEndOfFile);
  if (file.mode == Mode::kBinary) RaiseError(error::kBadFileMode);

  // A line may not outgrow the string memory (error 14) nor 32,766 bytes (error 5).
  size_t room = memory_.LargestValue();
  size_t limit = room < static_cast<size_t>(kMaxLineLength) ? room : kMaxLineLength;
  unsigned char byte;
  // Taking a byte and giving it back loads the next block if this one is used up, and tells the
  // end of the data from an empty line.
  if (!TakeByte(file, &byte)) RaiseError(error::kInputPastEndOfFile);
  GiveBack(file);

  // The common line: ordinary bytes up to its line end inside the block, taken straight from
  // it. The line end is a CR, or for a file read for LF line ends also an LF (which, found
  // here, follows no CR of the line).
  const unsigned char* start = file.block + file.consumed;
  const unsigned char* stop = FindSpecialByte(file, file.consumed);
  size_t run = static_cast<size_t>(stop - start);
  // Stopping at the end of the held bytes means that the line may go on in the next block. A NUL,
  // an end mark or a run over the limit needs the slow way too.
  if (stop != file.block + file.held && run <= limit &&
      (*stop == kCarriageReturn || (*stop == kLineFeed && file.line_feed_ends_line))) {
    Text line(memory_, std::string_view(reinterpret_cast<const char*>(start), run));
    // The position moves only after the Text exists, so a line that finds no string memory is
    // still unread. For "abc" with CR LF it moves by 4, and the LF is left to SwallowLineFeed.
    file.consumed += run + 1;
    if (*stop == kCarriageReturn) SwallowLineFeed(file);
    return line;
  }
  // The tighter bound picks the error too: with room for 1,000 bytes, a line of 1,001 runs out of
  // string space; with ample room, a line over the fixed maximum is an illegal call.
  return ReadLineByParts(file, limit,
                         room < static_cast<size_t>(kMaxLineLength) ? error::kOutOfStringSpace
                                                                    : error::kIllegalFunctionCall);
}

void FileLayer::SwallowLineFeed(OpenFile& file) {
  // An LF right after a line's CR belongs to the line; at the end of the block the next block
  // is read to see it.
  unsigned char byte;
  // The order of the tests matters: no byte is taken when swallowing is off, and one is given back
  // only if it was taken and is no LF. At the end of the data nothing happens.
  if (file.swallow_line_feed && TakeByte(file, &byte) && byte != kLineFeed) GiveBack(file);
}

// Collects the line in line_ across blocks: each turn copies one run of ordinary bytes and then
// decides on the special byte that stopped it. NULs are dropped. When the limit is exceeded, the
// parts already taken stay consumed, so the file is left in the middle of the line.
Text FileLayer::ReadLineByParts(OpenFile& file, size_t limit, int limit_error) {
  line_.clear();
  unsigned char byte;
  bool after_line_feed = false;
  // Whether the byte taken last is an LF or a CR the line keeps.
  bool after_line_end = false;
  for (;;) {
    if (file.consumed == file.held) {
      if (!TakeByte(file, &byte)) {
        // The data ends, perhaps at a mark that begins the next block.
        file.mark_inside_line = !after_line_end;
        break;
      }
      // The byte only served to load the block and is scanned again with the rest.
      GiveBack(file);
    }
    // Scan the block up to the next byte that needs a decision.
    const unsigned char* start = file.block + file.consumed;
    const unsigned char* end = file.block + file.held;
    const unsigned char* stop = FindSpecialByte(file, file.consumed);
    size_t run = static_cast<size_t>(stop - start);
    if (run > 0) {
      if (line_.size() + run > limit) RaiseError(limit_error);
      line_.append(reinterpret_cast<const char*>(start), run);
      file.consumed += run;
      after_line_feed = false;
      after_line_end = false;
    }
    // The block held nothing more to decide on; the next turn loads the one after it.
    if (stop == end) continue;

    byte = *stop;
    if (byte == kEndOfFileMarker && !file.marker_is_data) {
      // The mark is not consumed, so BytesAfterEndMark can work out its place from the position.
      // Where 0x1A counts as data, it goes on below and is kept like any other byte.
      file.end_of_data = true;
      file.mark_inside_line = !after_line_end;
      break;
    }
    ++file.consumed;
    if (byte == kNul) {
      // A dropped NUL still separates its neighbours: in LF NUL CR the CR ends the line, while in
      // LF CR it would be kept.
      after_line_feed = false;
      after_line_end = false;
      continue;
    }
    // A CR right behind a kept LF is part of the line. With LF line ends off, a LF CR b CR gives
    // one line of four bytes, a LF CR b. A second CR in a row does end it.
    if (byte == kCarriageReturn && !after_line_feed) {
      SwallowLineFeed(file);
      break;
    }
    if (byte == kLineFeed) {
      // Read for LF line ends, an LF here stands where CR LF would: it ends the line and
      // nothing after it is taken along.
      if (file.line_feed_ends_line) break;
      file.line_held_line_feed = true;
    }
    // A special byte that is kept counts toward the limit like the runs do.
    if (line_.size() + 1 > limit) RaiseError(limit_error);
    line_.push_back(static_cast<char>(byte));
    after_line_feed = byte == kLineFeed;
    after_line_end = byte == kLineFeed || byte == kCarriageReturn;
  }
  return Text(memory_, line_);
}

// A device's kind gets the line whole and adds the line end in its own way; a disk file goes
// through PutLine.
void FileLayer::WriteLineByParts(int number, std::string_view line) {
  OpenFile& file = Entry(number);
  if (!IsWriting(file)) RaiseError(error::kBadFileMode);
  if (IsDevice(file)) {
    file.kind->WriteLine(file, line);
    return;
  }
  PutLine(file, line.data(), line.size());
}

void FileLayer::Put(OpenFile& file, const char* bytes, size_t size) {
  if (file.transfer == Transfer::kBytes) {
    // A character device gets every byte at once, and never an end-of-file marker.
    for (size_t i = 0; i < size; ++i) {
      // Marks are skipped one by one, so the bytes around them still go out in order.
      if (file.drop_markers && static_cast<unsigned char>(bytes[i]) == kEndOfFileMarker) continue;
      file.block[0] = static_cast<unsigned char>(bytes[i]);
      file.waiting = 1;
      WriteOut(file);
    }
    return;
  }
  while (size > 0) {
    // A full block is written out only when more bytes need room, so up to kBlockSize bytes wait
    // until the next Put, a FileLength or the close.
    if (file.waiting == kBlockSize) WriteOut(file);
    size_t room = kBlockSize - file.waiting;
    size_t part = size < room ? size : room;
    CopyBytes(file.block + file.waiting, bytes, part);
    file.waiting += part;
    bytes += part;
    size -= part;
  }
}

void FileLayer::PutLine(OpenFile& file, const char* line, size_t size) {
  if (file.transfer == Transfer::kBytes) {
    // Goes through Put so that its dropping of marks applies to the line as well.
    Put(file, line, size);
    Put(file, "\r\n", 2);
    return;
  }
  // The line and its line end as one run of bytes: the block is written out each time it is
  // full and bytes are left, as Put does.
  const size_t total = size + 2;
  for (size_t done = 0; done < total;) {
    if (file.waiting == kBlockSize) WriteOut(file);
    // The part ends at the end of the line's bytes and line end or at the end of the block,
    // whichever comes first.
    const size_t part = std::min(total - done, kBlockSize - file.waiting);
    unsigned char* out = file.block + file.waiting;
    const size_t of_line = done < size ? std::min(part, size - done) : 0;
    // An empty line may have no bytes at all (a null pointer): only a part of it is added to.
    if (of_line > 0) CopyBytes(out, line + done, of_line);
    // Takes the CR or the LF by its distance from the end of the line. With "abc" and 4 bytes of
    // room, the first pass copies 3 bytes and puts index 0 + 3 - 3 = 0, the CR; the next begins at
    // done = 4 and puts index 4 + 0 - 3 = 1, the LF.
    for (size_t i = of_line; i < part; ++i) out[i] = "\r\n"[done + i - size];
    file.waiting += part;
    done += part;
  }
}

// The one way from the block to the file. It either returns with the block empty or raises, and
// after a full disk the entry behind the reference no longer exists.
void FileLayer::WriteOut(OpenFile& file) {
  // The bytes leave the block before the system sees them: a failed write-out is not tried
  // again at close.
  size_t size = file.waiting;
  file.waiting = 0;
  // Rewind leaves the cut to this point. It stands before the size test, so a rewound file that is
  // closed with nothing new in it still becomes empty.
  if (file.pending_cut) {
    // Cleared before the call, so a cut that failed is not made again when the file is closed.
    file.pending_cut = false;
    SystemReason result = system_.Truncate(file.handle, 0);
    if (result != SystemReason::kNone) RaiseError(TransferError(result));
  }
  if (size == 0) return;
  if (!file.kind->WriteOut(file, file.block, size)) {
    // Disk full: the file is closed at once and its number is free again.
    int number = file.number;
    full_disk_number_ = number;
    full_disk_identity_ = IsDevice(file) ? std::string() : DiskOf(file).identity;
    CloseQuietly(file);
    Remove(number);
    RaiseError(error::kDiskFull);
  }
}

// A number that is not open is passed over without an error.
void FileLayer::Close(int number) {
  if (number < 1 || number > kMaxFileNumber || !table_[number]) return;
  OpenFile& file = *table_[number];
  try {
    if (!IsDevice(file) && IsWriting(file)) WriteOut(file);
  } catch (...) {
    // A failure during close (or an interruption) still closes.
    if (table_[number]) {
      CloseQuietly(*table_[number]);
      Remove(number);
    }
    throw;
  }
  // The entry leaves the table before its kind closes it: if that close throws, the number is free
  // all the same.
  std::unique_ptr<OpenFile> entry = std::move(table_[number]);
  entry->kind->Close(*entry);
}

// Stops at the first file that fails to close. The files after it and the staged ones are then
// left to the destructor, which closes without writing out.
void FileLayer::CloseAll() {
  ReleaseMadeFiles();
  for (int number = 1; number <= kMaxFileNumber; ++number) {
    if (!table_[number]) continue;
    // Only files still open at the run end come here, after a failure: few, and once.
    std::string name = IsDevice(*table_[number]) ? "" : ShownPath(DiskOf(*table_[number]).identity);
    try {
      Close(number);
    } catch (FatalError& failure) {
      // A failure that already says what was being done keeps its own words.
      if (failure.context().what.empty()) {
        failure.context().what = name.empty()
                                     ? "closing a device at the run end"
                                     : "writing out and closing '" + name + "' at the run end";
      }
      throw;
    }
  }
  // Whatever the run staged and did not finish goes; the files it stands for are as they were.
  staged_.DropAll();
}

// Gathers the names first and removes them afterwards, so the listing is not changed under its own
// feet. Removal stops at the first refusal: if the second of three matches is open, the first is
// already gone.
void FileLayer::Delete(std::string_view path) {
  // The remembered lookup may be of a name that is removed here, so the next Open must not use it.
  checked_ = CasedPath();
  IdentityPath identity = MakeIdentityPath(path, system_, &current_directory_);
  CasedPath directory{DirectoryOf(identity.path)};
  std::string pattern = NameOf(identity.path);

  std::vector<std::string> matches;
  FileStatus status;
  if (identity.has_wildcard) {
    std::vector<std::string> names;
    SystemReason result =
        cases_.Find(&directory, [&] { return system_.ListDirectory(directory.path, &names); });
    // When the lookup itself was refused, missing is not established, and the refusal is reported
    // instead.
    if (IsNotFound(result) && directory.lookup_error != SystemReason::kNone) {
      result = directory.lookup_error;
    }
    if (result != SystemReason::kNone) RaiseDeleteRefusal(result);
    // For the root a second slash would give "//name".
    std::string prefix = directory.path == "/" ? "/" : directory.path + "/";
    for (const std::string& name : names) {
      if (!MatchesWildcard(name, pattern)) continue;
      std::string full = prefix + name;
      // The name is examined just as it was listed, with no search for another letter case.
      // Folders and names that cannot be examined are passed over.
      if (system_.Status(full, &status) == SystemReason::kNone &&
          status.kind != FileStatus::kDirectory) {
        matches.push_back(full);
      }
    }
  } else if (!pattern.empty()) {
    CasedPath file{identity.path};
    SystemReason result = StatFound(&file, &status);
    if (result == SystemReason::kNone && status.kind != FileStatus::kDirectory) {
      matches.push_back(file.path);
    }
    if (result == SystemReason::kBadName) RaiseError(error::kBadFileName);
    if (IsNotFound(result) && file.lookup_error != SystemReason::kNone) {
      RaiseDeleteRefusal(file.lookup_error);
    }
    // DeviceError also throws for an interruption. Other reasons, refused access among them, leave
    // matches empty and end as a file not found.
    if (int device = DeviceError(result)) RaiseError(device);
  }
  if (matches.empty()) RaiseError(error::kFileNotFound);

  for (const std::string& match : matches) {
    CasedPath found{match};
    RefuseIfOpen(&found);
    // On POSIX systems removing a name asks for rights to the folder, not to the file, so a
    // read-only file has to be refused here.
    if (system_.Status(match, &status) == SystemReason::kNone && IsReadOnly(status)) {
      RaiseError(error::kPathFileAccessError);
    }
    SystemReason result = cases_.RemoveName(match);
    if (result != SystemReason::kNone) RaiseDeleteRefusal(result);
  }
}

// Removes a file of the run only if what stands at its name is still the file the run made. The
// path alone would not show that, so the status stored at the making is compared with the present
// one.
void FileLayer::DeleteOwn(std::string_view path) {
  checked_ = CasedPath();
  // In this mode Open gave the file a null entry, so nothing stands on the disk.
  if (staged_.mode() == Staging::kDiscard) return;
  IdentityPath identity = MakeIdentityPath(path, system_, &current_directory_);
  // A staged file of the run's own is its temporary file.
  if (staged_.Stages()) {
    if (!staged_.DropSpill(identity.path)) RaiseError(error::kFileNotFound);
    return;
  }
  // Has to come before the next line, which moves the path out of identity.
  MadeFile* own = MadeFileAt(identity.path);
  CasedPath file{std::move(identity.path)};
  FileStatus status;
  SystemReason result = cases_.Find(&file, [&] { return system_.LinkStatus(file.path, &status); });
  if (IsNotFound(result)) RaiseError(error::kFileNotFound);
  if (result != SystemReason::kNone) RaiseStatusFailure(result);
  if (own == nullptr || !IsTheFileMade(status, own->status)) {
    RaiseError(error::kPathFileAccessError,
               "another process replaced the run's own file during the run; what stands at its "
               "name now was left as it is");
  }
  RefuseIfOpen(&file);
  if (IsReadOnly(status)) RaiseError(error::kPathFileAccessError);
  // The handle is let go only after the comparison: until then it keeps the file's id from passing
  // to another file.
  ReleaseMadeFile(own);
  result = cases_.RemoveName(file.path);
  if (result != SystemReason::kNone) RaiseDeleteRefusal(result);
}

// Sorts a refusal in the order device, access, anything else, and the last counts as a file not
// found. A write-protected medium, for example, is refused access and gives 70 through
// AccessError.
void FileLayer::RaiseDeleteRefusal(SystemReason reason) {
  if (int device = DeviceError(reason)) RaiseError(device);
  if (ClassifyOpenRefusal(reason) == Refusal::kAccessRefused) RaiseError(AccessError(reason));
  RaiseError(error::kFileNotFound);
}

// An empty path in the result means that the name leads to no file that could be compared: it is
// empty, a device, a wildcard or cannot be built. Callers test for that before they compare.
FileIdentity FileLayer::IdentityOf(std::string_view path) {
  FileIdentity none;
  if (path.empty() || DeviceNamed(path).device != Device::kNone) return none;
  IdentityPath identity;
  if (BuildIdentityPath(path, system_, &identity, &current_directory_) != 0 ||
      identity.has_wildcard) {
    return none;
  }
  CasedPath cased{std::move(identity.path)};
  return IdentifyFile(system_, cases_, &cased);
}

// Looks for the word in one file without entering it in the table, and answers with a result
// instead of an error; only an interruption, or an exception of another kind, leaves it. The seen
// list grows with each file read, so a file reached by two names is scanned once.
FileLayer::Scanned FileLayer::ScanFile(std::string_view path, std::string_view word,
                                       std::vector<FileAt>* seen, std::vector<ScannedLine>* lines) {
  Handle handle = kNoHandle;
  try {
    if (DeviceNamed(path).device != Device::kNone) return Scanned::kNotRegular;
    IdentityPath identity;
    if (BuildIdentityPath(path, system_, &identity, &current_directory_) != 0 ||
        identity.has_wildcard) {
      return Scanned::kUnreadable;
    }
    CasedPath file{std::move(identity.path)};
    FileStatus status;
    const SystemReason looked = StatFound(&file, &status);
    if (IsNotFound(looked)) return Scanned::kMissing;
    PassInterruption(looked);
    if (looked != SystemReason::kNone) return Scanned::kUnreadable;
    // A FIFO would wait for a writer, a device for its data: neither is read ahead.
    if (status.kind != FileStatus::kRegular) return Scanned::kNotRegular;
    // With no word to look for, a regular file counts as read without being opened, and it is not
    // added to the seen list.
    if (word.empty()) return Scanned::kRead;
    for (const FileAt& earlier : *seen) {
      if (earlier.volume == status.volume && earlier.file_id == status.file_id) {
        return Scanned::kSeen;
      }
    }
    OpenRequest request;
    const SystemReason opened = system_.Open(file.path, request, &handle);
    PassInterruption(opened);
    if (opened != SystemReason::kNone) return Scanned::kUnreadable;
    // The name may lead to another file by the time it is opened, so kind, volume and id are taken
    // again from the handle. The list then holds the file that was really read.
    const SystemReason kept = system_.HandleStatus(handle, &status);
    SystemReason read = kept;
    if (kept == SystemReason::kNone && status.kind == FileStatus::kRegular) {
      seen->push_back({true, status.volume, status.file_id});
      read = ScanForWord(system_, handle, word, line_feed_ends_lines_, &scan_buffer_, lines);
    }
    system_.Close(handle);
    // Cleared before anything below can throw, so the handlers do not close the handle twice.
    handle = kNoHandle;
    PassInterruption(read);
    if (read != SystemReason::kNone) return Scanned::kUnreadable;
    return status.kind == FileStatus::kRegular ? Scanned::kRead : Scanned::kNotRegular;
  } catch (const FatalError&) {
    if (handle != kNoHandle) system_.Close(handle);
    return Scanned::kUnreadable;
  } catch (...) {
    if (handle != kNoHandle) system_.Close(handle);
    throw;
  }
}

// Opens the file anew by its path, so the position of an entry already open is not moved. 0 stands
// for a line that could not be found out.
long FileLayer::LineNumberIn(std::string_view path, int64_t offset) {
  try {
    IdentityPath identity = MakeIdentityPath(path, system_, &current_directory_);
    CasedPath file{std::move(identity.path)};
    Handle handle = kNoHandle;
    OpenRequest request;
    if (cases_.Find(&file, [&] { return system_.Open(file.path, request, &handle); }) !=
        SystemReason::kNone) {
      return 0;
    }
    const long line = LineNumberAt(system_, handle, offset, line_feed_ends_lines_);
    system_.Close(handle);
    return line;
  } catch (const FatalError&) {
    return 0;
  }
}

// The two lists run side by side: words needs an entry for each of others, as the index found in
// one is used in the other. A path that raises an error while it is compared is not refused here.
void FileLayer::RefuseIfOneOf(std::string_view path, const std::vector<Text>& others,
                              const std::vector<std::string>& words) {
  long index = -1;
  try {
    index = SameFileIndex(path, others);
  } catch (const FatalError&) {
    return;
  }
  if (index >= 0) {
    RaiseError(error::kFileAlreadyOpen, "it is " + words[static_cast<size_t>(index)]);
  }
}

void FileLayer::RefuseSameFile(std::string_view path, const std::vector<Text>& others,
                               std::string_view also) {
  if (DeviceNamed(path).device != Device::kNone) return;
  IdentityPath target;
  if (BuildIdentityPath(path, system_, &target, &current_directory_) != 0 || target.has_wildcard)
    return;
  // Copied, not moved: the spelling is needed below as the key under which the lookup is kept.
  CasedPath target_path{target.path};
  FileIdentity identity = IdentifyFile(system_, cases_, &target_path);
  auto refuse_if_same = [&](std::string_view other) {
    FileIdentity candidate = IdentityOf(other);
    if (!candidate.path.empty() && SameFile(system_, &identity, &candidate)) {
      RaiseError(error::kFileAlreadyOpen);
    }
  };
  for (const Text& other : others) refuse_if_same(other.view());
  // An empty name is no obstacle, as IdentityOf gives it no path and it is passed over.
  refuse_if_same(also);
  // The open of the output that follows looks up nothing again.
  if (target_path.looked_up) {
    checked_spelling_ = std::move(target.path);
    checked_ = std::move(target_path);
  }
}

// Asks the open handle, so it notices changes to the opened file itself and not another file put
// at its name. A status that cannot be had counts as unchanged.
bool FileLayer::ChangedSinceOpened(int number) {
  const OpenFile* file = OpenEntry(number);
  if (file == nullptr || IsDevice(*file) || DiskOf(*file).kind != FileStatus::kRegular) {
    return false;
  }
  FileStatus now;
  if (system_.HandleStatus(file->handle, &now) != SystemReason::kNone) return false;
  return now.size != DiskOf(*file).opened_size || now.modified != DiskOf(*file).opened_modified;
}

int64_t FileLayer::BytesAfterEndMark(int number) {
  const OpenFile* file = OpenEntry(number);
  if (file == nullptr || IsDevice(*file) || file->marker_is_data || !file->end_of_data) return 0;
  // The reader leaves the 0x1A it stopped at in the block.
  if (file->consumed >= file->held || file->block[file->consumed] != kEndOfFileMarker) return 0;
  // Counts back from the bytes read so far to the place of the mark. With 100 bytes read and held
  // and 40 of them consumed, the mark stands at 100 - 60 = 40.
  const int64_t mark = DiskOf(*file).bytes_read - static_cast<int64_t>(file->held - file->consumed);
  FileStatus status;
  if (system_.HandleStatus(file->handle, &status) != SystemReason::kNone) return 0;
  // The mark itself is not counted: at offset 40 of a 100-byte file, 59 bytes follow. A mark that
  // is the last byte gives 0.
  return status.size > mark + 1 ? status.size - mark - 1 : 0;
}

// The first match wins, and -1 stands for none. Names that lead to no file are passed over but
// keep their place, so the index fits the caller's list.
long FileLayer::SameFileIndex(std::string_view path, const std::vector<Text>& others) {
  FileIdentity target = IdentityOf(path);
  if (target.path.empty()) return -1;
  for (size_t i = 0; i < others.size(); ++i) {
    FileIdentity candidate = IdentityOf(others[i].view());
    if (!candidate.path.empty() && SameFile(system_, &target, &candidate)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// The entry must be a disk file, which RefuseOpenSameFile makes sure of before it asks.
bool FileLayer::IsOpenFile(const OpenFile& file, std::string_view path) {
  const DiskState& disk = DiskOf(file);
  return IsFileOnDisk(IdentityOf(path), disk.volume, disk.file_id);
}

// Works on the file that is really open, so it also catches a name that was changed between an
// earlier test by path and the open.
void FileLayer::RefuseOpenSameFile(int number, const std::vector<Text>& others,
                                   const std::vector<Text>& more) {
  OpenFile& file = Entry(number);
  if (IsDevice(file)) return;
  std::string_view same;
  for (const std::vector<Text>* list : {&others, &more}) {
    // The first name found ends the search, as the condition fails for the second list too.
    for (size_t i = 0; i < list->size() && same.empty(); ++i) {
      const std::string_view name = (*list)[i].view();
      if (IsOpenFile(file, name)) same = name;
      // A staged output stands for the file it replaces at the end: that file counts as well;
      // the file that another output of the run replaces does not.
      if (staged_.Stages()) {
        const FileIdentity identity = IdentityOf(name);
        if (identity.exists &&
            staged_.IsTargetOf(DiskOf(file).identity, identity.volume, identity.file_id)) {
          same = name;
        }
      }
    }
  }
  if (!same.empty()) {
    Disown(number, "once opened, it is the file that " + QuotedPath(same) + " names");
  }
}

// The number must be open, which LockOutput settles through Entry. It is free again before the
// error is raised, so references to the entry are dead by then.
void FileLayer::Abandon(int number, int error, const std::string& cause) {
  // Nothing of the block goes to the file, and a pending cut is never made.
  CloseQuietly(*table_[number]);
  Remove(number);
  RaiseError(error, cause);
}

// Does what Abandon does but raises nothing, and passes over a number that is not open, so it can
// be called while another failure is being handled.
void FileLayer::LeaveUnwritten(int number) noexcept {
  if (number < 1 || number > kMaxFileNumber || !table_[number]) return;
  CloseQuietly(*table_[number]);
  Remove(number);
}

void FileLayer::LockOutput(int number) {
  const OpenFile& file = Entry(number);
  // A staged output is written to a temporary file, so the file it stands for needs no lock yet.
  if (IsDevice(file) || DiskOf(file).kind != FileStatus::kRegular || staged_.Stages()) return;
  const SystemReason locked = system_.LockFile(file.handle);
  // Where the file system knows no locks, the run goes on without one.
  if (locked == SystemReason::kNone || locked == SystemReason::kNotSupported) return;
  if (locked == SystemReason::kSharingConflict) {
    Abandon(number, error::kPermissionDenied,
            "another run is writing that file (it holds the file's lock); it was left as it is");
  }
  // An interruption leaves the file open in the table, while the other failures give the number
  // up.
  PassInterruption(locked);
  Abandon(number, TransferError(locked), "");
}

// Compares one opened file with what the run writes: its own files still held, the staged
// temporaries, the targets of staged outputs and the other entries open for writing. A staged
// output needs both middle tests, as its temporary and its target are two files.
void FileLayer::RefuseWrittenFile(int number) {
  const OpenFile& file = Entry(number);
  if (IsDevice(file)) return;
  const DiskState& disk = DiskOf(file);
  for (const MadeFile& own : made_files_) {
    if (own.held != kNoHandle && own.status.volume == disk.volume &&
        own.status.file_id == disk.file_id) {
      Disown(number, "once opened, it is one of the run's own files, " +
                         Quoted(ShownPath(NameOf(own.path))));
    }
  }
  if (staged_.TemporaryOnDisk(disk.volume, disk.file_id) != nullptr) {
    Disown(number, "once opened, it is one of the run's temporary files");
  }
  std::string output;
  if (staged_.IsOutputTarget(disk.volume, disk.file_id, &output)) {
    Disown(number, "once opened, it is the file the run writes as " + Quoted(ShownPath(output)));
  }
  for (const auto& entry : table_) {
    // The entry is told from itself by its address, because its volume and id would match.
    if (!entry || entry.get() == &file || IsDevice(*entry) || !IsWriting(*entry)) continue;
    if (DiskOf(*entry).volume == disk.volume && DiskOf(*entry).file_id == disk.file_id) {
      Disown(number,
             "it is the file the run writes as " + Quoted(ShownPath(DiskOf(*entry).identity)));
    }
  }
}

// A device on either side counts as another file. It is the second number that is given to Disown,
// not the first.
void FileLayer::RequireSameFile(int number, int again) {
  const OpenFile& file = Entry(number);
  const OpenFile& other = Entry(again);
  if (!IsDevice(file) && !IsDevice(other) && DiskOf(file).volume == DiskOf(other).volume &&
      DiskOf(file).file_id == DiskOf(other).file_id) {
    return;
  }
  Disown(again, "once opened again by its name, it is another file: the name was changed");
}

// Starts an output over in place: the handle and the number stay, and only the content is
// replaced.
void FileLayer::Rewind(int number) {
  OpenFile& file = Entry(number);
  if (IsDevice(file) || file.mode != Mode::kOutput || file.transfer != Transfer::kBlocks ||
      DiskOf(file).kind != FileStatus::kRegular) {
    RaiseError(error::kBadFileMode);
  }
  // The waiting bytes belong to the content being given up, so they are dropped and not written
  // out.
  file.waiting = 0;
  SystemReason result = system_.SeekTo(file.handle, 0);
  if (result != SystemReason::kNone) RaiseError(TransferError(result));
  // The old content stays on the disk until the first WriteOut, so Abandon or LeaveUnwritten can
  // still leave the file as it was.
  file.pending_cut = true;
}

bool FileLayer::IsRegularFile(int number) {
  const OpenFile& file = Entry(number);
  return !IsDevice(file) && DiskOf(file).kind == FileStatus::kRegular;
}

// An empty result means that no path could be built. Unlike IdentityOf, this lets a wildcard
// through.
std::string FileLayer::FullPath(std::string_view path) {
  IdentityPath identity;
  if (BuildIdentityPath(path, system_, &identity, &current_directory_) != 0) return "";
  return identity.path;
}

bool FileLayer::FileExists(std::string_view path, FileStatus::Kind* kind) {
  FileStatus status;
  // A device name is reported as present and as a character device without a look at the disk.
  status.kind = FileStatus::kCharacterDevice;
  if (kind != nullptr) *kind = status.kind;
  if (DeviceNamed(path).device != Device::kNone) return true;
  IdentityPath identity = MakeIdentityPath(path, system_, &current_directory_);
  CasedPath file{std::move(identity.path)};
  const SystemReason result = StatFound(&file, &status);
  if (kind != nullptr) *kind = status.kind;
  if (result == SystemReason::kNone) return true;
  // False is given only for a file that is truly absent: a refusal, of the file or of the search
  // for its spelling, is raised instead.
  if (!IsNotFound(result)) RaiseStatusFailure(result);
  if (file.lookup_error != SystemReason::kNone) RaiseStatusFailure(file.lookup_error);
  RaiseIfThereAfterAll(system_, file.path, result);
  return false;
}

// Both steps are needed: the system may be unable to name the folder, or may name a path that
// leads nowhere any more. Failures of another kind do not count as gone.
bool FileLayer::WorkingFolderGone() {
  std::string now;
  const SystemReason result = system_.CurrentDirectory(&now);
  if (result != SystemReason::kNone) return IsNotFound(result) || result == SystemReason::kNoDevice;
  FileStatus status;
  return IsNotFound(system_.Status(now, &status));
}

// Answers with a reason instead of raising one for a device or a name without a path. With folder
// set the question is about the directory that holds the file, so the file itself need not exist.
SystemReason FileLayer::MayAccess(std::string_view path, OpenRequest::Access access, bool folder) {
  if (DeviceNamed(path).device != Device::kNone) return SystemReason::kMissingFile;
  CasedPath file{FullPath(path)};
  if (file.path.empty()) return SystemReason::kMissingFile;
  if (folder) file.path = DirectoryOf(file.path);
  FileStatus status;
  SystemReason found = StatFound(&file, &status);
  if (found != SystemReason::kNone) return found;
  return system_.MayAccess(file.path, access);
}

// For a device or a name without a path the status is left untouched, so only kNone makes it worth
// reading.
SystemReason FileLayer::Examine(std::string_view path, FileStatus* status) {
  if (DeviceNamed(path).device != Device::kNone) return SystemReason::kMissingFile;
  CasedPath file{FullPath(path)};
  if (file.path.empty()) return SystemReason::kMissingFile;
  return StatFound(&file, status);
}

}  // namespace incjoin

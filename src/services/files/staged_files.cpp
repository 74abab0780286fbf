#include "services/files/staged_files.h"

#include <algorithm>
#include <cstring>

#include "services/files/disk_file.h"
#include "services/files/error_numbers.h"
#include "services/files/path.h"
#include "services/files/same_file.h"
#include "services/text/ascii.h"

namespace incjoin {

namespace {

// A file open for reading, read a block at a time; closed when it goes.
class BlockReader {
 public:
  // The reader owns the handle from here on, hence no copies: a second owner would close it twice.
  BlockReader(System& system, Handle handle) : system_(system), handle_(handle) {}
  ~BlockReader() { system_.Close(handle_); }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // The bytes not yet taken of the block, the next block read when it is used up; empty at the
  // end of the data.
  std::string_view Bytes() {
    // Both counts start at 0, so the first call reads. Once a read gives no bytes, no further read
    // is made.
    if (at_ == held_ && !ended_) {
      size_t got = 0;
      const SystemReason result = system_.Read(handle_, block_, sizeof block_, &got);
      if (result != SystemReason::kNone) RaiseError(TransferError(result));
      at_ = 0;
      held_ = got;
      ended_ = got == 0;
    }
    return {reinterpret_cast<const char*>(block_) + at_, held_ - at_};
  }
  void Take(size_t count) { at_ += count; }

 private:
  System& system_;
  Handle handle_;
  unsigned char block_[kBlockSize];
  size_t at_ = 0;
  size_t held_ = 0;
  bool ended_ = false;
};

// How many names of the run's own one folder is tried with.
constexpr int kNameAttempts = 100;

// The part of the name of every temporary file of a run, after the name of the file it is made
// for: ".NAME.incjoin-TAG-N".
constexpr char kNameMark[] = ".incjoin-";

OpenRequest Request(OpenRequest::Access access, OpenRequest::Creation creation) {
  OpenRequest request;
  request.access = access;
  request.creation = creation;
  // The run's own files are never reached through a link.
  request.follow_links = false;
  return request;
}

OpenRequest::Access AccessOf(Mode mode) {
  return mode == Mode::kInput    ? OpenRequest::kRead
         : mode == Mode::kOutput ? OpenRequest::kWrite
                                 : OpenRequest::kReadWrite;
}

// "/dir/.NAME.incjoin-": where the names of the run's temporary files for the file `beside`
// begin, in `folder`.
std::string NamePrefix(const std::string& folder, const std::string& beside) {
  return (folder == "/" ? std::string() : folder) + SeparatorOf(folder) + "." + NameOf(beside) +
         kNameMark;
}

// The error for a temporary file that the system would not make in `folder`.
[[noreturn]] void RaiseCreation(SystemReason reason, const std::string& folder) {
  if (int device = DeviceError(reason)) RaiseError(device);
  switch (reason) {
    case SystemReason::kNoSpace:
      RaiseError(error::kTooManyFiles);
    case SystemReason::kBadName:
      RaiseError(error::kBadFileName);
    case SystemReason::kAccessRefused:
      RaiseError(error::kPathFileAccessError, "this user may not write in the folder " +
                                                  Quoted(ShownPath(folder)) +
                                                  ", where the run makes its temporary file");
    case SystemReason::kWriteProtected:
      RaiseError(error::kPermissionDenied,
                 "the folder " + Quoted(ShownPath(folder)) + " is on a write-protected medium");
    default:
      break;
  }
  if (IsNotFound(reason) || reason == SystemReason::kLoop) {
    RaiseError(error::kPathNotFound,
               "the folder " + Quoted(ShownPath(folder)) +
                   ", where the run makes its temporary file, " +
                   (reason == SystemReason::kLoop ? "is reached through links that lead round"
                                                  : "does not exist"));
  }
  if (ClassifyOpenRefusal(reason) == Refusal::kAccessRefused) RaiseError(AccessError(reason));
  RaiseError(error::kTooManyFiles);
}

// The error for a rename or a naming the system refused.
[[noreturn]] void RaisePutRefusal(SystemReason reason) {
  if (reason == SystemReason::kReplaced) {
    RaiseError(error::kPathFileAccessError,
               "another process replaced or removed it during the run; what stands at its name "
               "now was left as it is");
  }
  if (int device = DeviceError(reason)) RaiseError(device);
  if (ClassifyOpenRefusal(reason) == Refusal::kAccessRefused) RaiseError(AccessError(reason));
  if (ClassifyOpenRefusal(reason) == Refusal::kMissingDirectory) RaiseError(error::kPathNotFound);
  RaiseError(error::kFileNotFound);
}

// Whether `text` is a run of letters and digits, and no more.
bool IsWord(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); });
}

// Whether `name` is one that a run gives its temporary files: ".NAME.incjoin-TAG-N", TAG what
// UniqueTag gives (two words of letters and digits joined by '-'), N a number, with an 'n'
// before it for a file named only to be put in place. A file of the user's whose name merely
// holds the mark is none of them.
bool IsTemporaryName(std::string_view name) {
  const size_t mark = name.rfind(kNameMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) {
    return false;
  }
  std::string_view rest = name.substr(mark + std::strlen(kNameMark));
  const size_t first = rest.find('-');
  if (first == std::string_view::npos || !IsWord(rest.substr(0, first))) return false;
  rest.remove_prefix(first + 1);
  const size_t second = rest.find('-');
  if (second == std::string_view::npos || !IsWord(rest.substr(0, second))) return false;
  std::string_view number = rest.substr(second + 1);
  if (!number.empty() && number[0] == 'n') number.remove_prefix(1);
  return !number.empty() &&
         std::all_of(number.begin(), number.end(), [](char c) { return IsAsciiDigit(c); });
}

// Writes all of `bytes` to the file open under `handle`, a block at a time.
void WriteAllBytes(System& system, Handle handle, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const size_t size = std::min(kBlockSize, bytes.size() - done);
    size_t stored = 0;
    const SystemReason result = system.Write(handle, bytes.data() + done, size, &stored);
    if (result == SystemReason::kNoSpace || (result == SystemReason::kNone && stored == 0)) {
      RaiseError(error::kDiskFull);
    }
    if (result != SystemReason::kNone) RaiseError(TransferError(result));
    done += stored;
  }
}

}  // namespace

long FirstDifferingLine(System& system, Handle made, Handle existing) {
  BlockReader new_file(system, made);
  BlockReader old_file(system, existing);
  long line = 1;
  for (;;) {
    const std::string_view a = new_file.Bytes();
    const std::string_view b = old_file.Bytes();
    if (a.empty() || b.empty()) return a.empty() && b.empty() ? 0 : line;
    const size_t common = std::min(a.size(), b.size());
    const size_t same = static_cast<size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first -
        a.begin());
    line += static_cast<long>(
        std::count(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(same), '\n'));
    if (same < common) return line;
    new_file.Take(same);
    old_file.Take(same);
  }
}

StagedFiles::StagedFiles(System& system, LetterCase& cases) : system_(system), cases_(cases) {}

StagedFiles::~StagedFiles() { DropAll(); }

std::string StagedFiles::FolderFor(const std::string& path) {
  if (mode_ != Staging::kCompare) return DirectoryOf(path);
  if (temporary_folder_.empty()) {
    std::string folder;
    const SystemReason result = system_.TemporaryFolder(&folder);
    if (result != SystemReason::kNone) RaiseError(TransferError(result));
    IdentityPath identity;
    if (BuildIdentityPath(folder, system_, &identity) != 0 || identity.has_wildcard) {
      RaiseError(error::kBadFileName,
                 "the system's folder for temporary files " + Quoted(folder) + " is no path");
    }
    temporary_folder_ = identity.path;
    if (temporary_folder_.size() > 1 && IsPathSeparator(temporary_folder_.back())) {
      temporary_folder_.pop_back();
    }
  }
  return temporary_folder_;
}

size_t StagedFiles::Make(const std::string& folder, const std::string& beside) {
  Temporary made;
  made.folder = folder;
  Handle handle = kNoHandle;
  // The folder may be reached through a link (TMPDIR often is): a file without a name is
  // reached through no name at all.
  OpenRequest unnamed = Request(OpenRequest::kReadWrite, OpenRequest::kUnnamed);
  unnamed.follow_links = true;
  const SystemReason result = system_.Open(folder, unnamed, &handle);
  if (result == SystemReason::kNotSupported) {
    made = MakeNamed(folder, beside);
  } else if (result != SystemReason::kNone) {
    RaiseCreation(result, folder);
  } else {
    const SystemReason looked = system_.HandleStatus(handle, &made.status);
    if (looked != SystemReason::kNone) {
      system_.Close(handle);
      RaiseError(TransferError(looked));
    }
    // The lock goes with the file if it is ever named (see PutInPlace): a run that sweeps the
    // folder then passes it over.
    system_.LockFile(handle);
    made.held = handle;
  }
  try {
    temporaries_.push_back(made);
  } catch (...) {
    if (!made.path.empty()) cases_.RemoveName(made.path);
    system_.Close(made.held);
    throw;
  }
  return temporaries_.size() - 1;
}

Temporary StagedFiles::MakeNamed(const std::string& folder, const std::string& beside) {
  Sweep(folder);
  if (tag_.empty()) tag_ = system_.UniqueTag();
  const std::string prefix = NamePrefix(folder, beside) + tag_ + "-";
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    Temporary made;
    made.folder = folder;
    made.path = prefix + std::to_string(attempt);
    Handle handle = kNoHandle;
    const SystemReason result =
        system_.Open(made.path, Request(OpenRequest::kReadWrite, OpenRequest::kCreateNew), &handle);
    // A name another run (or anyone) holds is passed over, never opened.
    if (result == SystemReason::kExists) continue;
    if (result != SystemReason::kNone) RaiseCreation(result, folder);
    cases_.Added(made.path);
    const SystemReason looked = system_.HandleStatus(handle, &made.status);
    if (looked != SystemReason::kNone) {
      cases_.RemoveName(made.path);
      system_.Close(handle);
      RaiseError(TransferError(looked));
    }
    // Held while the run lives: a run that finds it not held removes it (see Sweep). Another
    // run's sweep may have come between the making and the lock: a file whose lock it holds,
    // or that it has removed already, is left to it, and the next name tried.
    const SystemReason locked = system_.LockFile(handle);
    bool swept = locked == SystemReason::kSharingConflict;
    if (locked == SystemReason::kNone) {
      FileStatus still;
      const SystemReason there = system_.LinkStatus(made.path, &still);
      if (there != SystemReason::kNone && !IsNotFound(there)) {
        system_.Close(handle);
        RaiseError(TransferError(there));
      }
      swept = there != SystemReason::kNone || !IsTheFileMade(still, made.status);
    }
    if (swept) {
      cases_.Removed(made.path);
      system_.Close(handle);
      continue;
    }
    made.held = handle;
    return made;
  }
  RaiseError(error::kPathFileAccessError, "every name tried for a temporary file is taken (" +
                                              ShownPath(prefix) + "1 to " +
                                              std::to_string(kNameAttempts) + ")");
}

void StagedFiles::Sweep(const std::string& folder) {
  if (std::find(swept_.begin(), swept_.end(), folder) != swept_.end()) return;
  swept_.push_back(folder);
  std::vector<std::string> names;
  if (system_.ListDirectory(folder, &names) != SystemReason::kNone) return;
  for (const std::string& name : names) {
    if (!IsTemporaryName(name)) continue;
    const std::string path = (folder == "/" ? std::string() : folder) + SeparatorOf(folder) + name;
    FileStatus seen;
    if (system_.LinkStatus(path, &seen) != SystemReason::kNone ||
        seen.kind != FileStatus::kRegular || seen.links != 1) {
      continue;
    }
    Handle handle = kNoHandle;
    if (system_.Open(path, Request(OpenRequest::kRead, OpenRequest::kExisting), &handle) !=
        SystemReason::kNone) {
      continue;
    }
    // A lock that can be taken is held by no run: the one that made the file is gone. Where
    // the file system has no locks, nothing tells, and the file stays.
    FileStatus open;
    FileStatus still;
    if (system_.LockFile(handle) == SystemReason::kNone &&
        system_.HandleStatus(handle, &open) == SystemReason::kNone && IsTheFileMade(seen, open) &&
        system_.LinkStatus(path, &still) == SystemReason::kNone && IsTheFileMade(still, open)) {
      cases_.RemoveName(path);
    }
    system_.Close(handle);
  }
}

void StagedFiles::Drop(size_t index) {
  Temporary& made = temporaries_[index];
  if (!made.path.empty()) {
    // Only the file made there goes: another one put at its name is left as it is.
    FileStatus status;
    if (system_.LinkStatus(made.path, &status) == SystemReason::kNone &&
        IsTheFileMade(status, made.status)) {
      cases_.RemoveName(made.path);
    }
    made.path.clear();
  }
  if (made.held != kNoHandle) system_.Close(made.held);
  made.held = kNoHandle;
}

Handle StagedFiles::OpenAgain(const Temporary& made, Mode mode) {
  Handle handle = kNoHandle;
  SystemReason result = system_.OpenAgain(made.held, AccessOf(mode), &handle);
  if (result == SystemReason::kNotSupported && !made.path.empty()) {
    // By its name, which must still lead to the file made.
    result = system_.Open(made.path, Request(AccessOf(mode), OpenRequest::kExisting), &handle);
    FileStatus status;
    if (result == SystemReason::kNone &&
        (system_.HandleStatus(handle, &status) != SystemReason::kNone ||
         !IsTheFileMade(status, made.status))) {
      system_.Close(handle);
      result = SystemReason::kReplaced;
    }
    if (result == SystemReason::kLoop || IsNotFound(result)) result = SystemReason::kReplaced;
  }
  if (result == SystemReason::kReplaced) {
    RaiseError(error::kPathFileAccessError,
               "another process replaced or removed the run's temporary file during the run");
  }
  if (result != SystemReason::kNone) {
    if (int device = DeviceError(result)) RaiseError(device);
    if (ClassifyOpenRefusal(result) == Refusal::kAccessRefused) RaiseError(AccessError(result));
    RaiseError(mode == Mode::kInput    ? error::kFileNotFound
               : mode == Mode::kOutput ? error::kTooManyFiles
                                       : error::kPathFileAccessError);
  }
  return handle;
}

const Temporary* StagedFiles::ForOpen(const std::string& spelled, const std::string& found,
                                      std::string_view given, Mode mode, FileOwner owner) {
  if (owner == FileOwner::kRun) {
    const Temporary* made = Spill(spelled, mode);
    // There is nothing to read where nothing was written.
    if (made == nullptr) RaiseError(error::kFileNotFound);
    return made;
  }
  if (mode == Mode::kOutput) return Output(spelled, found, given);
  return OutputToRead(spelled, found);
}

const Temporary* StagedFiles::Spill(const std::string& spelled, Mode mode) {
  auto it = std::find_if(spills_.begin(), spills_.end(),
                         [&](const SpillStage& stage) { return stage.spelled == spelled; });
  if (mode != Mode::kOutput) return it == spills_.end() ? nullptr : &temporaries_[it->temporary];
  // Made anew: the file made before goes.
  if (it != spills_.end()) {
    Drop(it->temporary);
    spills_.erase(it);
  }
  const size_t index = Make(FolderFor(spelled), spelled);
  spills_.push_back({spelled, index});
  return &temporaries_[index];
}

bool StagedFiles::DropSpill(const std::string& spelled) {
  auto it = std::find_if(spills_.begin(), spills_.end(),
                         [&](const SpillStage& stage) { return stage.spelled == spelled; });
  if (it == spills_.end()) return false;
  Drop(it->temporary);
  spills_.erase(it);
  return true;
}

FileAt StagedFiles::LookAtTarget(const std::string& path, std::string* target, FileStatus* status) {
  *target = ResolveLinks(system_, path);
  const SystemReason there = system_.Status(*target, status);
  if (there == SystemReason::kLoop) RaiseError(error::kPathNotFound);
  if (there != SystemReason::kNone && !IsNotFound(there)) RaiseStatusFailure(there);
  FileAt at;
  if (there == SystemReason::kNone) at = {true, status->volume, status->file_id};
  return at;
}

namespace {

// What stands at the name `path` itself (a link not followed), for the rename that replaces it.
FileAt NameAt(System& system, const std::string& path) {
  FileStatus status;
  const SystemReason there = system.LinkStatus(path, &status);
  if (there == SystemReason::kLoop) RaiseError(error::kPathNotFound);
  if (there != SystemReason::kNone && !IsNotFound(there)) RaiseStatusFailure(there);
  FileAt at;
  if (there == SystemReason::kNone) at = {true, status.volume, status.file_id};
  return at;
}

}  // namespace

const Temporary* StagedFiles::Output(const std::string& spelled, const std::string& found,
                                     std::string_view given) {
  OutputStage stage;
  stage.spelled = spelled;
  stage.found = found;
  stage.given = std::string(given);
  stage.existing = LookAtTarget(found, &stage.target, &stage.status);
  const FileStatus& status = stage.status;
  if (stage.existing.exists) {
    if (status.kind == FileStatus::kDirectory) RaiseError(error::kPathFileAccessError);
    if (status.kind != FileStatus::kRegular) {
      // A FIFO or a device takes the lines as they come.
      if (mode_ == Staging::kReplace) return nullptr;
      RaiseError(error::kPathFileAccessError,
                 "--check compares the merge with a regular file, and this is none");
    }
    // What the output's own open would refuse is refused here, before anything is made; an
    // output that is only compared is only read.
    if (mode_ == Staging::kReplace &&
        (IsReadOnly(status) ||
         system_.MayAccess(stage.target, OpenRequest::kWrite) == SystemReason::kAccessRefused)) {
      RaiseError(error::kPathFileAccessError);
    }
  } else if (mode_ == Staging::kCompare) {
    // A merge into a folder that is not there fails in a run that writes; so does the check.
    FileStatus folder;
    const SystemReason there = system_.Status(DirectoryOf(stage.target), &folder);
    if (IsNotFound(there) ||
        (there == SystemReason::kNone && folder.kind != FileStatus::kDirectory)) {
      RaiseError(error::kPathNotFound);
    }
    if (there != SystemReason::kNone) RaiseStatusFailure(there);
  }
  stage.name_at = NameAt(system_, stage.target);
  // An output opened for output once more is staged anew.
  auto it = std::find_if(outputs_.begin(), outputs_.end(),
                         [&](const OutputStage& other) { return other.spelled == spelled; });
  if (it != outputs_.end()) {
    Drop(it->temporary);
    outputs_.erase(it);
  }
  stage.temporary = Make(FolderFor(stage.target), stage.target);
  outputs_.push_back(stage);
  return &temporaries_[stage.temporary];
}

const Temporary* StagedFiles::OutputToRead(const std::string& spelled,
                                           const std::string& found) const {
  for (const OutputStage& stage : outputs_) {
    if ((stage.spelled == spelled || stage.found == found) &&
        temporaries_[stage.temporary].held != kNoHandle) {
      return &temporaries_[stage.temporary];
    }
  }
  return nullptr;
}

bool StagedFiles::IsOutputTarget(uint64_t volume, uint64_t file_id, std::string* path) const {
  for (const OutputStage& stage : outputs_) {
    if (IsFileOnDisk(stage.existing, volume, file_id)) {
      *path = stage.spelled;
      return true;
    }
  }
  return false;
}

bool StagedFiles::IsTargetOf(const std::string& spelled, uint64_t volume, uint64_t file_id) const {
  return std::any_of(outputs_.begin(), outputs_.end(), [&](const OutputStage& stage) {
    return stage.spelled == spelled && IsFileOnDisk(stage.existing, volume, file_id);
  });
}

const Temporary* StagedFiles::TemporaryOnDisk(uint64_t volume, uint64_t file_id) const {
  for (const Temporary& made : temporaries_) {
    if (made.held != kNoHandle && made.status.volume == volume && made.status.file_id == file_id) {
      return &made;
    }
  }
  return nullptr;
}

std::vector<StagedOutput> StagedFiles::Compare() {
  std::vector<StagedOutput> results;
  for (OutputStage& stage : outputs_) {
    const Temporary& made = temporaries_[stage.temporary];
    if (made.held == kNoHandle) continue;
    at_work_ = stage.given;
    StagedOutput result;
    result.given = stage.given;
    result.target = ShownPath(stage.target);
    const Handle again = OpenAgain(made, Mode::kInput);
    // Compared with the file found when the output was staged and with no other: what another
    // process has put at the name since (a FIFO, whose open would wait, a link) is not opened.
    FileStatus there;
    const SystemReason looked = system_.LinkStatus(stage.target, &there);
    if (looked != SystemReason::kNone && !IsNotFound(looked)) {
      system_.Close(again);
      RaiseError(TransferError(looked));
    }
    const bool moved = looked == SystemReason::kNone
                           ? !IsFileOnDisk(stage.name_at, there.volume, there.file_id)
                           : stage.name_at.exists;
    if (moved) {
      system_.Close(again);
      RaisePutRefusal(SystemReason::kReplaced);
    }
    Handle existing = kNoHandle;
    const SystemReason opened =
        system_.Open(stage.target, Request(OpenRequest::kRead, OpenRequest::kExisting), &existing);
    if (opened == SystemReason::kLoop) {
      system_.Close(again);
      RaisePutRefusal(SystemReason::kReplaced);
    }
    if (IsNotFound(opened)) {
      system_.Close(again);
      result.first_difference = 1;
    } else if (opened != SystemReason::kNone) {
      system_.Close(again);
      RaiseError(TransferError(opened));
    } else {
      result.existed = true;
      result.first_difference = FirstDifferingLine(system_, again, existing);
    }
    stage.first_difference = result.first_difference;
    results.push_back(result);
  }
  at_work_.clear();
  return results;
}

void StagedFiles::ReadyToPut(size_t index, const std::string& target, const FileAt& existing,
                             const FileStatus* like) {
  Temporary& made = temporaries_[index];
  if (like != nullptr) {
    // The new file takes the old one's owner, group and permission bits with its name; the
    // owner only where this user may give it (the superuser), and first, as a new owner takes
    // bits away.
    if (like->owner != made.status.owner || like->group != made.status.group) {
      const SystemReason given = system_.SetOwner(made.held, like->owner, like->group);
      if (given != SystemReason::kNone && given != SystemReason::kAccessRefused &&
          given != SystemReason::kNotSupported) {
        RaiseError(TransferError(given));
      }
    }
    const SystemReason given = system_.SetPermissions(made.held, like->permissions);
    if (given != SystemReason::kNone) RaiseError(TransferError(given));
  }
  // A file without a name is named at its place in one step when nothing stands there.
  if (!made.path.empty() || !existing.exists) return;
  // Else it cannot replace another: it is named beside it first, under a name of the run's own,
  // locked already.
  Sweep(made.folder);
  if (tag_.empty()) tag_ = system_.UniqueTag();
  const std::string prefix = NamePrefix(made.folder, target) + tag_ + "-n";
  for (int attempt = 1; attempt <= kNameAttempts && made.path.empty(); ++attempt) {
    const std::string name = prefix + std::to_string(attempt);
    const SystemReason result = system_.NameFile(made.held, name);
    if (result == SystemReason::kExists) continue;
    if (result != SystemReason::kNone) RaiseCreation(result, made.folder);
    cases_.Added(name);
    made.path = name;
  }
  if (made.path.empty()) RaiseCreation(SystemReason::kExists, made.folder);
  FileStatus named;
  if (system_.HandleStatus(made.held, &named) == SystemReason::kNone) made.status = named;
}

void StagedFiles::Put(size_t index, const std::string& target, const FileAt& existing) {
  Temporary& made = temporaries_[index];
  RenameGuard guard;
  guard.from_file = made.held;
  guard.check_to = true;
  guard.to_file = existing;
  SystemReason result = SystemReason::kNone;
  if (made.path.empty()) {
    // Named at once: a name that appeared there meanwhile refuses it.
    result = system_.NameFile(made.held, target);
    if (result == SystemReason::kExists) result = SystemReason::kReplaced;
    if (result == SystemReason::kNone) cases_.Added(target);
  } else {
    result = cases_.RenameName(made.path, target, guard);
  }
  if (result != SystemReason::kNone) RaisePutRefusal(result);
  // The file is the run's no more.
  made.path.clear();
  system_.Close(made.held);
  made.held = kNoHandle;
}

void StagedFiles::PutInPlace(size_t index, const std::string& target, const FileAt& existing,
                             const FileStatus* like) {
  ReadyToPut(index, target, existing, like);
  Put(index, target, existing);
}

void StagedFiles::PutOutputsInPlace() {
  auto differs = [this](const OutputStage& stage) {
    return temporaries_[stage.temporary].held != kNoHandle && stage.first_difference != 0;
  };
  // Whatever may fail short of the renames is done for every output first, so that a failure
  // there leaves each of a pair of outputs as it was; the renames follow one another.
  for (const OutputStage& stage : outputs_) {
    if (!differs(stage)) continue;
    at_work_ = stage.given;
    ReadyToPut(stage.temporary, stage.target, stage.name_at,
               stage.existing.exists ? &stage.status : nullptr);
  }
  for (const OutputStage& stage : outputs_) {
    if (!differs(stage)) continue;
    at_work_ = stage.given;
    Put(stage.temporary, stage.target, stage.name_at);
  }
  at_work_.clear();
}

void StagedFiles::DropOutputs() {
  for (const OutputStage& stage : outputs_) Drop(stage.temporary);
  outputs_.clear();
}

void StagedFiles::ReserveWhole(const std::string& path) {
  whole_ = WholeStage();
  whole_.existing = LookAtTarget(path, &whole_.target, &whole_.status);
  if (whole_.existing.exists &&
      (whole_.status.kind == FileStatus::kDirectory || IsReadOnly(whole_.status))) {
    RaiseError(error::kPathFileAccessError);
  }
  whole_.name_at = NameAt(system_, whole_.target);
  whole_.reserved = true;
}

void StagedFiles::StageWhole(std::string_view bytes) {
  if (!whole_.reserved) return;
  if (whole_.existing.exists && whole_.status.kind != FileStatus::kRegular) {
    // A device or a FIFO is written to as it is, at the end, and never replaced.
    whole_.bytes = std::string(bytes);
    return;
  }
  const size_t index = Make(DirectoryOf(whole_.target), whole_.target);
  whole_.temporary = index;
  whole_.staged = true;
  try {
    WriteAllBytes(system_, temporaries_[index].held, bytes);
  } catch (...) {
    Drop(index);
    whole_.staged = false;
    throw;
  }
}

void StagedFiles::PutWholeInPlace() {
  if (!whole_.reserved) return;
  whole_.reserved = false;
  if (!whole_.staged) {
    if (!whole_.existing.exists) return;
    // The device or FIFO found when the run began, and nothing another process has put at its
    // name since: a symbolic link there is not followed, and a file of another identity is
    // left unwritten.
    Handle handle = kNoHandle;
    const SystemReason opened =
        system_.Open(whole_.target, Request(OpenRequest::kWrite, OpenRequest::kExisting), &handle);
    if (opened == SystemReason::kLoop) RaisePutRefusal(SystemReason::kReplaced);
    if (opened != SystemReason::kNone) RaisePutRefusal(opened);
    try {
      FileStatus now;
      const SystemReason looked = system_.HandleStatus(handle, &now);
      if (looked != SystemReason::kNone) RaiseError(TransferError(looked));
      if (!IsFileOnDisk(whole_.existing, now.volume, now.file_id) ||
          now.kind == FileStatus::kRegular) {
        RaisePutRefusal(SystemReason::kReplaced);
      }
      WriteAllBytes(system_, handle, whole_.bytes);
    } catch (...) {
      system_.Close(handle);
      throw;
    }
    const SystemReason closed = system_.Close(handle);
    if (closed != SystemReason::kNone) RaiseError(TransferError(closed));
    return;
  }
  whole_.staged = false;
  try {
    PutInPlace(whole_.temporary, whole_.target, whole_.name_at,
               whole_.existing.exists ? &whole_.status : nullptr);
  } catch (...) {
    Drop(whole_.temporary);
    throw;
  }
}

void StagedFiles::DropAll() {
  for (size_t i = 0; i < temporaries_.size(); ++i) Drop(i);
  outputs_.clear();
  spills_.clear();
  whole_ = WholeStage();
}

}  // namespace incjoin

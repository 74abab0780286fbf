// Files of the file system: opening one in a mode, with the error each refusal of
// the system gives in that mode, and the kind that reads and writes it through its block.
#pragma once

#include <string>

#include "services/errors/fatal_error.h"
#include "services/files/letter_case.h"
#include "services/files/open_file.h"
#include "services/system/system.h"

namespace incjoin {

/// Regular files, FIFOs and the system's own character devices opened by path.
class DiskFileKind : public FileKind {
 public:
  /// A kind that reaches the files through `system`. The layer tests the end of a file and
  /// writes its lines through the block, never through the kind.
  explicit DiskFileKind(System& system) : FileKind(error::kIllegalFunctionCall), system_(system) {}

  /// The file's size, or 1 for a character device.
  int64_t FileLength(OpenFile& file) override;
  /// Reads up to one block.
  size_t Fill(OpenFile& file, size_t at) override;
  /// Writes the bytes, going on after partial writes; false when the disk is full.
  bool WriteOut(OpenFile& file, const unsigned char* bytes, size_t size) override;
  /// Closes the handle.
  void Close(OpenFile& file) override;

 private:
  /// The system the files are reached through.
  System& system_;
};

/// Opens the file at `path` in `mode` (the system steps of open: access by mode, creation,
/// the error of a refusal, the start of the mode) and fills in `file`'s descriptor, identity
/// and block settings. A path missing as spelled is looked up in other letter cases through
/// `cases`, and `file`'s identity is the path as found. Raises the open's error; a file created
/// before a later step failed stays on disk, empty. A file of the run's own (`owner` kRun) is
/// opened without following a symbolic link. Once it was made (`own`, its status then), the name
/// must lead to that very file, else 75 and nothing of what stands there is read, written or cut;
/// before that (a layer used without MakeSpillFile), a link or a file with other names too gives
/// 75 and a missing one is created exclusively.
///
/// A refusal of the system gives: 64 for a name the system refuses; the device error for a
/// device failure (57, 68, 71, 72); 76 for a missing directory on the path; for a missing file
/// 53 when reading, else the file is created; for refused access 70 (a sharing or lock
/// conflict, a write-protected medium) or 75, where binary mode tries write only and then read
/// only, and appending, which must read the file's last bytes, gives 75 with write access
/// alone; for any other reason (the limit on open files among them) 53 when reading, 67 for
/// output and 75 otherwise.
void OpenOnDisk(System& system, LetterCase& cases, CasedPath* path, Mode mode, FileOwner owner,
                OpenFile* file, const FileStatus* own = nullptr);

/// Makes a spill file at `path` (looked up in other letter cases when missing as
/// spelled) anew, once per run, before it is opened: the name there, a symbolic link or a file
/// of one name or several, is removed, so the file a link leads to is never opened, and a new
/// file is made by an exclusive creation that takes no link. Returns its handle, which the
/// caller holds while the file lasts (so its number on the volume cannot pass to another
/// file), and its status. Raises 75 for a directory or any other kind of file at the path, a
/// read-only file there, or a name that appears at the path meanwhile; 70 or 75 when the name
/// cannot be removed (76 for a path through a missing directory, or the device error); the
/// creation's error otherwise.
Handle MakeSpillFile(System& system, LetterCase& cases, CasedPath* path, FileStatus* status);

/// The cause of an open refused because the process holds as many files open as the system
/// lets it.
inline constexpr char kNoMoreOpenFiles[] = "the system lets a process hold no more files open";

/// Fills in `file` (its mode set) for the disk file open under `handle`, opened in `mode` as the
/// file at the identity path `identity`: its descriptor, identity and block settings, as
/// OpenOnDisk does after its open. Raises the error of a failing step, the handle closed.
void AdoptOnDisk(System& system, Handle handle, Mode mode, const std::string& identity,
                 OpenFile* file);

/// Whether the name whose own status (links not followed) is `found` still leads to the regular
/// file `made`, the run's own: the same file on the same volume.
bool IsTheFileMade(const FileStatus& found, const FileStatus& made);

/// Whether a file is read-only: a regular file with no write permission bit at all.
bool IsReadOnly(const FileStatus& status);

}  // namespace incjoin

// Writes held back until the run completes (--atomic, --check) or sent nowhere (--list): the
// temporary files that take the output and the run's own files, how they are made so that no
// other run takes them and none outlasts a run that is killed, and how a staged output is
// compared with the file it stands for and put in its place.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "services/errors/fatal_error.h"
#include "services/files/letter_case.h"
#include "services/files/open_file.h"
#include "services/system/system.h"

namespace incjoin {

/// Where the run's writes go.
enum class Staging {
  /// To the files they name, as always.
  kDirect,
  /// The output and the run's own files are temporary files made for the run; the files they
  /// stand for stay as they are until a completed run puts a staged output that differs in
  /// the place of its file (StagedFiles::PutOutputsInPlace).
  kReplace,
  /// As kReplace, but the staged output is only compared, never put in place, and the
  /// temporary files of the outputs and of the run's own files are made in the system's
  /// folder for them: nothing is made beside those files.
  kCompare,
  /// Nowhere: every file opened to be written, and every file of the run's own, is a null file.
  kDiscard,
};

/// A file that takes every byte and keeps none, and has no data to read.
class NullFileKind : public FileKind {
 public:
  NullFileKind() : FileKind(error::kBadFileMode) {}
  bool AtEnd(OpenFile&) override { return true; }
  int64_t FileLength(OpenFile&) override { return 0; }
  size_t Fill(OpenFile&, size_t) override { return 0; }
  bool WriteOut(OpenFile&, const unsigned char*, size_t) override { return true; }
  void WriteLine(OpenFile&, std::string_view) override {}
  void Close(OpenFile&) override {}
};

/// What became of a staged output at the end of a completed run.
struct StagedOutput {
  /// The output's path as the run was given it.
  std::string given;
  /// The file it stands for, as shown to the user.
  std::string target;
  /// Whether that file was there.
  bool existed = false;
  /// The first line (from 1) at which the two differ, 0 when they hold the same bytes.
  long first_difference = 0;
};

/// A file the run made for itself, which no other process can take: without a name where the
/// system makes such files, else under a name of the run's own (".NAME.incjoin-TAG-N", TAG
/// unique to the run) with a lock held on it while the run lives. Either way a handle is held
/// on it until it is dropped or put in place.
struct Temporary {
  /// Its identity path; empty for a file without a name.
  std::string path;
  /// The identity path of the folder it is in.
  std::string folder;
  /// The handle held on it.
  Handle held = kNoHandle;
  /// Its status when it was made.
  FileStatus status;
};

/// Compares the file open under `made` with the file open under `existing` block by block,
/// each from its start: 0 when they hold the same bytes, else the first line (from 1) at which
/// they differ. A line ends after an LF. Closes both handles; raises the error of a failing
/// read.
long FirstDifferingLine(System& system, Handle made, Handle existing);

/// The temporary files of the run, and what each stands for.
class StagedFiles {
 public:
  /// Files made through `system`, with their names looked up and noted through `cases`.
  StagedFiles(System& system, LetterCase& cases);
  /// Removes every temporary file still there; never raises.
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  void SetMode(Staging mode) { mode_ = mode; }
  Staging mode() const { return mode_; }
  /// Whether the outputs and the run's own files are temporary files (kReplace, kCompare).
  bool Stages() const { return mode_ == Staging::kReplace || mode_ == Staging::kCompare; }

  /// The temporary file that takes an open in `mode` by `owner` of the file at the identity path
  /// `spelled` (as spelled; `found` as found in any letter case; `given` as given), made when
  /// the open makes a file (see Spill and Output); nullptr for an open that goes to the path
  /// itself. Raises 53 for an open of the run's own file that has no temporary file: no file
  /// of a fixed name is used.
  const Temporary* ForOpen(const std::string& spelled, const std::string& found,
                           std::string_view given, Mode mode, FileOwner owner);
  /// The temporary file that takes an open in `mode` of the run's own file at the identity path
  /// `spelled` (as spelled): for kOutput a new one (the one made before for that file goes),
  /// otherwise the one made for it; nullptr when it has none.
  const Temporary* Spill(const std::string& spelled, Mode mode);
  /// Removes the temporary file of the run's own file `spelled`; false when it has none.
  bool DropSpill(const std::string& spelled);

  /// Stages the output the user named at the identity path `spelled` (as spelled; `found` as
  /// found in any letter case; `given` as the run was given it), opened for output: the file at
  /// the end of its symbolic links is found once, here, and what stands there is noted, for the
  /// identity tests and for the rename that puts the output in place; then its temporary file
  /// is made. nullptr for an output written in place: a FIFO or a device, under kReplace.
  /// Raises 75 for a directory, a read-only file, a file this user may not write (kReplace) and
  /// any other kind of file than a regular one (kCompare); 76 for a loop of links or a missing
  /// folder; a status call's error; the creation's error.
  const Temporary* Output(const std::string& spelled, const std::string& found,
                          std::string_view given);
  /// The temporary file of the staged output `spelled` or `found`, for an open that reads it
  /// back; nullptr when that path is no staged output.
  const Temporary* OutputToRead(const std::string& spelled, const std::string& found) const;
  /// The output (as the run was given it) that Compare or PutOutputsInPlace was at when it
  /// raised its error; "" when neither did.
  const std::string& output_at_work() const { return at_work_; }
  /// Whether the file on disk `volume`, `file_id` is a file a staged output stands for, as
  /// found when it was staged; its path then in `*path`.
  bool IsOutputTarget(uint64_t volume, uint64_t file_id, std::string* path) const;
  /// Whether the file on disk `volume`, `file_id` is the one that the staged output `spelled`
  /// stands for, as found when it was staged (of a pair of outputs, each stands for its own).
  bool IsTargetOf(const std::string& spelled, uint64_t volume, uint64_t file_id) const;
  /// The temporary file that is the file on disk `volume`, `file_id`, or nullptr.
  const Temporary* TemporaryOnDisk(uint64_t volume, uint64_t file_id) const;

  /// After a completed run, the outputs closed: compares each staged output with the file it
  /// stands for, in the order staged. Raises the error of a failing open or read.
  std::vector<StagedOutput> Compare();
  /// Then: each staged output that differs (as Compare found) takes the place of the file it
  /// stands for, in one step each, keeping that file's permission bits and, where this user may
  /// set them, its owner and group. A name that no longer leads to the file found when the
  /// output was staged (or leads to one where none was) is left as it is: error 75. The renames
  /// come last, one after the other, once everything else that may fail is done for all.
  void PutOutputsInPlace();
  /// Or: the staged outputs are removed, and the files they stand for stay as they are.
  void DropOutputs();

  /// For a file that is to get its bytes at once, at the end of the run (the depfile): finds
  /// now, once, the file at the end of the symbolic links of the identity path `path`, and what
  /// stands there. Raises 75 for a directory or a read-only file, 76 for a loop of links.
  void ReserveWhole(const std::string& path);
  /// What stood at the file reserved, at the end of its links (none: nothing reserved or
  /// nothing there).
  const FileAt& whole_existing() const { return whole_.existing; }
  /// The first of two steps that give the file reserved the bytes `bytes`, so that a reader
  /// finds its old bytes or the new, never a part: a temporary file beside it, written. A file
  /// that is no regular one (a device, a FIFO) is written as it is in the second step, and
  /// never replaced. Raises the error of a failing step, the temporary file removed.
  void StageWhole(std::string_view bytes);
  /// The second: the temporary file takes the place of the file, guarded as PutOutputsInPlace
  /// is (and is removed when that is refused).
  void PutWholeInPlace();

  /// The temporary file `made` opened once more in `mode`, with a position of its own: through
  /// the handle held on it, or where the system cannot, by its name, which must still lead to
  /// it (75 otherwise). Raises the open's error.
  Handle OpenAgain(const Temporary& made, Mode mode);

  /// Removes every temporary file of the run still there, outputs included. Never raises.
  void DropAll();

 private:
  /// An output of the user's, staged.
  struct OutputStage {
    /// The identity path as spelled and as found, and the path as the run was given it.
    std::string spelled;
    std::string found;
    std::string given;
    /// The file it stands for: the end of its links, and what stood there when it was staged.
    std::string target;
    FileAt existing;
    FileStatus status;
    /// What stood at the name `target` itself (a link not followed), which the rename replaces.
    FileAt name_at;
    /// Its temporary file (an index into temporaries_).
    size_t temporary = 0;
    /// The first line at which it differs from its file, as Compare found (0: the same).
    long first_difference = 0;
  };
  /// A file of the run's own, staged.
  struct SpillStage {
    std::string spelled;
    size_t temporary = 0;
  };
  /// The file of ReserveWhole.
  struct WholeStage {
    bool reserved = false;
    std::string target;
    FileAt existing;
    FileStatus status;
    FileAt name_at;
    /// Whether its temporary file (`temporary`) is written; else, for a file that is no regular
    /// one, the bytes it is to get.
    bool staged = false;
    size_t temporary = 0;
    std::string bytes;
  };

  /// Makes a temporary file in `folder`, named for the file `beside` where it needs a name.
  size_t Make(const std::string& folder, const std::string& beside);
  /// Makes a named temporary file in `folder` for the file `beside` (see Temporary).
  Temporary MakeNamed(const std::string& folder, const std::string& beside);
  /// Before a folder first gets a name of the run's own: removes the temporary files of runs
  /// that are gone (their lock is no longer held) from it; a name of any other form is left
  /// alone. Never raises.
  void Sweep(const std::string& folder);
  /// Gives the temporary file `index` the place of the file at `target`, which must still be
  /// `existing`; it is the run's no more, and its handle is given up. In two steps: ReadyToPut,
  /// everything that may fail short of the last step (the owner, group and permission bits of
  /// `like`, when not nullptr; a name beside `target` for a file without one that is to replace
  /// another), then Put, the rename (or the naming) alone.
  void PutInPlace(size_t index, const std::string& target, const FileAt& existing,
                  const FileStatus* like);
  void ReadyToPut(size_t index, const std::string& target, const FileAt& existing,
                  const FileStatus* like);
  void Put(size_t index, const std::string& target, const FileAt& existing);
  /// Removes the temporary file `index`, if it is still the one made; never raises.
  void Drop(size_t index);
  /// The folder the temporary files of an output or the run's own file at `path` go to.
  std::string FolderFor(const std::string& path);
  /// The status of the file at the end of the links of `path` (*target), and its identity:
  /// nothing there, or the file. Raises 76 for a loop of links, a status call's error.
  FileAt LookAtTarget(const std::string& path, std::string* target, FileStatus* status);

  System& system_;
  LetterCase& cases_;
  Staging mode_ = Staging::kDirect;
  /// Every temporary file made; one dropped or put in place keeps its entry, without a handle.
  /// A deque, so that the entries handed out stay where they are as more are made.
  std::deque<Temporary> temporaries_;
  std::vector<OutputStage> outputs_;
  std::vector<SpillStage> spills_;
  WholeStage whole_;
  /// See output_at_work.
  std::string at_work_;
  /// The run's tag in its names (empty until first needed), and the folders swept.
  std::string tag_;
  std::vector<std::string> swept_;
  /// The system's folder for temporary files, once asked (kCompare).
  std::string temporary_folder_;
};

}  // namespace incjoin

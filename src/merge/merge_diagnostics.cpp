#include "merge/merge_diagnostics.h"

#include <cstdio>

#include "merge/run_files.h"
#include "services/files/disk_file.h"
#include "services/text/ascii.h"

namespace incjoin {

namespace {

constexpr char kLineFeedCause[] = "its lines end in LF alone; --lf reads them as lines";

// The words for the file a place works on.
const char* NounOf(PlaceFile file) {
  switch (file) {
    case PlaceFile::kControl:
    case PlaceFile::kControlLine:
      return "control file";
    case PlaceFile::kInclude:
      return "include file";
    case PlaceFile::kOutput:
      return "output file";
    case PlaceFile::kSpill:
      return "spill file";
    case PlaceFile::kMerged:
    case PlaceFile::kExpansion:
      return "include file";
    case PlaceFile::kSection:
      return "section file";
    case PlaceFile::kDepfile:
      return "depfile";
    case PlaceFile::kProcedures:
      return "procedures output";
    case PlaceFile::kNone:
      break;
  }
  return "";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether two words differ by at most one letter put in, left out, changed, or two
// neighbours swapped.
bool OneSlipApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i == a.size()) return true;
  if (a.size() < b.size()) return a.substr(i) == b.substr(i + 1);
  if (a.substr(i + 1) == b.substr(i + 1)) return true;
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         a.substr(i + 2) == b.substr(i + 2);
}

}  // namespace

const char* LooksLikeEntry(std::string_view line) {
  // An entry itself: its key at the start, in any letter case, "=" right after it.
  if (line.size() > 5) {
    std::string head;
    for (char c : line.substr(0, 5)) head += AsciiLower(c);
    if (head == "outf=" || head == "file=" || head == "proc=") return nullptr;
  }
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const size_t key = i;
  std::string word;
  while (i < line.size() && IsAsciiLetter(line[i])) word += AsciiLower(line[i++]);
  const bool tab_after = i < line.size() && line[i] == '\t';
  const size_t after_word = i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const bool separator = i < line.size() && (line[i] == '=' || line[i] == ':');
  // A value must follow, as an entry needs one.
  const size_t value = separator ? i + 1 : i;
  if (value >= line.size() || (!separator && !tab_after)) return nullptr;
  const bool exact = word == "outf" || word == "file" || word == "proc";
  auto near = [&](std::string_view key) {
    return !exact && word.size() >= 3 && (OneSlipApart(word, key) || word.starts_with(key));
  };
  if (near("outf") || near("file")) return "the keys are 'outf=' and 'file='";
  if (near("proc")) return "the key of a --modern merge's procedures output is 'proc='";
  if (!exact) return nullptr;
  if (separator && line[i] == ':') return "a key has '=' right after it, not ':'";
  if (!separator) return "a key has '=' right after it, not a tab";
  if (key > 0 || i > after_word) return "a key begins its line and has '=' right after it";
  return nullptr;
}

namespace {

// "the working folder", or "the folder 'x'" that holds a path as the user gave it (with "\" or
// "/" between its names).
std::string FolderWords(std::string_view path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string_view::npos) return "the working folder";
  return "the folder " + QuotedPath(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

// What makes a path a bad name (error 64), when it is one of its bytes; else "".
std::string RefusedByte(std::string_view path) {
  for (char c : path) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      char text[64];
      std::snprintf(text, sizeof text, "its path holds the control character 0x%02X", byte);
      return text;
    }
    if (c == '*' || c == '?') return "its path holds a wildcard";
    if (kRefusedPathCharacters.find(c) != std::string_view::npos) {
      return "its path holds " + Quoted(std::string_view(&c, 1)) + ", which a path may not hold";
    }
  }
  return "";
}

}  // namespace

std::string MergeDiagnostics::PathOf(PlaceFile file) const {
  switch (file) {
    case PlaceFile::kControl:
    case PlaceFile::kControlLine:
      return notes_.control_name;
    case PlaceFile::kInclude:
      if (notes_.includes != nullptr && notes_.include_index >= 0 &&
          notes_.include_index < static_cast<long>(notes_.includes->size())) {
        return std::string((*notes_.includes)[notes_.include_index].view());
      }
      return "";
    case PlaceFile::kOutput:
      return notes_.output_path != nullptr ? std::string(notes_.output_path->view()) : "";
    case PlaceFile::kSpill:
      return kSpillFileName;
    case PlaceFile::kMerged:
      return notes_.merged_path;
    case PlaceFile::kExpansion:
      return notes_.expansion_path;
    case PlaceFile::kDepfile:
      return options_.depfile;
    case PlaceFile::kProcedures:
      return notes_.procedures_path != nullptr ? std::string(notes_.procedures_path->view()) : "";
    case PlaceFile::kSection:
    case PlaceFile::kNone:
      break;
  }
  return "";
}

std::string MergeDiagnostics::LocationOf(PlaceFile file) const {
  long line = 0;
  if (file == PlaceFile::kControlLine) line = notes_.control_line;
  if (file == PlaceFile::kOutput) line = notes_.output_line;
  if (file == PlaceFile::kProcedures) line = notes_.procedures_line;
  if (file == PlaceFile::kInclude && notes_.include_index >= 0 &&
      notes_.include_index < static_cast<long>(notes_.include_lines.size())) {
    line = notes_.include_lines[notes_.include_index];
  }
  return LineLocation(line);
}

std::string MergeDiagnostics::LineLocation(long line) const {
  if (line <= 0) return "";
  return notes_.named_on_command_line ? ArgumentLocation(line)
                                      : LocationIn(notes_.control_name, line);
}

std::string MergeDiagnostics::ListedLocation(long index) const {
  if (index < 0 || index >= static_cast<long>(notes_.include_lines.size())) return "";
  return LineLocation(notes_.include_lines[static_cast<size_t>(index)]);
}

namespace {

// " (incJoin.dat:3)" for a place, "" for none.
std::string InParentheses(const std::string& place) {
  return place.empty() ? "" : " (" + place + ")";
}

}  // namespace

std::string MergeDiagnostics::IncludeFile(long index) {
  long saved = notes_.include_index;
  notes_.include_index = index;
  std::string named = std::string(NounOf(PlaceFile::kInclude)) + " " +
                      QuotedPath(PathOf(PlaceFile::kInclude)) +
                      InParentheses(LocationOf(PlaceFile::kInclude));
  notes_.include_index = saved;
  return named;
}

void MergeDiagnostics::Describe(FatalError& failure, Place place, int number,
                                const Text* path) noexcept {
  try {
    FailureContext& context = failure.context();
    if (!context.what.empty()) return;
    const PlaceDoing doing = DoingOf(place);
    std::string file_path = path != nullptr ? std::string(path->view()) : PathOf(doing.file);
    PlaceFile named = doing.file;
    // The places that write an output write the procedures output of a pair too: the number
    // tells which.
    if (named == PlaceFile::kOutput && number > 0 && number == notes_.procedures_number) {
      named = PlaceFile::kProcedures;
      file_path = PathOf(named);
    }
    // The staged outputs are compared and put in place together: the file layer tells which
    // one failed.
    if (named == PlaceFile::kOutput && number == 0 && notes_.procedures_path != nullptr &&
        !notes_.procedures_path->empty() &&
        files_.StagedOutputAtWork() == notes_.procedures_path->view()) {
      named = PlaceFile::kProcedures;
      file_path = PathOf(named);
    }
    if (doing.file == PlaceFile::kSection && path == nullptr) {
      // A section file is named by the file open under the number, or the one a full disk
      // closed under it; the declarations go straight to the output when they can.
      const OpenFile* open = number > 0 ? files_.OpenEntry(number) : nullptr;
      std::string identity = open != nullptr && !IsDevice(*open) ? DiskOf(*open).identity
                                                                 : files_.ClosedByFullDisk(number);
      if (!identity.empty()) file_path = NameOf(identity);
      if (!identity.empty() && notes_.output_path != nullptr &&
          identity == files_.FullPath(notes_.output_path->view())) {
        named = PlaceFile::kOutput;
        file_path = PathOf(named);
      }
    }
    if (failure.error_number() == error::kFileAlreadyOpen &&
        (place == Place::kSpillRefuse || place == Place::kSectionRefuse) &&
        notes_.includes != nullptr) {
      // Told at the line of the control file (or the argument) that names the run's own file:
      // an include, else the procedures output when it is that one, else the output.
      const long index = files_.SameFileIndex(file_path, *notes_.includes);
      const long saved = notes_.include_index;
      notes_.include_index = index;
      PlaceFile naming = index >= 0 ? PlaceFile::kInclude : PlaceFile::kOutput;
      if (index < 0 && notes_.procedures_path != nullptr && !notes_.procedures_path->empty() &&
          files_.SameFileIndex(file_path, {*notes_.procedures_path}) >= 0) {
        naming = PlaceFile::kProcedures;
      }
      context.where = LocationOf(naming);
      context.what =
          std::string(NounOf(naming)) + " " + QuotedPath(PathOf(naming)) +
          (place == Place::kSpillRefuse ? " names the spill file " : " names the section file ") +
          QuotedPath(file_path) + ", which is the run's own";
      notes_.include_index = saved;
      return;
    }
    const bool control = named == PlaceFile::kControl || named == PlaceFile::kControlLine;
    if (!DescribeLocation(failure.error_number(), place, named, &context)) {
      context.what = doing.doing;
      if (control && notes_.named_on_command_line) {
        // No control file: the paths are the command line's.
        context.what += " the command line";
      } else if (named != PlaceFile::kNone) {
        context.what += std::string(" ") + NounOf(named) + " " + QuotedPath(file_path);
      }
    }
    // A cause that the failing operation knew stands; else the likely one is looked for.
    if (context.cause.empty()) {
      context.cause =
          Cause(failure.error_number(), place, named, number, file_path, path != nullptr);
    }
    // A chain of $INCLUDE lines that the open files cannot hold.
    const bool opens = place == Place::kExpandOpen || place == Place::kGuardOpen;
    const bool no_number = opens && number > kMaxFileNumber;
    if (opens && notes_.expansion_depth > 0 && (no_number || context.cause == kNoMoreOpenFiles)) {
      // The file opened again for its guard is in the chain already.
      const long depth = notes_.expansion_depth + (place == Place::kExpandOpen ? 1 : 0);
      context.cause = "the $INCLUDE lines nest " + std::to_string(depth) +
                      " files deep here, from " + QuotedPath(notes_.chain_first) + ", and " +
                      (no_number ? "the run holds at most " + std::to_string(kMaxFileNumber) +
                                       " files open at once"
                                 : std::string(kNoMoreOpenFiles));
      return;
    }
    // An $INCLUDE file found in neither place: the error is the first place's, and the second
    // is named too.
    if (place == Place::kExpandOpen && !notes_.expansion_second.empty() &&
        (failure.error_number() == error::kFileNotFound ||
         failure.error_number() == error::kPathNotFound)) {
      const std::string second =
          "not found as " + QuotedPath(notes_.expansion_second) + " in the working folder either";
      context.cause = context.cause.empty() ? second : context.cause + ", and " + second;
    }
    // An include file that is not there, in the words a user looks for.
    if (failure.error_number() == error::kFileNotFound && files_.AmbiguousName().empty() &&
        (place == Place::kIncludeOpen || place == Place::kExpandOpen)) {
      context.what =
          std::string(NounOf(doing.file)) + " " + QuotedPath(file_path) + " does not exist";
    }
  } catch (...) {
    // What is there stays; the report itself is out already.
  }
}

std::string MergeDiagnostics::Cause(int error, Place place, PlaceFile file, int number,
                                    const std::string& path, bool given_path) {
  // Nothing is found in a working folder that is gone.
  if ((error == error::kFileNotFound || error == error::kPathNotFound ||
       error == error::kDeviceUnavailable) &&
      files_.WorkingFolderGone()) {
    return "the working folder has been removed";
  }
  switch (error) {
    case error::kIllegalFunctionCall:
    case error::kOutOfStringSpace:
    case error::kInputPastEndOfFile: {
      // A line that is long, or a TYPE block that runs to the end, because LFs do not end lines.
      // Devices keep their own line ends, which --lf does not change.
      const OpenFile* open = number > 0 ? files_.OpenEntry(number) : nullptr;
      if (open != nullptr && !IsDevice(*open) && open->line_held_line_feed) return kLineFeedCause;
      return "";
    }
    case error::kBadFileNameOrNumber:
      return given_path && path.empty() ? "its path is empty" : "";
    case error::kBadFileName:
      return given_path ? RefusedByte(path) : "";
    case error::kFileAlreadyOpen:
      if ((place == Place::kRefuseSameFile || place == Place::kDepfileRefuse ||
           place == Place::kProceduresRefuse) &&
          notes_.includes != nullptr) {
        // The outputs and the depfile are refused where they name an include or the control
        // file; the depfile and the procedures output also where they name another output.
        const bool depfile = place == Place::kDepfileRefuse;
        const std::string why = depfile ? "; its rule would replace it" : " as well";
        long index = files_.SameFileIndex(path, *notes_.includes);
        if (index >= 0) return "it is " + IncludeFile(index) + why;
        const bool procedures = notes_.procedures_path != nullptr &&
                                !notes_.procedures_path->empty() &&
                                place != Place::kProceduresRefuse;
        if (procedures && files_.SameFileIndex(path, {*notes_.procedures_path}) >= 0) {
          return "it is the procedures output" + why;
        }
        if (place != Place::kRefuseSameFile && notes_.output_path != nullptr &&
            files_.SameFileIndex(path, std::vector<Text>{*notes_.output_path}) >= 0) {
          return "it is the output file" + why;
        }
        if (notes_.named_on_command_line) return "";
        return "it is the control file " + QuotedPath(notes_.control_name) + why;
      }
      return "";
    case error::kFileNotFound:
    case error::kPathNotFound:
      if (given_path && !files_.AmbiguousName().empty()) {
        return Quoted(files_.AmbiguousName()) + " matches several names in another letter case";
      }
      if (error == error::kPathNotFound && given_path) {
        FileStatus status;
        if (files_.Examine(path, &status) == SystemReason::kLoop) {
          return "its symbolic links lead round in a loop";
        }
        return "a folder on its path does not exist";
      }
      return "";
    case error::kPermissionDenied:
    case error::kPathFileAccessError: {
      if (!given_path) return "";
      FileStatus status;
      const SystemReason found = files_.Examine(path, &status);
      const bool deletes = place == Place::kCheckDelete || place == Place::kSpillDelete ||
                           place == Place::kSectionDelete;
      // The run's own files are made anew, and the control file is opened to be written too
      // when the run may make it.
      const bool own = file == PlaceFile::kSpill || file == PlaceFile::kSection;
      const bool writes = own || file == PlaceFile::kOutput ||
                          (place == Place::kCheckOpen && !notes_.control_named);
      if (found == SystemReason::kNone) {
        if (status.kind == FileStatus::kDirectory) return "it is a directory";
        if (IsReadOnly(status) && file != PlaceFile::kInclude) return "it is read-only";
        if (!deletes && !own) {
          const auto access = writes ? OpenRequest::kReadWrite : OpenRequest::kRead;
          if (files_.MayAccess(path, access, false) == SystemReason::kAccessRefused) {
            return writes ? "this user may not write it" : "this user may not read it";
          }
        }
      }
      // Making a file or taking one away is the folder's business.
      if ((found == SystemReason::kMissingFile || deletes || own) &&
          files_.MayAccess(path, OpenRequest::kWrite, true) == SystemReason::kAccessRefused) {
        return "this user may not write in " + FolderWords(path);
      }
      return "";
    }
    default:
      return "";
  }
}

bool MergeDiagnostics::DescribeLocation(int error, Place place, PlaceFile file,
                                        FailureContext* context) {
  const bool block_read =
      place == Place::kRegionRead || place == Place::kUnitBlockRead || place == Place::kBlockRead;
  if (error == error::kInputPastEndOfFile && notes_.open_unit_line > 0 && block_read) {
    context->where = LocationIn(notes_.merged_path, notes_.open_unit_line);
    context->what = std::string("the ") + notes_.open_unit +
                    " that begins here runs to the end of " + QuotedPath(notes_.merged_path) +
                    " without its " + notes_.open_unit_end + " line";
    return true;
  }
  if (file == PlaceFile::kExpansion) {
    context->where =
        notes_.expanding_offset < 0
            ? notes_.expanding_from
            : LocationIn(notes_.expanding_file,
                         files_.LineNumberIn(notes_.expanding_file, notes_.expanding_offset));
    return false;
  }
  // A line too long for the reader, or a read past the end: the place of that line in its file.
  const bool about_the_line = error == error::kIllegalFunctionCall ||
                              error == error::kOutOfStringSpace ||
                              error == error::kInputPastEndOfFile;
  if ((file == PlaceFile::kMerged || (file == PlaceFile::kInclude && about_the_line)) &&
      notes_.merged_line != nullptr) {
    context->where = LocationIn(notes_.merged_path, *notes_.merged_line + 1);
    return false;
  }
  context->where = LocationOf(file);
  return false;
}

void MergeDiagnostics::Tell(const std::string& where, const char* kind, const std::string& text) {
  if (out_ != nullptr) out_->At(where, kind, text);
}

void MergeDiagnostics::Say(const std::string& line) {
  if (out_ != nullptr) out_->Line(line);
}

void MergeDiagnostics::WarnOf(PlaceFile file, const std::string& text) {
  const std::string at = LocationOf(file);
  if (at.empty()) {
    Say("warning: " + text);
  } else {
    Tell(at, "warning", text);
  }
}

void MergeDiagnostics::Closing(Place place, int number) {
  const PlaceFile file = DoingOf(place).file;
  if ((place == Place::kIncludeClose || place == Place::kExpandClose) &&
      files_.ChangedSinceOpened(number)) {
    WarnOf(file, "include file " + QuotedPath(PathOf(file)) +
                     " changed while it was read (its size or time stamp is not what it was when "
                     "it was opened); the merge holds what was read of it");
  }
  if (file != PlaceFile::kControl && file != PlaceFile::kInclude) return;
  const OpenFile* open = files_.OpenEntry(number);
  if (open == nullptr || IsDevice(*open) || !open->line_held_line_feed) return;
  if (!line_feed_warned_.insert(DiskOf(*open).identity).second) return;
  WarnOf(file, std::string(NounOf(file)) + " " + QuotedPath(PathOf(file)) +
                   " has lines that end in LF alone; --lf reads them as lines");
}

void MergeDiagnostics::ControlLine(const Text& line) {
  std::string_view bytes = line.view();
  if (notes_.control_line == 1 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    Tell(LocationIn(notes_.control_name, 1), "warning",
         "the control file begins with a UTF-8 byte-order mark, which belongs to its first line");
  }
  // A procedures output is a modern merge's: any other reads the line as none.
  if (!options_.modern && !proc_warned_ && bytes.size() > 5) {
    std::string head;
    for (char c : bytes.substr(0, 5)) head += AsciiLower(c);
    if (head == "proc=") {
      proc_warned_ = true;
      Tell(LocationIn(notes_.control_name, notes_.control_line), "warning",
           "'proc=' names the procedures output of a --modern merge; without --modern the line is "
           "ignored");
    }
  }
  if (look_alike_warned_) return;
  if (const char* why = LooksLikeEntry(bytes)) {
    look_alike_warned_ = true;
    Tell(LocationIn(notes_.control_name, notes_.control_line), "warning",
         Quoted(bytes) + " is no entry: " + why);
  }
}

void MergeDiagnostics::IncludeOpened(int number) {
  const OpenFile* open = files_.OpenEntry(number);
  if (open == nullptr || IsDevice(*open) || notes_.include_index < 0) return;
  const DiskState& disk = DiskOf(*open);
  for (const OpenedInclude& earlier : opened_) {
    if (earlier.volume != disk.volume || earlier.file_id != disk.file_id) continue;
    if (listed_twice_warned_) return;
    listed_twice_warned_ = true;
    Tell(LocationOf(PlaceFile::kInclude), "warning",
         std::string(NounOf(PlaceFile::kInclude)) + " " + QuotedPath(PathOf(PlaceFile::kInclude)) +
             " is the file listed already as " + IncludeFile(earlier.index) +
             "; it is merged again");
    return;
  }
  opened_.push_back({disk.volume, disk.file_id, notes_.include_index});
}

void MergeDiagnostics::FileRead(int number, const std::string& path, long lines,
                                bool mark_dropped) {
  const OpenFile* open = files_.OpenEntry(number);
  if (open == nullptr || IsDevice(*open)) return;
  if (DiskOf(*open).began_with_byte_order_mark && !mark_dropped) {
    Tell(LocationIn(path, 1), "warning",
         "include file " + QuotedPath(path) +
             " begins with a UTF-8 byte-order mark, which the line rules take as part of its "
             "first line; --modern drops it");
  }
  const int64_t after = files_.BytesAfterEndMark(number);
  if (after > 0) {
    // The mark stands on the line after the last one read, unless that line ran up to it.
    const bool own_line = lines == 0 || !open->mark_inside_line;
    Tell(LocationIn(path, own_line ? lines + 1 : lines), "warning",
         "include file " + QuotedPath(path) + " has an end-of-file mark (0x1A) here; the " +
             std::to_string(after) +
             (after == 1 ? " byte after it is not read" : " bytes after it are not read"));
  }
}

void MergeDiagnostics::Refused(ControlRefusal refusal) {
  std::string full = ShownPath(files_.FullPath(notes_.control_name));
  if (full.empty()) full = notes_.control_name;
  if (refusal == ControlRefusal::kNoControlFile && notes_.control_kept) {
    Say("no control file: " + QuotedPath(full) +
        " is no regular file (a FIFO, a device or a folder, which reads as empty); it was left "
        "in place");
  } else if (refusal == ControlRefusal::kNoControlFile && notes_.control_named) {
    Say("no control file: " + QuotedPath(full) +
        " is missing or empty (a control file named with -f is never made or deleted)");
  } else if (refusal == ControlRefusal::kNoControlFile && notes_.control_only_read) {
    Say("no control file: " + QuotedPath(full) +
        " is missing or empty (with --atomic, --check or --list it is never made or deleted)");
  } else if (refusal == ControlRefusal::kNoControlFile) {
    Say("no control file: looked for " + QuotedPath(full) +
        ", which is missing or empty (an empty one is deleted)");
  } else if (refusal == ControlRefusal::kNoOutputPath) {
    Say("no output path: no line of control file " + QuotedPath(full) +
        " is 'outf=' followed by a path");
  } else if (refusal == ControlRefusal::kNoIncludeFiles) {
    Say("no include files: no line of control file " + QuotedPath(full) +
        " is 'file=' followed by a path");
  }
}

}  // namespace incjoin

/*
 * Turns a failure or a suspicious input into words that name the file and, where known, the line
 * concerned. Describe maps the failing place to a file kind through DoingOf, finds its path and
 * control-file line in the run's notes, and lets DescribePlace and then Cause refine the result.
 * ControlLine, Closing and Refused speak during the run itself and send their lines out through At
 * and Say. Nearly all of it reads the notes as they stand at the call, so the include index and
 * line numbers must still be those of the file in question.
 */
#include "merge/diagnose.h"

#include <cstdio>

#include "merge/compose.h"
#include "merge/driver.h"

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
    case PlaceFile::kNone:
      break;
  }
  return "";
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Changes ASCII letters only, whatever the locale; other bytes of a path or line come back as they
// are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a control-file line that is no entry would be an entry of "outf=" or "file=" without
// the blanks before its key or between the key and its "=".
bool IsSpacedKey(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  // For " outf = a.bi" the key starts at 1, the scan after it stops at the "=" at 6, and text
  // follows, so the line is reported. "outf=a.bi" has its "=" at 4 with the key at 0 and is left
  // alone as a proper entry.
  const size_t key = i;
  // Guarantees the four bytes the loop below reads; key never passes the line's size, so the
  // subtraction cannot wrap.
  if (line.size() - key < 4) return false;
  std::string word;
  for (size_t k = key; k < key + 4; ++k) word += Lower(line[k]);
  if (word != "outf" && word != "file") return false;
  i = key + 4;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return false;
  if (key == 0 && i == key + 4) return false;  // no blanks: an entry, or a key alone
  return i + 1 < line.size();                  // something after "=", as an entry needs
}

// What makes a path a bad name (error 64), when it is one of its bytes; else "".
std::string RefusedByte(std::string_view path) {
  // The first offending byte in path order decides the message, even when several kinds are
  // present.
  for (char c : path) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // without this conversion.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      char text[64];
      std::snprintf(text, sizeof text, "its path holds the control character 0x%02X", byte);
      return text;
    }
    if (c == '*' || c == '?') return "its path holds a wildcard";
    if (std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos) {
      return "its path holds " + Quoted(std::string_view(&c, 1)) + ", which a path may not hold";
    }
  }
  return "";
}

}  // namespace

// Gives "" when the notes hold no path yet, for example an include file before the list is
// collected. A section file has no path in the notes at all; Describe finds it through the open
// file number.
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
    case PlaceFile::kSection:
    case PlaceFile::kNone:
      break;
  }
  return "";
}

std::string MergeDiagnostics::PlaceOf(PlaceFile file) const {
  long line = 0;
  if (file == PlaceFile::kControlLine) line = notes_.control_line;
  if (file == PlaceFile::kOutput) line = notes_.output_line;
  if (file == PlaceFile::kInclude && notes_.include_index >= 0 &&
      notes_.include_index < static_cast<long>(notes_.include_lines.size())) {
    line = notes_.include_lines[notes_.include_index];
  }
  if (line <= 0) return "";
  return notes_.control_name + ":" + std::to_string(line);
}

namespace {

// " (incJoin.dat:3)" for a place, "" for none.
std::string InParentheses(const std::string& place) {
  return place.empty() ? "" : " (" + place + ")";
}

}  // namespace

// PathOf and PlaceOf take the index from the notes, so it is swapped in for the two calls and put
// back before returning; otherwise later messages would name the wrong include file.
std::string MergeDiagnostics::IncludeFile(long index) {
  long saved = notes_.include_index;
  notes_.include_index = index;
  std::string named = std::string(NounOf(PlaceFile::kInclude)) + " " +
                      Quoted(PathOf(PlaceFile::kInclude)) +
                      InParentheses(PlaceOf(PlaceFile::kInclude));
  notes_.include_index = saved;
  return named;
}

void MergeDiagnostics::Describe(FatalError& failure, Place place, int number,
                                const Text* path) noexcept {
  // The strings built here can throw, and an exception leaving a noexcept function would end the
  // program, so the catch below swallows it and keeps whatever was already filled in.
  try {
    FailureContext& context = failure.context();
    // The first description stands: a second call for the same failure changes nothing.
    if (!context.what.empty()) return;
    const PlaceDoing doing = DoingOf(place);
    // The path the caller passes wins over the one in the notes.
    std::string file_path = path != nullptr ? std::string(path->view()) : PathOf(doing.file);
    if (doing.file == PlaceFile::kSection && path == nullptr) {
      // A section file is named by the file open under the number.
      const OpenFile* open = number > 0 ? files_.OpenEntry(number) : nullptr;
      // A device has no disk identity to name, so the path then stays empty.
      if (open != nullptr && !IsDevice(*open)) file_path = NameOf(DiskOf(*open).identity);
    }
    if (failure.error_number() == error::kFileAlreadyOpen && place == Place::kSpillRefuse &&
        notes_.includes != nullptr) {
      // Told at the line of the control file that names the spill file.
      const long index = files_.SameFileIndex(file_path, *notes_.includes);
      // The index is -1 when no include file matches, and the output is then taken as the one
      // naming the spill file. Storing -1 in the notes does no harm, because the output's path and
      // line do not depend on it.
      const long saved = notes_.include_index;
      notes_.include_index = index;
      const PlaceFile naming = index >= 0 ? PlaceFile::kInclude : PlaceFile::kOutput;
      context.where = PlaceOf(naming);
      context.what = std::string(NounOf(naming)) + " " + Quoted(PathOf(naming)) +
                     " names the spill file " + Quoted(file_path) + ", which is the run's own";
      notes_.include_index = saved;
      return;
    }
    // A false return means that at most the place and a cause were set, so the general sentence is
    // built here from the operation, the kind of file and its path.
    if (!DescribePlace(failure.error_number(), place, doing.file, &context)) {
      context.what = doing.doing;
      if (doing.file != PlaceFile::kNone) {
        context.what += std::string(" ") + NounOf(doing.file) + " " + Quoted(file_path);
      }
    }
    // A cause that the failing operation knew stands; else the likely one is looked for.
    if (context.cause.empty()) {
      context.cause =
          Cause(failure.error_number(), place, doing.file, number, file_path, path != nullptr);
    }
    // An include file that is not there, in the words a user looks for.
    if (failure.error_number() == error::kFileNotFound && files_.AmbiguousName().empty() &&
        (place == Place::kIncludeOpen || place == Place::kExpandOpen)) {
      // Replaces the general sentence set above. An ambiguous name is excluded, since files
      // matching it in another letter case do exist and Cause has said so.
      context.what = std::string(NounOf(doing.file)) + " " + Quoted(file_path) + " does not exist";
    }
  } catch (...) {
    // What is there stays; the report itself is out already.
  }
}

// Looks for a likely reason after the fact, by error number, and returns "" rather than guess when
// nothing confirms one. `given_path` tells whether `path` came with the failing call; most path
// checks apply only then.
std::string MergeDiagnostics::Cause(int error, Place place, PlaceFile file, int number,
                                    const std::string& path, bool given_path) {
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
      if (place == Place::kRefuseSameFile && notes_.includes != nullptr) {
        // The include files are searched first; without a match there, the control file is taken
        // to be the one the output coincides with.
        long index = files_.SameFileIndex(path, *notes_.includes);
        if (index >= 0) return "it is " + IncludeFile(index) + " as well";
        return "it is the control file " + Quoted(notes_.control_name) + " as well";
      }
      return "";
    case error::kFileNotFound:
    case error::kPathNotFound:
      if (given_path && !files_.AmbiguousName().empty()) {
        return Quoted(files_.AmbiguousName()) + " matches several names in another letter case";
      }
      if (error == error::kPathNotFound && given_path) return "a folder on its path does not exist";
      return "";
    case error::kPermissionDenied:
    case error::kPathFileAccessError: {
      if (!given_path) return "";
      FileStatus status;
      if (files_.Examine(path, &status) != SystemReason::kNone) return "";
      if (status.kind == FileStatus::kDirectory) return "it is a directory";
      // Being read-only explains nothing for an include file, which is only read.
      if (IsReadOnly(status) && file != PlaceFile::kInclude) return "it is read-only";
      return "";
    }
    default:
      return "";
  }
}

// Sets the place, and sometimes the cause. Returns true only when it has written the whole
// sentence, which Describe must then not replace.
bool MergeDiagnostics::DescribePlace(int error, Place place, PlaceFile file,
                                     FailureContext* context) {
  const bool block_read =
      place == Place::kRegionRead || place == Place::kUnitBlockRead || place == Place::kBlockRead;
  if (error == error::kInputPastEndOfFile && notes_.open_unit_line > 0 && block_read) {
    context->where = notes_.merged_path + ":" + std::to_string(notes_.open_unit_line);
    context->what = std::string("the ") + notes_.open_unit +
                    " that begins here runs to the end of " + Quoted(notes_.merged_path) +
                    " without its " + notes_.open_unit_end + " line";
    return true;
  }
  // The place is that of the file asking for the expansion, as the control file has no line for
  // it.
  if (file == PlaceFile::kExpansion) {
    context->where = notes_.expanding_from;
    if (error == error::kFileNotFound && !notes_.expansion_first.empty()) {
      context->cause = "not found as " + Quoted(notes_.expansion_first) +
                       " in the folder of the file that names it either";
    }
    return false;
  }
  // A line too long for the reader, or a read past the end: the place of that line in its file.
  const bool about_the_line = error == error::kIllegalFunctionCall ||
                              error == error::kOutOfStringSpace ||
                              error == error::kInputPastEndOfFile;
  // An include file that fails for another reason, such as a failed open, is placed at its line in
  // the control file instead.
  if ((file == PlaceFile::kMerged || (file == PlaceFile::kInclude && about_the_line)) &&
      notes_.merged_line != nullptr) {
    context->where = notes_.merged_path + ":" + std::to_string(*notes_.merged_line + 1);
    return false;
  }
  context->where = PlaceOf(file);
  return false;
}

void MergeDiagnostics::At(const std::string& where, const char* kind, const std::string& text) {
  if (out_ != nullptr) out_->At(where, kind, text);
}

void MergeDiagnostics::Say(const std::string& line) {
  if (out_ != nullptr) out_->Line(line);
}

// Must run while `number` is still open, since the line-feed mark and the identity come from the
// open file's entry.
void MergeDiagnostics::Closing(Place place, int number) {
  const PlaceFile file = DoingOf(place).file;
  if (file != PlaceFile::kControl && file != PlaceFile::kInclude) return;
  const OpenFile* open = files_.OpenEntry(number);
  if (open == nullptr || IsDevice(*open) || !open->line_held_line_feed) return;
  // Keyed by disk identity, so a control file read in several passes, or a file listed twice, is
  // warned of once. The mark is tested first: a pass that met no such line, like the length check,
  // does not use up the warning.
  if (!line_feed_warned_.insert(DiskOf(*open).identity).second) return;
  const std::string text = std::string(NounOf(file)) + " " + Quoted(PathOf(file)) +
                           " has lines that end in LF alone; --lf reads them as lines";
  const std::string at = PlaceOf(file);
  if (at.empty()) {
    Say("warning: " + text);
  } else {
    At(at, "warning", text);
  }
}

// Expects notes_.control_line to be the number of `line` already; the driver calls it in its first
// reading pass only, so the byte-order mark is reported once.
void MergeDiagnostics::ControlLine(const Text& line) {
  std::string_view bytes = line.view();
  if (notes_.control_line == 1 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    At(notes_.control_name + ":1", "warning",
       "the control file begins with a UTF-8 byte-order mark, which belongs to its first line");
  }
  // Only the first spaced key of a run is reported.
  if (!spaced_key_warned_ && IsSpacedKey(bytes)) {
    spaced_key_warned_ = true;
    At(notes_.control_name + ":" + std::to_string(notes_.control_line), "warning",
       Quoted(bytes) + " is no entry: a key begins its line and has '=' right after it");
  }
}

// Adds the details that the fixed refusal message lacks. The driver sets the control_named and
// control_kept notes beforehand, and they choose between the three texts for a missing or empty
// file; the last one, which speaks of deletion, is reached only when neither is set.
void MergeDiagnostics::Refused(std::string_view message) {
  std::string full = ShownPath(files_.FullPath(notes_.control_name));
  if (full.empty()) full = notes_.control_name;
  if (message == kTemporaryNotFound && notes_.control_named) {
    Say("no control file: " + Quoted(full) + " is missing or empty (a control file named with -f" +
        " is never made or deleted)");
  } else if (message == kTemporaryNotFound && notes_.control_kept) {
    Say("no control file: " + Quoted(full) +
        " is no regular file and reads as empty (a FIFO, say); it was left in place");
  } else if (message == kTemporaryNotFound) {
    Say("no control file: looked for " + Quoted(full) +
        ", which is missing or empty (an empty one is deleted)");
  } else if (message == kNoPath) {
    Say("no output path: no line of control file " + Quoted(full) +
        " is 'outf=' followed by a path");
  } else if (message == kNoIncludeFiles) {
    Say("no include files: no line of control file " + Quoted(full) +
        " is 'file=' followed by a path");
  }
}

}  // namespace incjoin

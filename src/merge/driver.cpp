#include "merge/driver.h"

#include "merge/build.h"
#include "merge/compose.h"
#include "merge/control_refusal.h"
#include "merge/run_files.h"

namespace incjoin {

namespace {

// Whether a control-file line is an entry of `key` ("outf=" or "file="): longer than five
// characters, its first five equal to the key once lower-cased.
bool IsEntry(Runtime& rt, const Text& line, std::string_view key) {
  return TextLength(line) > 5 &&
         rt.Lower(Place::kEntryLower, rt.Left(Place::kEntryKey, line, 5)) == key;
}

// The value of an entry: the rest of the line after the key, without leading and
// trailing spaces.
Text EntryValue(Runtime& rt, const Text& line) {
  return rt.Trim(Place::kEntryTrim, rt.Right(Place::kEntryRest, line, TextLength(line) - 5));
}

RunOutcome Refuse(Runtime& rt, ControlRefusal refusal) {
  // A listing is all that standard output holds; the line on standard error tells.
  if (!rt.options().list) {
    rt.Print(Place::kMessagePrint, rt.Literal(Place::kMessageText, MessageOf(refusal)),
             ItemEnd::kLineEnd);
  }
  rt.diagnostics().Refused(refusal);
  return RunOutcome::kControlFileRefused;
}

// The merge of the include list into the output (and with a modern merge's pair, the
// procedures output), then what the build asks besides.
RunOutcome Compose(Runtime& rt, const Text& control, const Text& output_path, Text procedures_path,
                   const std::vector<Text>& includes, long include_count) {
  RunNotes& notes = rt.notes();
  // The command line's procedures output wins over a "proc=" entry.
  if (!rt.named_files().procedures.empty()) {
    procedures_path = rt.Literal(Place::kProceduresName, rt.named_files().procedures);
    notes.procedures_line = 0;
  }
  PathsNote paths(notes);
  paths.Output(&output_path);
  paths.Procedures(&procedures_path);
  paths.Includes(&includes);
  ComposeOutput(rt, control, output_path, procedures_path, includes, include_count);
  return FinishBuild(rt, output_path, procedures_path);
}

// The run of a control file with an "outf=" entry for the command line's output and a "file="
// entry for each of its files, without one: none is read, made or deleted, and each path is
// taken as the command line gives it.
RunOutcome MergeNamedFiles(Runtime& rt) {
  const NamedFiles& named = rt.named_files();
  RunNotes& notes = rt.notes();
  notes.named_on_command_line = true;
  notes.control_name.clear();
  Text output_path = rt.Literal(Place::kEntryTrim, named.output);
  const long include_count = static_cast<long>(named.files.size());
  std::vector<Text> includes = rt.CreateList(Place::kListCreate, include_count + 1);
  for (long index = 0; index < include_count; ++index) {
    // The places of the diagnostics count the files from 1, as a control file's lines.
    notes.control_line = index + 1;
    notes.include_lines[index] = index + 1;
    includes[index] = rt.Literal(Place::kEntryTrim, named.files[index]);
  }
  notes.control_line = 0;
  return Compose(rt, Text(), output_path, Text(), includes, include_count);
}

}  // namespace

RunOutcome RunMerge(Runtime& rt) {
  if (rt.named_files().given()) return MergeNamedFiles(rt);
  // The control file the user named is only read: never created, never deleted; so is the one
  // of a run for a build that leaves the folder as it was when it fails.
  const bool named = !rt.control_file().empty();
  const bool only_read = rt.options().KeepsControlFile();
  const Text control =
      rt.Literal(Place::kControlName, named ? rt.control_file() : std::string(kControlFileName));
  rt.notes().control_name = std::string(control.view());
  rt.notes().control_named = named;
  rt.notes().control_only_read = only_read;
  if (only_read) {
    FileStatus::Kind kind = FileStatus::kOther;
    if (!rt.Exists(Place::kCheckExists, control, &kind))
      return Refuse(rt, ControlRefusal::kNoControlFile);
    // A FIFO, a device or a folder is refused as an empty control file is, before it is opened
    // (the open of a FIFO waits for a writer), and left where it is.
    if (kind != FileStatus::kRegular) {
      rt.notes().control_kept = true;
      return Refuse(rt, ControlRefusal::kNoControlFile);
    }
  }

  // The control-file check: a missing control file is created by the binary open, and an
  // empty one is deleted again.
  int number = rt.FreeFile(Place::kCheckNumber);
  rt.Open(Place::kCheckOpen, control, number, only_read ? Mode::kInput : Mode::kBinary);
  int32_t length = rt.FileLength(Place::kCheckLength, number);
  // Only an empty file is deleted: a FIFO or another kind of file that reads as empty stays.
  const bool regular = rt.IsRegularFile(Place::kCheckKind, number);
  rt.Close(Place::kCheckClose, number);
  if (length == 0) {
    if (regular && !only_read) rt.Delete(Place::kCheckDelete, control);
    rt.notes().control_kept = !regular;
    return Refuse(rt, ControlRefusal::kNoControlFile);
  }

  // The output-path pass: the last "outf=" entry wins, also when its value is empty. The
  // notes keep the line numbers for the diagnostics.
  RunNotes& notes = rt.notes();
  Text output_path;
  PathsNote paths(notes);
  paths.Output(&output_path);
  // A modern merge's procedures output: the last "proc=" entry, as for "outf="; an empty value
  // names none. Without --modern the line is one the merge ignores (the diagnostics say so).
  Text procedures_path;
  number = rt.FreeFile(Place::kPathNumber);
  rt.Open(Place::kPathOpen, control, number, Mode::kInput);
  for (notes.control_line = 1; !rt.AtEnd(Place::kPathAtEnd, number); ++notes.control_line) {
    Text line = rt.ReadLine(Place::kPathRead, number);
    rt.diagnostics().ControlLine(line);
    if (IsEntry(rt, line, "outf=")) {
      output_path = EntryValue(rt, line);
      notes.output_line = notes.control_line;
    } else if (rt.modern() && IsEntry(rt, line, "proc=")) {
      procedures_path = EntryValue(rt, line);
      notes.procedures_line = notes.control_line;
    }
  }
  rt.Close(Place::kPathClose, number);
  if (output_path.empty()) return Refuse(rt, ControlRefusal::kNoOutputPath);

  // The counting pass.
  long include_count = 0;
  number = rt.FreeFile(Place::kCountNumber);
  rt.Open(Place::kCountOpen, control, number, Mode::kInput);
  for (notes.control_line = 1; !rt.AtEnd(Place::kCountAtEnd, number); ++notes.control_line) {
    Text line = rt.ReadLine(Place::kCountRead, number);
    if (IsEntry(rt, line, "file=")) ++include_count;
  }
  rt.Close(Place::kCountClose, number);
  if (include_count == 0) return Refuse(rt, ControlRefusal::kNoIncludeFiles);

  // The collecting pass, into a list with one spare entry; a control file that grew since
  // the count cannot push it past its end.
  std::vector<Text> includes = rt.CreateList(Place::kListCreate, include_count + 1);
  paths.Includes(&includes);
  long fill = 0;
  number = rt.FreeFile(Place::kCollectNumber);
  rt.Open(Place::kCollectOpen, control, number, Mode::kInput);
  for (notes.control_line = 1; !rt.AtEnd(Place::kCollectAtEnd, number); ++notes.control_line) {
    Text line = rt.ReadLine(Place::kCollectRead, number);
    if (IsEntry(rt, line, "file=") && fill < include_count) {
      notes.include_lines[fill] = notes.control_line;
      includes[fill++] = EntryValue(rt, line);
    }
  }
  rt.Close(Place::kCollectClose, number);
  notes.control_line = 0;
  return Compose(rt, control, output_path, procedures_path, includes, include_count);
}

}  // namespace incjoin

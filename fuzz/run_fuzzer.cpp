// Fuzz target for the whole run: a working directory in memory with a control file and
// a few include files, and perhaps one system call that fails, all taken from the input.
// Each input is run twice, without and with the fault, and the runs are checked:
// - no descriptor is left open;
// - every file that was there before is unchanged and still there, except the output
//   file, the procedures output of a modern merge's pair and the spill file (never an include
//   or the control file, whatever links lead where), and the files only a modern merge makes
//   are gone;
// - the exit status is one the tool can give;
// - with the fault, each output is a prefix of the fault-free run's (with --atomic the old one
//   or the whole new one; with --check the old one), a run the fault never reached is the
//   fault-free run again, and a failure is never reported as a refused control file;
// - whatever reaches standard error is diagnostic lines: "incjoin: ...", or a place in a file,
//   "FILE:LINE: error: ..." (or warning:, note:).
//
// The input: four header bytes, then the control file, then any number of sections, each
// after the separator "\n#>": one byte that picks a name and a kind, then the content.
//   byte 0: bit 7 set: a fault in the call kind (byte 0 & 0x7F) modulo the kinds;
//   byte 1: the fault hits the (byte 1 + 1)th call of that kind;
//   byte 2: bits 0 to 4: the errno, from a table (writes: the last entries store a few bytes
//           instead); bit 5: with --modern, --procedures names the procedures output, bits 6
//           and 7 pick which: p.bi, a.bi, x, MERGING.OK (a proc= line of the control file
//           names one too);
//   byte 3: bit 0 set: no control file; bit 1: a lone LF ends lines (--lf); bit 2: no exit
//           prompt (--no-pause); bit 3: the units of today's BASIC kept whole (--modern);
//           bits 4 and 5: 1 --atomic, 2 --check, 3 --list; bit 6: --depfile deps.d (with
//           neither --check nor --list); bit 7: the file system makes no files without a name,
//           so the run's temporary files take names of their own.
// A section's byte: the low nibble picks the name, the high nibble the kind (a file, a
// read-only file, a directory, a symbolic link whose text is the content, a hard link to
// the name the content's first byte picks, a null device, a large file: the content after
// its first byte repeated 1 + 64 times that byte, up to 64 KB).
#include <errno.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "services/errors/fatal_error.h"
#include "services/files/path.h"
#include "services/files/same_file.h"
#include "testing/faulty_system.h"
#include "testing/memory_system.h"
#include "tool.h"

namespace incjoin::fuzz {
namespace {

constexpr char kWorkDirectory[] = "/work";
constexpr char kTemporaryFolder[] = "/tmp";
constexpr char kSpillPath[] = "/work/merging.ok";
constexpr char kControlPath[] = "/work/incJoin.dat";
constexpr std::string_view kSeparator = "\n#>";

// The names a section can make, inside the working directory. "missing.bi" is never made.
constexpr const char* kNames[] = {"a.bi",   "b.bi",     "sub/c.bi", "A.BI",
                                  "out.bi", "sub/d.bi", "x",        "merging.ok"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

// Error indices from kFailureReasonCount up make a write store this many bytes less one.
constexpr int kErrorChoices = 32;

// The procedures outputs that --procedures may name: a new file, an include, a name a section
// may make anything, the spill file.
constexpr const char* kProceduresNames[] = {"p.bi", "a.bi", "x", "MERGING.OK"};

enum Kind {
  kFile,
  kReadOnly,
  kDirectory,
  kSymbolicLink,
  kHardLink,
  kNullDevice,
  kLargeFile,
  kKinds
};

// The most bytes a large file holds: past the string memory, and many blocks.
constexpr size_t kLargeFileLimit = 65536;

// Whether `path` has the form of the run's temporary files: ".NAME.incjoin-..." beside the
// file NAME they stand for. An output of the user's may hold ".incjoin-" in its name too.
bool IsTemporaryName(const std::string& path) {
  const std::string name = NameOf(path);
  return name.size() > 1 && name[0] == '.' && name.find(".incjoin-") != std::string::npos;
}

struct Input {
  bool has_fault = false;
  bool unnamed_files = true;
  Fault fault;
  bool control_present = true;
  RunOptions options;
  std::string control;
  struct Section {
    int name;
    Kind kind;
    std::string content;
  };
  std::vector<Section> sections;
};

Input Decode(const uint8_t* data, size_t size) {
  Input input;
  unsigned char header[4] = {};
  for (size_t i = 0; i < 4 && i < size; ++i) header[i] = data[i];
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  rest.remove_prefix(size < 4 ? size : 4);

  if ((header[0] & 0x80) != 0) {
    input.has_fault = true;
    Call call = static_cast<Call>((header[0] & 0x7F) % kCallKinds);
    int nth = header[1] + 1;
    int choice = header[2] % kErrorChoices;
    if (choice >= kFailureReasonCount && call == Call::kWrite) {
      input.fault = ShortWrite(nth, choice - kFailureReasonCount);
    } else {
      input.fault = Fail(call, nth, kFailureReasons[choice % kFailureReasonCount]);
    }
  }
  input.control_present = (header[3] & 1) == 0;
  input.options.line_feed_ends_lines = (header[3] & 2) != 0;
  input.options.exit_prompt = (header[3] & 4) == 0;
  input.options.modern = (header[3] & 8) != 0;
  const int build = (header[3] >> 4) & 3;
  input.options.atomic = build == 1;
  input.options.check = build == 2;
  input.options.list = build == 3;
  if ((header[3] & 0x40) != 0 && build < 2) input.options.depfile = "deps.d";
  // Only a modern merge writes a procedures output: the command line refuses it otherwise.
  if ((header[2] & 0x20) != 0 && input.options.modern) {
    input.options.named.procedures = kProceduresNames[header[2] >> 6];
  }
  input.unnamed_files = (header[3] & 0x80) == 0;

  std::vector<std::string_view> parts = Split(rest, kSeparator);
  input.control = std::string(parts[0]);
  for (size_t i = 1; i < parts.size() && i <= 12; ++i) {
    if (parts[i].empty()) continue;
    auto selector = static_cast<unsigned char>(parts[i][0]);
    Input::Section section;
    section.name = (selector & 0x0F) % kNameCount;
    section.kind = static_cast<Kind>((selector >> 4) % kKinds);
    section.content = std::string(parts[i].substr(1));
    input.sections.push_back(section);
  }
  return input;
}

// Makes the working directory of an input.
void Prepare(const Input& input, MemorySystem* fs) {
  fs->SetUnnamedFiles(input.unnamed_files);
  // The system's folder for temporary files, where --check makes its own.
  fs->MakeDirectory(kTemporaryFolder);
  fs->MakeDirectory(kWorkDirectory);
  fs->MakeDirectory("/work/sub");
  fs->ChangeDirectory(kWorkDirectory);
  if (input.control_present) fs->WriteFile(kControlPath, input.control);
  for (const Input::Section& section : input.sections) {
    std::string name = kNames[section.name];
    switch (section.kind) {
      case kFile:
        fs->WriteFile(name, section.content);
        break;
      case kReadOnly:
        fs->WriteFile(name, section.content, 0444);
        break;
      case kDirectory:
        fs->MakeDirectory(name);
        break;
      case kSymbolicLink:
        fs->MakeSymbolicLink(std::string(Prefix(section.content, 64)), name);
        break;
      case kHardLink:
        if (!section.content.empty()) {
          fs->MakeHardLink(kNames[static_cast<unsigned char>(section.content[0]) % kNameCount],
                           name);
        }
        break;
      case kNullDevice:
        fs->MakeNullDevice(name);
        break;
      case kLargeFile: {
        std::string bytes;
        if (section.content.size() > 1) {
          size_t times =
              1 + 64 * static_cast<size_t>(static_cast<unsigned char>(section.content[0]));
          std::string_view piece = std::string_view(section.content).substr(1);
          while (times-- > 0 && bytes.size() + piece.size() <= kLargeFileLimit) bytes += piece;
        }
        fs->WriteFile(name, bytes);
        break;
      }
      case kKinds:
        break;
    }
  }
}

// Every regular file under a directory by path, links to files followed (a link to a
// directory would show the same files again under other paths).
void Snapshot(MemorySystem& fs, const std::string& directory,
              std::map<std::string, std::string>* files, int depth = 0) {
  for (const std::string& name : fs.Names(directory)) {
    std::string path = directory + "/" + name;
    FileStatus status;
    if (fs.Status(path, &status) != SystemReason::kNone) continue;
    FileStatus itself;
    bool link = fs.LinkStatus(path, &itself) == SystemReason::kNone &&
                itself.kind == FileStatus::kSymbolicLink;
    if (status.kind == FileStatus::kDirectory) {
      if (depth < 2 && !link) Snapshot(fs, path, files, depth + 1);
    } else if (status.kind == FileStatus::kRegular) {
      fs.ReadFile(path, &(*files)[path]);
    }
  }
}

// The entries of the control file as the run reads them: the include paths, the output path
// (the last entry whose first five bytes are "outf=" in any case) and, for a modern merge, the
// procedures output (the last "proc=" entry, unless --procedures names one), each without
// spaces around the value.
struct Entries {
  std::string output;
  std::vector<std::string> includes;
  std::string procedures;
};

Entries ReadEntries(const Input& input) {
  Entries entries;
  if (!input.control_present) return entries;
  for (const std::string& line :
       ReferenceLines(input.control, false, input.options.line_feed_ends_lines)) {
    if (line.size() <= 5) continue;
    std::string key = line.substr(0, 5);
    for (char& c : key) c = FoldCase(c);
    const bool procedures = key == "proc=" && input.options.modern;
    if (key != "outf=" && key != "file=" && !procedures) continue;
    size_t first = line.find_first_not_of(' ', 5);
    size_t last = line.find_last_not_of(' ');
    std::string value = first == std::string::npos ? "" : line.substr(first, last - first + 1);
    if (key == "outf=") {
      entries.output = value;
    } else if (procedures) {
      entries.procedures = value;
    } else {
      entries.includes.push_back(value);
    }
  }
  if (!input.options.named.procedures.empty()) entries.procedures = input.options.named.procedures;
  return entries;
}

// An output of the run (the output, or the procedures output of a pair) before and after.
struct OutputFile {
  /// Its identity path as found in any letter case ("" for none, or a device).
  std::string identity;
  /// Whether it exists after the run, and its bytes.
  bool has = false;
  std::string bytes;
  /// Whether it existed before the run, and its bytes then.
  bool had = false;
  std::string before;
};

struct Result {
  int status = 0;
  std::string standard_output;
  std::string standard_error;
  /// Every regular file afterwards, by path.
  std::map<std::string, std::string> files;
  /// The output, then the procedures output.
  OutputFile outputs[2];
  /// Whether the fault was reached.
  bool fault_reached = false;
  /// The depfile afterwards ("" when there is none).
  std::string depfile;
};

// The file a path of the control file names: its identity path as found in any letter
// case, and its inode when it exists (0 otherwise).
struct Named {
  std::string identity;
  uint64_t inode = 0;
};

Named Resolve(MemorySystem& fs, const std::string& path) {
  Named named;
  IdentityPath identity;
  if (path.empty() || DeviceNamed(path).device != Device::kNone ||
      BuildIdentityPath(path, fs, &identity) != 0 || identity.has_wildcard) {
    return named;
  }
  named.identity = FindInAnyCase(fs, identity.path);
  FileStatus status;
  if (fs.Status(named.identity, &status) == SystemReason::kNone) named.inode = status.file_id;
  return named;
}

// What may change in a run: the outputs (wherever their paths lead, but never an include file
// or the control file) and the spill file.
struct Changeable {
  /// The output's identity path, and the procedures output's ("" for none).
  std::string identities[2];
  std::set<uint64_t> inodes;
};

Changeable FindChangeable(MemorySystem& fs, const Entries& entries) {
  Changeable changeable;
  const std::string* paths[2] = {&entries.output, &entries.procedures};
  for (int i = 0; i < 2; ++i) {
    Named output = Resolve(fs, *paths[i]);
    changeable.identities[i] = output.identity;
    if (output.inode != 0) changeable.inodes.insert(output.inode);
  }
  // The spill file is the run's own: a plain file of that name changes unless it is an
  // include file too, but a file it is a link to never does.
  FileStatus name;
  if (fs.LinkStatus(FindInAnyCase(fs, kSpillPath), &name) == SystemReason::kNone &&
      name.kind == FileStatus::kRegular && name.links == 1) {
    changeable.inodes.insert(name.file_id);
  }
  for (const std::string& include : entries.includes) {
    Named named = Resolve(fs, include);
    if (named.inode != 0) changeable.inodes.erase(named.inode);
  }
  FileStatus control;
  if (fs.Status(kControlPath, &control) == SystemReason::kNone) {
    changeable.inodes.erase(control.file_id);
  }
  return changeable;
}

Result Run(const Input& input, bool with_fault, bool line_by_line) {
  MemorySystem fs;
  Prepare(input, &fs);
  std::map<std::string, std::string> before;
  Snapshot(fs, kWorkDirectory, &before);
  std::map<std::string, uint64_t> inode_before;
  for (const auto& [path, bytes] : before) {
    FileStatus status;
    fs.Status(path, &status);
    inode_before[path] = status.file_id;
  }
  Changeable changeable = FindChangeable(fs, ReadEntries(input));
  std::string spill_path = FindInAnyCase(fs, kSpillPath);
  Result result;
  for (int i = 0; i < 2; ++i) {
    OutputFile& output = result.outputs[i];
    output.identity = changeable.identities[i];
    if (!output.identity.empty()) output.had = fs.ReadFile(output.identity, &output.before);
  }

  FaultySystem faulty(fs);
  if (with_fault) faulty.Add(input.fault);
  RunOptions options = input.options;
  options.line_by_line = line_by_line;
  result.status = RunTool(faulty, options);
  result.fault_reached = with_fault && faulty.count(input.fault.call) >= input.fault.nth;
  result.standard_output = fs.standard_output();
  result.standard_error = fs.standard_error();

  FUZZ_CHECK(faulty.open_descriptors() == 0, "a descriptor is left open");
  FUZZ_CHECK(IsToolExitStatus(result.status), "an exit status the tool never gives");
  const std::string& errors = fs.standard_error();
  for (std::string_view line : Split(errors, "\n")) {
    FUZZ_CHECK(line.empty() || IsDiagnosticLine(line),
               "a line on standard error that is not a diagnostic");
  }

  Snapshot(fs, kWorkDirectory, &result.files);
  // --check and --list change nothing at all; --atomic may put a complete output in place, and
  // nothing else.
  const bool leaves_all = options.check || options.list;
  const bool staged = leaves_all || options.atomic;
  // A temporary file stays only where its removal, or the look that makes sure it is the run's
  // own, failed.
  const bool removal_failed =
      with_fault && result.fault_reached &&
      (input.fault.call == Call::kRemove || input.fault.call == Call::kLinkStatus);
  // An output's name, or the file its links lead to: with --atomic it takes a new file (which
  // the user may have named as the run names its temporary files).
  std::string targets[2];
  for (int i = 0; i < 2; ++i) {
    try {
      if (!changeable.identities[i].empty())
        targets[i] = ResolveLinks(fs, changeable.identities[i]);
    } catch (const FatalError&) {
      // A link that cannot be followed leads to no file the run could replace.
    }
  }
  auto is_output = [&](const std::string& path) {
    for (int i = 0; i < 2; ++i) {
      if (!changeable.identities[i].empty() &&
          (changeable.identities[i] == path || targets[i] == path)) {
        return true;
      }
    }
    return false;
  };
  for (const auto& [path, bytes] : result.files) {
    const bool output = is_output(path);
    if (staged && !removal_failed) {
      FUZZ_CHECK(output || before.count(path) != 0 || !IsTemporaryName(path),
                 "a temporary file is left");
    }
  }
  if (staged) {
    for (const auto& [path, bytes] : before) {
      const bool output = options.atomic && is_output(path);
      auto after = result.files.find(path);
      FUZZ_CHECK(output || after != result.files.end(), "a staged run removed a file");
      FUZZ_CHECK(output || after->second == bytes, "a staged run changed a file");
    }
  }
  if (leaves_all) {
    for (const auto& [path, bytes] : result.files) {
      FUZZ_CHECK(before.count(path) != 0 || IsTemporaryName(path),
                 "a run that changes nothing made a file");
    }
  }
  // Whatever a run made in the system's folder for temporary files is gone with it.
  if (!removal_failed) {
    FUZZ_CHECK(fs.Names(kTemporaryFolder).empty(), "a temporary file is left in /tmp");
  }
  // The files only a modern merge makes are gone after every run, failed and interrupted ones
  // included, unless their removal, or the look that makes sure one is the run's own, failed.
  const bool own_removal_failed = removal_failed || (with_fault && result.fault_reached &&
                                                     (input.fault.call == Call::kHandleStatus ||
                                                      input.fault.call == Call::kListDirectory ||
                                                      input.fault.call == Call::kCurrentDirectory));
  for (const char* name : {"merging.dcl", "merging.prc", "merging.rgn", "merging.cmt",
                           "merging.ckd", "merging.cks", "merging.ckp"}) {
    const std::string path = std::string(kWorkDirectory) + "/" + name;
    if (!options.modern || own_removal_failed || before.count(path) != 0) continue;
    FUZZ_CHECK(result.files.count(path) == 0, "a file only a modern merge makes is left");
  }
  fs.ReadFile("/work/deps.d", &result.depfile);
  if (!options.depfile.empty() && result.status != 0) {
    auto old = before.find("/work/deps.d");
    FUZZ_CHECK(result.depfile == (old == before.end() ? "" : old->second),
               "a failed run wrote its depfile");
  }
  if (!options.depfile.empty() && result.status == 0) {
    FUZZ_CHECK(result.depfile.find(": \\\n") != std::string::npos,
               "a completed run wrote no make rule to its depfile");
  }
  for (const auto& [path, bytes] : before) {
    if (changeable.inodes.count(inode_before[path]) != 0) continue;
    if (path == spill_path) continue;  // the name of the spill file is the run's own
    if (path == kControlPath && bytes.empty()) continue;  // an empty control file is deleted
    auto after = result.files.find(path);
    FUZZ_CHECK(after != result.files.end(), "a file that is neither output nor spill is gone");
    FUZZ_CHECK(after->second == bytes, "a file that is neither output nor spill changed");
  }
  for (OutputFile& output : result.outputs) {
    if (!output.identity.empty()) output.has = fs.ReadFile(output.identity, &output.bytes);
  }
  return result;
}

// `output` without the $INCLUDEONCE line that a modern merge puts right after the header block
// (the header's six lines end at its sixth CR LF).
std::string WithoutIncludeOnce(std::string output) {
  size_t end = 0;
  for (int i = 0; i < 6 && end != std::string::npos; ++i) {
    end = output.find("\r\n", end);
    if (end != std::string::npos) end += 2;
  }
  constexpr std::string_view kLine = "$INCLUDEONCE\r\n";
  if (end != std::string::npos && output.compare(end, kLine.size(), kLine) == 0) {
    output.erase(end, kLine.size());
  }
  return output;
}

}  // namespace
}  // namespace incjoin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace incjoin::fuzz;
  if (size > 16384) return -1;
  Input input = Decode(data, size);
  // Each run once as it goes, and once with every line read, tested and written one at a time:
  // the two must make the same calls, so they end alike, fault or none.
  auto same = [](const Result& a, const Result& b) {
    return a.status == b.status && a.standard_output == b.standard_output &&
           a.standard_error == b.standard_error && a.files == b.files;
  };
  Result clean = Run(input, false, false);
  FUZZ_CHECK(same(clean, Run(input, false, true)), "passing lines block-wise changed the run");
  if (!input.has_fault) return 0;
  Result faulty = Run(input, true, false);
  FUZZ_CHECK(same(faulty, Run(input, true, true)),
             "passing lines block-wise changed the run with a fault");

  if (!faulty.fault_reached) {
    FUZZ_CHECK(faulty.status == clean.status, "a fault never reached changed the status");
    FUZZ_CHECK(faulty.standard_output == clean.standard_output,
               "a fault never reached changed what was printed");
    FUZZ_CHECK(faulty.files == clean.files, "a fault never reached changed the files");
    return 0;
  }
  FUZZ_CHECK(clean.status == 1 || faulty.status != 1,
             "a failing system call was reported as a refused control file");
  for (int i = 0; i < 2; ++i) {
    const OutputFile& left = faulty.outputs[i];
    const OutputFile& good = clean.outputs[i];
    if (!left.has) continue;
    // The output that the faulty run left is the start of the good one, unless it is the
    // file as it was before the run. A modern merge puts its $INCLUDEONCE line after the header
    // block when it completes: a run that failed before may have left the rest without it.
    // The procedures output is written at the end, its header and $INCLUDEONCE first.
    const bool untouched = left.had && left.bytes == left.before;
    auto starts = [&](const std::string& whole) {
      return left.bytes.size() <= whole.size() &&
             whole.compare(0, left.bytes.size(), left.bytes) == 0;
    };
    const bool prefix =
        good.has && (starts(good.bytes) ||
                     (input.options.modern && i == 0 && starts(WithoutIncludeOnce(good.bytes))));
    FUZZ_CHECK(untouched || prefix,
               i == 0 ? "with a fault, the output is not a prefix of the good output"
                      : "with a fault, the procedures output is not a prefix of the good one");
    // A staged output is the old one or the whole new one, never a part; --check leaves it as
    // it was.
    if (input.options.atomic && !untouched) {
      FUZZ_CHECK(good.has && left.bytes == good.bytes,
                 i == 0 ? "with --atomic and a fault, the output is a part of the good output"
                        : "with --atomic and a fault, the procedures output is a part of the good "
                          "one");
    }
    if (input.options.check) {
      FUZZ_CHECK(untouched, "--check changed an output");
    }
  }
  if (faulty.status == 0 && clean.status == 0) {
    for (int i = 0; i < 2; ++i) {
      FUZZ_CHECK(faulty.outputs[i].bytes == clean.outputs[i].bytes,
                 "a merge that succeeded despite a fault differs");
    }
  }
  return 0;
}

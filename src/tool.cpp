/*
 * Checks whether a run's options go together, and carries one run from set-up to exit status. The
 * run frame starts first, then the -C folders are entered, and only then are the console, devices
 * and file layer built, so relative names lead into the final folder. The merge runs inside the
 * frame. RunTool does not call ConflictOf itself, so a caller that wants conflicts refused has to
 * ask beforehand.
 */
#include "tool.h"

#include <memory>
#include <new>

#include "merge/build.h"
#include "merge/driver.h"
#include "merge/runtime.h"
#include "services/console/console.h"
#include "services/errors/diagnostics.h"
#include "services/errors/messages.h"
#include "services/files/devices.h"
#include "services/files/file_layer.h"
#include "services/files/path.h"
#include "services/run/run_frame.h"
#include "services/text/string_memory.h"

namespace incjoin {

namespace {

// The run end closes the file layer's files.
class FilesClosedAtTheEnd : public FileCloser {
 public:
  explicit FilesClosedAtTheEnd(FileLayer& files) : files_(files) {}
  void CloseAll() override { files_.CloseAll(); }

 private:
  FileLayer& files_;
};

}  // namespace

// The first conflict found is the one returned: --list with --check and --depfile names only
// --list and --check. --check with --atomic is no conflict here; RunTool lets --check win.
std::string ConflictOf(const RunOptions& options) {
  if (options.named.given() && !options.control_file.empty()) {
    return "-f and -o do not go together: with -o no control file is read";
  }
  if (!options.named.procedures.empty() && !options.modern) {
    return "--procedures needs --modern: only a modern merge writes a procedures output";
  }
  if (options.list && options.check) {
    return "--list and --check do not go together: --list merges nothing";
  }
  if (options.list && options.atomic) {
    return "--list and --atomic do not go together: --list writes nothing";
  }
  if (options.list && !options.depfile.empty()) {
    return "--list and --depfile do not go together: --list writes nothing";
  }
  if (options.check && !options.depfile.empty()) {
    return "--check and --depfile do not go together: --check leaves the folder as it is";
  }
  return "";
}

int RunTool(System& system, const RunOptions& options) {
  // Started ahead of the -C moves so that a signal can already stop the run while folders are
  // being entered.
  RunFrame frame(system);
  if (!frame.Start()) return exit_status::kSetUpFailure;
  // Every path printed is seen from the folder the run starts in, wherever -C leads.
  StartingFolder start(NameSeparatorOf(options.host));
  // A device is the same device from every folder: its name stays as the user gave it.
  start.SetSameFromEveryFolder(
      [](std::string_view path) { return DeviceNamed(path).device != Device::kNone; });
  // Index into options.directories of the folder that could not be entered; read only after a
  // failed move.
  size_t failed = 0;
  const SystemReason moved = start.Move(system, options.directories, &failed);
  if (moved != SystemReason::kNone) {
    Diagnostics refusal(system);
    refusal.SetStartingFolder(start);
    refusal.Line("cannot change to directory " + QuotedPath(options.directories[failed]) + ": " +
                 std::string(ReasonText(moved)));
    refusal.Line("try 'incjoin --help' for the options");
    return kCommandLineRefused;
  }
  frame.SetStartingFolder(start);

  Console console(system, DetectConsole(system, frame.standard_streams().output_is_console));
  Devices devices(system, console, system.DefaultDevices());
  Diagnostics diagnostics(system);
  diagnostics.SetStartingFolder(start);
  // Declared outside the try block to outlive it, and in this order so that the file layer is
  // destroyed before the string memory it was given.
  std::unique_ptr<StringMemory> memory;
  std::unique_ptr<FileLayer> files;
  try {
    memory = std::make_unique<StringMemory>();
    files = std::make_unique<FileLayer>(system, *memory, &devices, &diagnostics);
  } catch (const std::bad_alloc&) {
    return frame.StartUpFailure(message::kStartUpOutOfMemory);
  }
  files->SetLineFeedEndsLines(options.line_feed_ends_lines);
  // The order decides when several are set: listing, then comparing, then replacing. With none set
  // the file layer keeps its default.
  if (options.list) {
    files->SetStaging(Staging::kDiscard);
  } else if (options.check) {
    files->SetStaging(Staging::kCompare);
  } else if (options.atomic) {
    files->SetStaging(Staging::kReplace);
  }
  if (options.list || !options.depfile.empty()) files->RecordReads();
  // A listing is the whole of standard output: no report, no prompt.
  frame.SetExitPrompt(options.exit_prompt && !options.list);
  frame.SetReportShown(!options.list);
  // Destroyed before the frame, as is the runtime below, so the frame may use either only until
  // Run returns.
  FilesClosedAtTheEnd closer(*files);
  frame.SetFileCloser(&closer);
  Runtime rt(*files, console, *memory, options, start, &diagnostics);
  frame.SetCallPlace(&rt);
  return frame.Run([&frame, &rt] {
    // One run per directory: a second one here stops before it touches a file.
    frame.LockDirectory(".");
    return ExitStatusOf(RunMerge(rt));
  });
}

}  // namespace incjoin

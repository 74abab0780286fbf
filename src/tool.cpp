#include "tool.h"

#include <memory>
#include <new>

#include "merge/driver.h"
#include "merge/runtime.h"
#include "services/console/console.h"
#include "services/errors/diagnostics.h"
#include "services/errors/messages.h"
#include "services/files/devices.h"
#include "services/files/file_layer.h"
#include "services/run/run_frame.h"
#include "services/text/string_memory.h"

namespace incjoin {

int RunTool(System& system, const RunOptions& options) {
  RunFrame frame(system);
  if (!frame.Start()) return exit_status::kSetUpFailure;
  for (const std::string& directory : options.directories) {
    SystemReason result = system.ChangeDirectory(directory);
    if (result != SystemReason::kNone) {
      Diagnostics refusal(system);
      refusal.Line("cannot change to directory '" + directory +
                   "': " + std::string(ReasonText(result)));
      refusal.Line("try 'incjoin --help' for the options");
      return kCommandLineRefused;
    }
  }

  Console console(system, DetectConsole(system, frame.standard_streams().output_is_console));
  Devices devices(system, console, DefaultDeviceTable());
  Diagnostics diagnostics(system);
  std::unique_ptr<StringMemory> memory;
  std::unique_ptr<FileLayer> files;
  try {
    memory = std::make_unique<StringMemory>();
    files = std::make_unique<FileLayer>(system, *memory, &devices, &diagnostics);
  } catch (const std::bad_alloc&) {
    return frame.StartUpFailure(message::kStartUpOutOfMemory);
  }
  files->SetLineFeedEndsLines(options.line_feed_ends_lines);
  frame.SetExitPrompt(options.exit_prompt);
  frame.SetFileCloser(files.get());
  Runtime rt(*files, console, *memory, &diagnostics);
  rt.set_line_by_line(options.line_by_line);
  rt.set_modern(options.modern);
  rt.set_quiet(options.quiet);
  rt.set_control_file(options.control_file);
  return frame.Run([&frame, &rt] {
    // One run per directory: a second one here stops before it touches a file.
    frame.LockDirectory(".");
    return RunMerge(rt);
  });
}

}  // namespace incjoin

// The frame around every run: the start, the one place where fatal errors are
// caught and reported, the run end with its exit prompt, and the exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "services/errors/diagnostics.h"
#include "services/errors/fatal_error.h"
#include "services/run/call_place.h"
#include "services/run/file_closer.h"
#include "services/system/system.h"

namespace incjoin {

/// The exit statuses that are not error numbers, beside those of a run that ends normally (the
/// main routine's own).
namespace exit_status {
/// The start or the set-up of the run failed.
inline constexpr int kSetUpFailure = 255;
/// A break key (Ctrl-C, SIGINT) stopped the run.
inline constexpr int kInterruptedByBreak = 130;
/// A request to end the program (SIGTERM) stopped the run.
inline constexpr int kInterruptedByTermination = 143;
/// The terminal closed (SIGHUP) and so stopped the run.
inline constexpr int kInterruptedByHangup = 129;
}  // namespace exit_status

/// What the start of the run learnt about standard output and standard input.
struct StandardStreams {
  /// Standard output is a terminal (the interactive screen).
  bool output_is_console = false;
  /// Standard input is a terminal.
  bool input_is_console = false;
};

/// The start and the end of one run.
class RunFrame {
 public:
  /// A frame that reaches the system through `system`.
  explicit RunFrame(System& system) : system_(system) {}
  /// Releases the directory lock and puts back the signal dispositions, if still held.
  ~RunFrame();
  RunFrame(const RunFrame&) = delete;
  RunFrame& operator=(const RunFrame&) = delete;

  /// The start of the run. Returns false after a start-up failure, which it has reported.
  bool Start();
  /// Which standard streams Start found to be terminals.
  const StandardStreams& standard_streams() const { return standard_streams_; }
  /// The paths in the lines after reports are shown as seen from `start`.
  void SetStartingFolder(const StartingFolder& start) { diagnostics_.SetStartingFolder(start); }
  /// Registers the step that closes every open file at the run end.
  void SetFileCloser(FileCloser* closer) { closer_ = closer; }
  /// Where the run is in the merge code, for a failure that no operation gave a place (nullptr:
  /// such a failure has none).
  void SetCallPlace(const CallPlace* place) { place_ = place; }
  /// Whether a failed run on a terminal shows the exit prompt (on unless switched off).
  void SetExitPrompt(bool on) { exit_prompt_ = on; }
  /// Whether a fatal error's report goes to standard output (on unless switched off); its
  /// diagnostic line goes to standard error either way.
  void SetReportShown(bool on) { report_shown_ = on; }
  /// Runs the main routine and then the run end; returns the exit status: the main routine's when
  /// it returns, an error's when it raises one. SIGINT, SIGTERM, SIGHUP
  /// stop the run at once, also inside a call that waits: the files still open are closed as at
  /// the run end, no report and no exit prompt are shown, one diagnostic line says so, and the
  /// status is 128 plus the signal's number (129, 130, 143).
  int Run(const std::function<int()>& main_routine);
  /// One run per directory: takes an exclusive lock on `directory` that the run holds until Run
  /// ends. Raises error 70 (at kDirectoryLockPlace) when another run holds it. Where the system
  /// cannot lock the directory at all, the run goes on without the lock and a diagnostic line
  /// says so.
  void LockDirectory(const std::string& directory);
  /// Reports a start-up failure (text alone) and returns its exit status.
  int StartUpFailure(uint16_t message);

  /// The longest wait before the exit prompt reads its key, in milliseconds.
  static constexpr int kPromptPauseMilliseconds = 150;

 private:
  /// Writes bytes to standard output in one write, ignoring the outcome.
  void Put(const std::string& bytes);
  /// The fatal error report of a message of group 0x10 or 0x90, then its diagnostic line.
  void Report(uint16_t message, FailureAddress address, const FailureContext& context);
  /// What the frame knows of an interruption of the run.
  struct Interrupted {
    /// Whether the run was interrupted.
    bool happened = false;
    /// By what, once the system told (kNone: not known yet).
    InterruptedBy by = InterruptedBy::kNone;
  };
  /// Closes every open file; a failure there is reported like the first and the closing goes on.
  /// An interrupted run reports nothing; an interruption while closing is noted in
  /// `interrupted` and the closing goes on.
  void CloseFiles(uint16_t* error_state, FailureAddress* address, Interrupted* interrupted);
  /// Takes an interruption the system recorded into `interrupted`, keeping what it was by when
  /// that is known already.
  void NoteInterruption(Interrupted* interrupted);
  /// Shows the prompt and waits for one key.
  void ExitPrompt();
  /// Puts back the handling of break keys and broken pipes changed by Start.
  void RestoreSignals();
  /// Gives up the directory lock, if held.
  void ReleaseLock();

  /// The system the frame works through.
  System& system_;
  /// Where the line after each report goes.
  Diagnostics diagnostics_{system_};
  /// The handle of the directory lock, or kNoHandle.
  Handle lock_handle_ = kNoHandle;
  /// What Start learnt of the standard streams.
  StandardStreams standard_streams_;
  /// The step that closes the open files (nullptr: none).
  FileCloser* closer_ = nullptr;
  const CallPlace* place_ = nullptr;
  /// `failure`'s address, at the place the run is at when no operation gave it one.
  FailureAddress AddressOf(const FatalError& failure) const;
  /// Whether the exit prompt may be shown.
  bool exit_prompt_ = true;
  /// See SetReportShown.
  bool report_shown_ = true;
  /// Whether the break keys' handling is to be put back.
  bool breaks_set_ = false;
  /// Whether the broken-pipe handling is to be put back.
  bool broken_pipe_ignored_ = false;
};

/// The exit status for a run whose first report was `message`.
int ExitStatusFor(uint16_t message);

/// The diagnostic line of a report, without "incjoin: ": "error 53 (File not found)", then what
/// failed and the likely cause when they are known.
std::string DescribeFailure(uint16_t message, const FailureContext& context);

/// The fatal error report line of a message at an address, with its CR LF before and after.
std::string FormatReport(uint16_t message, FailureAddress address);

}  // namespace incjoin

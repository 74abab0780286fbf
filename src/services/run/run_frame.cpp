#include "services/run/run_frame.h"

#include <cstring>
#include <new>

#include "services/errors/messages.h"

namespace incjoin {

namespace {

// The module name field: exactly eight characters, the name and one space.
constexpr char kModuleNameField[] = "INCJOIN ";
constexpr char kLineEnd[] = "\r\n";

// Reports end at this many when every attempt to close the files fails.
constexpr int kMaxRunEndReports = 300;

std::string Hex4(uint16_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[i] = kDigits[value & 0xF];
    value = static_cast<uint16_t>(value >> 4);
  }
  return text;
}

}  // namespace

std::string FormatReport(uint16_t message, FailureAddress address) {
  std::string report = kLineEnd;
  report += MessageText(message);
  report += MessageText(message::kIn);
  report += MessageText(message::kModule);
  report += kModuleNameField;
  report += MessageText(message::kAtAddress);
  report += Hex4(address.unit) + ":" + Hex4(address.place);
  report += kLineEnd;
  return report;
}

std::string DescribeFailure(uint16_t message, const FailureContext& context) {
  std::string line;
  if (MessageGroup(message) == 0x10) {
    line = "error " + std::to_string(message & 0xFF) + " (" + MessageText(message) + ")";
  } else {
    line = MessageText(message);
  }
  if (!context.what.empty()) line += ": " + context.what;
  if (!context.cause.empty()) line += "; " + context.cause;
  return line;
}

int ExitStatusFor(uint16_t message) {
  if (MessageGroup(message) == 0x10 && (message & 0xFF) != 0) return message & 0xFF;
  return exit_status::kSetUpFailure;
}

RunFrame::~RunFrame() {
  ReleaseLock();
  RestoreSignals();
}

bool RunFrame::Start() {
  // Ctrl-C, SIGTERM and SIGHUP stop the run: the call they interrupt unwinds it to Run. They
  // are taken first, before anything else is asked of the system.
  if (system_.SetBreaks(Breaks::kInterrupt) != SystemReason::kNone) {
    StartUpFailure(message::kInitializationError);
    return false;
  }
  breaks_set_ = true;
  // A reader that goes away must never end the run: broken pipes are ignored.
  if (system_.IgnoreBrokenPipe() != SystemReason::kNone) {
    StartUpFailure(message::kInitializationError);
    return false;
  }
  broken_pipe_ignored_ = true;
  standard_streams_.output_is_console = system_.IsTerminal(kStandardOutput);
  standard_streams_.input_is_console = system_.IsTerminal(kStandardInput);
  return true;
}

int RunFrame::StartUpFailure(uint16_t message) {
  Put(std::string(kLineEnd) + MessageText(message) + kLineEnd);
  RestoreSignals();
  return exit_status::kSetUpFailure;
}

void RunFrame::Put(const std::string& bytes) { WriteAll(system_, kStandardOutput, bytes); }

void RunFrame::Report(uint16_t message, FailureAddress address, const FailureContext& context) {
  if (report_shown_) Put(FormatReport(message, address));
  if (context.where.empty()) {
    diagnostics_.Line(DescribeFailure(message, context));
    return;
  }
  // At a place in a file: what failed first, the error after it.
  std::string text = context.what;
  if (!context.cause.empty()) text += "; " + context.cause;
  text += " (error " + std::to_string(message & 0xFF) + ", " + MessageText(message) + ")";
  diagnostics_.At(context.where, "error", text);
}

int RunFrame::Run(const std::function<int()>& main_routine) {
  uint16_t error_state = 0;
  FailureAddress address;
  int status = 0;
  Interrupted interrupted;
  try {
    status = main_routine();
  } catch (const FatalError& failure) {
    error_state = failure.message();
    address = AddressOf(failure);
    // A failure that an interruption overtook is not reported: the run was stopped.
    NoteInterruption(&interrupted);
    if (!interrupted.happened) Report(error_state, address, failure.context());
  } catch (const std::bad_alloc&) {
    FatalError failure = FatalError::ForError(error::kOutOfMemory);
    error_state = failure.message();
    address = AddressOf(failure);
    NoteInterruption(&interrupted);
    if (!interrupted.happened) Report(error_state, address, failure.context());
  } catch (const Interruption&) {
    interrupted.happened = true;
  }
  // An interruption while no call waited stops the run all the same. Taking it lets the files
  // be written out and closed.
  NoteInterruption(&interrupted);
  CloseFiles(&error_state, &address, &interrupted);
  NoteInterruption(&interrupted);

  if (error_state != 0) status = ExitStatusFor(error_state);
  if (!interrupted.happened && error_state != 0 && !IsStartUpFailure(error_state) && exit_prompt_ &&
      standard_streams_.output_is_console && standard_streams_.input_is_console) {
    ExitPrompt();
    NoteInterruption(&interrupted);
  }
  if (interrupted.happened) {
    diagnostics_.Line("interrupted");
    switch (interrupted.by) {
      case InterruptedBy::kTermination:
        status = exit_status::kInterruptedByTermination;
        break;
      case InterruptedBy::kHangup:
        status = exit_status::kInterruptedByHangup;
        break;
      default:
        status = exit_status::kInterruptedByBreak;
        break;
    }
  }
  ReleaseLock();
  RestoreSignals();
  return status;
}

void RunFrame::NoteInterruption(Interrupted* interrupted) {
  InterruptedBy caught = system_.TakeInterruption();
  if (caught == InterruptedBy::kNone) return;
  interrupted->happened = true;
  if (interrupted->by == InterruptedBy::kNone) interrupted->by = caught;
}

void RunFrame::LockDirectory(const std::string& directory) {
  Handle handle = kNoHandle;
  SystemReason result = system_.LockDirectory(directory, &handle);
  if (result == SystemReason::kNone) {
    lock_handle_ = handle;
    return;
  }
  if (result == SystemReason::kSharingConflict) {
    // Another run works in this directory: it shares the spill file, so this one stops before
    // it reads, creates, writes or deletes anything.
    FatalError failure = FatalError::ForError(error::kPermissionDenied);
    failure.SetPlace(kDirectoryLockPlace);
    std::string folder;
    if (directory != "." || system_.CurrentDirectory(&folder) != SystemReason::kNone) {
      folder = directory;
    }
    failure.context().what = "locking the working folder " + QuotedPath(folder);
    failure.context().cause =
        "another incjoin run is working in it; this one stops before it touches a file";
    throw failure;
  }
  // A file system without such locks (or a directory this user may not read) must not make the
  // tool unusable: the run goes on unguarded.
  diagnostics_.Line("cannot lock the working directory (" + std::string(ReasonText(result)) +
                    "), so a second run in it at the same time would go unnoticed");
}

FailureAddress RunFrame::AddressOf(const FatalError& failure) const {
  FatalError placed = failure;
  if (place_ != nullptr) placed.SetPlace(place_->Last());
  return placed.address();
}

void RunFrame::ReleaseLock() {
  if (lock_handle_ == kNoHandle) return;
  system_.Close(lock_handle_);
  lock_handle_ = kNoHandle;
}

void RunFrame::CloseFiles(uint16_t* error_state, FailureAddress* address,
                          Interrupted* interrupted) {
  if (closer_ == nullptr) return;
  for (int reports = 0; reports < kMaxRunEndReports; ++reports) {
    try {
      closer_->CloseAll();
      return;
    } catch (const FatalError& failure) {
      // The failing file is closed already; report and go on with the others.
      if (*error_state == 0) {
        *error_state = failure.message();
        *address = AddressOf(failure);
      }
      if (!interrupted->happened) Report(failure.message(), *address, failure.context());
    } catch (const std::bad_alloc&) {
      if (*error_state == 0) {
        *error_state = ErrorMessage(error::kOutOfMemory);
        *address = AddressOf(FatalError::ForError(error::kOutOfMemory));
      }
      if (!interrupted->happened) {
        Report(ErrorMessage(error::kOutOfMemory), *address, FailureContext());
      }
    } catch (const Interruption&) {
      // An interruption while a file was written out: that file is closed, the others still
      // are.
      interrupted->happened = true;
      NoteInterruption(interrupted);
    }
  }
}

void RunFrame::ExitPrompt() {
  // Ctrl-C is a key here like any other: the terminal sends no break while the key is read,
  // and one typed during the pause before it is typed-ahead input, discarded as such. A request
  // to end the program still ends the wait. Run's end puts the break keys back as found.
  system_.SetBreaks(Breaks::kIgnored);
  Put(std::string(kLineEnd) + MessageText(message::kHitAnyKey));
  system_.Pause(kPromptPauseMilliseconds);
  // Whether a key came or the terminal refused, the run ends the same way.
  system_.WaitForKey(kStandardInput);
  Put(kLineEnd);
}

void RunFrame::RestoreSignals() {
  if (breaks_set_) system_.RestoreBreaks();
  if (broken_pipe_ignored_) system_.RestoreBrokenPipe();
  breaks_set_ = false;
  broken_pipe_ignored_ = false;
}

}  // namespace incjoin

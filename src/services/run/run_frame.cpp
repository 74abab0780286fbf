#include "services/run/run_frame.h"

#include <errno.h>

#include <cstring>
#include <new>

#include "services/run/messages.h"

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
  // A reader that goes away must never end the run: broken pipes are ignored.
  if (system_.IgnoreSignal(SIGPIPE, &saved_broken_pipe_) != 0) {
    StartUpFailure(message::kInitializationError);
    return false;
  }
  broken_pipe_saved_ = true;
  console_test_.output_is_console = system_.IsTerminal(1);
  console_test_.input_is_console = system_.IsTerminal(0);
  // Ctrl-C and SIGTERM stop the run: the call they interrupt unwinds it to Run.
  if (!CatchSignal(SIGINT, &saved_interrupt_, &interrupt_saved_) ||
      !CatchSignal(SIGTERM, &saved_terminate_, &terminate_saved_)) {
    StartUpFailure(message::kInitializationError);
    return false;
  }
  return true;
}

bool RunFrame::CatchSignal(int signal_number, struct sigaction* saved, bool* is_saved) {
  if (system_.CatchInterruption(signal_number, saved) != 0) return false;
  *is_saved = true;
  if ((saved->sa_flags & SA_SIGINFO) == 0 && saved->sa_handler == SIG_IGN) {
    system_.RestoreSignal(signal_number, *saved);
  }
  return true;
}

int RunFrame::StartUpFailure(uint16_t message) {
  Put(std::string(kLineEnd) + MessageText(message) + kLineEnd);
  RestoreSignals();
  return exit_status::kSetUpFailure;
}

void RunFrame::Put(const std::string& bytes) { WriteAll(system_, 1, bytes); }

void RunFrame::Report(uint16_t message, FailureAddress address, const FailureContext& context) {
  Put(FormatReport(message, address));
  diagnostics_.Line(DescribeFailure(message, context));
}

int RunFrame::Run(const std::function<Outcome()>& main_routine) {
  uint16_t error_state = 0;
  FailureAddress address;
  Outcome outcome = Outcome::kMerged;
  int interruption = 0;
  try {
    outcome = main_routine();
  } catch (const FatalError& failure) {
    error_state = failure.message();
    address = failure.address();
    // A failure that a signal overtook is not reported: the run was stopped.
    NoteInterruption(&interruption);
    if (interruption == 0) Report(error_state, address, failure.context());
  } catch (const std::bad_alloc&) {
    FatalError failure = FatalError::ForError(error::kOutOfMemory);
    error_state = failure.message();
    address = failure.address();
    NoteInterruption(&interruption);
    if (interruption == 0) Report(error_state, address, failure.context());
  } catch (const Interruption&) {
    interruption = -1;
  }
  // A signal caught while no call waited stops the run all the same. Taking it lets the files
  // be written out and closed.
  NoteInterruption(&interruption);
  CloseFiles(&error_state, &address, &interruption);
  NoteInterruption(&interruption);

  int status = outcome == Outcome::kControlFileRefused ? exit_status::kControlFileRefused
                                                       : exit_status::kMerged;
  if (error_state != 0) status = ExitStatusFor(error_state);
  if (interruption == 0 && error_state != 0 && !IsStartUpFailure(error_state) && exit_prompt_ &&
      console_test_.output_is_console && console_test_.input_is_console) {
    ExitPrompt();
    NoteInterruption(&interruption);
  }
  if (interruption != 0) {
    diagnostics_.Line("interrupted");
    status = 128 + (interruption > 0 ? interruption : SIGINT);
  }
  ReleaseLock();
  RestoreSignals();
  return status;
}

void RunFrame::NoteInterruption(int* interruption) {
  int caught = system_.TakeInterruption();
  if (caught != 0 && *interruption <= 0) *interruption = caught;
}

void RunFrame::LockDirectory(const std::string& directory) {
  int handle = -1;
  int result = system_.LockDirectory(directory, &handle);
  if (result == 0) {
    lock_handle_ = handle;
    return;
  }
  if (result == -EWOULDBLOCK || result == -EAGAIN) {
    // Another run works in this directory: it shares the spill file, so this one stops before
    // it reads, creates, writes or deletes anything.
    SetCallPlace(kDirectoryLockPlace);
    RaiseError(error::kPermissionDenied);
  }
  // A file system without such locks (or a directory this user may not read) must not make the
  // tool unusable: the run goes on unguarded.
  diagnostics_.Line(std::string("cannot lock the working directory (") + std::strerror(-result) +
                    "), so a second run in it at the same time would go unnoticed");
}

void RunFrame::ReleaseLock() {
  if (lock_handle_ < 0) return;
  system_.Close(lock_handle_);
  lock_handle_ = -1;
}

void RunFrame::CloseFiles(uint16_t* error_state, FailureAddress* address, int* interruption) {
  if (closer_ == nullptr) return;
  for (int reports = 0; reports < kMaxRunEndReports; ++reports) {
    try {
      closer_->CloseAll();
      return;
    } catch (const FatalError& failure) {
      // The failing file is closed already; report and go on with the others.
      if (*error_state == 0) {
        *error_state = failure.message();
        *address = failure.address();
      }
      if (*interruption == 0) Report(failure.message(), *address, failure.context());
    } catch (const std::bad_alloc&) {
      if (*error_state == 0) {
        *error_state = ErrorMessage(error::kOutOfMemory);
        *address = CurrentFailureAddress();
      }
      if (*interruption == 0) Report(ErrorMessage(error::kOutOfMemory), *address, FailureContext());
    } catch (const Interruption&) {
      // A signal while a file was written out: that file is closed, the others still are.
      if (*interruption == 0) *interruption = -1;
      NoteInterruption(interruption);
    }
  }
}

void RunFrame::ExitPrompt() {
  // Ctrl-C is a key here like any other: the terminal sends no signal while the key is read,
  // and one typed during the pause before it is typed-ahead input, discarded as such. SIGTERM
  // still ends the wait. Run's end puts SIGINT back as it was found.
  struct sigaction catching;
  system_.IgnoreSignal(SIGINT, &catching);
  Put(std::string(kLineEnd) + MessageText(message::kHitAnyKey));
  system_.Pause(kPromptPauseMilliseconds);

  termios saved;
  if (system_.GetTerminal(0, &saved) == 0) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    system_.DiscardInput(0);
    if (system_.SetTerminal(0, raw) == 0) {
      char key[32];
      if (system_.Read(0, key, sizeof key) > 0) {
        // The rest of a key that sends several bytes is already queued: drain it.
        raw.c_cc[VMIN] = 0;
        if (system_.SetTerminal(0, raw) == 0) {
          for (int i = 0; i < 16 && system_.Read(0, key, sizeof key) > 0; ++i) {
          }
        }
      }
      system_.SetTerminal(0, saved);
    }
  }
  Put(kLineEnd);
}

void RunFrame::RestoreSignals() {
  if (terminate_saved_) system_.RestoreSignal(SIGTERM, saved_terminate_);
  if (interrupt_saved_) system_.RestoreSignal(SIGINT, saved_interrupt_);
  if (broken_pipe_saved_) system_.RestoreSignal(SIGPIPE, saved_broken_pipe_);
  terminate_saved_ = false;
  interrupt_saved_ = false;
  broken_pipe_saved_ = false;
}

}  // namespace incjoin

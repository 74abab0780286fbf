// Running the real incjoin binary from end-to-end tests: with pipes, or on a
// pseudo-terminal. On Windows (process_windows.cpp) only the runs with pipes, so far.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#include <termios.h>
#endif

#include <memory>
#include <string>
#include <vector>

namespace incjoin {

/// What one run of the tool left.
struct ToolRun {
  /// The exit status (or 128 + signal number).
  int status = -1;
  /// Everything written to standard output.
  std::string output;
  /// Everything written to standard error.
  std::string errors;
  /// The signal that ended the process (0 when it exited by itself); set by BackgroundRun.
  int killed_by = 0;
};

/// Runs the tool in `directory` with `arguments` after the program name, standard input
/// reading `input`, standard output and error into pipes.
ToolRun RunInDirectory(const std::string& directory, const std::vector<std::string>& arguments = {},
                       const std::string& input = "");

#ifndef _WIN32
/// Runs the tool as RunInDirectory does, in `directory`, an empty one, which is removed once the
/// tool's process stands in it.
ToolRun RunInRemovedDirectory(const std::string& directory,
                              const std::vector<std::string>& arguments = {});
#endif

#ifdef _WIN32
/// Runs `program` (a path, or a file name beside the test program) as RunInDirectory runs the
/// tool; throws std::runtime_error when it cannot be started.
ToolRun RunProgram(const std::string& program, const std::string& directory,
                   const std::vector<std::string>& arguments, const std::string& input);

/// A program running on a pseudo console of a given width: the Windows counterpart of a
/// pseudo-terminal session. What it writes arrives as the console's output, with the escape
/// sequences the console renders it in; typed bytes arrive as key events.
class ConsoleSession {
 public:
  /// Starts `program` (as for RunProgram) in `directory` on a console of `columns` columns.
  ConsoleSession(const std::string& program, const std::string& directory, int columns,
                 const std::vector<std::string>& arguments = {});
  /// Ends the program if it still runs, and closes the console.
  ~ConsoleSession();
  /// A session is one running program: never copied.
  ConsoleSession(const ConsoleSession&) = delete;
  /// Nor assigned.
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  /// Types bytes on the console.
  void Type(const std::string& keys);
  /// Sends Ctrl-C to the programs on the console as the system does for the key (a console
  /// control event); false when it could not be sent. (Typing the byte 0x03 ends wine's
  /// pseudo console instead.)
  bool PressCtrlC();
  /// Waits until the output holds `text` or `timeout_ms` pass; true when it does.
  bool WaitFor(const std::string& text, int timeout_ms);
  /// Waits for the program to end; true when it did within `timeout_ms`.
  bool WaitForExit(int timeout_ms);
  /// All console output so far.
  std::string output() const;
  /// The exit status, once the program has ended, else -1.
  int status() const { return status_; }

 private:
  /// The console, the program and the thread that reads the console's output.
  struct State;
  std::unique_ptr<State> state_;
  int status_ = -1;
};
#else

/// What a program other than the tool left: for the build tools and the shell scripts that
/// tests run.
struct ProgramRun {
  /// The exit status (or 128 + signal number); 127 when the program could not be started.
  int status = -1;
  /// Standard output and standard error together.
  std::string output;
};

/// Runs `arguments` (a program found on PATH, then its arguments) in `directory`, with the test's
/// environment and standard input from /dev/null.
ProgramRun RunProgramIn(const std::string& directory, const std::vector<std::string>& arguments);

/// How a BackgroundRun starts the tool, beyond its folder and arguments.
struct Launch {
  /// The user and group the tool runs as, when not -1 (the test then runs as the superuser).
  int user = -1;
  /// NAME=value entries the tool gets besides PATH.
  std::vector<std::string> environment;
  /// A program found on PATH, with its arguments, that the tool is started through: the tool's
  /// path and its arguments follow them, and the program is to end by running the tool in its
  /// own process (as `exec` does). Empty: the tool is started itself.
  std::vector<std::string> through;
};

/// The tool running in the background, standard input from /dev/null, standard output and
/// error into pipes: for tests that signal it, change its files while it waits, or start a
/// second run beside it.
class BackgroundRun {
 public:
  /// Starts the tool in `directory` with `arguments`; as the user and group `user` when it is
  /// not -1 (the test then runs as the superuser).
  explicit BackgroundRun(const std::string& directory, int user = -1,
                         const std::vector<std::string>& arguments = {});
  /// Starts the tool in `directory` with `arguments` as `launch` says.
  BackgroundRun(const std::string& directory, const std::vector<std::string>& arguments,
                const Launch& launch);
  /// Kills the tool if it still runs.
  ~BackgroundRun();
  /// A run is one process: never copied.
  BackgroundRun(const BackgroundRun&) = delete;
  /// Nor assigned.
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  /// Reads standard output until it holds `text` and the tool then sleeps in a system call, or
  /// until `timeout_ms` pass; true when both happened.
  bool WaitUntilWaiting(const std::string& text, int timeout_ms);
  /// Reads standard output until it holds `text` or `timeout_ms` pass; true when it does.
  bool WaitForOutput(const std::string& text, int timeout_ms);
  /// Sends the tool a signal.
  void Signal(int signal_number);
  /// Waits for the tool to end; true when it did within `timeout_ms`. Then result() holds
  /// everything it wrote and its status.
  bool WaitForExit(int timeout_ms);
  /// What the run left (complete once WaitForExit returned true).
  const ToolRun& result() const { return result_; }
  /// The largest resident memory the tool had, in kilobytes (once it ended).
  long peak_memory_kb() const { return peak_memory_kb_; }

 private:
  /// Reads what standard output holds, waiting up to `timeout_ms` for the first byte.
  void Pump(int timeout_ms);
  /// Whether the tool sleeps in the kernel now.
  bool Sleeping() const;

  /// The tool's process.
  pid_t child_ = -1;
  /// The pipes of standard output and error.
  int out_ = -1;
  int err_ = -1;
  /// Whether the tool has ended.
  bool ended_ = false;
  /// What it left.
  ToolRun result_;
  /// Its peak resident memory.
  long peak_memory_kb_ = 0;
};

/// Which standard streams of the tool a PtySession puts on the terminal.
struct PtyStreams {
  /// Standard input on the terminal (else /dev/null).
  bool input = true;
  /// Standard output on the terminal (else a pipe the session reads).
  bool output = true;
};

/// The tool running on a pseudo-terminal of a given size.
class PtySession {
 public:
  /// Starts the tool in `directory` on a terminal of `columns` columns; `environment` holds
  /// NAME=value entries for the tool, `arguments` what follows the program name.
  PtySession(const std::string& directory, int columns, const std::vector<std::string>& environment,
             PtyStreams streams = PtyStreams(), const std::vector<std::string>& arguments = {});
  /// Kills the tool if it still runs, and closes the terminal.
  ~PtySession();
  /// A session is one running tool: never copied.
  PtySession(const PtySession&) = delete;
  /// Nor assigned.
  PtySession& operator=(const PtySession&) = delete;

  /// Types bytes on the terminal.
  void Type(const std::string& keys);
  /// Sends the tool a signal.
  void Signal(int signal_number);
  /// Reads output until it holds `text` or `timeout_ms` pass; true when it does.
  bool WaitFor(const std::string& text, int timeout_ms);
  /// Waits for the tool to end; true when it did within `timeout_ms`.
  bool WaitForExit(int timeout_ms);
  /// All output read so far (terminal output, or the pipe when output is not on the terminal).
  const std::string& output() const { return output_; }
  /// The exit status, once the tool has ended.
  int status() const { return status_; }
  /// The terminal's settings now.
  termios Settings() const;
  /// The terminal side the tool uses (kept open by the session).
  int terminal() const { return slave_; }
  /// The terminal's settings before the tool started.
  const termios& initial_settings() const { return initial_; }

 private:
  /// Reads what is there to read, waiting up to `timeout_ms` for the first byte.
  void Pump(int timeout_ms);

  /// The test's side of the terminal.
  int master_ = -1;
  /// The tool's side, kept open so the terminal outlives the tool.
  int slave_ = -1;
  /// The pipe of standard output when it is not on the terminal, or -1.
  int pipe_ = -1;
  /// The tool's process.
  pid_t child_ = -1;
  /// Its exit status once it has ended, else -1.
  int status_ = -1;
  /// The output read so far.
  std::string output_;
  /// The terminal's settings before the tool started.
  termios initial_ = {};
};
#endif

}  // namespace incjoin

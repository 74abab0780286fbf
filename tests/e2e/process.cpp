/*
 * Starts child processes for end-to-end tests and collects what they print and how they end. The
 * tool is started by fork: the child wires its standard streams, then ExecTool replaces it, while
 * the parent closes the child's pipe ends and reads its own. One-shot runs read until end of file
 * and then reap the child. Background and terminal sessions instead gather output in short polls
 * against a deadline, and their destructors kill and reap a child that was not yet waited for.
 * Wait results pass through Status, which folds exits and signals into one number.
 */
#include "tests/e2e/process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

#ifndef INCJOIN_BINARY
#error "INCJOIN_BINARY must name the tool under test"
#endif

namespace incjoin {

namespace {

// The monotonic clock keeps deadlines right when the system time is changed during a test.
long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

int Status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // The shell's convention: exit code 3 gives 3, while death by SIGKILL (9) gives 128 + 9 = 137.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Call this only in a forked child: it never returns. Failures leave through _exit, which skips
// the exit handlers and stdio buffers inherited from the test process. Status 126 means the
// directory step failed, 127 that the program could not be executed.
[[noreturn]] void ExecTool(const std::string& directory,
                           const std::vector<std::string>& environment,
                           const std::vector<std::string>& arguments, bool remove_directory = false,
                           const std::vector<std::string>& through = {}) {
  if (chdir(directory.c_str()) != 0) _exit(126);
  // The path is resolved again after the chdir, so it must be absolute here. rmdir also demands
  // that the directory be empty.
  if (remove_directory && rmdir(directory.c_str()) != 0) _exit(126);
  // The tool gets the signal dispositions of a shell's foreground command, whatever the test
  // runner was started with.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  // The arrays only borrow the strings' characters; the strings stay alive until exec replaces the
  // process.
  std::vector<char*> env;
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);
  std::vector<char*> argv;
  // With `through` = {"env", "-i"} and one argument "x", argv becomes env, -i, the tool's path, x,
  // null.
  for (const std::string& argument : through) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(const_cast<char*>(INCJOIN_BINARY));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (through.empty()) {
    execve(INCJOIN_BINARY, argv.data(), env.data());
  } else {
    execvpe(argv[0], argv.data(), env.data());
  }
  _exit(127);
}

// Reads everything from fd until end of file.
std::string Drain(int fd) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // errno counts only when read returned -1. An interrupted read is retried; another error
      // ends the loop with the bytes gathered so far.
      return bytes;
    }
  }
}

}  // namespace

namespace {

ToolRun RunWithPipes(const std::string& directory, const std::vector<std::string>& arguments,
                     const std::string& input, bool remove_directory) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must drop its copy of in[1] above all: while it held a write end of its own
    // standard input, it would never see end of file there.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    ExecTool(directory, {"PATH=/usr/bin:/bin"}, arguments, remove_directory);
  }
  // Drain sees end of file only once no write end is open, so the parent gives up its copies
  // before reading.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The input is small: it fits in the pipe without a reader.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    throw std::runtime_error("write to the tool");
  }
  // Closing the write end is what tells the tool that its input is complete.
  close(in[1]);
  ToolRun run;
  run.output = Drain(out[0]);
  run.errors = Drain(err[0]);
  close(out[0]);
  close(err[0]);
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = Status(wait_status);
  return run;
}

}  // namespace

ToolRun RunInDirectory(const std::string& directory, const std::vector<std::string>& arguments,
                       const std::string& input) {
  return RunWithPipes(directory, arguments, input, false);
}

ToolRun RunInRemovedDirectory(const std::string& directory,
                              const std::vector<std::string>& arguments) {
  return RunWithPipes(directory, arguments, "", true);
}

BackgroundRun::BackgroundRun(const std::string& directory, int user,
                             const std::vector<std::string>& arguments)
    : BackgroundRun(directory, arguments, Launch{user, {}, {}}) {}

BackgroundRun::BackgroundRun(const std::string& directory,
                             const std::vector<std::string>& arguments, const Launch& launch) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {null, out[0], out[1], err[0], err[1]}) close(fd);
    const int user = launch.user;
    // The order matters: once setuid has given up the superuser's rights, the groups could no
    // longer be changed. The same number serves as user and group, and status 125 marks a failure
    // here.
    if (user >= 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) {
      _exit(125);
    }
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    // The chdir inside runs after the change of user, so that user needs access to the directory.
    ExecTool(directory, environment, arguments, false, launch.through);
  }
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
}

BackgroundRun::~BackgroundRun() {
  // Once WaitForExit has reaped the child, its process number may belong to another process, so it
  // must not be signalled.
  if (!ended_) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  for (int fd : {out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

void BackgroundRun::Pump(int timeout_ms) {
  struct pollfd poll_fd = {out_, POLLIN, 0};
  if (poll(&poll_fd, 1, timeout_ms) <= 0 || !(poll_fd.revents & (POLLIN | POLLHUP))) return;
  char buffer[4096];
  ssize_t n = read(out_, buffer, sizeof buffer);
  if (n > 0) result_.output.append(buffer, static_cast<size_t>(n));
}

bool BackgroundRun::Sleeping() const {
  // The third field of /proc/PID/stat is the state; the name before it is in parentheses.
  std::ifstream stat("/proc/" + std::to_string(child_) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name may itself contain parentheses, so the last one counts. In "42 (tool) S 1" it is at
  // index 8 and the state at index 10.
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

bool BackgroundRun::WaitForOutput(const std::string& text, int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  // The search covers all output since the start, so text that arrived before the call counts at
  // once, even with a timeout of 0.
  while (result_.output.find(text) == std::string::npos) {
    if (NowMs() >= deadline) return false;
    Pump(20);
  }
  return true;
}

bool BackgroundRun::WaitUntilWaiting(const std::string& text, int timeout_ms) {
  // One deadline covers both phases: if the text takes 700 of 1000 ms, about 300 ms remain for the
  // tool to fall asleep.
  long deadline = NowMs() + timeout_ms;
  if (!WaitForOutput(text, timeout_ms)) return false;
  // Asleep twice in a row, a moment apart: waiting in a call, not passing through one.
  int asleep = 0;
  while (asleep < 2) {
    if (NowMs() >= deadline) return false;
    asleep = Sleeping() ? asleep + 1 : 0;
    Pump(10);
  }
  return true;
}

ProgramRun RunProgramIn(const std::string& directory, const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  // `arguments` must hold at least the program name. posix_spawnp returns the error number itself,
  // 0 meaning success.
  const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // This is needed after a failed start too: with no writer left, Drain returns at once.
  close(out[1]);
  ProgramRun ran;
  ran.output = Drain(out[0]);
  close(out[0]);
  if (started != 0) {
    ran.status = 127;
    return ran;
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  ran.status = Status(wait_status);
  return ran;
}

void BackgroundRun::Signal(int signal_number) { kill(child_, signal_number); }

bool BackgroundRun::WaitForExit(int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  for (;;) {
    int wait_status = 0;
    struct rusage usage = {};
    // wait4 reaps like waitpid but also reports this child's resource usage; with WNOHANG it
    // returns 0 while the tool runs.
    pid_t done = wait4(child_, &wait_status, WNOHANG, &usage);
    if (done == child_) {
      ended_ = true;
      result_.status = Status(wait_status);
      result_.killed_by = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
      peak_memory_kb_ = usage.ru_maxrss;
      // Pump has already taken the earlier part of standard output, so the rest is appended.
      // Standard error is read only here.
      result_.output += Drain(out_);
      result_.errors = Drain(err_);
      return true;
    }
    if (NowMs() >= deadline) return false;
    Pump(10);
  }
}

PtySession::PtySession(const std::string& directory, int columns,
                       const std::vector<std::string>& environment, PtyStreams streams,
                       const std::vector<std::string>& arguments) {
  struct winsize size = {};
  size.ws_row = 25;
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  // The tool's bytes reach the test as written: no CR added before LF.
  termios settings;
  tcgetattr(slave_, &settings);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(slave_, TCSANOW, &settings);
  // Read back before the fork, so this is what the terminal really holds, untouched by the tool.
  tcgetattr(slave_, &initial_);
  int out[2] = {-1, -1};
  if (!streams.output && pipe(out) != 0) throw std::runtime_error("pipe");
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork");
  if (child_ == 0) {
    // Only a session leader without a controlling terminal can acquire one, so setsid comes first.
    // With it, a typed Ctrl-C can reach the tool as SIGINT.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    int null = open("/dev/null", O_RDWR);
    dup2(streams.input ? slave_ : null, 0);
    dup2(streams.output ? slave_ : out[1], 1);
    dup2(slave_, 2);
    close(null);
    close(master_);
    close(slave_);
    if (out[0] >= 0) {
      close(out[0]);
      close(out[1]);
    }
    ExecTool(directory, environment, arguments);
  }
  if (!streams.output) {
    close(out[1]);
    pipe_ = out[0];
  }
}

PtySession::~PtySession() {
  if (child_ > 0 && status_ < 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  for (int fd : {master_, slave_, pipe_}) {
    if (fd >= 0) close(fd);
  }
}

void PtySession::Signal(int signal_number) { kill(child_, signal_number); }

void PtySession::Type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) < 0) throw std::runtime_error("write to terminal");
}

void PtySession::Pump(int timeout_ms) {
  // With standard output on a pipe, only the pipe is read; what the tool writes to the terminal
  // does not enter output_.
  int fd = pipe_ >= 0 ? pipe_ : master_;
  struct pollfd poll_fd = {fd, POLLIN, 0};
  if (poll(&poll_fd, 1, timeout_ms) <= 0 || !(poll_fd.revents & POLLIN)) return;
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) output_.append(buffer, static_cast<size_t>(n));
}

bool PtySession::WaitFor(const std::string& text, int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  while (output_.find(text) == std::string::npos) {
    long left = deadline - NowMs();
    if (left <= 0) return false;
    // The wait never runs past the deadline: with 30 ms left it polls for 30, with 400 left for
    // 50.
    Pump(static_cast<int>(left < 50 ? left : 50));
  }
  return true;
}

bool PtySession::WaitForExit(int timeout_ms) {
  long deadline = NowMs() + timeout_ms;
  for (;;) {
    Pump(10);
    int wait_status = 0;
    pid_t done = waitpid(child_, &wait_status, WNOHANG);
    if (done == child_) {
      status_ = Status(wait_status);
      // The session holds slave_ open, so the terminal gives no end of file to read up to. Twenty
      // rounds take at most 20 * 4096 = 81920 bytes and wait about 100 ms when nothing comes.
      for (int i = 0; i < 20; ++i) Pump(5);  // what is left in the terminal
      return true;
    }
    if (NowMs() >= deadline) return false;
  }
}

termios PtySession::Settings() const {
  termios settings = {};
  tcgetattr(slave_, &settings);
  return settings;
}

}  // namespace incjoin

#include "command_line.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "testing/faulty_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

// The options `set` makes of the defaults.
template <typename Set>
RunOptions With(Set set) {
  RunOptions options;
  set(options);
  return options;
}

// The options a command line gave are those expected, field by field.
void ExpectOptions(const RunOptions& expected, const RunOptions& got, const std::string& shown) {
  EXPECT_EQ(expected.directories, got.directories) << shown;
  EXPECT_EQ(expected.line_feed_ends_lines, got.line_feed_ends_lines) << shown;
  EXPECT_EQ(expected.exit_prompt, got.exit_prompt) << shown;
  EXPECT_EQ(expected.modern, got.modern) << shown;
  EXPECT_EQ(expected.quiet, got.quiet) << shown;
  EXPECT_EQ(expected.control_file, got.control_file) << shown;
  EXPECT_EQ(expected.atomic, got.atomic) << shown;
  EXPECT_EQ(expected.check, got.check) << shown;
  EXPECT_EQ(expected.list, got.list) << shown;
  EXPECT_EQ(expected.depfile, got.depfile) << shown;
  EXPECT_EQ(expected.named.output, got.named.output) << shown;
  EXPECT_EQ(expected.named.files, got.named.files) << shown;
  EXPECT_EQ(expected.named.procedures, got.named.procedures) << shown;
}

const std::string kNeedsOutput = "files to merge need -o OUTPUT, or a control file to name them";

TEST(CommandLineTest, Parsing) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLine::Action action;
    bool lf;
    bool prompt;
    std::vector<std::string> directories;
    std::string problem;
  };
  using L = CommandLine;
  const Case cases[] = {
      {{}, L::kRun, false, true, {}, ""},
      {{"--lf"}, L::kRun, true, true, {}, ""},
      {{"--no-pause"}, L::kRun, false, false, {}, ""},
      {{"--no-pause", "--lf", "-C", "d"}, L::kRun, true, false, {"d"}, ""},
      {{"-C", "a", "--lf", "-Cb"}, L::kRun, true, true, {"a", "b"}, ""},
      {{"-C", "--lf"}, L::kRun, false, true, {"--lf"}, ""},
      {{"-h"}, L::kHelp, false, true, {}, ""},
      {{"--lf", "--help"}, L::kHelp, true, true, {}, ""},
      {{"--version"}, L::kVersion, false, true, {}, ""},
      {{"--version", "-h"}, L::kHelp, false, true, {}, ""},
      {{"-C"}, L::kRefused, false, true, {}, "option '-C' needs a directory"},
      {{"--lf", "-C"}, L::kRefused, false, true, {}, "option '-C' needs a directory"},
      {{"--foo"}, L::kRefused, false, true, {}, "unknown option '--foo'"},
      {{"--help", "-x"}, L::kRefused, false, true, {}, "unknown option '-x'"},
      {{"--LF"}, L::kRefused, false, true, {}, "unknown option '--LF'"},
      {{"--"}, L::kRun, false, true, {}, ""},
      {{"--lf", "--"}, L::kRun, true, true, {}, ""},
      {{"incJoin.dat"},
       L::kRefused,
       false,
       true,
       {},
       "unexpected argument 'incJoin.dat': " + kNeedsOutput},
      {{"/?"}, L::kRefused, false, true, {}, "unexpected argument '/?': " + kNeedsOutput},
      {{""}, L::kRefused, false, true, {}, "unexpected argument '': " + kNeedsOutput},
      {{"--help", "a\tb"},
       L::kRefused,
       false,
       true,
       {},
       "unexpected argument 'a\\tb': " + kNeedsOutput},
  };
  for (const Case& c : cases) {
    std::string shown = testing::PrintToString(c.arguments);
    CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(c.action, line.action) << shown;
    EXPECT_EQ(c.problem, line.problem) << shown;
    if (c.action == L::kRefused) continue;
    EXPECT_EQ(c.lf, line.run.line_feed_ends_lines) << shown;
    EXPECT_EQ(c.prompt, line.run.exit_prompt) << shown;
    EXPECT_EQ(c.directories, line.run.directories) << shown;
  }
}

// The options for builds: each with its value, and the combinations that make sense; the others
// are refused whatever their order.
TEST(CommandLineTest, BuildOptions) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;  // "" when the line is taken
    RunOptions run;       // the options taken
  };
  const Case cases[] = {
      {{"--atomic", "--depfile", "out.d", "--quiet", "-f", "two.dat"}, "", With([](RunOptions& o) {
         o.atomic = true;
         o.depfile = "out.d";
         o.quiet = true;
         o.control_file = "two.dat";
       })},
      {{"--check", "--atomic"}, "", With([](RunOptions& o) { o.atomic = o.check = true; })},
      {{"--list", "--modern", "--lf"}, "", With([](RunOptions& o) {
         o.list = o.modern = o.line_feed_ends_lines = true;
       })},
      {{"--depfile", "--list"}, "", With([](RunOptions& o) { o.depfile = "--list"; })},
      {{"--check", "--list"}, "--list and --check do not go together: --list merges nothing", {}},
      {{"--list", "--atomic"}, "--list and --atomic do not go together: --list writes nothing", {}},
      {{"--depfile", "d", "--list"},
       "--list and --depfile do not go together: --list writes nothing",
       {}},
      {{"--check", "--depfile", "d"},
       "--check and --depfile do not go together: --check leaves the folder as it is",
       {}},
      {{"--depfile"}, "option '--depfile' needs a file name", {}},
      {{"--depfile", ""}, "option '--depfile' needs a file name", {}},
      {{"-f", "a", "-f", "b"}, "option '-f' is given twice", {}},
      {{"--depfile", "a", "--depfile", "b"}, "option '--depfile' is given twice", {}},
  };
  for (const Case& c : cases) {
    const std::string shown = testing::PrintToString(c.arguments);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(c.problem, line.problem) << shown;
    EXPECT_EQ(c.problem.empty() ? CommandLine::kRun : CommandLine::kRefused, line.action) << shown;
    if (!c.problem.empty()) continue;
    ExpectOptions(c.run, line.run, shown);
  }
}

// The forms GNU tools take: values after "=" or joined to a short option, prefixes of long
// options, "--", and the files of -o among the options in their order.
TEST(CommandLineTest, GnuFormsAndFilesOnTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;  // "" when the line is taken
    RunOptions run;       // the options taken
    CommandLine::Action action = CommandLine::kRun;
  };
  const Case cases[] = {
      {{"--depfile=x.d"}, "", With([](RunOptions& o) { o.depfile = "x.d"; })},
      {{"--depfile", "x.d"}, "", With([](RunOptions& o) { o.depfile = "x.d"; })},
      {{"--depfile=a=b.d"}, "", With([](RunOptions& o) { o.depfile = "a=b.d"; })},
      {{"-ffoo.dat"}, "", With([](RunOptions& o) { o.control_file = "foo.dat"; })},
      {{"-Clib", "-C", "src"}, "", With([](RunOptions& o) {
         o.directories = {"lib", "src"};
       })},
      {{"--qu", "--at", "--dep", "d", "--no"}, "", With([](RunOptions& o) {
         o.quiet = o.atomic = true;
         o.exit_prompt = false;
         o.depfile = "d";
       })},
      {{"--ver"}, "", {}, CommandLine::kVersion},
      {{"--h"}, "", {}, CommandLine::kHelp},
      // Files on the command line: in order, wherever the options stand.
      {{"-o", "out.bi", "a.bi", "--quiet", "b.bi"}, "", With([](RunOptions& o) {
         o.named = {"out.bi", {"a.bi", "b.bi"}, ""};
         o.quiet = true;
       })},
      {{"b.bi", "-oout.bi", "a.bi"}, "", With([](RunOptions& o) {
         o.named = {"out.bi", {"b.bi", "a.bi"}, ""};
       })},
      // After "--" every argument is a file, "-" and "--" among them.
      {{"-o", "out.bi", "--", "-a.bi", "--lf", "-", "--"}, "", With([](RunOptions& o) {
         o.named = {"out.bi", {"-a.bi", "--lf", "-", "--"}, ""};
       })},
      {{"-o", "incJoin.dat", "incJoin.dat"}, "", With([](RunOptions& o) {
         o.named = {"incJoin.dat", {"incJoin.dat"}, ""};
       })},
      // The procedures output of a modern merge, with a control file or with -o.
      {{"--modern", "--procedures=p.bi"}, "", With([](RunOptions& o) {
         o.modern = true;
         o.named.procedures = "p.bi";
       })},
      {{"--proc", "p.bi", "-o", "out.bi", "a.bi", "--mod"}, "", With([](RunOptions& o) {
         o.modern = true;
         o.named = {"out.bi", {"a.bi"}, "p.bi"};
       })},
      // Refused: the option's name in the words of the line that refuses it.
      {{"--procedures", "p.bi"},
       "--procedures needs --modern: only a modern merge writes a procedures output",
       {}},
      {{"--modern", "--procedures"}, "option '--procedures' needs a file name", {}},
      {{"--modern", "--procedures="}, "option '--procedures' needs a file name", {}},
      {{"--modern", "--procedures", "a", "--procedures", "b"},
       "option '--procedures' is given twice",
       {}},
      {{"--l"}, "option '--l' is ambiguous: it may be --lf, --list", {}},
      {{"--lf=1"}, "option '--lf' takes no value", {}},
      {{"--help=x"}, "option '--help' takes no value", {}},
      {{"--foo=1"}, "unknown option '--foo'", {}},
      {{"--verbose"}, "unknown option '--verbose'", {}},
      {{"-hx"}, "unknown option '-x'", {}},
      {{"-\x01"}, "unknown option '-\\x01'", {}},
      // A byte beyond ASCII is part of a character: the whole argument is named.
      {{"-\xC3\xA9"}, "unknown option '-\xC3\xA9'", {}},
      {{"--quiet", "-h\xC3\xA9"}, "unknown option '-h\xC3\xA9'", {}},
      {{"-C", "lib", "-\xE9"}, "unknown option '-\xE9'", {}},
      {{"--depfile="}, "option '--depfile' needs a file name", {}},
      {{"--dep"}, "option '--depfile' needs a file name", {}},
      {{"-o"}, "option '-o' needs an output file", {}},
      {{"-o", "", "a.bi"}, "option '-o' needs an output file", {}},
      {{"-o", "x", "-o", "y", "a.bi"}, "option '-o' is given twice", {}},
      {{"-o", "out.bi"},
       "option '-o' needs the files to merge after the options: incjoin -o OUTPUT FILE...",
       {}},
      {{"-o", "out.bi", "--"},
       "option '-o' needs the files to merge after the options: incjoin -o OUTPUT FILE...",
       {}},
      {{"--", "a.bi"}, "unexpected argument 'a.bi': " + kNeedsOutput, {}},
      {{"-f", "c.dat", "-o", "out.bi", "a.bi"},
       "-f and -o do not go together: with -o no control file is read",
       {}},
      {{"-o", "out.bi", "a.bi", "--list", "--check"},
       "--list and --check do not go together: --list merges nothing",
       {}},
  };
  for (const Case& c : cases) {
    const std::string shown = testing::PrintToString(c.arguments);
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(c.problem, line.problem) << shown;
    EXPECT_EQ(c.problem.empty() ? c.action : CommandLine::kRefused, line.action) << shown;
    if (!c.problem.empty()) continue;
    ExpectOptions(c.run, line.run, shown);
  }
}

// getopt_long keeps where it stopped: a parse that stops inside an argument, or early, must not
// leave the next one to start there.
TEST(CommandLineTest, EachParseStartsAfresh) {
  EXPECT_EQ(CommandLine::kRefused, ParseCommandLine({"-hx", "--lf"}).action);
  CommandLine line = ParseCommandLine({"--lf"});
  EXPECT_EQ(CommandLine::kRun, line.action) << line.problem;
  EXPECT_TRUE(line.run.line_feed_ends_lines);
  EXPECT_EQ(CommandLine::kRefused, ParseCommandLine({"--quiet", "--bogus", "-C"}).action);
  line = ParseCommandLine({"-o", "out.bi", "a.bi"});
  EXPECT_EQ(CommandLine::kRun, line.action) << line.problem;
  EXPECT_EQ(std::vector<std::string>{"a.bi"}, line.run.named.files);
  EXPECT_FALSE(line.run.quiet);
}

// Sets an environment variable of the test process for as long as it lives.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
  }
  ~EnvironmentVariable() {
#ifdef _WIN32
    _putenv_s(name_, "");
#else
    unsetenv(name_);
#endif
  }

 private:
  const char* name_;
};

// POSIXLY_CORRECT would end the options at the first operand: the options after it still count,
// and the files keep their order.
TEST(CommandLineTest, OptionsAfterTheFilesWhateverPosixlyCorrectSays) {
  EnvironmentVariable posix("POSIXLY_CORRECT", "1");
  const CommandLine line =
      ParseCommandLine({"-o", "out.bi", "b.bi", "--lf", "a.bi", "-C", "lib", "c.bi"});
  EXPECT_EQ(CommandLine::kRun, line.action) << line.problem;
  EXPECT_EQ((std::vector<std::string>{"b.bi", "a.bi", "c.bi"}), line.run.named.files);
  EXPECT_TRUE(line.run.line_feed_ends_lines);
  EXPECT_EQ(std::vector<std::string>{"lib"}, line.run.directories);
}

// "/?" asks a Windows program for its usage text; elsewhere it is a file's name.
TEST(CommandLineTest, SlashQuestionMarkIsHelpOnWindows) {
  EXPECT_EQ(CommandLine::kHelp, ParseCommandLine({"/?"}, Host::kWindows).action);
  EXPECT_EQ(CommandLine::kHelp, ParseCommandLine({"--lf", "/?"}, Host::kWindows).action);
  EXPECT_EQ(CommandLine::kRefused, ParseCommandLine({"/?"}, Host::kPosix).action);
  // After "--" it is a file on Windows too.
  const CommandLine line = ParseCommandLine({"-o", "out.bi", "--", "/?"}, Host::kWindows);
  EXPECT_EQ(CommandLine::kRun, line.action) << line.problem;
  EXPECT_EQ(std::vector<std::string>{"/?"}, line.run.named.files);
  EXPECT_EQ(Host::kWindows, line.run.host);
}

// The usage text speaks of each system's own devices and signals, in its line ends, and fits
// a terminal of 80 columns (79 characters, so that none wraps).
TEST(CommandLineTest, UsageTextForEachSystem) {
  const std::string posix = UsageText(Host::kPosix);
  const std::string windows = UsageText(Host::kWindows);
  for (const char* part : {"/dev/ttyS0", "/dev/lp0", "SIGHUP", "SIGTERM", "-o OUTPUT FILE...",
                           "proc=PATH", "--procedures FILE"}) {
    EXPECT_NE(std::string::npos, posix.find(part)) << part;
  }
  for (const char* part : {"\\\\.\\COM1", "\\\\.\\LPT1", "Ctrl-Break", "/?", "-o OUTPUT FILE..."}) {
    EXPECT_NE(std::string::npos, windows.find(part)) << part;
  }
  for (const char* part : {"/dev/", "SIGHUP", "SIGTERM", "SIGINT"}) {
    EXPECT_EQ(std::string::npos, windows.find(part)) << part;
  }
  EXPECT_EQ(std::string::npos, posix.find('\r'));
  EXPECT_EQ(std::string::npos, posix.find("/?"));
  // --depfile alone makes and deletes the control file as a plain run does: the options that
  // only read it are named, no heading claims it of all.
  for (const std::string& text : {posix, windows}) {
    EXPECT_NE(std::string::npos,
              text.find("(--atomic, --check and --list only read the control file)"));
  }
  size_t lines = 0;
  for (const auto& [text, line_end] :
       {std::pair{posix, std::string("\n")}, std::pair{windows, std::string("\r\n")}}) {
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find(line_end, start);
      ASSERT_NE(std::string::npos, end) << "the last line has its line end";
      const std::string line = text.substr(start, end - start);
      EXPECT_EQ(std::string::npos, line.find_first_of("\r\n")) << line;
      EXPECT_LE(line.size(), 79u) << line;
      start = end + line_end.size();
      ++lines;
    }
  }
  EXPECT_GT(lines, 40u);
}

// The command line over a system double whose current directory is a fresh directory.
class RunCommandLineTest : public testing::Test {
 protected:
  // Fixes the terminal answers for descriptors 0 and 1 to false, so the tests do not depend on
  // where they are started from.
  RunCommandLineTest() : system_(real_) {
    system_.SetCurrentDirectory(dir_.path());
    system_.SetTerminalAnswer(0, false);
    system_.SetTerminalAnswer(1, false);
  }
  TempDir dir_;
  RealSystem real_;
  // Has to stay below real_: members are built in the order of declaration, and this one is
  // constructed from real_.
  FaultySystem system_;
};

TEST_F(RunCommandLineTest, HelpAndVersionTouchNoFile) {
  system_.Capture(1);
  EXPECT_EQ(0, RunCommandLine(system_, {"--help"}));
  EXPECT_EQ(UsageText(), system_.captured);
  // The comparison above would hold for any text, as both sides come from UsageText; these
  // fragments make sure that the main topics are really in it.
  for (const char* part : {"incJoin.dat", "outf=", "file=", "-C DIR", "--lf", "--no-pause",
                           "--version", "exit status", "255"}) {
    EXPECT_NE(std::string::npos, system_.captured.find(part)) << part;
  }
  // Emptied so that the next comparison sees the version line alone.
  system_.captured.clear();
  EXPECT_EQ(0, RunCommandLine(system_, {"--version"}));
  EXPECT_EQ("incjoin " INCJOIN_VERSION "\n", system_.captured);
  // The counts span both command lines above, so neither help nor version may open a file, ask for
  // a status or change directory.
  EXPECT_EQ(0, system_.count(Call::kOpen));
  EXPECT_EQ(0, system_.count(Call::kStatus));
  EXPECT_EQ(0, system_.count(Call::kChangeDirectory));
  EXPECT_FALSE(dir_.Exists("incJoin.dat"));
}

// Asked for its text alone, the tool must not pass for having shown it when standard output
// takes it not (a full disk): one line says so, and the status is 255.
TEST_F(RunCommandLineTest, TextThatCannotBeWrittenIsAFailure) {
  struct Case {
    std::vector<std::string> arguments;
    Fault fault;
    int status;
    std::string errors;
  };
  const Case cases[] = {
      {{"--help"},
       Fail(Call::kWrite, 1, SystemReason::kNoSpace),
       kTextNotWritten,
       "incjoin: cannot write the usage text to standard output: No space left on device\n"},
      {{"--version"},
       Fail(Call::kWrite, 1, SystemReason::kIoError),
       kTextNotWritten,
       "incjoin: cannot write the version to standard output: Input/output error\n"},
      {{"--version"},
       ShortWrite(1, 0),
       kTextNotWritten,
       "incjoin: cannot write the version to standard output: No space left on device\n"},
      // A part taken: the rest follows, and all of it is there.
      {{"--help"}, ShortWrite(1, 7), 0, ""},
  };
  for (const Case& c : cases) {
    RealSystem real;
    FaultySystem system(real);
    system.Capture(1);
    system.CaptureErrors();
    system.Add(c.fault);
    const std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(c.status, RunCommandLine(system, c.arguments)) << shown;
    EXPECT_EQ(c.errors, system.captured_errors) << shown;
    if (c.status == 0) {
      EXPECT_EQ(UsageText(), system.captured);
    }
  }
}

// A valid option stands before the bad one, to show that nothing is carried out for the part that
// was understood.
TEST_F(RunCommandLineTest, RefusedCommandLineAsksTheSystemForNothing) {
  system_.Capture(2);
  EXPECT_EQ(2, RunCommandLine(system_, {"--lf", "--bogus"}));
  EXPECT_EQ(
      "incjoin: unknown option '--bogus'\n"
      "incjoin: try 'incjoin --help' for the options\n",
      system_.captured);
  EXPECT_EQ(2, system_.count(Call::kWrite));
  // The total equals the two writes of the message lines, which leaves no room for any other call
  // to the system.
  EXPECT_EQ(2, system_.total());
}

// Each of these lines parses well and fails later, on entering the directory. The outcome still
// has to look like a refusal: status 2, the problem and the hint to --help.
TEST_F(RunCommandLineTest, DirectoryThatCannotBeEntered) {
  system_.Capture(2);
  // An ordinary file, so that "-C plain" fails with "Not a directory" and not because the name is
  // missing.
  dir_.Write("plain", "x");
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  const Case cases[] = {
      {{"-C", "missing"}, "cannot change to directory 'missing': No such file or directory"},
      {{"-C", "plain"}, "cannot change to directory 'plain': Not a directory"},
      {{"-C", ""}, "cannot change to directory '': No such file or directory"},
  };
  for (const Case& c : cases) {
    // Each case is compared with the whole captured text, so output of the case before must not
    // remain.
    system_.captured.clear();
    EXPECT_EQ(2, RunCommandLine(system_, c.arguments));
    EXPECT_EQ("incjoin: " + c.problem + "\nincjoin: try 'incjoin --help' for the options\n",
              system_.captured);
  }
  // The directory "." could normally be entered, so the failure is injected to get the "Permission
  // denied" answer.
  system_.Add(Fail(Call::kChangeDirectory, 1, SystemReason::kAccessRefused));
  system_.captured.clear();
  EXPECT_EQ(2, RunCommandLine(system_, {"-C", "."}));
  // Position 0 means that the captured text begins with this message; what follows it is left
  // open.
  EXPECT_EQ(0u,
            system_.captured.find("incjoin: cannot change to directory '.': Permission denied"));
  // Holds over all the command lines of this test: after a failed directory change no file is
  // opened, and no control file appears in the starting directory.
  EXPECT_EQ(0, system_.count(Call::kOpen));
  EXPECT_FALSE(dir_.Exists("incJoin.dat"));
}

}  // namespace
}  // namespace incjoin

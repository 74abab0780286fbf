/*
 * Tests the command line at two levels. The first two tests feed argument lists to
 * ParseCommandLine and compare the resulting action, problem text and options, with no system
 * involved. The others call RunCommandLine over a FaultySystem that captures one output descriptor
 * and counts calls, so they can check the exact text, the exit status and also what was not asked
 * of the system.
 */
#include "command_line.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/faulty_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

// Covers the basic options, the precedence of help over version, both forms of -C and the wording
// of refusals. The row "-C --lf" shows that the argument after -C is taken as a directory even
// when it looks like an option, which leaves lf false.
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
      {{"--"}, L::kRefused, false, true, {}, "unknown option '--'"},
      {{"incJoin.dat"},
       L::kRefused,
       false,
       true,
       {},
       "unexpected argument 'incJoin.dat': the files to merge are named in incJoin.dat"},
      {{"/?"},
       L::kRefused,
       false,
       true,
       {},
       "unexpected argument '/?': the files to merge are named in incJoin.dat"},
      {{""},
       L::kRefused,
       false,
       true,
       {},
       "unexpected argument '': the files to merge are named in incJoin.dat"},
  };
  for (const Case& c : cases) {
    // Added to each expectation, since a failure in a loop over a table would otherwise not tell
    // which row it came from.
    std::string shown = testing::PrintToString(c.arguments);
    CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(c.action, line.action) << shown;
    EXPECT_EQ(c.problem, line.problem) << shown;
    // A refused line carries default options whatever came before the problem, so the option
    // columns of those rows are not compared.
    if (c.action == L::kRefused) continue;
    EXPECT_EQ(c.lf, line.run.line_feed_ends_lines) << shown;
    EXPECT_EQ(c.prompt, line.run.exit_prompt) << shown;
    EXPECT_EQ(c.directories, line.run.directories) << shown;
  }
}

// The options for builds: each with its value, and the combinations that make sense; the others
// are refused whatever their order.
TEST(CommandLineTest, BuildOptions) {
  // An empty problem does double duty: it marks the row as accepted and is also the text expected
  // from the parser.
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;  // "" when the line is taken
    RunOptions run;       // the options taken
  };
  // Builds the expected options from the defaults, so a row names just the fields its arguments
  // change.
  auto with = [](auto set) {
    RunOptions options;
    set(options);
    return options;
  };
  // The conflict texts put the options in a fixed order: "--check --list" is reported as "--list
  // and --check". A refused row leaves its options as {}, since they are not looked at.
  const Case cases[] = {
      {{"--atomic", "--depfile", "out.d", "--quiet", "-f", "two.dat"}, "", with([](RunOptions& o) {
         o.atomic = true;
         o.depfile = "out.d";
         o.quiet = true;
         o.control_file = "two.dat";
       })},
      {{"--check", "--atomic"}, "", with([](RunOptions& o) { o.atomic = o.check = true; })},
      {{"--list", "--modern", "--lf"}, "", with([](RunOptions& o) {
         o.list = o.modern = o.line_feed_ends_lines = true;
       })},
      {{"--depfile", "--list"}, "", with([](RunOptions& o) { o.depfile = "--list"; })},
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
    // The expected action follows from the problem: no text means a run, any text a refusal.
    EXPECT_EQ(c.problem.empty() ? CommandLine::kRun : CommandLine::kRefused, line.action) << shown;
    if (!c.problem.empty()) continue;
    EXPECT_EQ(c.run.atomic, line.run.atomic) << shown;
    EXPECT_EQ(c.run.check, line.run.check) << shown;
    EXPECT_EQ(c.run.list, line.run.list) << shown;
    EXPECT_EQ(c.run.depfile, line.run.depfile) << shown;
    EXPECT_EQ(c.run.quiet, line.run.quiet) << shown;
    EXPECT_EQ(c.run.modern, line.run.modern) << shown;
    EXPECT_EQ(c.run.control_file, line.run.control_file) << shown;
  }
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

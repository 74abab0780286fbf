/*
 * Turns the program's arguments into a run, a help or version text, or a refusal, and carries that
 * out. Parsing works on the arguments alone, without the system, and stops at the first argument
 * it cannot take. RunCommandLine parses first and then acts on the result: texts go to standard
 * output, a refusal goes to the diagnostics, and a run is handed to RunTool, whose result becomes
 * the exit status. Directories of -C are just collected while parsing, so a bad one shows up when
 * the run starts.
 */
#include "command_line.h"

#include <cstring>

#include "services/errors/diagnostics.h"

namespace incjoin {

namespace {

// Exit statuses of the command line itself.
constexpr int kShown = 0;
// The usage text and the tests spell this status out as 2, so a change of the constant has to
// reach them too.
constexpr int kRefusedStatus = kCommandLineRefused;

// Starts from a fresh CommandLine, so options read before the problem are dropped: after "--lf
// --bogus" the run options are back at their defaults.
CommandLine Refused(std::string problem) {
  CommandLine line;
  line.action = CommandLine::kRefused;
  line.problem = std::move(problem);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  // Help and version are noted here and decided after the loop, so that a bad argument further on
  // still refuses the line, as in "--help -x".
  bool help = false;
  bool version = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--lf") {
      line.run.line_feed_ends_lines = true;
    } else if (argument == "--no-pause") {
      line.run.exit_prompt = false;
    } else if (argument == "--modern") {
      line.run.modern = true;
    } else if (argument == "--quiet") {
      line.run.quiet = true;
    } else if (argument == "--atomic") {
      line.run.atomic = true;
    } else if (argument == "--check") {
      line.run.check = true;
    } else if (argument == "--list") {
      line.run.list = true;
    } else if (argument == "-f" || argument == "--depfile") {
      const bool control = argument == "-f";
      // A reference to the field itself, so the checks and the assignment below serve both
      // options.
      std::string& value = control ? line.run.control_file : line.run.depfile;
      const std::string needs =
          "option '" + argument + "' needs " + (control ? "a control file" : "a file name");
      // The size test comes first and keeps the index in range. An empty value is refused because
      // an empty field means "not given" to the next check.
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) return Refused(needs);
      if (!value.empty()) return Refused("option '" + argument + "' is given twice");
      // Steps over the value, so the loop does not read it as an option: "--depfile --list" names
      // a file called "--list".
      value = arguments[++i];
    } else if (argument == "-C") {
      if (i + 1 == arguments.size()) return Refused("option '-C' needs a directory");
      // Repeated -C options add up in the order given. An empty directory is accepted here and
      // fails when the run tries to enter it.
      line.run.directories.push_back(arguments[++i]);
    } else if (argument.size() > 2 && argument.compare(0, 2, "-C") == 0) {
      // The attached form: "-Cb" gives "b".
      line.run.directories.push_back(argument.substr(2));
    } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
      return Refused("unknown option '" + argument + "'");
    } else {
      // A lone "-" and an empty argument end up here, not among the unknown options.
      return Refused("unexpected argument '" + argument +
                     "': the files to merge are named in incJoin.dat");
    }
  }
  // Help wins over version in either order, and both skip the conflict check, which matters to a
  // run alone.
  if (help) {
    line.action = CommandLine::kHelp;
  } else if (version) {
    line.action = CommandLine::kVersion;
  } else if (std::string conflict = ConflictOf(line.run); !conflict.empty()) {
    return Refused(conflict);
  }
  return line;
}

std::string UsageText() {
  return "usage: incjoin [options]\n"
         "\n"
         "Composes one BASIC include file (BI file) out of several, as the control file\n"
         "incJoin.dat in the current directory says:\n"
         "  outf=PATH   the output file to create (the last such line counts)\n"
         "  file=PATH   an include file to merge; one line for each, in order\n"
         "Declarations (blank lines, comments, DECLARE, DEFINT and the like, TYPE blocks,\n"
         "CONST) go to the output first, every other line after them. Files are DOS text\n"
         "files: lines end in CR LF, and 0x1A ends the data.\n"
         "\n"
         "options:\n"
         "  -C DIR      change to DIR before doing anything else\n"
         "  --lf        a lone LF ends a line too (files with Unix line ends)\n"
         "  --modern    today's BASIC: keep blocks, regions and procedures whole, in three\n"
         "              sections (declarations, statements, procedures); expand $INCLUDE\n"
         "  --no-pause  never wait for a key after a failure\n"
         "  --quiet     no progress lines\n"
         "  -f FILE     FILE is the control file in place of incJoin.dat (never made or\n"
         "              deleted)\n"
         "\n"
         "for builds and CI (with these the control file is never made or deleted):\n"
         "  --atomic    write the output under a temporary name and put it in place only\n"
         "              when the run completes; an output with the same bytes is left\n"
         "              untouched, time stamp and all\n"
         "  --check     compare the merge with the output and change nothing: exit 0 when\n"
         "              it is up to date, 3 when it differs or is missing\n"
         "  --depfile FILE\n"
         "              after a completed run, write to FILE the make rule of the output\n"
         "              and every file the run read\n"
         "  --list      print each file a merge would read, one per line, and write\n"
         "              nothing\n"
         "  -h, --help  print this text and exit\n"
         "  --version   print the version and exit\n"
         "\n"
         "exit status:\n"
         "  0        the merge completed\n"
         "  1        the control file was refused (missing or empty, no outf=, no file=)\n"
         "  N        the run ended with the report of error number N (53: File not found)\n"
         "  2        the command line was refused\n"
         "  3        --check: the output is out of date or missing\n"
         "  129      stopped by SIGHUP (the terminal closed)\n"
         "  130/143  interrupted by Ctrl-C (SIGINT) or SIGTERM\n"
         "  255      the start of the run failed\n";
}

int RunCommandLine(System& system, const std::vector<std::string>& arguments) {
  CommandLine line = ParseCommandLine(arguments);
  Diagnostics diagnostics(system);
  switch (line.action) {
    case CommandLine::kRefused:
      diagnostics.Line(line.problem);
      diagnostics.Line("try 'incjoin --help' for the options");
      return kRefusedStatus;
    case CommandLine::kHelp:
      WriteAll(system, kStandardOutput, UsageText());
      return kShown;
    case CommandLine::kVersion:
      // Literal joining at compile time: INCJOIN_VERSION has to be a string literal.
      WriteAll(system, kStandardOutput, "incjoin " INCJOIN_VERSION "\n");
      return kShown;
    case CommandLine::kRun:
      break;
  }
  return RunTool(system, line.run);
}

}  // namespace incjoin

#include "command_line.h"

#include <getopt.h>

#include <cstring>
#include <string_view>

#include "services/errors/diagnostics.h"

namespace incjoin {

namespace {

// Exit statuses of the command line itself.
constexpr int kShown = 0;
// The usage text and the tests spell this status out as 2, so a change of the constant has to
// reach them too.
constexpr int kRefusedStatus = kCommandLineRefused;

// What getopt_long returns for the long options: beyond every byte, so that a long option is
// never taken for the short one of the same letter in what it reports.
enum LongOption : int {
  kHelpOption = 0x100,
  kVersionOption,
  kLineFeedOption,
  kNoPauseOption,
  kModernOption,
  kQuietOption,
  kAtomicOption,
  kCheckOption,
  kDepfileOption,
  kListOption,
  kProceduresOption,
};

// The long options. One more is its LongOption above, one more line here, one in
// kOptionsWithValues below when it takes a value, and its case in ParseCommandLine; a short one
// is its letter in kShortOptions (with a ":" for a value) in place of the first two.
constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"lf", no_argument, nullptr, kLineFeedOption},
    {"no-pause", no_argument, nullptr, kNoPauseOption},
    {"modern", no_argument, nullptr, kModernOption},
    {"quiet", no_argument, nullptr, kQuietOption},
    {"atomic", no_argument, nullptr, kAtomicOption},
    {"check", no_argument, nullptr, kCheckOption},
    {"depfile", required_argument, nullptr, kDepfileOption},
    {"list", no_argument, nullptr, kListOption},
    {"procedures", required_argument, nullptr, kProceduresOption},
    {nullptr, 0, nullptr, 0},
};

// The short options. The "-" first has every operand returned in its place, so that options may
// follow operands and the operands keep their order whatever POSIXLY_CORRECT says; the ":" after
// it tells a missing value from an unknown option.
constexpr char kShortOptions[] = "-:hC:f:o:";

// An option that takes a value, as a message names it, and what the value is.
struct OptionWithValue {
  int code;
  const char* shown;
  const char* needs;
};

constexpr OptionWithValue kOptionsWithValues[] = {
    {'C', "-C", "a directory"},
    {'f', "-f", "a control file"},
    {'o', "-o", "an output file"},
    {kDepfileOption, "--depfile", "a file name"},
    {kProceduresOption, "--procedures", "a file name"},
};

const OptionWithValue* WithValue(int code) {
  for (const OptionWithValue& option : kOptionsWithValues) {
    if (option.code == code) return &option;
  }
  return nullptr;
}

// The refusal of an option given without its value.
std::string NeedsValue(const OptionWithValue& option) {
  return "option '" + std::string(option.shown) + "' needs " + option.needs;
}

// Starts from a fresh CommandLine, so options read before the problem are dropped: after "--lf
// --bogus" the run options are back at their defaults.
CommandLine Refused(std::string problem) {
  CommandLine line;
  line.action = CommandLine::kRefused;
  line.problem = std::move(problem);
  return line;
}

// What is wrong with the option getopt_long refused: `code` the option it found, 0 for none,
// `argument` the argument it was read from (a cluster of short options for a short one).
std::string ProblemOf(int code, std::string_view argument) {
  if (const OptionWithValue* option = WithValue(code)) return NeedsValue(*option);
  if (code >= kHelpOption) {
    for (const option& known : kLongOptions) {
      if (known.val == code) return "option '--" + std::string(known.name) + "' takes no value";
    }
  }
  if (code != 0) {
    // A byte beyond ASCII is one of a character's bytes: the argument shows the whole of it.
    const char byte = static_cast<char>(code);
    if (static_cast<unsigned char>(byte) >= 0x80) return "unknown option " + Quoted(argument);
    return "unknown option " + Quoted(std::string("-") + byte);
  }
  // A long option that none is, or the start of several.
  std::string_view name = argument.substr(0, argument.find('='));
  name.remove_prefix(name.size() < 2 ? name.size() : 2);
  std::string candidates;
  int count = 0;
  for (const option& known : kLongOptions) {
    if (known.name == nullptr || std::string_view(known.name).substr(0, name.size()) != name) {
      continue;
    }
    candidates += std::string(count++ == 0 ? "" : ", ") + "--" + known.name;
  }
  const std::string shown = Quoted(std::string("--") + std::string(name));
  if (count > 1) return "option " + shown + " is ambiguous: it may be " + candidates;
  return "unknown option " + shown;
}

// Takes the value of an option that may be given once.
bool Take(const OptionWithValue& option, const char* value, std::string* into,
          std::string* problem) {
  if (*value == '\0') {
    *problem = NeedsValue(option);
    return false;
  }
  if (!into->empty()) {
    *problem = "option '" + std::string(option.shown) + "' is given twice";
    return false;
  }
  *into = value;
  return true;
}

// `text` with the line ends of `host` for its LFs.
std::string WithLineEnds(std::string_view text, Host host) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') {
      converted += LineEndOf(host);
    } else {
      converted += c;
    }
  }
  return converted;
}

// Hands `bytes` to standard output; kNone, or why the system took them not.
SystemReason WriteOut(System& system, std::string_view bytes) {
  return WriteAll(system, kStandardOutput, bytes, SystemReason::kNoSpace);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, Host host) {
  // getopt_long takes the program name first and may point into the strings it is given.
  std::vector<std::string> words = {"incjoin"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  // getopt_long keeps its place in the arguments between calls: 0 starts a new scan. The
  // messages are this tool's own.
  optind = 0;
  opterr = 0;

  CommandLine line;
  RunOptions& run = line.run;
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
  std::string problem;
  for (;;) {
    // The argument read from now on: getopt_long stays at one while it takes the short options
    // clustered in it, and moves past a long option before it reports it.
    const int reading = optind < 1 ? 1 : optind;
    const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 1:
        // An operand among the options. Windows programs take "/?" for their usage text.
        if (host == Host::kWindows && std::strcmp(optarg, "/?") == 0) {
          help = true;
        } else {
          operands.emplace_back(optarg);
        }
        break;
      case 'h':
      case kHelpOption:
        help = true;
        break;
      case kVersionOption:
        version = true;
        break;
      case kLineFeedOption:
        run.line_feed_ends_lines = true;
        break;
      case kNoPauseOption:
        run.exit_prompt = false;
        break;
      case kModernOption:
        run.modern = true;
        break;
      case kQuietOption:
        run.quiet = true;
        break;
      case kAtomicOption:
        run.atomic = true;
        break;
      case kCheckOption:
        run.check = true;
        break;
      case kListOption:
        run.list = true;
        break;
      case 'C':
        run.directories.emplace_back(optarg);
        break;
      case 'f':
        if (!Take(*WithValue(code), optarg, &run.control_file, &problem)) return Refused(problem);
        break;
      case 'o':
        if (!Take(*WithValue(code), optarg, &run.named.output, &problem)) return Refused(problem);
        break;
      case kDepfileOption:
        if (!Take(*WithValue(code), optarg, &run.depfile, &problem)) return Refused(problem);
        break;
      case kProceduresOption:
        if (!Take(*WithValue(code), optarg, &run.named.procedures, &problem)) {
          return Refused(problem);
        }
        break;
      default:
        // '?' or ':': an option unknown, without its value, or with one it does not take.
        const bool short_option = optopt != 0 && optopt < kHelpOption;
        const int refused = short_option ? reading : optind - 1;
        return Refused(ProblemOf(optopt, refused > 0 && refused < argc ? argv[refused] : ""));
    }
  }
  // After "--": operands only.
  for (int i = optind; i < argc; ++i) operands.emplace_back(argv[i]);

  if (!operands.empty() && run.named.output.empty()) {
    return Refused("unexpected argument " + Quoted(operands[0]) +
                   ": files to merge need -o OUTPUT, or a control file to name them");
  }
  if (!run.named.output.empty() && operands.empty()) {
    return Refused(
        "option '-o' needs the files to merge after the options: incjoin -o OUTPUT FILE...");
  }
  run.named.files = std::move(operands);
  run.host = host;
  if (help) {
    line.action = CommandLine::kHelp;
  } else if (version) {
    line.action = CommandLine::kVersion;
  } else if (std::string conflict = ConflictOf(run); !conflict.empty()) {
    return Refused(conflict);
  }
  return line;
}

std::string UsageText(Host host) {
  const bool windows = host == Host::kWindows;
  std::string text =
      "usage: incjoin [options]\n"
      "       incjoin [options] -o OUTPUT FILE...\n"
      "\n"
      "Composes one BASIC include file (BI file) out of several: the FILEs, or the\n"
      "files that the control file incJoin.dat in the current directory names:\n"
      "  outf=PATH   the output file to create (the last such line counts)\n"
      "  file=PATH   an include file to merge; one line for each, in order\n"
      "  proc=PATH   with --modern: the procedures output (see --procedures)\n"
      "Declarations (blank lines, comments, DECLARE, DEFINT and the like, TYPE blocks,\n"
      "CONST) go to the output first, every other line after them. Files are DOS text\n"
      "files: lines end in CR LF, and 0x1A ends the data.\n"
      "\n"
      "options:\n"
      "  -C DIR      change to DIR before doing anything else; paths are still printed\n"
      "              as seen from here\n"
      "  -o OUTPUT   merge the FILEs named on the command line into OUTPUT, in order;\n"
      "              no control file is read, made or deleted\n"
      "  --lf        a lone LF ends a line too (files with Unix line ends)\n"
      "  --modern    today's BASIC: keep blocks, regions and procedures whole, in\n"
      "              three sections (declarations, statements, procedures); expand\n"
      "              $INCLUDE lines\n"
      "  --procedures FILE\n"
      "              with --modern: the declarations and statements go to the output,\n"
      "              for the top of a program, the procedures to FILE, for its bottom\n"
      "              (as the control file's proc=FILE does)\n"
      "  --no-pause  never wait for a key after a failure\n"
      "  --quiet     no progress lines\n"
      "  -f FILE     FILE is the control file in place of incJoin.dat (never made or\n"
      "              deleted)\n"
      "\n"
      "for builds and CI (--atomic, --check and --list only read the control file):\n"
      "  --atomic    write the output (each of a pair) under a temporary name and put\n"
      "              it in place only when the run completes; an output with the same\n"
      "              bytes is left untouched, time stamp and all\n"
      "  --check     compare the merge with the output (both of a pair) and change\n"
      "              nothing: exit 0 when it is up to date, 3 when one differs or is\n"
      "              missing\n"
      "  --depfile FILE\n"
      "              after a completed run, write to FILE the make rule of the output\n"
      "              (both of a pair) and every file the run read\n"
      "  --list      print each file a merge would read, one per line, and write\n"
      "              nothing\n"
      "  -h, --help  print this text and exit\n";
  text += windows ? "  /?          the same\n" : "";
  text +=
      "  --version   print the version and exit\n"
      "  --          the arguments after it are FILEs, whatever they begin with\n"
      "A long option may be shortened to a part that begins no other (--ver), and take\n"
      "its value after '=' (--depfile=game.d); -fFILE, -CDIR and -oOUTPUT work too.\n"
      "\n"
      "devices, as the output or an include file:\n";
  text += windows ? "  COM1:, COM2:      the serial ports \\\\.\\COM1 and \\\\.\\COM2\n"
                    "  LPT1: to LPT3:    the printers \\\\.\\LPT1 to \\\\.\\LPT3\n"
                  : "  COM1:, COM2:      the serial ports /dev/ttyS0 and /dev/ttyS1\n"
                    "  LPT1: to LPT3:    the printers /dev/lp0 to /dev/lp2\n";
  text +=
      "  SCRN:, CONS:      the screen, and standard output byte by byte\n"
      "  KYBD:             the keyboard\n"
      "\n"
      "exit status:\n"
      "  0        the merge completed\n"
      "  1        the control file was refused (missing or empty, no outf=, no file=)\n"
      "  N        the run ended with the report of error number N (53: File not found)\n"
      "  2        the command line was refused\n"
      "  3        --check: the output is out of date or missing\n";
  text += windows ? "  130      interrupted by Ctrl-C or Ctrl-Break\n"
                    "  143      stopped as its console closed or the user logged off\n"
                  : "  129      stopped by SIGHUP (the terminal closed)\n"
                    "  130/143  interrupted by Ctrl-C (SIGINT) or SIGTERM\n";
  text += "  255      the start of the run failed, or this text could not be written\n";
  return WithLineEnds(text, host);
}

int RunCommandLine(System& system, const std::vector<std::string>& arguments, Host host) {
  CommandLine line = ParseCommandLine(arguments, host);
  Diagnostics diagnostics(system);
  std::string text;
  switch (line.action) {
    case CommandLine::kRefused:
      diagnostics.Line(line.problem);
      diagnostics.Line("try 'incjoin --help' for the options");
      return kRefusedStatus;
    case CommandLine::kHelp:
      text = UsageText(host);
      break;
    case CommandLine::kVersion:
      text = std::string("incjoin " INCJOIN_VERSION) + LineEndOf(host);
      break;
    case CommandLine::kRun:
      return RunTool(system, line.run);
  }
  // What was asked for is the text alone: one that does not arrive must not pass for shown.
  const SystemReason written = WriteOut(system, text);
  if (written == SystemReason::kNone) return kShown;
  diagnostics.Line(std::string("cannot write the ") +
                   (line.action == CommandLine::kHelp ? "usage text" : "version") +
                   " to standard output: " + std::string(ReasonText(written)));
  return kTextNotWritten;
}

}  // namespace incjoin

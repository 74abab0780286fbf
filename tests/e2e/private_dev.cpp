/*
 * Builds sh scripts that run under unshare in a private mount namespace, so mounts made there
 * vanish with the run. RunContained joins setup, tool run and inspection into one script and
 * carries the results out through files in a temporary folder. ThroughOwnMounts instead yields a
 * launch prefix whose shell gives way to the tool. Both put the setup text first, so it must end
 * in a newline.
 */
#include "tests/e2e/private_dev.h"

#include <unistd.h>

#include "testing/test_support.h"

namespace incjoin {

namespace {

// The command that runs `script` in sh in a mount namespace of its own, its mounts private.
std::vector<std::string> InOwnMountsCommand(const std::string& script) {
  return {"unshare", "--mount", "--propagation", "private", "sh", "-c", script};
}

}  // namespace

ProgramRun InOwnMounts(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = InOwnMountsCommand(script);
  // sh -c takes the first word after the script as "$0"; without this filler, arguments[0] would
  // be lost from "$1".
  command.push_back("incjoin-test");
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgramIn("/", command);
}

const std::string kPrivateDev =
    "mount -t tmpfs -o mode=0755 incjoin-dev /dev || exit 90\n"
    "mknod -m 0666 /dev/null c 1 3 && mknod -m 0666 /dev/zero c 1 5 || exit 90\n"
    "[ \"$(ls -A /dev | tr '\\n' ' ')\" = 'null zero ' ] || exit 90\n";

const std::string kLookAtDev =
    "echo \"dev: $(ls -A /dev | tr '\\n' ' ')\"\n"
    "echo \"null: $(stat -c '%F %t:%T' /dev/null)\"\n"
    "echo \"zero: $(stat -c '%F %t:%T' /dev/zero)\"\n";

// tr turns the last newline into a space too, hence the space after "zero".
const std::string kDevAsMade =
    "dev: null zero \nnull: character special file 1:3\nzero: character special file 1:5\n";

ContainedRun RunContained(const std::string& setup, const std::string& folder,
                          const std::vector<std::string>& arguments, const std::string& look) {
  TempDir logs;
  // After shift 3, "$@" holds just the tool's arguments. A timeout kill records 137 (128 + 9).
  const std::string script = "tool=$1 folder=$2 logs=$3; shift 3\n" + setup +
                             "cd \"$folder\" || exit 90\n"
                             "timeout -s KILL 20 \"$tool\" \"$@\" >\"$logs/out\" 2>\"$logs/err\"\n"
                             "echo $? >\"$logs/status\"\n" +
                             look;
  std::vector<std::string> given = {INCJOIN_BINARY, folder, logs.path()};
  given.insert(given.end(), arguments.begin(), arguments.end());
  ContainedRun run;
  const ProgramRun ran = InOwnMounts(script, given);
  run.report = ran.output;
  // `look` must end with status 0, or the tool's results are dropped.
  if (ran.status != 0 || !logs.Exists("status")) return run;
  run.status = std::stoi(logs.Read("status"));
  run.output = logs.Read("out");
  run.errors = logs.Read("err");
  return run;
}

std::string WhyNoOwnMounts() {
  if (geteuid() != 0) return "the test needs the superuser to mount file systems";
  static const ProgramRun probe = InOwnMounts(kPrivateDev, {});
  if (probe.status == 127) return "unshare is not installed";
  if (probe.status != 0) return "no mount namespace with a /dev of its own here: " + probe.output;
  return "";
}

Launch ThroughOwnMounts(const std::string& setup) {
  Launch launch;
  // exec keeps the process id, so a signal sent to it reaches the tool, not a waiting shell.
  launch.through = InOwnMountsCommand(setup + "exec \"$0\" \"$@\"");
  return launch;
}

Launch InPrivateDev() { return ThroughOwnMounts(kPrivateDev); }

}  // namespace incjoin

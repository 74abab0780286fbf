// Mount namespaces of a test's own (POSIX, as the superuser): a test whose tool run names a
// device runs it where /dev is a fresh tmpfs with a null and a zero device and nothing else,
// never against the machine's own devices.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/process.h"

namespace incjoin {

/// Runs `script` in sh, in a mount namespace of its own whose mounts are private (none reaches
/// the machine's), with `arguments` as "$1" and on.
ProgramRun InOwnMounts(const std::string& script, const std::vector<std::string>& arguments);

/// Shell commands that give the namespace a /dev of its own: a fresh tmpfs with a null and a
/// zero device and nothing else. The script stops (status 90) unless /dev then holds just those
/// two, so the tool never runs against the machine's own devices.
extern const std::string kPrivateDev;

/// Shell commands that print what the private /dev holds, and what its two devices are.
extern const std::string kLookAtDev;

/// What kLookAtDev prints of a private /dev that a run left as it was made.
extern const std::string kDevAsMade;

/// A run of the tool in a mount namespace of its own.
struct ContainedRun {
  /// The tool's exit status; -1 when the setup failed and the tool never ran.
  int status = -1;
  std::string output;
  std::string errors;
  /// What the script printed: the setup's complaints, then what `look` printed.
  std::string report;
};

/// Runs `setup` (shell commands, which end the script with status 90 when a step fails; the
/// tool's folder is "$folder", a folder for the script's own files "$logs"), then the tool in
/// `folder` with `arguments` (killed after 20 s, which no healthy run takes), then `look`.
ContainedRun RunContained(const std::string& setup, const std::string& folder,
                          const std::vector<std::string>& arguments, const std::string& look);

/// Why this test process cannot make mount namespaces with a private /dev, or "" when it can:
/// it needs the superuser, unshare, and a system that lets it mount and make devices.
std::string WhyNoOwnMounts();

/// How a BackgroundRun starts the tool in a mount namespace of its own, its mounts private,
/// once `setup` (shell commands, each line ended) has run there.
Launch ThroughOwnMounts(const std::string& setup);

/// How a BackgroundRun starts the tool in a mount namespace of its own with a private /dev.
Launch InPrivateDev();

}  // namespace incjoin

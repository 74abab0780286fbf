// How a run that raised no error ended, and the exit status each end gives.
#pragma once

namespace incjoin {

/// How the run ended when it returned normally.
enum class RunOutcome {
  /// The merge completed.
  kMerged,
  /// The control file was refused with one of the configuration messages.
  kControlFileRefused,
  /// The merge completed, and differs from the output it was checked against (--check).
  kOutOfDate,
};

/// The exit status of a run that ended with `outcome`.
constexpr int ExitStatusOf(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kMerged:
      break;
    case RunOutcome::kControlFileRefused:
      return 1;
    case RunOutcome::kOutOfDate:
      return 3;
  }
  return 0;
}

}  // namespace incjoin

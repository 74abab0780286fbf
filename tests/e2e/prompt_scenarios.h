// The exit prompt as every terminal must show it: one table of scenarios, run on a
// pseudo-terminal on POSIX systems (terminal_test.cpp) and on a pseudo console on Windows
// (console_windows_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

#include "testing/test_support.h"

namespace incjoin {

inline constexpr char kExitPrompt[] = "Hit any key to return to system";

/// A control file whose second include file is missing: error 53 after one progress line.
inline void WriteFailingRun(const TempDir& dir) {
  dir.Write("incJoin.dat", "outf=out.bi\r\nfile=a.bi\r\nfile=missing.bi\r\n");
  dir.Write("a.bi", "CONST A = 1\r\n");
}

/// What the scenarios do with a running tool: PtySession and ConsoleSession as they are.
template <class S>
concept PromptSession = requires(S& session, const std::string& text, int timeout_ms) {
  session.Type(text);
  { session.WaitFor(text, timeout_ms) } -> std::same_as<bool>;
  { session.WaitForExit(timeout_ms) } -> std::same_as<bool>;
  { session.status() } -> std::convertible_to<int>;
  { session.output() } -> std::convertible_to<std::string>;
};

/// How long each platform's terminal is given, in milliseconds.
struct PromptTiming {
  /// For the prompt to show.
  int show_ms;
  /// That the run must still be waiting once the prompt shows, after a quiet start and after
  /// keys typed early.
  int wait_ms;
  int wait_after_early_keys_ms;
  /// For the run to end once the prompt is answered.
  int end_ms;
};

/// A platform's terminal: its session, how one starts in a folder and takes Ctrl-C (a byte on
/// a pseudo-terminal, a control event on a console), its timing, and its checks of the failed
/// run's report, when the prompt shows and once the run has ended.
template <class P>
concept PromptPlatform = PromptSession<typename P::Session> &&
    requires(const std::string& text, typename P::Session& session) {
  { P::Start(text) } -> std::same_as<typename P::Session>;
  { P::PressCtrlC(session) } -> std::same_as<bool>;
  P::CheckReportAtPrompt(text);
  P::CheckReportAtEnd(text);
  { P::kTiming } -> std::convertible_to<PromptTiming>;
};

struct PromptScenario {
  /// The test's name.
  const char* name;
  /// Typed as the run starts, before the prompt shows.
  const char* early_keys;
  /// The answer to the prompt; null for Ctrl-C.
  const char* answer;
  /// Whether the platform's checks of the report run.
  bool report;
};

inline constexpr PromptScenario kPromptScenarios[] = {
    {"FailedRunPromptsAndOneKeyEndsIt", "", "k", true},
    {"KeysTypedBeforeThePromptDoNotAnswerIt", "abc", "y", false},
    // Ctrl-C at the prompt is a key: the run ends normally, not by the interrupt.
    {"CtrlCAtThePromptIsAKey", "", nullptr, false},
};

inline void PrintTo(const PromptScenario& scenario, std::ostream* out) { *out << scenario.name; }

inline std::string PromptScenarioName(const testing::TestParamInfo<PromptScenario>& info) {
  return info.param.name;
}

/// The table's test: each platform's file defines one over its terminal and instantiates it.
class PromptScenarioTest : public testing::TestWithParam<PromptScenario> {};

template <PromptPlatform P>
void RunPromptScenario(const PromptScenario& scenario) {
  TempDir dir;
  WriteFailingRun(dir);
  typename P::Session session = P::Start(dir.path());
  const PromptTiming& timing = P::kTiming;
  const bool early = *scenario.early_keys != '\0';
  if (early) session.Type(scenario.early_keys);
  ASSERT_TRUE(session.WaitFor(kExitPrompt, timing.show_ms)) << session.output();
  if (scenario.report) P::CheckReportAtPrompt(session.output());
  // Past the short pause before the wait: keys typed earlier are discarded.
  EXPECT_FALSE(session.WaitForExit(early ? timing.wait_after_early_keys_ms : timing.wait_ms))
      << "the run must wait for a key\n"
      << session.output();
  if (scenario.answer) {
    session.Type(scenario.answer);
  } else {
    ASSERT_TRUE(P::PressCtrlC(session));
  }
  ASSERT_TRUE(session.WaitForExit(timing.end_ms)) << session.output();
  EXPECT_EQ(53, session.status()) << session.output();
  if (scenario.report) P::CheckReportAtEnd(session.output());
}

}  // namespace incjoin

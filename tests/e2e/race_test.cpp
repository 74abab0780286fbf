// The tool in a folder where a second process changes names while runs go on: it swaps the
// spill file, the output or an include between a file and a link to another, in a tight loop.
// Whatever the timing, no file but the output may change, and a run that ends with status 0
// must have written exactly the merge of a run left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"
#include "tests/e2e/two_includes.h"

namespace incjoin {
namespace {

const std::string kOwn = "DIM SHARED not_the_runs\r\n";

// The bounds of one case: this many runs at most, and no more runs started after this long.
constexpr int kRunsPerCase = 200;
constexpr long kMillisecondsPerCase = 6000;
// A run that takes longer than this is stopped (and counted): a healthy one takes a few.
constexpr int kMillisecondsPerRun = 1000;

long NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// One change of a name, as the second process makes it.
struct Step {
  enum Kind { kLink, kSymbolicLink, kRename, kUnlink };
  Kind kind;
  std::string from;  // the existing file, the link's text, or the name renamed
  std::string to;    // the new name (unused for kUnlink)
};

// A second process that makes its steps over and over, as fast as it can, until it is ended.
// Each step may fail (a name not there at that moment): the loop goes on.
class NameSwapper {
 public:
  explicit NameSwapper(std::vector<Step> steps) : steps_(std::move(steps)) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // Only system calls here: the child of a threaded test runner.
      for (;;) {
        for (const Step& step : steps_) {
          switch (step.kind) {
            case Step::kLink:
              link(step.from.c_str(), step.to.c_str());
              break;
            case Step::kSymbolicLink:
              symlink(step.from.c_str(), step.to.c_str());
              break;
            case Step::kRename:
              rename(step.from.c_str(), step.to.c_str());
              break;
            case Step::kUnlink:
              unlink(step.from.c_str());
              break;
          }
        }
      }
    }
  }
  ~NameSwapper() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

 private:
  std::vector<Step> steps_;
  pid_t pid_ = -1;
};

// A folder for the runs, a folder elsewhere with a file the runs must never touch, and the
// files of the second process's own.
struct Scene {
  Scene() {
    dir.Write("incJoin.dat", kControl);
    dir.Write("a.bi", kA);
    dir.Write("b.bi", kB);
    dir.Write("b.copy", kB);
    dir.Write("out.file", "");
    dir.Write("own.txt", kOwn);
    elsewhere.Write("victim.txt", kVictim);
  }
  TempDir dir;
  TempDir elsewhere;
};

struct RaceCase {
  const char* what;
  /// The second process's steps in the scene.
  std::function<std::vector<Step>(const Scene&)> steps;
  /// The name in the run's folder that holds what a run wrote (the output may be swapped).
  const char* output;
};

// What the runs of one case did.
struct Tally {
  int runs = 0;
  int files_changed = 0;
  int wrong_outputs = 0;
  int stopped = 0;
  std::map<int, int> statuses;
  /// What the first run that went wrong left, for the failure message.
  std::string first_wrong;
};

std::ostream& operator<<(std::ostream& out, const Tally& tally) {
  out << tally.runs << " runs, " << tally.files_changed << " with a file changed that is not the "
      << "output, " << tally.wrong_outputs << " exiting 0 with a wrong output, " << tally.stopped
      << " stopped after " << kMillisecondsPerRun << " ms; exit statuses:";
  for (const auto& [status, count] : tally.statuses) out << " " << status << "x" << count;
  if (!tally.first_wrong.empty()) out << "; first wrong run: " << tally.first_wrong;
  return out;
}

// The files no run may change, by where they are, with the bytes they must keep.
std::vector<std::pair<std::string, std::string>> Guarded(const Scene& t) {
  return {{t.dir.At("incJoin.dat"), kControl},
          {t.dir.At("a.bi"), kA},
          {t.dir.At("b.copy"), kB},
          {t.dir.At("own.txt"), kOwn},
          {t.elsewhere.At("victim.txt"), kVictim}};
}

std::string ReadPath(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return "<missing>";
  std::string bytes;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  fclose(file);
  return bytes;
}

void WritePath(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

Tally RunRace(const RaceCase& c) {
  Scene t;
  Tally tally;
  // Where the output is swapped, its name leads to the file that holds what a run wrote from
  // the start: a run that began before the second process's first step would otherwise make
  // the output anew and write it there, which the test would take for a wrong output.
  if (std::string(c.output) != "out.bi" &&
      link(t.dir.At(c.output).c_str(), t.dir.At("out.bi").c_str()) != 0) {
    throw std::runtime_error("cannot link the output");
  }
  NameSwapper swapper(c.steps(t));
  long end = NowMs() + kMillisecondsPerCase;
  while (tally.runs < kRunsPerCase && NowMs() < end) {
    ++tally.runs;
    BackgroundRun run(t.dir.path());
    if (!run.WaitForExit(kMillisecondsPerRun)) {
      ++tally.stopped;
      run.Signal(SIGKILL);
      run.WaitForExit(10000);
    }
    ++tally.statuses[run.result().status];
    bool changed = false;
    for (const auto& [path, bytes] : Guarded(t)) {
      if (ReadPath(path) == bytes) continue;
      changed = true;
      WritePath(path, bytes);  // so that each run is counted on its own
    }
    tally.files_changed += changed;
    if (run.result().status == 0 && t.dir.Read(c.output) != kMerged) {
      ++tally.wrong_outputs;
      if (tally.first_wrong.empty()) {
        tally.first_wrong = "output of " + std::to_string(t.dir.Read(c.output).size()) +
                            " bytes (the merge has " + std::to_string(kMerged.size()) +
                            "), standard error '" + run.result().errors + "', begins '" +
                            t.dir.Read(c.output).substr(0, 40) + "'";
      }
    }
  }
  return tally;
}

TEST(RaceTest, NothingButTheOutputChangesWhileAnotherProcessSwapsNames) {
  const RaceCase cases[] = {
      {"merging.ok made a hard link to a file elsewhere, then the link removed",
       [](const Scene& t) {
         return std::vector<Step>{
             {Step::kLink, t.elsewhere.At("victim.txt"), t.dir.At("merging.ok")},
             {Step::kUnlink, t.dir.At("merging.ok"), ""},
         };
       },
       "out.bi"},
      {"merging.ok swapped between a hard link, a symbolic link and a file of its own",
       [](const Scene& t) {
         return std::vector<Step>{
             {Step::kLink, t.elsewhere.At("victim.txt"), t.dir.At("swap.1")},
             {Step::kRename, t.dir.At("swap.1"), t.dir.At("merging.ok")},
             {Step::kLink, t.dir.At("own.txt"), t.dir.At("swap.2")},
             {Step::kRename, t.dir.At("swap.2"), t.dir.At("merging.ok")},
             {Step::kSymbolicLink, t.elsewhere.At("victim.txt"), t.dir.At("swap.3")},
             {Step::kRename, t.dir.At("swap.3"), t.dir.At("merging.ok")},
         };
       },
       "out.bi"},
      {"the output swapped between a file and a symbolic link to an include",
       [](const Scene& t) {
         return std::vector<Step>{
             {Step::kLink, t.dir.At("out.file"), t.dir.At("swap.1")},
             {Step::kRename, t.dir.At("swap.1"), t.dir.At("out.bi")},
             {Step::kSymbolicLink, "a.bi", t.dir.At("swap.2")},
             {Step::kRename, t.dir.At("swap.2"), t.dir.At("out.bi")},
         };
       },
       "out.file"},
      {"an include swapped between a copy and a symbolic link to the output",
       [](const Scene& t) {
         return std::vector<Step>{
             {Step::kLink, t.dir.At("b.copy"), t.dir.At("swap.1")},
             {Step::kRename, t.dir.At("swap.1"), t.dir.At("b.bi")},
             {Step::kSymbolicLink, "out.bi", t.dir.At("swap.2")},
             {Step::kRename, t.dir.At("swap.2"), t.dir.At("b.bi")},
         };
       },
       "out.bi"},
  };
  for (const RaceCase& c : cases) {
    Tally tally = RunRace(c);
    std::cout << "race: " << c.what << ": " << tally << "\n";
    EXPECT_EQ(0, tally.files_changed) << c.what << ": " << tally;
    EXPECT_EQ(0, tally.wrong_outputs) << c.what << ": " << tally;
    EXPECT_EQ(0, tally.stopped) << c.what << ": " << tally;
    // The race must have been run: some runs complete, or at least end by themselves.
    EXPECT_GT(tally.runs, 20) << c.what;
  }
}

}  // namespace
}  // namespace incjoin

// The tool in a folder where a second process changes names while runs go on: it swaps the
// spill file, the output or an include between a file and a link to another, in a tight loop,
// also under --atomic and --modern with $INCLUDE lines. Whatever the timing, no file but the
// output may change, and a run that ends with status 0 must have written exactly the merge of a
// run left alone.
//
// Under --atomic the output's name is given a new file by a rename, which a second process
// that renames other files over that name would throw away at once. There the second process
// exchanges the output's name with another (a rename that removes nothing), so that the file at
// the output's place stays at one of the two names, and a run's output is the file it put there:
// after a run that ends with status 0, one file at the two names holds the merge and any other
// file there the old output; after any other ending, the old output is all there is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
/// What the output holds before each run of a case under --atomic.
/// The files of a scene for --modern: one listed include that brings in b.bi by $INCLUDE.
const std::string kModernControl = Lines({"outf=out.bi", "file=a.bi"});
const std::string kModernA = Lines({"DECLARE SUB A ()", "'$INCLUDE: 'b.bi'", "DIM SHARED a"});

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
  /// kExchange swaps the names `from` and `to` in one step.
  enum Kind { kLink, kSymbolicLink, kRename, kUnlink, kExchange };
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
            case Step::kExchange:
              renameat2(AT_FDCWD, step.from.c_str(), AT_FDCWD, step.to.c_str(), RENAME_EXCHANGE);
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
  /// Stops the process between two of its system calls, and returns once it is stopped.
  void Pause() {
    kill(pid_, SIGSTOP);
    int status = 0;
    waitpid(pid_, &status, WUNTRACED);
  }
  /// Lets it go on.
  void Resume() { kill(pid_, SIGCONT); }
  NameSwapper(const NameSwapper&) = delete;
  NameSwapper& operator=(const NameSwapper&) = delete;

 private:
  std::vector<Step> steps_;
  pid_t pid_ = -1;
};

// A folder for the runs, a folder elsewhere with a file the runs must never touch, and the
// files of the second process's own. With `modern`, a.bi brings in b.bi by an $INCLUDE line
// instead of the control file listing it.
struct Scene {
  explicit Scene(bool modern = false) {
    dir.Write("incJoin.dat", modern ? kModernControl : kControl);
    dir.Write("a.bi", modern ? kModernA : kA);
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
  /// The name the second process swaps, which is no file the runs must leave alone.
  const char* swapped;
  /// The options of every run, and whether the scene is the one for --modern.
  std::vector<std::string> options = {};
  bool modern = false;
  /// The other name the output's file may stand at, when the second process exchanges the two.
  const char* spare = nullptr;
  /// Makes the output's place ready before each run, with the second process stopped.
  std::function<void(const Scene&)> ready = nullptr;
};

bool Staged(const RaceCase& c) {
  return std::find(c.options.begin(), c.options.end(), "--atomic") != c.options.end();
}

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
      << "output, " << tally.wrong_outputs << " with a wrong output, " << tally.stopped
      << " stopped after " << kMillisecondsPerRun << " ms; exit statuses:";
  for (const auto& [status, count] : tally.statuses) out << " " << status << "x" << count;
  if (!tally.first_wrong.empty()) out << "; first wrong run: " << tally.first_wrong;
  return out;
}

// The files no run may change, by where they are, with the bytes they must keep.
std::vector<std::pair<std::string, std::string>> Guarded(const Scene& t, const RaceCase& c) {
  std::vector<std::pair<std::string, std::string>> guarded = {
      {t.dir.At("incJoin.dat"), c.modern ? kModernControl : kControl},
      {t.dir.At("a.bi"), c.modern ? kModernA : kA},
      {t.dir.At("b.copy"), kB},
      {t.dir.At("own.txt"), kOwn},
      {t.elsewhere.At("victim.txt"), kVictim}};
  if (std::string(c.swapped) != "b.bi") guarded.push_back({t.dir.At("b.bi"), kB});
  return guarded;
}

// A name in the run's folder that is neither the scene's nor the second process's, nor the spill
// file of a run that writes it: a file a run left that it had no business to. "" when there is
// none.
std::string StrayName(const Scene& t, const RaceCase& c) {
  const std::vector<std::string> known = {"incJoin.dat",
                                          "a.bi",
                                          "b.bi",
                                          "b.copy",
                                          "out.file",
                                          "own.txt",
                                          "out.bi",
                                          "swap.1",
                                          "swap.2",
                                          "swap.3",
                                          c.spare ? c.spare : ""};
  for (const auto& entry : std::filesystem::directory_iterator(t.dir.path())) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    if (name == "merging.ok" && !Staged(c)) continue;
    return name;
  }
  return "";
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

// The bytes of each regular file at the output's place: `c.output` and `c.spare`.
std::vector<std::string> OutputFiles(const Scene& t, const RaceCase& c) {
  std::vector<std::string> files;
  for (const char* name : {c.output, c.spare}) {
    struct stat st;
    if (name != nullptr && lstat(t.dir.At(name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      files.push_back(t.dir.Read(name));
    }
  }
  return files;
}

// Whether what stands at the output's place is what a run with `status` leaves: see the top of
// this file. A run that writes its output in place is judged only when it ends with status 0.
bool RightOutput(const Scene& t, const RaceCase& c, int status, const std::string& merged) {
  if (!Staged(c)) return status != 0 || t.dir.Read(c.output) == merged;
  const std::vector<std::string> files = OutputFiles(t, c);
  const long merges = std::count(files.begin(), files.end(), merged);
  const long old = std::count(files.begin(), files.end(), kOldOutput);
  return merges == (status == 0 ? 1 : 0) && merges + old == static_cast<long>(files.size()) &&
         !files.empty();
}

// The merge of the case's scene and options, made by a run left alone.
std::string MergeLeftAlone(const RaceCase& c) {
  Scene t(c.modern);
  ToolRun run = RunInDirectory(t.dir.path(), c.options);
  if (run.status != 0) throw std::runtime_error("the run left alone fails: " + run.errors);
  return t.dir.Read("out.bi");
}

Tally RunRace(const RaceCase& c) {
  const std::string merged = MergeLeftAlone(c);
  Scene t(c.modern);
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
    if (c.ready) {
      swapper.Pause();
      c.ready(t);
      swapper.Resume();
    }
    BackgroundRun run(t.dir.path(), -1, c.options);
    if (!run.WaitForExit(kMillisecondsPerRun)) {
      ++tally.stopped;
      run.Signal(SIGKILL);
      run.WaitForExit(10000);
    }
    // What the run left is looked at with the second process stopped.
    swapper.Pause();
    const int status = run.result().status;
    ++tally.statuses[status];
    bool changed = false;
    for (const auto& [path, bytes] : Guarded(t, c)) {
      if (ReadPath(path) == bytes) continue;
      changed = true;
      WritePath(path, bytes);  // so that each run is counted on its own
    }
    const std::string stray = StrayName(t, c);
    if (!stray.empty()) {
      changed = true;
      if (tally.first_wrong.empty()) tally.first_wrong = "the run left '" + stray + "'";
      std::filesystem::remove(t.dir.At(stray));
    }
    tally.files_changed += changed;
    if (!RightOutput(t, c, status, merged)) {
      ++tally.wrong_outputs;
      if (tally.first_wrong.empty()) {
        std::string found;
        for (const std::string& file : OutputFiles(t, c)) {
          found += std::to_string(file.size()) + " bytes beginning '" + file.substr(0, 40) + "'; ";
        }
        tally.first_wrong = "status " + std::to_string(status) +
                            ", at the output's place: " + found + "the merge has " +
                            std::to_string(merged.size()) + " bytes; standard error '" +
                            run.result().errors + "'";
      }
    }
    swapper.Resume();
  }
  return tally;
}

// Makes the output a file of its own that holds the old output, and `spare` a symbolic link to
// `include`, for the second process to exchange.
std::function<void(const Scene&)> OutputOrLinkTo(const std::string& include) {
  return [include](const Scene& t) {
    std::filesystem::remove(t.dir.At("out.bi"));
    std::filesystem::remove(t.dir.At("out.link"));
    t.dir.Write("out.bi", kOldOutput);
    if (symlink(include.c_str(), t.dir.At("out.link").c_str()) != 0) {
      throw std::runtime_error("cannot link the output's spare name");
    }
  };
}

// b.bi swapped between a copy of its own and a symbolic link to the output.
std::vector<Step> IncludeSwappedWithLinkToOutput(const Scene& t) {
  return {
      {Step::kLink, t.dir.At("b.copy"), t.dir.At("swap.1")},
      {Step::kRename, t.dir.At("swap.1"), t.dir.At("b.bi")},
      {Step::kSymbolicLink, "out.bi", t.dir.At("swap.2")},
      {Step::kRename, t.dir.At("swap.2"), t.dir.At("b.bi")},
  };
}

// The output's name exchanged with its spare name, out.link.
std::vector<Step> OutputExchangedWithSpare(const Scene& t) {
  return {{Step::kExchange, t.dir.At("out.bi"), t.dir.At("out.link")}};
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
       "out.bi", "merging.ok"},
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
       "out.bi", "merging.ok"},
      {"the output swapped between a file and a symbolic link to an include",
       [](const Scene& t) {
         return std::vector<Step>{
             {Step::kLink, t.dir.At("out.file"), t.dir.At("swap.1")},
             {Step::kRename, t.dir.At("swap.1"), t.dir.At("out.bi")},
             {Step::kSymbolicLink, "a.bi", t.dir.At("swap.2")},
             {Step::kRename, t.dir.At("swap.2"), t.dir.At("out.bi")},
         };
       },
       "out.file", "out.bi"},
      {"an include swapped between a copy and a symbolic link to the output",
       IncludeSwappedWithLinkToOutput, "out.bi", "b.bi"},
      {"under --atomic, the output exchanged between a file of its own and a symbolic link to an "
       "include",
       OutputExchangedWithSpare,
       "out.bi",
       "out.bi",
       {"--atomic"},
       false,
       "out.link",
       OutputOrLinkTo("a.bi")},
      {"under --modern --atomic, the output exchanged between a file of its own and a symbolic "
       "link to an $INCLUDEd file",
       OutputExchangedWithSpare,
       "out.bi",
       "out.bi",
       {"--modern", "--atomic"},
       true,
       "out.link",
       OutputOrLinkTo("b.bi")},
      {"under --modern --atomic, an $INCLUDEd file swapped between a copy and a symbolic link to "
       "the output",
       IncludeSwappedWithLinkToOutput,
       "out.bi",
       "b.bi",
       {"--modern", "--atomic"},
       true,
       nullptr,
       [](const Scene& t) { t.dir.Write("out.bi", kOldOutput); }},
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

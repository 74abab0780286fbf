// The tool in the build tools people run it from: a small Makefile and a small ninja file build
// a merged file with --atomic --depfile, build it again when an include changes, and leave it
// alone otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/expected.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

bool Installed(const std::string& program) {
  return RunProgramIn("/", {program, "--version"}).status == 0;
}

// Sets a file's time stamp `seconds` from now (before now when negative). Edits within one
// tick of the clock get the same time stamp, which build tools take as no change: the test
// moves the files it does not edit into the past instead of waiting.
void SetTime(const TempDir& dir, const std::string& name, int seconds) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += seconds;
  struct timespec times[2] = {now, now};
  ASSERT_EQ(0, utimensat(AT_FDCWD, dir.At(name).c_str(), times, 0)) << name;
}

// A library of two includes and one file that is none of them.
void PrepareLibrary(const TempDir& dir) {
  dir.Write("incJoin.dat", Lines({"outf=game.bi", "file=screen.bi", "file=sound.bi"}));
  dir.Write("screen.bi", Lines({"DECLARE SUB Cls2 ()", "DIM SHARED w"}));
  dir.Write("sound.bi", Lines({"CONST VOLUME = 3"}));
  dir.Write("notes.txt", "not merged\n");
  for (const char* name : {"incJoin.dat", "screen.bi", "sound.bi", "notes.txt"}) {
    SetTime(dir, name, -100);
  }
}

// The steps both tools go through: a first build, nothing to do, an include edited, an
// include touched with the same bytes, a file that is no include edited.
struct Tool {
  const char* name;
  // Writes the build file into the folder.
  void (*write)(const TempDir& dir);
  // The command that builds, and whether it says there was nothing to do.
  std::vector<std::string> build;
  const char* nothing_to_do;
};

void WriteMakefile(const TempDir& dir) {
  dir.Write("Makefile", std::string("game.bi: incJoin.dat\n\t") + INCJOIN_BINARY +
                            " --atomic --quiet --no-pause --depfile game.d\n"
                            "-include game.d\n");
}

void WriteNinjaFile(const TempDir& dir) {
  dir.Write("build.ninja", std::string("rule merge\n  command = ") + INCJOIN_BINARY +
                               " --atomic --quiet --no-pause --depfile $out.d\n"
                               "  depfile = $out.d\n"
                               "  deps = gcc\n"
                               "  restat = 1\n"
                               "build game.bi: merge incJoin.dat\n");
}

TEST(BuildToolsTest, MakeAndNinjaBuildTheMergeAgainOnlyWhenAnIncludeChanges) {
  const Tool tools[] = {
      {"make", WriteMakefile, {"make"}, "is up to date"},
      {"ninja", WriteNinjaFile, {"ninja"}, "no work to do"},
  };
  for (const Tool& tool : tools) {
    if (!Installed(tool.name)) {
      ADD_FAILURE() << tool.name << " is not installed; the test needs it";
      continue;
    }
    TempDir dir;
    PrepareLibrary(dir);
    tool.write(dir);
    ProgramRun first = RunProgramIn(dir.path(), tool.build);
    ASSERT_EQ(0, first.status) << tool.name << "\n" << first.output;
    ASSERT_NE(std::string::npos, dir.Read("game.bi").find("DECLARE SUB Cls2 ()")) << tool.name;
    SetTime(dir, "game.bi", -50);

    ProgramRun again = RunProgramIn(dir.path(), tool.build);
    EXPECT_EQ(0, again.status) << tool.name;
    EXPECT_NE(std::string::npos, again.output.find(tool.nothing_to_do)) << tool.name << "\n"
                                                                        << again.output;

    // A file that is no include changes: nothing to do.
    dir.Write("notes.txt", "still not merged\n");
    ProgramRun other = RunProgramIn(dir.path(), tool.build);
    EXPECT_NE(std::string::npos, other.output.find(tool.nothing_to_do)) << tool.name << "\n"
                                                                        << other.output;

    // An include changes: the merge is made again and holds the change.
    dir.Write("sound.bi", Lines({"CONST VOLUME = 7"}));
    ProgramRun changed = RunProgramIn(dir.path(), tool.build);
    EXPECT_EQ(0, changed.status) << tool.name << "\n" << changed.output;
    EXPECT_EQ(std::string::npos, changed.output.find(tool.nothing_to_do)) << tool.name;
    EXPECT_NE(std::string::npos, dir.Read("game.bi").find("CONST VOLUME = 7")) << tool.name;

    // An include touched, its bytes the same: the merge runs, the output keeps its time stamp,
    // and ninja (restat) then has nothing to do, nor has make once the include is older again.
    SetTime(dir, "sound.bi", -100);
    SetTime(dir, "game.bi", -50);
    struct stat before;
    ASSERT_EQ(0, stat(dir.At("game.bi").c_str(), &before));
    SetTime(dir, "screen.bi", -10);
    ProgramRun touched = RunProgramIn(dir.path(), tool.build);
    EXPECT_EQ(0, touched.status) << tool.name << "\n" << touched.output;
    struct stat after;
    ASSERT_EQ(0, stat(dir.At("game.bi").c_str(), &after));
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec) << tool.name;
    EXPECT_EQ(before.st_ino, after.st_ino) << tool.name;
    SetTime(dir, "screen.bi", -100);
    ProgramRun settled = RunProgramIn(dir.path(), tool.build);
    EXPECT_NE(std::string::npos, settled.output.find(tool.nothing_to_do)) << tool.name << "\n"
                                                                          << settled.output;
    EXPECT_FALSE(dir.Exists("merging.ok")) << tool.name;
  }
}

}  // namespace
}  // namespace incjoin

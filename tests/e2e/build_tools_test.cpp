// The tool in the build tools people run it from: a small Makefile and a small ninja file build
// a merged file with --atomic --depfile, in the folder of the library and from the folder above
// it with -C, build it again when an include changes, and leave it alone otherwise, a pair of
// outputs too; a CMake project does the same through its DEPFILE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

// A library of three includes and one file that is none of them, in `folder` ("" for the top
// of `dir`, else a name and "/").
void PrepareLibrary(const TempDir& dir, const std::string& folder) {
  if (!folder.empty()) std::filesystem::create_directory(dir.At(folder));
  dir.Write(folder + "incJoin.dat",
            Lines({"outf=game.bi", "file=screen.bi", "file=sound.bi", "file=sprites.bi"}));
  dir.Write(folder + "screen.bi", Lines({"DECLARE SUB Cls2 ()", "DIM SHARED w"}));
  dir.Write(folder + "sound.bi", Lines({"CONST VOLUME = 3"}));
  dir.Write(folder + "sprites.bi", Lines({"DIM SHARED sprite"}));
  dir.Write(folder + "notes.txt", "not merged\n");
  for (const char* name : {"incJoin.dat", "screen.bi", "sound.bi", "sprites.bi", "notes.txt"}) {
    SetTime(dir, folder + name, -100);
  }
}

// The command that merges the library in `folder` from the folder the build tool works in.
std::string MergeCommand(const std::string& folder, const std::string& depfile) {
  std::string command = INCJOIN_BINARY;
  if (!folder.empty()) command += " -C " + folder.substr(0, folder.size() - 1);
  return command + " --atomic --quiet --no-pause --depfile " + depfile;
}

// The rules of the README, for a library in `folder`.
void WriteMakefile(const TempDir& dir, const std::string& folder) {
  dir.Write("Makefile", folder + "game.bi: " + folder + "incJoin.dat\n\t" +
                            MergeCommand(folder, "game.d") + "\n-include " + folder + "game.d\n");
}

void WriteNinjaFile(const TempDir& dir, const std::string& folder) {
  dir.Write("build.ninja", "rule merge\n  command = " + MergeCommand(folder, "game.d") +
                               "\n"
                               "  depfile = " +
                               folder +
                               "game.d\n"
                               "  deps = gcc\n"
                               "  restat = 1\n"
                               "build " +
                               folder + "game.bi: merge " + folder + "incJoin.dat\n");
}

// The steps both tools go through: a first build, nothing to do, an include edited, an
// include touched with the same bytes, a file that is no include edited, an include dropped
// from the control file and deleted.
struct Tool {
  const char* name;
  // Writes the build file into the folder.
  void (*write)(const TempDir& dir, const std::string& folder);
  // The command that builds, and the words that say there was nothing to do.
  std::vector<std::string> build;
  const char* nothing_to_do;
  // The command that says what a build would do, without doing it.
  std::vector<std::string> dry_run;
  // Whether the tool sees that an output it ran for kept its time stamp (ninja's restat).
  bool restat;
};

TEST(BuildToolsTest, MakeAndNinjaBuildTheMergeAgainOnlyWhenAnIncludeChanges) {
  const Tool tools[] = {
      {"make", WriteMakefile, {"make"}, "is up to date", {"make", "-n"}, false},
      {"ninja", WriteNinjaFile, {"ninja"}, "no work to do", {"ninja", "-n"}, true},
  };
  for (const Tool& tool : tools) {
    if (!Installed(tool.name)) {
      ADD_FAILURE() << tool.name << " is not installed; the test needs it";
      continue;
    }
    // In the library's folder, and from the folder above it with -C.
    for (const std::string folder : {"", "lib/"}) {
      const std::string where = std::string(tool.name) + " in '" + folder + "'";
      TempDir dir;
      PrepareLibrary(dir, folder);
      tool.write(dir, folder);
      const std::string game = folder + "game.bi";
      ProgramRun first = RunProgramIn(dir.path(), tool.build);
      ASSERT_EQ(0, first.status) << where << "\n" << first.output;
      ASSERT_NE(std::string::npos, dir.Read(game).find("DECLARE SUB Cls2 ()")) << where;
      SetTime(dir, game, -50);

      // Nothing to do, in a dry run too.
      ProgramRun dry = RunProgramIn(dir.path(), tool.dry_run);
      EXPECT_EQ(std::string::npos, dry.output.find("--depfile")) << where << "\n" << dry.output;
      ProgramRun again = RunProgramIn(dir.path(), tool.build);
      EXPECT_EQ(0, again.status) << where;
      EXPECT_NE(std::string::npos, again.output.find(tool.nothing_to_do)) << where << "\n"
                                                                          << again.output;

      // A file that is no include changes: nothing to do.
      dir.Write(folder + "notes.txt", "still not merged\n");
      ProgramRun other = RunProgramIn(dir.path(), tool.build);
      EXPECT_NE(std::string::npos, other.output.find(tool.nothing_to_do)) << where << "\n"
                                                                          << other.output;

      // An include changes: the merge is made again and holds the change.
      dir.Write(folder + "sound.bi", Lines({"CONST VOLUME = 7"}));
      ProgramRun changed = RunProgramIn(dir.path(), tool.build);
      EXPECT_EQ(0, changed.status) << where << "\n" << changed.output;
      EXPECT_EQ(std::string::npos, changed.output.find(tool.nothing_to_do)) << where;
      EXPECT_NE(std::string::npos, dir.Read(game).find("CONST VOLUME = 7")) << where;

      // An include touched, its bytes the same: the merge runs, and the output keeps its time
      // stamp. ninja (restat) then has nothing to do; make, which has no such rule, runs the
      // cheap merge again on every call until the include is older than the output again.
      SetTime(dir, folder + "sound.bi", -100);
      SetTime(dir, game, -50);
      struct stat before;
      ASSERT_EQ(0, stat(dir.At(game).c_str(), &before));
      SetTime(dir, folder + "screen.bi", -10);
      ProgramRun touched = RunProgramIn(dir.path(), tool.build);
      EXPECT_EQ(0, touched.status) << where << "\n" << touched.output;
      struct stat after;
      ASSERT_EQ(0, stat(dir.At(game).c_str(), &after));
      EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec) << where;
      EXPECT_EQ(before.st_ino, after.st_ino) << where;
      ProgramRun next = RunProgramIn(dir.path(), tool.build);
      EXPECT_EQ(tool.restat, next.output.find(tool.nothing_to_do) != std::string::npos)
          << where << "\n"
          << next.output;
      SetTime(dir, folder + "screen.bi", -100);
      ProgramRun settled = RunProgramIn(dir.path(), tool.build);
      EXPECT_NE(std::string::npos, settled.output.find(tool.nothing_to_do)) << where << "\n"
                                                                            << settled.output;

      // An include leaves the merge and is deleted: the build goes on without it.
      dir.Write(folder + "incJoin.dat", Lines({"outf=game.bi", "file=screen.bi", "file=sound.bi"}));
      std::filesystem::remove(dir.At(folder + "sprites.bi"));
      ProgramRun dropped = RunProgramIn(dir.path(), tool.build);
      EXPECT_EQ(0, dropped.status) << where << "\n" << dropped.output;
      EXPECT_EQ(std::string::npos, dir.Read(game).find("sprite")) << where;
      SetTime(dir, folder + "incJoin.dat", -100);
      ProgramRun after_drop = RunProgramIn(dir.path(), tool.build);
      EXPECT_EQ(0, after_drop.status) << where << "\n" << after_drop.output;
      EXPECT_NE(std::string::npos, after_drop.output.find(tool.nothing_to_do)) << where << "\n"
                                                                               << after_drop.output;
      EXPECT_FALSE(dir.Exists(folder + "merging.ok")) << where;
    }
  }
}

// The README's rules for a pair of outputs of a modern merge, in the folder above the library:
// one run makes both, then there is nothing to do; a changed procedure runs the merge again, and
// only the procedures output changes. ninja then has nothing to do (restat); make, whose rule
// has both as grouped targets, runs the merge again while the untouched output is older than
// the changed include, as with one output.
TEST(BuildToolsTest, MakeAndNinjaBuildAPairOfOutputs) {
  const std::string merge =
      std::string(INCJOIN_BINARY) + " -C lib --modern --atomic --quiet --no-pause --depfile game.d";
  struct PairTool {
    const char* name;
    std::string build_file;
    std::string contents;
    const char* nothing_to_do;
    bool restat;
  };
  const PairTool tools[] = {
      {"make", "Makefile",
       "lib/game.bi lib/game_procs.bi &: lib/incJoin.dat\n\t" + merge + "\n-include lib/game.d\n",
       "is up to date", false},
      {"ninja", "build.ninja",
       "rule merge\n  command = " + merge +
           "\n  depfile = lib/game.d\n  deps = gcc\n  restat = 1\n"
           "build lib/game.bi lib/game_procs.bi: merge lib/incJoin.dat\n",
       "no work to do", true},
  };
  for (const PairTool& tool : tools) {
    if (!Installed(tool.name)) {
      ADD_FAILURE() << tool.name << " is not installed; the test needs it";
      continue;
    }
    TempDir dir;
    PrepareLibrary(dir, "lib/");
    dir.Write("lib/incJoin.dat", Lines({"outf=game.bi", "proc=game_procs.bi", "file=screen.bi",
                                        "file=sound.bi", "file=sprites.bi"}));
    dir.Write("lib/sound.bi",
              Lines({"CONST VOLUME = 3", "SUB Beep2", "  SOUND 440, 2", "END SUB"}));
    SetTime(dir, "lib/incJoin.dat", -100);
    SetTime(dir, "lib/sound.bi", -100);
    dir.Write(tool.build_file, tool.contents);
    ProgramRun first = RunProgramIn(dir.path(), {tool.name});
    ASSERT_EQ(0, first.status) << tool.name << "\n" << first.output;
    EXPECT_NE(std::string::npos, dir.Read("lib/game.bi").find("CONST VOLUME = 3")) << tool.name;
    EXPECT_EQ(std::string::npos, dir.Read("lib/game.bi").find("SUB Beep2")) << tool.name;
    EXPECT_NE(std::string::npos, dir.Read("lib/game_procs.bi").find("SUB Beep2")) << tool.name;
    SetTime(dir, "lib/game.bi", -50);
    SetTime(dir, "lib/game_procs.bi", -50);
    ProgramRun again = RunProgramIn(dir.path(), {tool.name});
    EXPECT_NE(std::string::npos, again.output.find(tool.nothing_to_do)) << tool.name << "\n"
                                                                        << again.output;

    // A procedure changes: the merge runs once; the output keeps its file and time stamp.
    struct stat before;
    ASSERT_EQ(0, stat(dir.At("lib/game.bi").c_str(), &before));
    dir.Write("lib/sound.bi",
              Lines({"CONST VOLUME = 3", "SUB Beep2", "  SOUND 880, 2", "END SUB"}));
    ProgramRun changed = RunProgramIn(dir.path(), {tool.name});
    EXPECT_EQ(0, changed.status) << tool.name << "\n" << changed.output;
    EXPECT_NE(std::string::npos, changed.output.find("--depfile")) << tool.name;
    EXPECT_NE(std::string::npos, dir.Read("lib/game_procs.bi").find("SOUND 880, 2")) << tool.name;
    struct stat after;
    ASSERT_EQ(0, stat(dir.At("lib/game.bi").c_str(), &after));
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec) << tool.name;
    EXPECT_EQ(before.st_ino, after.st_ino) << tool.name;
    ProgramRun next = RunProgramIn(dir.path(), {tool.name});
    EXPECT_EQ(0, next.status) << tool.name << "\n" << next.output;
    EXPECT_EQ(tool.restat, next.output.find(tool.nothing_to_do) != std::string::npos)
        << tool.name << "\n"
        << next.output;
    EXPECT_FALSE(dir.Exists("lib/merging.ok")) << tool.name;
  }
}

// A CMake project whose custom command makes the merged file and names its DEPFILE, the
// library in the source folder and the build in a folder of its own: it builds once, then has
// nothing to do, and builds again when an include changes. Where CMake is not installed there
// is nothing to try (the checks of .ci/run install it).
TEST(BuildToolsTest, CMakeDepfileBuildsOnceThenHasNothingToDo) {
  if (!Installed("cmake")) GTEST_SKIP() << "cmake is not installed";
  for (const char* generator : {"Ninja", "Unix Makefiles"}) {
    if (std::string(generator) == "Ninja" && !Installed("ninja")) continue;
    TempDir dir;
    PrepareLibrary(dir, "src/");
    dir.Write("src/CMakeLists.txt",
              std::string("cmake_minimum_required(VERSION 3.25)\n"
                          "project(game NONE)\n"
                          "add_custom_command(\n"
                          "  OUTPUT ${CMAKE_CURRENT_SOURCE_DIR}/game.bi\n"
                          "  COMMAND ") +
                  INCJOIN_BINARY +
                  " -C ${CMAKE_CURRENT_SOURCE_DIR} --atomic --quiet --no-pause\n"
                  "          --depfile ${CMAKE_CURRENT_BINARY_DIR}/game.d\n"
                  "  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/incJoin.dat\n"
                  "  DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/game.d\n"
                  "  VERBATIM)\n"
                  "add_custom_target(merged ALL DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/game.bi)\n");
    ProgramRun configured = RunProgramIn(
        dir.path(), {"cmake", "-S", "src", "-B", "build", "-G", generator, "-Wno-dev"});
    ASSERT_EQ(0, configured.status) << generator << "\n" << configured.output;
    const std::vector<std::string> build = {"cmake", "--build", "build", "--verbose"};
    ProgramRun first = RunProgramIn(dir.path(), build);
    ASSERT_EQ(0, first.status) << generator << "\n" << first.output;
    EXPECT_NE(std::string::npos, first.output.find("--depfile")) << generator << first.output;
    ASSERT_NE(std::string::npos, dir.Read("src/game.bi").find("CONST VOLUME = 3")) << generator;

    // Built: the merge is not run again, twice over.
    for (int i = 0; i < 2; ++i) {
      ProgramRun again = RunProgramIn(dir.path(), build);
      EXPECT_EQ(0, again.status) << generator << "\n" << again.output;
      EXPECT_EQ(std::string::npos, again.output.find("--depfile")) << generator << "\n"
                                                                   << again.output;
    }

    // An include that only the depfile names changes: the merge runs again. The build's own
    // files stand beside the output in time, so the edit is dated after it instead of the output
    // before them.
    dir.Write("src/sprites.bi", Lines({"DIM SHARED sprites(10)"}));
    struct stat made;
    ASSERT_EQ(0, stat(dir.At("src/game.bi").c_str(), &made));
    struct timespec later[2] = {made.st_mtim, made.st_mtim};
    later[0].tv_sec += 2;
    later[1].tv_sec += 2;
    ASSERT_EQ(0, utimensat(AT_FDCWD, dir.At("src/sprites.bi").c_str(), later, 0));
    ProgramRun changed = RunProgramIn(dir.path(), build);
    EXPECT_EQ(0, changed.status) << generator << "\n" << changed.output;
    EXPECT_NE(std::string::npos, dir.Read("src/game.bi").find("sprites(10)")) << generator;
  }
}

}  // namespace
}  // namespace incjoin

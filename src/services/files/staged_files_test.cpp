#include "services/files/staged_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/errors/fatal_error.h"
#include "services/files/letter_case.h"
#include "services/files/path.h"
#include "testing/faulty_system.h"
#include "testing/memory_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

// The file at `path` opened for reading.
Handle OpenToRead(System& system, const std::string& path) {
  Handle handle = kNoHandle;
  EXPECT_EQ(SystemReason::kNone, system.Open(path, OpenRequest(), &handle)) << path;
  return handle;
}

// The line at which a staged output first differs from the file it stands for, also when the
// difference lies blocks into the files or one is the other's start.
TEST(FirstDifferingLineTest, Table) {
  const std::string block_of_lines = [] {
    std::string lines;
    while (lines.size() < 1500) lines += "a line of text\r\n";
    return lines;
  }();
  const long lines_in_block = static_cast<long>(block_of_lines.size() / 16);
  const struct {
    const char* what;
    std::string made;
    std::string existing;
    long line;
  } cases[] = {
      {"the same bytes", "a\r\nb\r\n", "a\r\nb\r\n", 0},
      {"both empty", "", "", 0},
      {"the first byte", "x\r\n", "y\r\n", 1},
      {"the third line", "a\r\nb\r\nc\r\n", "a\r\nb\r\nC\r\n", 3},
      {"one longer", "a\r\nb\r\n", "a\r\n", 2},
      {"the other longer", "a\r\n", "a\r\nb\r\n", 2},
      {"a line end only", "a\r\n", "a\n", 1},
      {"blocks in", block_of_lines + "old\r\n", block_of_lines + "new\r\n", lines_in_block + 1},
      {"blocks in, the same", block_of_lines, block_of_lines, 0},
  };
  for (const auto& c : cases) {
    MemorySystem fs;
    fs.WriteFile("/made", c.made);
    fs.WriteFile("/existing", c.existing);
    FaultySystem counted(fs);
    EXPECT_EQ(c.line, FirstDifferingLine(counted, OpenToRead(counted, "/made"),
                                         OpenToRead(counted, "/existing")))
        << c.what;
    EXPECT_EQ(0, counted.open_descriptors()) << c.what;
  }
  // A read that fails is an error, with both files closed.
  MemorySystem fs;
  fs.WriteFile("/made", "a\r\n");
  fs.WriteFile("/existing", "a\r\n");
  FaultySystem faulty(fs);
  faulty.Add(Fail(Call::kRead, 2, SystemReason::kIoError));
  EXPECT_EQ(error::kDeviceIoError, RaisedError([&] {
              FirstDifferingLine(faulty, OpenToRead(faulty, "/made"),
                                 OpenToRead(faulty, "/existing"));
            }));
  EXPECT_EQ(0, faulty.open_descriptors());
}

}  // namespace
}  // namespace incjoin

namespace incjoin {
namespace {

// A folder /w in memory with the file layer's lookup over it, and the staging of a run.
class StagedFilesTest : public ::testing::Test {
 protected:
  StagedFilesTest() {
    fs_.MakeDirectory("/w");
    fs_.MakeDirectory("/tmp");
    fs_.ChangeDirectory("/w");
  }

  // Writes `bytes` to the temporary file `made` through a handle of its own.
  void WriteTo(const Temporary& made, const std::string& bytes) {
    const Handle handle = staged_.OpenAgain(made, Mode::kOutput);
    size_t stored = 0;
    ASSERT_EQ(SystemReason::kNone, fs_.Write(handle, bytes.data(), bytes.size(), &stored));
    fs_.Close(handle);
  }
  // The names in /w that the run made for itself.
  std::vector<std::string> TemporaryNames() {
    std::vector<std::string> names;
    for (const std::string& name : fs_.Names("/w")) {
      if (name.find(".incjoin-") != std::string::npos) names.push_back(name);
    }
    return names;
  }
  // The file on disk at `path`.
  uint64_t FileIdOf(const std::string& path) {
    FileStatus status;
    EXPECT_EQ(SystemReason::kNone, fs_.LinkStatus(path, &status)) << path;
    return status.file_id;
  }

  MemorySystem fs_;
  LetterCase cases_{fs_, nullptr};
  StagedFiles staged_{fs_, cases_};
};

// Where the system makes files without a name, nothing of the run shows in the folder, so a
// run killed at any moment leaves nothing there; elsewhere its names carry the run's tag and
// go with the run.
TEST_F(StagedFilesTest, TemporariesHaveNoNameWhereTheSystemMakesSuch) {
  for (const bool unnamed : {true, false}) {
    fs_.SetUnnamedFiles(unnamed);
    staged_.SetMode(Staging::kReplace);
    const Temporary* spill = staged_.Spill("/w/merging.ok", Mode::kOutput);
    ASSERT_NE(nullptr, spill);
    EXPECT_EQ(unnamed, spill->path.empty());
    const std::vector<std::string> names = TemporaryNames();
    if (unnamed) {
      EXPECT_TRUE(names.empty());
    } else {
      ASSERT_EQ(1u, names.size());
      EXPECT_EQ(0u, names[0].find(".merging.ok.incjoin-4242-")) << names[0];
    }
    // The same file again, for appending and reading, with positions of their own.
    EXPECT_EQ(spill, staged_.Spill("/w/merging.ok", Mode::kAppend));
    WriteTo(*spill, "abc");
    EXPECT_TRUE(staged_.DropSpill("/w/merging.ok"));
    EXPECT_FALSE(staged_.DropSpill("/w/merging.ok"));
    EXPECT_TRUE(TemporaryNames().empty());
    staged_.DropAll();
  }
}

// A run that makes a named temporary file first removes those of runs that are gone (no one
// holds their lock) and leaves alone what a live run holds and what is no temporary file.
TEST_F(StagedFilesTest, NamedTemporariesOfRunsThatAreGoneAreRemoved) {
  fs_.SetUnnamedFiles(false);
  fs_.WriteFile("/w/.out.bi.incjoin-99-cd-1", "a killed run's");
  fs_.WriteFile("/w/.out.bi.incjoin-1", "of another form: no lock told");
  fs_.WriteFile("/w/.out.bi.incjoin-77-ab-1", "a live run's");
  ASSERT_TRUE(fs_.HoldFileLock("/w/.out.bi.incjoin-77-ab-1"));
  fs_.WriteFile("/w/user.incjoin-1", "the user's");
  fs_.WriteFile("/w/victim", "a file a link leads to");
  fs_.MakeSymbolicLink("victim", "/w/.link.incjoin-1");
  fs_.WriteFile("/w/.two.incjoin-1", "a file of two names");
  fs_.MakeHardLink("/w/.two.incjoin-1", "/w/second");
  staged_.SetMode(Staging::kReplace);
  ASSERT_NE(nullptr, staged_.Spill("/w/merging.ok", Mode::kOutput));
  EXPECT_FALSE(fs_.Exists("/w/.out.bi.incjoin-99-cd-1"));
  EXPECT_EQ("of another form: no lock told", fs_.Contents("/w/.out.bi.incjoin-1"));
  EXPECT_EQ("a live run's", fs_.Contents("/w/.out.bi.incjoin-77-ab-1"));
  EXPECT_EQ("the user's", fs_.Contents("/w/user.incjoin-1"));
  EXPECT_EQ("a file a link leads to", fs_.Contents("/w/.link.incjoin-1"));
  EXPECT_EQ("a file of two names", fs_.Contents("/w/.two.incjoin-1"));
  // Without locks nothing tells whether the run that made a file is gone: it stays.
  StagedFiles other(fs_, cases_);
  other.SetMode(Staging::kReplace);
  fs_.WriteFile("/w/sub.incjoin", "");
  fs_.MakeDirectory("/w/sub");
  fs_.WriteFile("/w/sub/.out.bi.incjoin-99-cd-1", "a killed run's");
  fs_.SetFileLocks(false);
  ASSERT_NE(nullptr, other.Spill("/w/sub/merging.ok", Mode::kOutput));
  EXPECT_EQ("a killed run's", fs_.Contents("/w/sub/.out.bi.incjoin-99-cd-1"));
}

// The comparison reads the file found when the output was staged, and no other: a name that
// another process has changed meanwhile (a device put there, whose open may wait, a link to
// another file, a file made or removed) stops the run with 75, under both options.
TEST_F(StagedFilesTest, TheComparisonReadsOnlyTheFileFoundWhenTheOutputWasStaged) {
  const char* const changes[] = {"", "device", "link", "remove", "make"};
  for (const Staging mode : {Staging::kReplace, Staging::kCompare}) {
    for (const std::string change : changes) {
      const std::string what = change + (mode == Staging::kCompare ? ", --check" : ", --atomic");
      MemorySystem fs;
      fs.MakeDirectory("/w");
      fs.MakeDirectory("/tmp");
      fs.WriteFile("/w/victim.bi", "new\r\n");
      if (change != "make") fs.WriteFile("/w/out.bi", "old\r\n");
      LetterCase cases(fs, nullptr);
      StagedFiles staged(fs, cases);
      staged.SetMode(mode);
      const Temporary* made = staged.Output("/w/out.bi", "/w/out.bi", "out.bi");
      ASSERT_NE(nullptr, made) << what;
      const Handle handle = staged.OpenAgain(*made, Mode::kOutput);
      size_t stored = 0;
      fs.Write(handle, "new\r\n", 5, &stored);
      fs.Close(handle);
      if (change != "" && change != "make") fs.Remove("/w/out.bi");
      if (change == "device") fs.MakeNullDevice("/w/out.bi");
      if (change == "link") fs.MakeSymbolicLink("victim.bi", "/w/out.bi");
      if (change == "make") fs.WriteFile("/w/out.bi", "new\r\n");
      int error = 0;
      std::vector<StagedOutput> compared;
      error = RaisedError([&] { compared = staged.Compare(); });
      EXPECT_EQ(change.empty() ? 0 : 75, error) << what;
      if (change.empty()) {
        ASSERT_EQ(1u, compared.size()) << what;
        EXPECT_EQ(1, compared[0].first_difference) << what;
      }
      staged.DropAll();
    }
  }
}

// Another run's sweep that comes between the making of a named temporary file and its lock
// (takes the lock first, or has removed the file already) is left the file; the run goes on
// with the next name, made and locked.
TEST_F(StagedFilesTest, ASweepBetweenTheMakingAndTheLockIsLeftItsFile) {
  for (const bool removed : {false, true}) {
    MemorySystem fs;
    fs.MakeDirectory("/w");
    fs.ChangeDirectory("/w");
    fs.SetUnnamedFiles(false);
    FaultySystem faulty(fs);
    LetterCase cases(faulty, nullptr);
    StagedFiles staged(faulty, cases);
    auto made = [&] {
      std::vector<std::string> names;
      for (const std::string& name : fs.Names("/w")) {
        if (name.find(".incjoin-") != std::string::npos) names.push_back(name);
      }
      return names;
    };
    faulty.Add(Before(Call::kLockFile, 1, [&] {
      ASSERT_EQ(1u, made().size());
      const std::string first = "/w/" + made()[0];
      if (removed) {
        ASSERT_EQ(SystemReason::kNone, fs.Remove(first));
      } else {
        ASSERT_TRUE(fs.HoldFileLock(first));
      }
    }));
    staged.SetMode(Staging::kReplace);
    const Temporary* spill = staged.Spill("/w/merging.ok", Mode::kOutput);
    ASSERT_NE(nullptr, spill) << removed;
    const std::string name = NameOf(spill->path);
    EXPECT_EQ('2', name.back()) << name;
    EXPECT_EQ(removed ? 1u : 2u, made().size()) << removed;
    // The run holds the lock of the file it goes on with.
    EXPECT_FALSE(fs.HoldFileLock(spill->path)) << removed;
    staged.DropAll();
    EXPECT_EQ(0, faulty.open_descriptors()) << removed;
  }
}

// The output takes the place of the file found when it was staged, and of no other: a name
// changed meanwhile is left as it is (75), whichever way the temporary file was made.
TEST_F(StagedFilesTest, AnOutputReplacesOnlyTheFileFoundWhenItWasStaged) {
  const struct {
    const char* what;
    bool unnamed;
    bool existed;
    const char* change;  // "", "replace", "remove", "make"
    int error;
  } cases[] = {
      {"unnamed, over the old output", true, true, "", 0},
      {"named, over the old output", false, true, "", 0},
      {"unnamed, where none was", true, false, "", 0},
      {"named, where none was", false, false, "", 0},
      {"the old output replaced meanwhile", true, true, "replace", 75},
      {"the old output replaced meanwhile, named", false, true, "replace", 75},
      {"the old output removed meanwhile", true, true, "remove", 75},
      {"a file made where none was", true, false, "make", 75},
      {"a file made where none was, named", false, false, "make", 75},
  };
  for (const auto& c : cases) {
    MemorySystem fs;
    fs.MakeDirectory("/w");
    fs.SetUnnamedFiles(c.unnamed);
    if (c.existed) fs.WriteFile("/w/out.bi", "old", 0640);
    LetterCase cases(fs, nullptr);
    StagedFiles staged(fs, cases);
    staged.SetMode(Staging::kReplace);
    const Temporary* made = staged.Output("/w/out.bi", "/w/out.bi", "out.bi");
    ASSERT_NE(nullptr, made) << c.what;
    const Handle handle = staged.OpenAgain(*made, Mode::kOutput);
    size_t stored = 0;
    fs.Write(handle, "new\r\n", 5, &stored);
    fs.Close(handle);
    ASSERT_EQ(1u, staged.Compare().size()) << c.what;
    const std::string change = c.change;
    if (change == "replace") {
      fs.WriteFile("/w/out.bi.other", "another");
      fs.Rename("/w/out.bi.other", "/w/out.bi", RenameGuard());
    }
    if (change == "remove") fs.Remove("/w/out.bi");
    if (change == "make") fs.WriteFile("/w/out.bi", "another");
    EXPECT_EQ(c.error, RaisedError([&] { staged.PutOutputsInPlace(); })) << c.what;
    staged.DropAll();
    if (c.error == 0) {
      EXPECT_EQ("new\r\n", fs.Contents("/w/out.bi")) << c.what;
      FileStatus status;
      fs.Status("/w/out.bi", &status);
      if (c.existed) {
        EXPECT_EQ(0640u, status.permissions) << c.what;
      }
    } else if (change == "remove") {
      EXPECT_FALSE(fs.Exists("/w/out.bi")) << c.what;
    } else {
      EXPECT_EQ("another", fs.Contents("/w/out.bi")) << c.what;
    }
    // Only the output is left, or what stands in its place.
    EXPECT_EQ(change == "remove" ? 0u : 1u, fs.Names("/w").size()) << c.what;
  }
}

// The file that replaces the output takes its owner and group, where this user may give them.
TEST_F(StagedFilesTest, TheReplacedOutputKeepsItsOwnerAndGroup) {
  fs_.WriteFile("/w/out.bi", "old");
  Handle handle = kNoHandle;
  ASSERT_EQ(SystemReason::kNone, fs_.Open("/w/out.bi", OpenRequest(), &handle));
  fs_.SetOwner(handle, 65534, 100);
  fs_.Close(handle);
  staged_.SetMode(Staging::kReplace);
  const Temporary* made = staged_.Output("/w/out.bi", "/w/out.bi", "out.bi");
  ASSERT_NE(nullptr, made);
  WriteTo(*made, "new");
  staged_.Compare();
  staged_.PutOutputsInPlace();
  FileStatus status;
  ASSERT_EQ(SystemReason::kNone, fs_.Status("/w/out.bi", &status));
  EXPECT_EQ("new", fs_.Contents("/w/out.bi"));
  EXPECT_EQ(65534u, status.owner);
  EXPECT_EQ(100u, status.group);
}

// --check makes its temporary files in the system's folder for them, never beside the files:
// a folder that may not be written is no obstacle.
TEST_F(StagedFilesTest, CheckMakesNothingBesideTheFiles) {
  for (const bool unnamed : {true, false}) {
    fs_.SetUnnamedFiles(unnamed);
    fs_.WriteFile("/w/out.bi", "old");
    fs_.SetPermissions("/w", 0555);
    staged_.SetMode(Staging::kCompare);
    const Temporary* made = staged_.Output("/w/out.bi", "/w/out.bi", "out.bi");
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("/tmp", made->folder);
    ASSERT_NE(nullptr, staged_.Spill("/w/merging.ok", Mode::kOutput));
    EXPECT_EQ(unnamed ? 0u : 2u, fs_.Names("/tmp").size());
    WriteTo(*made, "old");
    const std::vector<StagedOutput> compared = staged_.Compare();
    ASSERT_EQ(1u, compared.size());
    EXPECT_EQ(0, compared[0].first_difference);
    staged_.DropAll();
    EXPECT_TRUE(fs_.Names("/tmp").empty());
    EXPECT_EQ(std::vector<std::string>{"out.bi"}, fs_.Names("/w"));
    fs_.SetPermissions("/w", 0755);
  }
}

// The depfile's file is found once, before the run writes; a device there is written to and
// never replaced.
TEST_F(StagedFilesTest, AWholeFileThatIsADeviceIsWrittenNotReplaced) {
  fs_.MakeNullDevice("/w/null");
  const uint64_t device = FileIdOf("/w/null");
  staged_.ReserveWhole("/w/null");
  staged_.StageWhole("rule\n");
  EXPECT_TRUE(TemporaryNames().empty());
  staged_.PutWholeInPlace();
  FileStatus status;
  ASSERT_EQ(SystemReason::kNone, fs_.LinkStatus("/w/null", &status));
  EXPECT_EQ(FileStatus::kCharacterDevice, status.kind);
  EXPECT_EQ(device, status.file_id);

  fs_.WriteFile("/w/deps.d", "old\n");
  staged_.ReserveWhole("/w/deps.d");
  staged_.StageWhole("rule\n");
  staged_.PutWholeInPlace();
  EXPECT_EQ("rule\n", fs_.Contents("/w/deps.d"));
  EXPECT_TRUE(TemporaryNames().empty());
}

// A device that another process replaces during the run, by a symbolic link to a file or by a
// file of its own, gets nothing: what stands at its name then is left as it was (75).
TEST_F(StagedFilesTest, ADeviceReplacedDuringTheRunGetsNothing) {
  for (const bool by_link : {true, false}) {
    fs_.WriteFile("/w/victim.bi", "the user's own\n");
    fs_.MakeNullDevice("/w/dev.d");
    staged_.ReserveWhole("/w/dev.d");
    staged_.StageWhole("rule\n");
    ASSERT_EQ(SystemReason::kNone, fs_.Remove("/w/dev.d"));
    if (by_link) {
      ASSERT_EQ(SystemReason::kNone, fs_.MakeSymbolicLink("victim.bi", "/w/dev.d"));
    } else {
      fs_.WriteFile("/w/dev.d", "its own\n");
    }
    EXPECT_EQ(error::kPathFileAccessError, RaisedError([&] { staged_.PutWholeInPlace(); }))
        << by_link;
    EXPECT_EQ("the user's own\n", fs_.Contents("/w/victim.bi")) << by_link;
    if (!by_link) {
      EXPECT_EQ("its own\n", fs_.Contents("/w/dev.d"));
    }
    ASSERT_EQ(SystemReason::kNone, fs_.Remove("/w/dev.d"));
  }
}

}  // namespace
}  // namespace incjoin

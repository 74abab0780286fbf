/*
 * Google Test checks of the in-memory file system, made through the same calls the tool uses. A
 * test starts from a small tree built by the fixture, then opens, writes, renames by link or
 * removes files step by step, comparing both the reason a call returns and the state left behind.
 * Steps within a test build on the ones before, so moving one changes the offsets, handle numbers
 * and byte counts expected later. Small helpers open, read, write and close handles, and the
 * number the next open would get shows whether a handle was left open.
 */
#include "testing/memory_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace incjoin {
namespace {

using R = SystemReason;

// A file system with a working directory /work holding a.bi and an empty sub/.
class MemorySystemTest : public testing::Test {
 protected:
  // The directory change has to come before the file is written, because "a.bi" is a relative
  // name. A failed ASSERT here is fatal, so Google Test does not run the test body on a half-built
  // tree.
  void SetUp() override {
    ASSERT_EQ(R::kNone, fs.MakeDirectory("/work"));
    ASSERT_EQ(R::kNone, fs.MakeDirectory("/work/sub"));
    ASSERT_EQ(R::kNone, fs.ChangeDirectory("/work"));
    // The length matters beyond this line: the full-disk test counts these ten bytes against its
    // capacity, and the status test expects a size of 10.
    ASSERT_EQ(R::kNone, fs.WriteFile("a.bi", "0123456789"));
  }

  // Opens `path` as asked: the handle, or kNoHandle after the failure `*reason`.
  Handle OpenAs(const std::string& path, OpenRequest::Access access,
                OpenRequest::Creation creation = OpenRequest::kExisting, R* reason = nullptr,
                bool follow_links = true) {
    OpenRequest request;
    request.access = access;
    request.creation = creation;
    request.follow_links = follow_links;
    Handle handle = kNoHandle;
    R result = fs.Open(path, request, &handle);
    // The reason is stored on success too, so a caller sees kNone instead of whatever its variable
    // held before.
    if (reason != nullptr) *reason = result;
    return result == R::kNone ? handle : kNoHandle;
  }
  // Why opening `path` as asked fails (kNone: it opens, and is closed again).
  R OpenReason(const std::string& path, OpenRequest::Access access,
               OpenRequest::Creation creation = OpenRequest::kExisting, bool follow_links = true) {
    R reason = R::kNone;
    Handle handle = OpenAs(path, access, creation, &reason, follow_links);
    // Closing at once keeps the handle numbers free, so a table of many opens leaves nothing
    // behind and NextHandle can still expect 3.
    if (handle != kNoHandle) {
      EXPECT_EQ(R::kNone, fs.Close(handle));
    }
    return reason;
  }

  // The handle the next open gets: the lowest free one, 3 while no file is open.
  Handle NextHandle() {
    // The root serves as the probe because it is there whatever a test has made or removed. The
    // handle is closed again before its number is returned, so the number is information only and
    // must not be read from or closed.
    Handle handle = OpenAs("/", OpenRequest::kRead);
    EXPECT_EQ(R::kNone, fs.Close(handle));
    return handle;
  }

  // The whole rest of an open handle, read in pieces of `piece` bytes.
  std::string ReadAll(Handle handle, size_t piece = 3) {
    // `piece` may be at most 16, the size of the buffer. Ten bytes in pieces of 3 arrive as 3, 3,
    // 3 and 1, and a successful read of 0 then marks the end.
    std::string bytes;
    char buffer[16];
    for (;;) {
      size_t got = 0;
      EXPECT_EQ(R::kNone, fs.Read(handle, buffer, piece, &got));
      if (got == 0) return bytes;
      bytes.append(buffer, got);
    }
  }
  // Writes all of `bytes`; how many the system took.
  size_t Put(Handle handle, const std::string& bytes, R expected = R::kNone) {
    // One write call only, with no retry for the remainder, so a short write shows up as a result
    // smaller than the size of `bytes`.
    size_t stored = 0;
    EXPECT_EQ(expected, fs.Write(handle, bytes.data(), bytes.size(), &stored)) << bytes;
    return stored;
  }

  // Google Test builds a new fixture object for each test, so files, handles and captured output
  // never carry over from one test to the next.
  MemorySystem fs;
};

constexpr auto kRead = OpenRequest::kRead;
constexpr auto kWrite = OpenRequest::kWrite;
constexpr auto kReadWrite = OpenRequest::kReadWrite;
constexpr auto kCreate = OpenRequest::kCreateIfMissing;
constexpr auto kNew = OpenRequest::kCreateNew;

TEST_F(MemorySystemTest, OpenKinds) {
  struct Case {
    const char* path;
    OpenRequest::Access access;
    OpenRequest::Creation creation;
    R expected;
  } cases[] = {
      {"missing.bi", kRead, OpenRequest::kExisting, R::kMissingFile},
      {"missing.bi", kWrite, OpenRequest::kExisting, R::kMissingFile},
      {"nodir/x.bi", kWrite, kCreate, R::kMissingFile},
      {"a.bi/x", kRead, OpenRequest::kExisting, R::kMissingDirectory},
      {"a.bi", kWrite, kNew, R::kExists},
      {"sub", kWrite, OpenRequest::kExisting, R::kAccessRefused},
      {"sub", kReadWrite, OpenRequest::kExisting, R::kAccessRefused},
      {"sub", kRead, OpenRequest::kExisting, R::kNone},
      {"sub/", kRead, OpenRequest::kExisting, R::kNone},
      {"a.bi/", kRead, OpenRequest::kExisting, R::kMissingDirectory},
      {"new/", kWrite, kCreate, R::kAccessRefused},
      {"a.bi", kReadWrite, OpenRequest::kExisting, R::kNone},
      {"", kRead, OpenRequest::kExisting, R::kMissingFile},
  };
  // No row that succeeds creates anything, so the rows do not depend on their order. The trailing
  // slash is what separates "a.bi" from "a.bi/": the latter demands a directory and fails on a
  // regular file.
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, OpenReason(c.path, c.access, c.creation)) << c.path;
  EXPECT_EQ(3, NextHandle()) << "nothing is left open";
  EXPECT_EQ(R::kBadName, OpenReason(std::string(4096, 'x'), kRead));
  // The string holds no slash, so it is a single name, and 256 characters are already too many for
  // one.
  EXPECT_EQ(R::kBadName, OpenReason(std::string(256, 'x'), kRead));
}

TEST_F(MemorySystemTest, CreateAndPermissions) {
  Handle handle = OpenAs("new.bi", kWrite, kNew);
  ASSERT_NE(kNoHandle, handle);
  FileStatus status;
  ASSERT_EQ(R::kNone, fs.HandleStatus(handle, &status));
  EXPECT_EQ(FileStatus::kRegular, status.kind);
  EXPECT_FALSE(status.read_only);
  EXPECT_EQ(R::kNone, fs.Close(handle));
  // The names come back sorted, so the new file is expected between the two older entries.
  EXPECT_EQ(std::vector<std::string>({"a.bi", "new.bi", "sub"}), fs.Names("."));
  // Opening an existing file to write leaves its bytes.
  EXPECT_EQ(R::kNone, OpenReason("a.bi", kWrite, kCreate));
  EXPECT_EQ("0123456789", fs.Contents("a.bi"));

  // The owner bits decide; a directory without write bit takes no new name.
  ASSERT_EQ(R::kNone, fs.WriteFile("ro.bi", "r", 0444));
  ASSERT_EQ(R::kNone, fs.Status("ro.bi", &status));
  EXPECT_TRUE(status.read_only);
  EXPECT_EQ(R::kAccessRefused, OpenReason("ro.bi", kWrite));
  EXPECT_EQ(R::kAccessRefused, OpenReason("ro.bi", kReadWrite));
  EXPECT_EQ(R::kNone, OpenReason("ro.bi", kRead));
  // The owner digit 2 is write without read, the reverse of 0444 above, so here it is the reading
  // open that is refused.
  ASSERT_EQ(R::kNone, fs.WriteFile("wo.bi", "w", 0200));
  EXPECT_EQ(R::kAccessRefused, OpenReason("wo.bi", kRead));
  // 0555 leaves read and search but takes away write, so names in the directory can still be
  // looked up while new ones are refused.
  ASSERT_EQ(R::kNone, fs.SetPermissions("sub", 0555));
  EXPECT_EQ(R::kAccessRefused, OpenReason("sub/x.bi", kWrite, kCreate));
  EXPECT_FALSE(fs.Exists("sub/x.bi"));
  // The owner digit 3 is write and search without read: listing needs the read bit, so it fails
  // although paths through the directory would still resolve.
  ASSERT_EQ(R::kNone, fs.SetPermissions("sub", 0311));
  std::vector<std::string> names;
  EXPECT_EQ(R::kAccessRefused, fs.ListDirectory("sub", &names));
}

TEST_F(MemorySystemTest, SetUpCallsFailAsTheSystemWould) {
  // Gives sub an entry, so that removing it in the table below fails for not being empty.
  ASSERT_EQ(R::kNone, fs.MakeDirectory("sub/inner"));
  // The calls run while the array is being filled, from top to bottom, and the loop afterwards
  // only compares the reasons they gave.
  struct Case {
    const char* what;
    R reason;
    R expected;
  } cases[] = {
      {"a file in a missing directory", fs.WriteFile("none/x.bi", ""), R::kMissingFile},
      {"a file in place of a directory", fs.WriteFile("sub", ""), R::kAccessRefused},
      {"a taken directory name", fs.MakeDirectory("a.bi"), R::kExists},
      {"a directory under a file", fs.MakeDirectory("a.bi/d"), R::kMissingDirectory},
      {"a taken link name", fs.MakeSymbolicLink("x", "sub"), R::kExists},
      {"a second name of a directory", fs.MakeHardLink("sub", "hard"), R::kAccessRefused},
      {"a second name of nothing", fs.MakeHardLink("none", "hard"), R::kMissingFile},
      {"a device at a taken name", fs.MakeNullDevice("a.bi"), R::kExists},
      {"permissions of nothing", fs.SetPermissions("none", 0644), R::kMissingFile},
      {"an overlong name", fs.MakeDirectory(std::string(256, 'x')), R::kBadName},
      {"a file removed as a directory", fs.RemoveDirectory("a.bi"), R::kMissingDirectory},
      {"a directory that holds names", fs.RemoveDirectory("sub"), R::kOther},
      {"the current directory", fs.RemoveDirectory("."), R::kSharingConflict},
      {"no directory", fs.RemoveDirectory("none"), R::kMissingFile},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.reason) << c.what;
  // Refused calls must leave no trace: the bytes are unchanged and neither "hard" nor any other
  // new name has appeared.
  EXPECT_EQ("0123456789", fs.Contents("a.bi"));
  EXPECT_EQ(std::vector<std::string>({"a.bi", "sub"}), fs.Names("."));
  // The inner directory has to go first, since only an empty directory can be removed.
  EXPECT_EQ(R::kNone, fs.RemoveDirectory("sub/inner"));
  EXPECT_EQ(R::kNone, fs.RemoveDirectory("sub"));
  EXPECT_EQ(std::vector<std::string>({"a.bi"}), fs.Names("."));
}

TEST_F(MemorySystemTest, ReadWriteAndSeekKeepAnOffsetPerHandle) {
  Handle first = OpenAs("a.bi", kRead);
  Handle second = OpenAs("a.bi", kReadWrite);
  ASSERT_GE(first, 3);
  ASSERT_GT(second, first);
  char buffer[4];
  size_t got = 0;
  EXPECT_EQ(R::kNone, fs.Read(first, buffer, 4, &got));
  EXPECT_EQ("0123", std::string(buffer, got));
  // The second handle still stands at 0, so it overwrites "01" while the first stays at 4 and goes
  // on with "456789".
  EXPECT_EQ(2u, Put(second, "ab"));
  EXPECT_EQ("456789", ReadAll(first));
  EXPECT_EQ(R::kNone, fs.Read(first, buffer, 4, &got));
  EXPECT_EQ(0u, got) << "at the end";
  EXPECT_EQ("ab23456789", fs.Contents("a.bi"));

  // From offset 8 in a ten-byte file, four bytes replace the last two and add two more, giving a
  // length of 12.
  EXPECT_EQ(R::kNone, fs.SeekTo(second, 8));
  EXPECT_EQ(4u, Put(second, "wxyz"));
  EXPECT_EQ("ab234567wxyz", fs.Contents("a.bi"));
  // Seeking past the end changes nothing by itself. The write at 14 makes the length 15 and fills
  // offsets 12 and 13 with NUL, which is why the expected string is built with an explicit length.
  EXPECT_EQ(R::kNone, fs.SeekTo(second, 14));
  EXPECT_EQ(1u, Put(second, "!"));
  EXPECT_EQ(std::string("ab234567wxyz\0\0!", 15), fs.Contents("a.bi")) << "a hole reads as NUL";
  EXPECT_EQ(R::kOther, fs.SeekTo(second, -1));
  EXPECT_EQ(R::kNone, fs.SeekTo(first, 2));
  // Thirteen bytes remain from offset 2; the cut to ten drops the hole and the "!" checked above.
  EXPECT_EQ("234567wxyz", ReadAll(first).substr(0, 10));

  Put(first, "x", R::kAccessRefused);  // opened for reading
  // Truncating through a read-only handle gives a different reason from writing through one, as
  // ftruncate and write do on POSIX.
  EXPECT_EQ(R::kOther, fs.Truncate(first, 0));
  EXPECT_EQ(R::kNone, fs.Truncate(second, 3));
  EXPECT_EQ("ab2", fs.Contents("a.bi"));
  EXPECT_EQ(R::kNone, fs.Truncate(second, 5));
  EXPECT_EQ(std::string("ab2\0\0", 5), fs.Contents("a.bi"));

  // A printer's writes go to the end.
  OpenRequest printer;
  printer.access = kWrite;
  printer.target = OpenRequest::kPrinter;
  Handle appending = kNoHandle;
  ASSERT_EQ(R::kNone, fs.Open("a.bi", printer, &appending));
  // The handle was just opened and never moved, yet the byte lands at offset 5, behind the five
  // bytes already there, instead of over the first.
  EXPECT_EQ(1u, Put(appending, "+"));
  EXPECT_EQ(std::string("ab2\0\0+", 6), fs.Contents("a.bi"));
  for (Handle handle : {first, second, appending}) EXPECT_EQ(R::kNone, fs.Close(handle));
  // A closed number is no longer a descriptor, so closing or reading it again is refused.
  EXPECT_EQ(R::kAccessRefused, fs.Close(first));
  EXPECT_EQ(R::kAccessRefused, fs.Read(first, buffer, 1, &got));
  EXPECT_EQ(3, NextHandle()) << "nothing is left open";
}

TEST_F(MemorySystemTest, LowestFreeHandleIsReused) {
  Handle a = OpenAs("a.bi", kRead);
  Handle b = OpenAs("a.bi", kRead);
  Handle c = OpenAs("a.bi", kRead);
  EXPECT_EQ(3, a);
  EXPECT_EQ(R::kNone, fs.Close(b));
  // Handles 3, 4 and 5 were given out and 4 was closed, so the next open gets 4 again. With all
  // three taken the one after is 6, and `b` is once more valid to close below.
  EXPECT_EQ(b, OpenAs("a.bi", kRead));
  EXPECT_EQ(6, NextHandle());
  fs.Close(a);
  fs.Close(b);
  fs.Close(c);
}

TEST_F(MemorySystemTest, RemoveKeepsAnOpenFileReadable) {
  Handle handle = OpenAs("a.bi", kRead);
  FileStatus before;
  // The identity is taken while the file is still open, to be compared with that of its successor
  // under the same name.
  ASSERT_EQ(R::kNone, fs.HandleStatus(handle, &before));
  EXPECT_EQ(R::kNone, fs.Remove("a.bi"));
  EXPECT_FALSE(fs.Exists("a.bi"));
  EXPECT_EQ(R::kMissingFile, fs.Remove("a.bi"));
  EXPECT_EQ("0123456789", ReadAll(handle));
  EXPECT_EQ(R::kNone, fs.Close(handle));

  // A new file of the name is another file.
  ASSERT_EQ(R::kNone, fs.WriteFile("a.bi", "new"));
  FileStatus after;
  ASSERT_EQ(R::kNone, fs.Status("a.bi", &after));
  // The first file is gone by now, so this also requires that its id is not handed out again.
  EXPECT_NE(before.file_id, after.file_id);

  EXPECT_EQ(R::kAccessRefused, fs.Remove("sub"));
  EXPECT_EQ(R::kMissingFile, fs.Remove("sub/none"));
  // Removing a name changes the directory, so it is the directory's write bit that counts; a.bi
  // itself is still writable.
  ASSERT_EQ(R::kNone, fs.SetPermissions(".", 0555));
  EXPECT_EQ(R::kAccessRefused, fs.Remove("a.bi"));
}

TEST_F(MemorySystemTest, StatusShowsOneFileUnderEveryName) {
  ASSERT_EQ(R::kNone, fs.MakeHardLink("a.bi", "sub/hard.bi"));
  // The link's text is resolved from the directory the link stands in, so "../a.bi" inside sub
  // leads to /work/a.bi.
  ASSERT_EQ(R::kNone, fs.MakeSymbolicLink("../a.bi", "sub/soft.bi"));
  // Same bytes as a.bi but a separate file, which shows that identity does not come from contents.
  ASSERT_EQ(R::kNone, fs.WriteFile("b.bi", "0123456789"));
  FileStatus a, hard, soft, b, open;
  ASSERT_EQ(R::kNone, fs.Status("/work/a.bi", &a));
  ASSERT_EQ(R::kNone, fs.Status("sub/hard.bi", &hard));
  ASSERT_EQ(R::kNone, fs.Status("sub/soft.bi", &soft));
  ASSERT_EQ(R::kNone, fs.Status("b.bi", &b));
  Handle handle = OpenAs("sub/../sub/./soft.bi", kRead);
  ASSERT_GE(handle, 3);
  ASSERT_EQ(R::kNone, fs.HandleStatus(handle, &open));
  fs.Close(handle);
  for (const FileStatus* same : {&hard, &soft, &open}) {
    EXPECT_EQ(a.volume, same->volume);
    EXPECT_EQ(a.file_id, same->file_id);
    EXPECT_EQ(10, same->size);
    EXPECT_EQ(FileStatus::kRegular, same->kind);
    // The two are a.bi and sub/hard.bi; a symbolic link does not add to the count.
    EXPECT_EQ(2u, same->links);
  }
  EXPECT_NE(a.file_id, b.file_id);
  EXPECT_EQ(1u, b.links);

  // The status of the name itself: a link is a link, a hard link is the file.
  FileStatus name;
  ASSERT_EQ(R::kNone, fs.LinkStatus("sub/soft.bi", &name));
  EXPECT_EQ(FileStatus::kSymbolicLink, name.kind);
  EXPECT_NE(a.file_id, name.file_id);
  ASSERT_EQ(R::kNone, fs.LinkStatus("sub/hard.bi", &name));
  EXPECT_EQ(FileStatus::kRegular, name.kind);
  EXPECT_EQ(a.file_id, name.file_id);

  // Writing through one name changes every name; removing one leaves the other.
  handle = OpenAs("sub/hard.bi", kWrite);
  ASSERT_EQ(R::kNone, fs.Truncate(handle, 0));
  Put(handle, "x");
  fs.Close(handle);
  EXPECT_EQ("x", fs.Contents("a.bi"));
  EXPECT_EQ(R::kNone, fs.Remove("a.bi"));
  EXPECT_EQ("x", fs.Contents("sub/hard.bi"));
  EXPECT_FALSE(fs.Exists("sub/soft.bi")) << "a dangling link";

  FileStatus directory;
  ASSERT_EQ(R::kNone, fs.Status("sub", &directory));
  EXPECT_EQ(FileStatus::kDirectory, directory.kind);
  EXPECT_EQ(R::kMissingFile, fs.Status("none", &directory));
  EXPECT_EQ(R::kAccessRefused, fs.HandleStatus(99, &directory));
}

TEST_F(MemorySystemTest, SymbolicLinks) {
  // A link's text is not checked when the link is made, so one may point at nothing, and loop1 can
  // name loop2 before that exists.
  ASSERT_EQ(R::kNone, fs.MakeSymbolicLink("sub", "to_sub"));
  ASSERT_EQ(R::kNone, fs.MakeSymbolicLink("/work/none.bi", "dangling"));
  ASSERT_EQ(R::kNone, fs.MakeSymbolicLink("loop2", "loop1"));
  ASSERT_EQ(R::kNone, fs.MakeSymbolicLink("loop1", "loop2"));

  FileStatus target;
  EXPECT_EQ(R::kMissingFile, fs.Status("dangling", &target));
  EXPECT_EQ(R::kNone, OpenReason("to_sub/made.bi", kWrite, kCreate));
  EXPECT_TRUE(fs.Exists("sub/made.bi"));

  // Creation follows a dangling link, unless it is exclusive or refuses links.
  EXPECT_EQ(R::kExists, OpenReason("dangling", kWrite, kNew));
  // No cycle is involved: kLoop is also the answer when the last component is a link and links are
  // refused, as ELOOP is for O_NOFOLLOW.
  EXPECT_EQ(R::kLoop, OpenReason("dangling", kWrite, kCreate, false));
  EXPECT_FALSE(fs.Exists("none.bi"));
  EXPECT_EQ(R::kNone, OpenReason("dangling", kWrite, kCreate));
  EXPECT_TRUE(fs.Exists("none.bi"));

  FileStatus status;
  EXPECT_EQ(R::kLoop, fs.Status("loop1", &status));
  EXPECT_EQ(R::kNone, fs.LinkStatus("loop1", &status)) << "the name itself is there";
  EXPECT_EQ(R::kNone, fs.LinkStatus("dangling", &status));
  EXPECT_EQ(FileStatus::kSymbolicLink, status.kind);
  EXPECT_EQ(R::kLoop, OpenReason("loop1/x", kRead));
  std::vector<std::string> names;
  EXPECT_EQ(R::kNone, fs.ListDirectory("to_sub", &names));
  EXPECT_EQ(std::vector<std::string>({"made.bi"}), names);

  // Removing a link removes the link, not the file.
  EXPECT_EQ(R::kNone, fs.Remove("to_sub"));
  EXPECT_TRUE(fs.Exists("sub/made.bi"));
}

TEST_F(MemorySystemTest, CurrentDirectoryAndListing) {
  std::string cwd;
  ASSERT_EQ(R::kNone, fs.CurrentDirectory(&cwd));
  EXPECT_EQ("/work", cwd);
  ASSERT_EQ(R::kNone, fs.ChangeDirectory("sub"));
  ASSERT_EQ(R::kNone, fs.CurrentDirectory(&cwd));
  EXPECT_EQ("/work/sub", cwd);
  EXPECT_EQ("0123456789", fs.Contents("../a.bi"));
  // Two steps up from /work/sub reach the root, and the third stays there.
  EXPECT_EQ("0123456789", fs.Contents("../../../work/a.bi")) << "the root is its own parent";
  // Only the question for the current directory fails; once the reason is cleared the same path is
  // reported again.
  fs.SetCurrentDirectoryError(R::kMissingFile);
  EXPECT_EQ(R::kMissingFile, fs.CurrentDirectory(&cwd));
  fs.SetCurrentDirectoryError(R::kNone);
  ASSERT_EQ(R::kNone, fs.CurrentDirectory(&cwd));
  EXPECT_EQ("/work/sub", cwd);

  // Filled beforehand to show that a listing replaces what the vector held instead of adding to
  // it.
  std::vector<std::string> names = {"stale"};
  EXPECT_EQ(R::kNone, fs.ListDirectory("/", &names));
  EXPECT_EQ(std::vector<std::string>({"work"}), names);
  EXPECT_EQ(R::kMissingDirectory, fs.ListDirectory("/work/a.bi", &names));
  EXPECT_EQ(R::kMissingFile, fs.ListDirectory("/none", &names));
  EXPECT_TRUE(names.empty());
}

TEST_F(MemorySystemTest, DirectoryLockIsHeldByOneHandleAtATime) {
  Handle first = kNoHandle;
  Handle second = kNoHandle;
  ASSERT_EQ(R::kNone, fs.LockDirectory(".", &first));
  // "." and "/work" are the same directory, so the lock goes by the directory and not by the path
  // it was asked for with.
  EXPECT_EQ(R::kSharingConflict, fs.LockDirectory("/work", &second));
  EXPECT_EQ(4, NextHandle()) << "the refused lock leaves no handle open";
  EXPECT_EQ(R::kNone, fs.LockDirectory("sub", &second))
      << "another directory has a lock of its own";
  EXPECT_EQ(R::kMissingDirectory, fs.LockDirectory("a.bi", &second));
  fs.Close(first);
  // Closing the handle gave the lock back. The new one takes number 3 again while the lock on sub
  // still holds 4, so the next free number is 5.
  ASSERT_EQ(R::kNone, fs.LockDirectory(".", &first));
  EXPECT_EQ(5, NextHandle()) << "both locks are held";
}

TEST_F(MemorySystemTest, FullDiskStoresWhatFits) {
  fs.SetCapacity(14);  // a.bi holds 10 already
  Handle handle = OpenAs("b.bi", kWrite, kCreate);
  EXPECT_EQ(3u, Put(handle, "abc"));
  // Four bytes of room were left and "abc" took three, so only the "d" is stored and the call
  // still succeeds. The next write finds no room at all and fails.
  EXPECT_EQ(1u, Put(handle, "defg")) << "a short write";
  Put(handle, "h", R::kNoSpace);
  EXPECT_EQ(R::kNone, fs.SeekTo(handle, 0));
  EXPECT_EQ(4u, Put(handle, "WXYZ")) << "overwriting takes no room";
  // Growing counts against the capacity as writing does: five bytes here and ten in a.bi would
  // make 15, one over the limit.
  EXPECT_EQ(R::kNoSpace, fs.Truncate(handle, 5));
  fs.Close(handle);
  EXPECT_EQ("WXYZ", fs.Contents("b.bi"));
}

TEST_F(MemorySystemTest, StandardStreamsAndTheRest) {
  EXPECT_EQ(3u, Put(kStandardOutput, "out"));
  EXPECT_EQ(3u, Put(kStandardError, "err"));
  EXPECT_EQ("out", fs.standard_output());
  EXPECT_EQ("err", fs.standard_error());
  char key[4];
  // Starts at a value no read here could give, so the 0 below proves that the call set it.
  size_t got = 9;
  EXPECT_EQ(R::kNone, fs.Read(kStandardInput, key, 4, &got));
  EXPECT_EQ(0u, got) << "standard input has ended";
  fs.SetStandardInput("yes");
  // Standard input is used up as it is read: "ye" now, then only "s" although four bytes are asked
  // for.
  EXPECT_EQ(R::kNone, fs.Read(kStandardInput, key, 2, &got));
  EXPECT_EQ(2u, got);
  EXPECT_EQ(R::kNone, fs.Read(kStandardInput, key, 4, &got));
  EXPECT_EQ(1u, got);
  EXPECT_EQ(R::kOther, fs.SeekTo(kStandardOutput, 0));

  for (Handle handle : {kStandardInput, kStandardOutput, kStandardError}) {
    EXPECT_FALSE(fs.IsTerminal(handle));
    EXPECT_EQ(0, fs.TerminalWidth(handle));
    EXPECT_EQ(R::kNotATerminal, fs.WaitForKey(handle));
    EXPECT_EQ(R::kNotATerminal, fs.ConfigureSerial(handle, SerialLine()));
  }
  // A number that is not open is refused as such, before the question of a terminal arises.
  EXPECT_EQ(R::kAccessRefused, fs.WaitForKey(42));
  EXPECT_EQ(R::kNone, fs.IgnoreBrokenPipe());
  EXPECT_EQ(R::kNone, fs.SetBreaks(Breaks::kInterrupt));
  EXPECT_EQ(InterruptedBy::kNone, fs.TakeInterruption());
  EXPECT_EQ(R::kNone, fs.RestoreBreaks());
  EXPECT_EQ(R::kNone, fs.RestoreBrokenPipe());
  // An unset variable must leave the caller's string alone, so a default placed there beforehand
  // survives.
  std::string value = "kept";
  EXPECT_FALSE(fs.Environment("LANG", &value));
  EXPECT_EQ("kept", value);

  // The null device takes everything and gives nothing.
  ASSERT_EQ(R::kNone, fs.MakeNullDevice("/null"));
  Handle handle = OpenAs("/null", kReadWrite);
  EXPECT_EQ(5u, Put(handle, "lost!"));
  EXPECT_EQ(R::kNone, fs.Read(handle, key, 4, &got));
  EXPECT_EQ(0u, got);
  FileStatus status;
  ASSERT_EQ(R::kNone, fs.HandleStatus(handle, &status));
  EXPECT_EQ(FileStatus::kCharacterDevice, status.kind);
  fs.Close(handle);
}

}  // namespace
}  // namespace incjoin

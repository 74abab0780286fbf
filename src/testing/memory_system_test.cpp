#include "testing/memory_system.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>

#include <string>
#include <vector>

namespace incjoin {
namespace {

// A file system with a working directory /work holding a.bi and an empty sub/.
class MemorySystemTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, fs.MakeDirectory("/work"));
    ASSERT_EQ(0, fs.MakeDirectory("/work/sub"));
    ASSERT_EQ(0, fs.ChangeDirectory("/work"));
    ASSERT_EQ(0, fs.WriteFile("a.bi", "0123456789"));
  }

  // The whole rest of an open descriptor, read in pieces of `piece` bytes.
  std::string ReadAll(int fd, size_t piece = 3) {
    std::string bytes;
    char buffer[16];
    for (;;) {
      long n = fs.Read(fd, buffer, piece);
      EXPECT_GE(n, 0);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }

  MemorySystem fs;
};

TEST_F(MemorySystemTest, OpenFlags) {
  struct Case {
    const char* path;
    int flags;
    int expected;  // 0: a descriptor, else -errno
  } cases[] = {
      {"missing.bi", O_RDONLY, -ENOENT},
      {"missing.bi", O_WRONLY, -ENOENT},
      {"nodir/x.bi", O_WRONLY | O_CREAT, -ENOENT},
      {"a.bi/x", O_RDONLY, -ENOTDIR},
      {"a.bi", O_WRONLY | O_CREAT | O_EXCL, -EEXIST},
      {"sub", O_WRONLY, -EISDIR},
      {"sub", O_RDWR, -EISDIR},
      {"sub", O_RDONLY, 0},
      {"sub/", O_RDONLY, 0},
      {"a.bi/", O_RDONLY, -ENOTDIR},
      {"new/", O_WRONLY | O_CREAT, -EISDIR},
      {"a.bi", O_RDONLY | O_DIRECTORY, -ENOTDIR},
      {"a.bi", O_RDWR | O_NOCTTY | O_CLOEXEC, 0},
      {"", O_RDONLY, -ENOENT},
  };
  for (const Case& c : cases) {
    int fd = fs.Open(c.path, c.flags, 0666);
    if (c.expected == 0) {
      EXPECT_GE(fd, 3) << c.path;
      EXPECT_EQ(0, fs.Close(fd));
    } else {
      EXPECT_EQ(c.expected, fd) << c.path;
    }
  }
  EXPECT_EQ(0, fs.open_descriptors());
  EXPECT_EQ(-ENAMETOOLONG, fs.Open(std::string(PATH_MAX, 'x'), O_RDONLY, 0));
  EXPECT_EQ(-ENAMETOOLONG, fs.Open(std::string(NAME_MAX + 1, 'x'), O_RDONLY, 0));
}

TEST_F(MemorySystemTest, CreateTruncateAndPermissions) {
  int fd = fs.Open("new.bi", O_WRONLY | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 3);
  FileStatus status;
  ASSERT_EQ(0, fs.FileStat(fd, &status));
  EXPECT_EQ(FileStatus::kRegular, status.kind);
  EXPECT_EQ(0644u, status.permissions) << "0666 under the usual umask";
  EXPECT_EQ(0, fs.Close(fd));
  EXPECT_EQ(std::vector<std::string>({"a.bi", "new.bi", "sub"}), fs.Names("."));

  // O_TRUNC empties only with write access.
  fd = fs.Open("a.bi", O_RDONLY | O_TRUNC, 0);
  EXPECT_EQ(0, fs.Close(fd));
  EXPECT_EQ("0123456789", fs.Contents("a.bi"));
  fd = fs.Open("a.bi", O_WRONLY | O_TRUNC, 0);
  EXPECT_EQ(0, fs.Close(fd));
  EXPECT_EQ("", fs.Contents("a.bi"));

  // The owner bits decide; a directory without write bit takes no new name.
  ASSERT_EQ(0, fs.WriteFile("ro.bi", "r", 0444));
  EXPECT_EQ(-EACCES, fs.Open("ro.bi", O_WRONLY, 0));
  EXPECT_EQ(-EACCES, fs.Open("ro.bi", O_RDWR, 0));
  fd = fs.Open("ro.bi", O_RDONLY, 0);
  EXPECT_GE(fd, 3);
  fs.Close(fd);
  ASSERT_EQ(0, fs.WriteFile("wo.bi", "w", 0200));
  EXPECT_EQ(-EACCES, fs.Open("wo.bi", O_RDONLY, 0));
  ASSERT_EQ(0, fs.SetPermissions("sub", 0555));
  EXPECT_EQ(-EACCES, fs.Open("sub/x.bi", O_WRONLY | O_CREAT, 0666));
  EXPECT_FALSE(fs.Exists("sub/x.bi"));
  ASSERT_EQ(0, fs.SetPermissions("sub", 0311));
  std::vector<std::string> names;
  EXPECT_EQ(-EACCES, fs.ListDirectory("sub", &names));
}

TEST_F(MemorySystemTest, ReadWriteAndSeekKeepAnOffsetPerDescriptor) {
  int first = fs.Open("a.bi", O_RDONLY, 0);
  int second = fs.Open("a.bi", O_RDWR, 0);
  ASSERT_GE(first, 3);
  ASSERT_GT(second, first);
  char buffer[4];
  EXPECT_EQ(4, fs.Read(first, buffer, 4));
  EXPECT_EQ("0123", std::string(buffer, 4));
  EXPECT_EQ(2, fs.Write(second, "ab", 2));
  EXPECT_EQ("456789", ReadAll(first));
  EXPECT_EQ(0, fs.Read(first, buffer, 4)) << "at the end";
  EXPECT_EQ("ab23456789", fs.Contents("a.bi"));

  EXPECT_EQ(8, fs.Seek(second, -2, SEEK_END));
  EXPECT_EQ(4, fs.Write(second, "wxyz", 4));
  EXPECT_EQ("ab234567wxyz", fs.Contents("a.bi"));
  EXPECT_EQ(14, fs.Seek(second, 2, SEEK_CUR));
  EXPECT_EQ(1, fs.Write(second, "!", 1));
  EXPECT_EQ(std::string("ab234567wxyz\0\0!", 15), fs.Contents("a.bi")) << "a hole reads as NUL";
  EXPECT_EQ(-EINVAL, fs.Seek(second, -1, SEEK_SET));
  EXPECT_EQ(2, fs.Seek(first, 2, SEEK_SET));
  EXPECT_EQ("234567wxyz", ReadAll(first).substr(0, 10));

  EXPECT_EQ(-EBADF, fs.Write(first, "x", 1)) << "opened for reading";
  EXPECT_EQ(-EINVAL, fs.Truncate(first, 0));
  EXPECT_EQ(0, fs.Truncate(second, 3));
  EXPECT_EQ("ab2", fs.Contents("a.bi"));
  EXPECT_EQ(0, fs.Truncate(second, 5));
  EXPECT_EQ(std::string("ab2\0\0", 5), fs.Contents("a.bi"));

  int appending = fs.Open("a.bi", O_WRONLY | O_APPEND, 0);
  EXPECT_EQ(1, fs.Write(appending, "+", 1));
  EXPECT_EQ(std::string("ab2\0\0+", 6), fs.Contents("a.bi"));
  for (int fd : {first, second, appending}) EXPECT_EQ(0, fs.Close(fd));
  EXPECT_EQ(-EBADF, fs.Close(first));
  EXPECT_EQ(-EBADF, fs.Read(first, buffer, 1));
  EXPECT_EQ(0, fs.open_descriptors());
}

TEST_F(MemorySystemTest, LowestFreeDescriptorIsReused) {
  int a = fs.Open("a.bi", O_RDONLY, 0);
  int b = fs.Open("a.bi", O_RDONLY, 0);
  int c = fs.Open("a.bi", O_RDONLY, 0);
  EXPECT_EQ(3, a);
  EXPECT_EQ(0, fs.Close(b));
  EXPECT_EQ(b, fs.Open("a.bi", O_RDONLY, 0));
  EXPECT_EQ(3, fs.open_descriptors());
  fs.Close(a);
  fs.Close(b);
  fs.Close(c);
}

TEST_F(MemorySystemTest, UnlinkKeepsAnOpenFileReadable) {
  int fd = fs.Open("a.bi", O_RDONLY, 0);
  FileStatus before;
  ASSERT_EQ(0, fs.FileStat(fd, &before));
  EXPECT_EQ(0, fs.Unlink("a.bi"));
  EXPECT_FALSE(fs.Exists("a.bi"));
  EXPECT_EQ(-ENOENT, fs.Unlink("a.bi"));
  EXPECT_EQ("0123456789", ReadAll(fd));
  EXPECT_EQ(0, fs.Close(fd));

  // A new file of the name is another file.
  ASSERT_EQ(0, fs.WriteFile("a.bi", "new"));
  FileStatus after;
  ASSERT_EQ(0, fs.Stat("a.bi", &after));
  EXPECT_NE(before.inode, after.inode);

  EXPECT_EQ(-EISDIR, fs.Unlink("sub"));
  EXPECT_EQ(-ENOENT, fs.Unlink("sub/none"));
  ASSERT_EQ(0, fs.SetPermissions(".", 0555));
  EXPECT_EQ(-EACCES, fs.Unlink("a.bi"));
}

TEST_F(MemorySystemTest, StatAndFileStatShowOneFileUnderEveryName) {
  ASSERT_EQ(0, fs.MakeHardLink("a.bi", "sub/hard.bi"));
  ASSERT_EQ(0, fs.MakeSymbolicLink("../a.bi", "sub/soft.bi"));
  ASSERT_EQ(0, fs.WriteFile("b.bi", "0123456789"));
  FileStatus a, hard, soft, b, open;
  ASSERT_EQ(0, fs.Stat("/work/a.bi", &a));
  ASSERT_EQ(0, fs.Stat("sub/hard.bi", &hard));
  ASSERT_EQ(0, fs.Stat("sub/soft.bi", &soft));
  ASSERT_EQ(0, fs.Stat("b.bi", &b));
  int fd = fs.Open("sub/../sub/./soft.bi", O_RDONLY, 0);
  ASSERT_GE(fd, 3);
  ASSERT_EQ(0, fs.FileStat(fd, &open));
  fs.Close(fd);
  for (const FileStatus* same : {&hard, &soft, &open}) {
    EXPECT_EQ(a.device, same->device);
    EXPECT_EQ(a.inode, same->inode);
    EXPECT_EQ(10, same->size);
    EXPECT_EQ(FileStatus::kRegular, same->kind);
    EXPECT_EQ(2u, same->links);
  }
  EXPECT_NE(a.inode, b.inode);
  EXPECT_EQ(1u, b.links);

  // The status of the name itself: a link is a link, a hard link is the file.
  FileStatus name;
  ASSERT_EQ(0, fs.LinkStatus("sub/soft.bi", &name));
  EXPECT_EQ(FileStatus::kSymbolicLink, name.kind);
  EXPECT_NE(a.inode, name.inode);
  ASSERT_EQ(0, fs.LinkStatus("sub/hard.bi", &name));
  EXPECT_EQ(FileStatus::kRegular, name.kind);
  EXPECT_EQ(a.inode, name.inode);

  // Writing through one name changes every name; removing one leaves the other.
  fd = fs.Open("sub/hard.bi", O_WRONLY | O_TRUNC, 0);
  fs.Write(fd, "x", 1);
  fs.Close(fd);
  EXPECT_EQ("x", fs.Contents("a.bi"));
  EXPECT_EQ(0, fs.Unlink("a.bi"));
  EXPECT_EQ("x", fs.Contents("sub/hard.bi"));
  EXPECT_FALSE(fs.Exists("sub/soft.bi")) << "a dangling link";

  FileStatus directory;
  ASSERT_EQ(0, fs.Stat("sub", &directory));
  EXPECT_EQ(FileStatus::kDirectory, directory.kind);
  EXPECT_EQ(-ENOENT, fs.Stat("none", &directory));
  EXPECT_EQ(-EBADF, fs.FileStat(99, &directory));
}

TEST_F(MemorySystemTest, SymbolicLinks) {
  ASSERT_EQ(0, fs.MakeSymbolicLink("sub", "to_sub"));
  ASSERT_EQ(0, fs.MakeSymbolicLink("/work/none.bi", "dangling"));
  ASSERT_EQ(0, fs.MakeSymbolicLink("loop2", "loop1"));
  ASSERT_EQ(0, fs.MakeSymbolicLink("loop1", "loop2"));

  FileStatus target;
  EXPECT_EQ(-ENOENT, fs.Stat("dangling", &target));
  int fd = fs.Open("to_sub/made.bi", O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(fd, 3);
  fs.Close(fd);
  EXPECT_TRUE(fs.Exists("sub/made.bi"));

  // Creation follows a dangling link, unless it is exclusive or refuses links.
  EXPECT_EQ(-EEXIST, fs.Open("dangling", O_WRONLY | O_CREAT | O_EXCL, 0666));
  EXPECT_EQ(-ELOOP, fs.Open("dangling", O_WRONLY | O_CREAT | O_NOFOLLOW, 0666));
  EXPECT_FALSE(fs.Exists("none.bi"));
  fd = fs.Open("dangling", O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(fd, 3);
  fs.Close(fd);
  EXPECT_TRUE(fs.Exists("none.bi"));

  FileStatus status;
  EXPECT_EQ(-ELOOP, fs.Stat("loop1", &status));
  EXPECT_EQ(0, fs.LinkStatus("loop1", &status)) << "the name itself is there";
  EXPECT_EQ(0, fs.LinkStatus("dangling", &status));
  EXPECT_EQ(FileStatus::kSymbolicLink, status.kind);
  EXPECT_EQ(-ELOOP, fs.Open("loop1/x", O_RDONLY, 0));
  std::vector<std::string> names;
  EXPECT_EQ(0, fs.ListDirectory("to_sub", &names));
  EXPECT_EQ(std::vector<std::string>({"made.bi"}), names);

  // Removing a link removes the link, not the file.
  EXPECT_EQ(0, fs.Unlink("to_sub"));
  EXPECT_TRUE(fs.Exists("sub/made.bi"));
}

TEST_F(MemorySystemTest, CurrentDirectoryAndListing) {
  std::string cwd;
  ASSERT_EQ(0, fs.CurrentDirectory(&cwd));
  EXPECT_EQ("/work", cwd);
  ASSERT_EQ(0, fs.ChangeDirectory("sub"));
  ASSERT_EQ(0, fs.CurrentDirectory(&cwd));
  EXPECT_EQ("/work/sub", cwd);
  EXPECT_EQ("0123456789", fs.Contents("../a.bi"));
  EXPECT_EQ("0123456789", fs.Contents("../../../work/a.bi")) << "the root is its own parent";
  fs.SetCurrentDirectoryError(ENOENT);
  EXPECT_EQ(-ENOENT, fs.CurrentDirectory(&cwd));

  std::vector<std::string> names = {"stale"};
  EXPECT_EQ(0, fs.ListDirectory("/", &names));
  EXPECT_EQ(std::vector<std::string>({"work"}), names);
  EXPECT_EQ(-ENOTDIR, fs.ListDirectory("/work/a.bi", &names));
  EXPECT_EQ(-ENOENT, fs.ListDirectory("/none", &names));
  EXPECT_TRUE(names.empty());
}

TEST_F(MemorySystemTest, DirectoryLockIsHeldByOneDescriptorAtATime) {
  int first = -1;
  int second = -1;
  ASSERT_EQ(0, fs.LockDirectory(".", &first));
  EXPECT_EQ(-EWOULDBLOCK, fs.LockDirectory("/work", &second));
  EXPECT_EQ(1, fs.open_descriptors());
  EXPECT_EQ(0, fs.LockDirectory("sub", &second)) << "another directory has a lock of its own";
  EXPECT_EQ(-ENOTDIR, fs.LockDirectory("a.bi", &second));
  fs.Close(first);
  ASSERT_EQ(0, fs.LockDirectory(".", &first));
  EXPECT_EQ(2, fs.open_descriptors());
}

TEST_F(MemorySystemTest, FullDiskStoresWhatFits) {
  fs.SetCapacity(14);  // a.bi holds 10 already
  int fd = fs.Open("b.bi", O_WRONLY | O_CREAT, 0666);
  EXPECT_EQ(3, fs.Write(fd, "abc", 3));
  EXPECT_EQ(1, fs.Write(fd, "defg", 4)) << "a short write";
  EXPECT_EQ(-ENOSPC, fs.Write(fd, "h", 1));
  EXPECT_EQ(0, fs.Seek(fd, 0, SEEK_SET));
  EXPECT_EQ(4, fs.Write(fd, "WXYZ", 4)) << "overwriting takes no room";
  EXPECT_EQ(-ENOSPC, fs.Truncate(fd, 5));
  fs.Close(fd);
  EXPECT_EQ("WXYZ", fs.Contents("b.bi"));
}

TEST_F(MemorySystemTest, StandardStreamsAndTheRest) {
  EXPECT_EQ(3, fs.Write(1, "out", 3));
  EXPECT_EQ(3, fs.Write(2, "err", 3));
  EXPECT_EQ("out", fs.standard_output());
  EXPECT_EQ("err", fs.standard_error());
  char key[4];
  EXPECT_EQ(0, fs.Read(0, key, 4)) << "standard input has ended";
  fs.SetStandardInput("yes");
  EXPECT_EQ(2, fs.Read(0, key, 2));
  EXPECT_EQ(1, fs.Read(0, key, 4));
  EXPECT_EQ(-ESPIPE, fs.Seek(1, 0, SEEK_SET));

  for (int fd : {0, 1, 2}) {
    EXPECT_FALSE(fs.IsTerminal(fd));
    EXPECT_EQ(-ENOTTY, fs.TerminalColumns(fd));
    termios settings = {};
    EXPECT_EQ(-ENOTTY, fs.GetTerminal(fd, &settings));
  }
  EXPECT_EQ(-EBADF, fs.TerminalColumns(42));
  struct sigaction previous;
  EXPECT_EQ(0, fs.IgnoreSignal(SIGINT, &previous));
  EXPECT_EQ(0, fs.RestoreSignal(SIGINT, previous));
  EXPECT_EQ(nullptr, fs.Environment("LANG"));
  fs.SetEnvironment("LANG", "C.UTF-8");
  EXPECT_STREQ("C.UTF-8", fs.Environment("LANG"));

  // The null device takes everything and gives nothing.
  ASSERT_EQ(0, fs.MakeNullDevice("/null"));
  int fd = fs.Open("/null", O_RDWR, 0);
  EXPECT_EQ(5, fs.Write(fd, "lost!", 5));
  EXPECT_EQ(0, fs.Read(fd, key, 4));
  FileStatus status;
  ASSERT_EQ(0, fs.FileStat(fd, &status));
  EXPECT_EQ(FileStatus::kCharacterDevice, status.kind);
  fs.Close(fd);
}

}  // namespace
}  // namespace incjoin

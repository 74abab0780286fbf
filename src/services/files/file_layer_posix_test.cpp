#include "services/files/file_layer.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "testing/faulty_system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

// The file layer over the real disk, for what only a POSIX system has: a file system mounted,
// a FIFO. Relative paths lead into a fresh temporary directory.
class FileLayerPosixTest : public testing::Test {
 protected:
  FileLayerPosixTest() : system_(real_), files_(system_, memory_) {
    system_.SetCurrentDirectory(dir_.path());
  }

  TempDir dir_;
  RealSystem real_;
  FaultySystem system_;
  StringMemory memory_;
  FileLayer files_;
};

// Mounts a 16 KB tmpfs, which needs root: the build labels tests named *AsRoot "root".
TEST_F(FileLayerPosixTest, RealFullFileSystemAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root; not running as root";
  ASSERT_EQ(0, mkdir(dir_.At("small").c_str(), 0755)) << strerror(errno);
  if (mount("tmpfs", dir_.At("small").c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "mounting a small tmpfs is not permitted here (" << strerror(errno) << ")";
  }
  int got = RaisedError([&] {
    files_.Open("small/fill.txt", 1, Mode::kOutput);
    for (int i = 0; i < 1000; ++i) files_.WriteLine(1, std::string(98, 'f'));
    files_.Close(1);
  });
  size_t stored = dir_.Read("small/fill.txt").size();
  umount(dir_.At("small").c_str());
  EXPECT_EQ(61, got);
  EXPECT_EQ(nullptr, files_.OpenEntry(1));
  EXPECT_EQ(0, system_.open_descriptors());
  EXPECT_GT(stored, 0u);
  EXPECT_LT(stored, 100000u);
}

// A FIFO is no file the run made: it stays, and nothing waits on it.
TEST_F(FileLayerPosixTest, RunsOwnFileIsNeverAFifo) {
  const std::string own = dir_.At("own.ok");
  ASSERT_EQ(0, mkfifo(own.c_str(), 0644));
  EXPECT_EQ(75, RaisedError([&] { files_.Open("own.ok", 1, Mode::kOutput, FileOwner::kRun); }));
  struct stat fifo;
  ASSERT_EQ(0, lstat(own.c_str(), &fifo));
  EXPECT_TRUE(S_ISFIFO(fifo.st_mode));
  EXPECT_EQ(0, system_.open_descriptors());
}

}  // namespace
}  // namespace incjoin

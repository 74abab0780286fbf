// The Windows system seam itself, on the real system (under wine in the build's tests): the
// devices and drives the system does not have.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "services/system/system.h"
#include "testing/test_support.h"

namespace incjoin {
namespace {

TEST(SystemWindowsTest, DevicesAndDrivesThatAreNotThereAreNoDevice) {
  ASSERT_EQ(static_cast<UINT>(DRIVE_NO_ROOT_DIR), ::GetDriveTypeW(L"Q:\\"))
      << "the test takes Q: for a drive the system does not have";
  TempDir dir;
  RealSystem system;
  OpenRequest read;
  OpenRequest create;
  create.access = OpenRequest::kWrite;
  create.creation = OpenRequest::kCreateIfMissing;
  struct Case {
    std::string path;
    SystemReason reason;
  };
  // Under wine COM9 and LPT7 lead into the build directory, to names where nothing stands; AUX
  // is COM1, which leads there too.
  const Case cases[] = {
      {"Q:\\GAME.BI", SystemReason::kNoDevice},
      {"\\\\?\\Q:\\GAME.BI", SystemReason::kNoDevice},
      {"q:/sub/game.bi", SystemReason::kNoDevice},
      {"\\\\.\\COM9", SystemReason::kNoDevice},
      {"\\\\.\\LPT7", SystemReason::kNoDevice},
      {"\\\\.\\AUX", SystemReason::kNoDevice},
      // A name that is not there on a drive that is stays a missing file or directory.
      {dir.At("missing.bi"), SystemReason::kMissingFile},
      {dir.At("gone/missing.bi"), SystemReason::kMissingDirectory},
  };
  for (const Case& c : cases) {
    for (const OpenRequest& request : {read, create}) {
      if (c.reason != SystemReason::kNoDevice && request.creation != OpenRequest::kExisting) {
        continue;
      }
      Handle handle = kNoHandle;
      EXPECT_EQ(c.reason, system.Open(c.path, request, &handle)) << c.path;
      if (handle != kNoHandle) system.Close(handle);
    }
    FileStatus status;
    if (c.path.compare(0, 4, "\\\\.\\") != 0) {
      EXPECT_EQ(c.reason, system.Status(c.path, &status)) << c.path;
    }
  }
  EXPECT_FALSE(dir.Exists("missing.bi"));
}

}  // namespace
}  // namespace incjoin

#include "services/files/staged_files.h"

#include <gtest/gtest.h>

#include <string>

#include "services/errors/fatal_error.h"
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

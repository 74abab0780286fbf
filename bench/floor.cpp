// The floor of a merge: the block transfers of a run, with no work on the lines.
//
// Reads each include file named on the command line in blocks of 512 bytes and
// sends the given share of its bytes to a spill file and the rest to the output,
// each through a block of 512 bytes; opens the spill file anew for each include
// as the tool does; prints four console items per include; then copies the spill
// file to the output in blocks of 512 bytes and deletes it.
//
//   floor SHARE OUTPUT INCLUDE...   (SHARE: the deferred bytes' share, 0 to 1)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBlock = 512;

struct Writer {
  int fd = -1;
  char block[kBlock];
  size_t waiting = 0;

  void Put(const char* bytes, size_t size) {
    while (size > 0) {
      if (waiting == kBlock) Flush();
      size_t part = size < kBlock - waiting ? size : kBlock - waiting;
      std::memcpy(block + waiting, bytes, part);
      waiting += part;
      bytes += part;
      size -= part;
    }
  }
  void Flush() {
    if (waiting > 0 && write(fd, block, waiting) != static_cast<ssize_t>(waiting)) std::exit(2);
    waiting = 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: floor SHARE OUTPUT INCLUDE...\n");
    return 1;
  }
  const double share = std::atof(argv[1]);
  Writer output;
  output.fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const char* spill_name = "floor.spill";
  Writer spill;
  char in[kBlock];
  for (int i = 3; i < argc; ++i) {
    char line[256];
    int length = std::snprintf(line, sizeof line, "Busy merging %s... ", argv[i]);
    for (int item = 0; item < 4; ++item) {
      if (write(1, line, static_cast<size_t>(length)) < 0) return 2;
    }
    int include = open(argv[i], O_RDONLY);
    spill.fd = open(spill_name, O_WRONLY | O_CREAT | (i == 3 ? O_TRUNC : O_APPEND), 0666);
    if (include < 0 || spill.fd < 0 || output.fd < 0) return 2;
    ssize_t got;
    while ((got = read(include, in, kBlock)) > 0) {
      size_t deferred = static_cast<size_t>(static_cast<double>(got) * share);
      output.Put(in, static_cast<size_t>(got) - deferred);
      spill.Put(in, deferred);
    }
    spill.Flush();
    close(spill.fd);
    close(include);
  }
  int copy = open(spill_name, O_RDONLY);
  ssize_t got;
  while ((got = read(copy, in, kBlock)) > 0) output.Put(in, static_cast<size_t>(got));
  close(copy);
  unlink(spill_name);
  output.Flush();
  close(output.fd);
  return 0;
}

#include "services/files/open_file.h"

#include "services/run/fatal_error.h"

namespace incjoin {

bool FileKind::AtEnd(OpenFile&) { Lacks(); }
int64_t FileKind::Length(OpenFile&) { Lacks(); }
size_t FileKind::Fill(OpenFile&) { Lacks(); }
bool FileKind::WriteOut(OpenFile&, const unsigned char*, size_t) { Lacks(); }
void FileKind::WriteLine(OpenFile&, std::string_view) { Lacks(); }
void FileKind::Close(OpenFile&) {}

void FileKind::Lacks() const { RaiseError(missing_error_); }

}  // namespace incjoin

namespace incjoin {

bool RefillBlock(OpenFile& file) {
  size_t got = file.kind->Fill(file);
  if (got == 0) {
    file.end_of_data = true;
    return false;
  }
  file.held = got;
  file.consumed = 0;
  return true;
}

}  // namespace incjoin

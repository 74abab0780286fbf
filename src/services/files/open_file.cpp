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

bool TakeByte(OpenFile& file, unsigned char* byte) {
  if (file.end_of_data) return false;
  if (file.consumed == file.held) {
    size_t got = file.kind->Fill(file);
    if (got == 0) {
      file.end_of_data = true;
      return false;
    }
    file.held = got;
    file.consumed = 0;
  }
  unsigned char next = file.block[file.consumed];
  if (next == kEndOfFileMarker && !file.marker_is_data) {
    file.end_of_data = true;  // the marker is not consumed
    return false;
  }
  ++file.consumed;
  *byte = next;
  return true;
}

bool BlockAtEnd(OpenFile& file) {
  unsigned char byte;
  if (!TakeByte(file, &byte)) return true;
  GiveBack(file);
  return false;
}

}  // namespace incjoin

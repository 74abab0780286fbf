// Path bytes as the UTF-16 names the Windows system takes, and back.
//
// A path the tool is given is bytes: from a control file written on DOS (code page 437) or
// today (UTF-8), or put together from both, as when an old control file's names follow a
// current directory the system reported. So each component (the bytes between "\" or "/",
// which never occur inside a UTF-8 sequence and are the same in code page 437) is decoded on
// its own: as UTF-8 when all its bytes form valid UTF-8, otherwise byte by byte as code page
// 437. A name whose code page 437 bytes happen to form valid UTF-8 (rare in real names: it
// takes a box-drawing or accented capital followed by the right symbol) is read as UTF-8.
//
// Names the system reports (the current directory, directory listings) become UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace incjoin {

/// The UTF-16 form of path `bytes`, each component as UTF-8 when it is valid UTF-8, else as
/// code page 437 (bytes below 0x80 as ASCII). Separators are kept as they stand.
std::u16string WideName(std::string_view bytes);

/// The UTF-8 bytes of a name the system reports. An unpaired surrogate (which Windows names
/// may hold) becomes U+FFFD, so such a name cannot be opened by the bytes it is shown as.
std::string NameBytes(std::u16string_view name);

/// The text of a symbolic link or a junction from the reparse data the system reports for it
/// (FSCTL_GET_REPARSE_POINT): its print name, or where that is empty its substitute name
/// without the system's \??\ (\??\UNC\server as \\server), in UTF-8; a relative
/// link's text as it was stored. False for another kind of reparse point, and for data whose
/// names do not lie within it.
bool LinkTextOfReparseData(std::string_view data, std::string* text);

/// Whether `bytes` are valid UTF-8: no stray continuation byte, no overlong form, no
/// surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

}  // namespace incjoin

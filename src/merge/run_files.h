// The names of the files a run reads and makes for itself, each in the current directory.
#pragma once

namespace incjoin {

/// The control file, unless -f names another.
inline constexpr char kControlFileName[] = "incJoin.dat";
/// The spill file, which holds the deferred lines until the end.
inline constexpr char kSpillFileName[] = "merging.ok";
/// A modern merge's other section files beside it (see ComposeModern): the declarations, the
/// procedures, a conditional region while it is read, the comment lines held until the unit
/// below them is read, and the pieces of a checking region split by section (declarations,
/// statements, procedures).
inline constexpr char kDeclarationsFileName[] = "merging.dcl";
inline constexpr char kProceduresFileName[] = "merging.prc";
inline constexpr char kRegionFileName[] = "merging.rgn";
inline constexpr char kHeldFileName[] = "merging.cmt";
inline constexpr const char* kPieceFileNames[] = {"merging.ckd", "merging.cks", "merging.ckp"};

}  // namespace incjoin

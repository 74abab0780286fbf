// What a run is asked to do: the one copy of the settings that the command line makes, the
// tool starts the run with, and the merge goes by.
#pragma once

#include <string>
#include <vector>

#include "merge/named_files.h"

namespace incjoin {

/// The kind of system the tool is built for, whose ways the command line and the text it prints
/// for people and programs follow.
enum class Host {
  /// "/" between names, lines that end in LF.
  kPosix,
  /// "\" between names, lines that end in CR LF as the progress lines do, "/?" for help, the
  /// system's own devices and signals.
  kWindows,
};

/// The end of each line of the text printed for people and programs on `host`.
inline const char* LineEndOf(Host host) { return host == Host::kWindows ? "\r\n" : "\n"; }

/// The separator between the names of the paths printed on `host`.
inline char NameSeparatorOf(Host host) { return host == Host::kWindows ? '\\' : '/'; }

/// What the command line changes about a run; the defaults are the run as it has always been.
/// The tool and the merge are told the one copy.
struct RunOptions {
  /// The system whose ways the paths and lines printed follow.
  Host host = Host::kPosix;
  /// The directories of -C, each entered from the one before, once break keys and signals are
  /// taken and before any file is opened.
  std::vector<std::string> directories;
  /// A lone LF ends a line of every file read (files with Unix line ends).
  bool line_feed_ends_lines = false;
  /// A failed run on a terminal waits for a key before it ends.
  bool exit_prompt = true;
  /// The units of today's BASIC are kept whole (blocks, regions, procedures), sorted into three
  /// sections, and $INCLUDE lines expanded.
  bool modern = false;
  /// No progress lines.
  bool quiet = false;
  /// The control file in place of incJoin.dat (empty: incJoin.dat); it is never created or
  /// deleted.
  std::string control_file;
  /// The output is written under a temporary name and takes the place of the old one only when
  /// the run completes and the bytes differ (--atomic).
  bool atomic = false;
  /// The merge is compared with the output, and nothing in the folder changes (--check).
  bool check = false;
  /// The files a merge would read are printed, and nothing is written (--list).
  bool list = false;
  /// After a completed run, the make rule of the files it read goes to this file (--depfile).
  std::string depfile;
  /// The output and the files to merge, when the command line names them (-o): no control file
  /// is read, made or deleted then.
  NamedFiles named;
  /// Every line goes through the merge code's operations one at a time instead of being passed
  /// from block to block: the plain form of the run, which tests hold the other to.
  bool line_by_line = false;

  /// Whether the control file is only read: never made, never deleted (-f, --atomic, --check,
  /// --list).
  bool KeepsControlFile() const { return !control_file.empty() || atomic || check || list; }
  /// Whether the progress lines are left out: --quiet, and a run whose answer is something
  /// else (--list's listing, --check's status and line).
  bool Quiet() const { return quiet || list || check; }
};

}  // namespace incjoin

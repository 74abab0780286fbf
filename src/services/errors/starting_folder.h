// The folder the tool was started in, which every path it prints is seen from.
//
// -C moves the run to another folder, and the paths of the control file and of the command
// line are taken from there. Build tools and editors stay in the folder they started the tool
// in, so a path the tool prints (on standard error, in a listing, in a depfile) is shown as seen
// from that folder: a relative path gets the way from it to the working folder in front
// ("lib/screen.bi"), and once a -C was absolute every path is. A symbolic link on the way leads
// elsewhere than its text: the ".." after it is the parent of where the link leads, so a path
// that would be taken out against the way by its text is given from the system's own folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/system/system.h"

#include "services/text/ascii.h"

namespace incjoin {

/// The way from the folder the tool was started in to the folder the run works in.
class StartingFolder {
 public:
  /// The run works where it was started, on the system whose separator is `separator`, which
  /// is put between the names the way adds. The folders of -C are the system's own paths and
  /// follow its rules: on POSIX systems ('/') only "/" separates their names and a path is
  /// absolute when it begins with it; on Windows ('\\') "\\" separates too, and a drive letter
  /// with its colon or a server's "\\\\" begins a root. The paths the run uses are read as the
  /// control file's, "\\" between their names on every system.
  explicit StartingFolder(char separator = '/') : separator_(separator) {}

  /// The run moves on to `directory`, absolute or relative to where it worked before (-C).
  void Enter(std::string_view directory);
  /// Makes each of `directories` in turn the current folder of `system` (-C), each from the one
  /// before, and enters it; asks the system for its current folder before the first and after
  /// the last, for Arrived (nothing at all is asked without `directories`). kNone, or the reason
  /// the first folder that could not be entered gave, `*failed` then its index in `directories`
  /// and the way the one to the folder before it.
  SystemReason Move(System& system, const std::vector<std::string>& directories, size_t* failed);
  /// The run was started in the folder `started` ("" when unknown) and has arrived in `working`,
  /// both absolute as the system reports its current folder, which on POSIX systems has no
  /// symbolic link on it. Where the way's text after `started`, "." and ".." taken out, is not
  /// `working`, a link on the way leads elsewhere: a path whose ".." would go against a name of
  /// the way is then shown absolute, from `working`, where a ".." can be taken out by its text.
  void Arrived(std::string_view started, std::string_view working);
  /// Whether the way leads anywhere: "." and "" lead nowhere.
  bool moved() const { return !root_.empty() || !names_.empty(); }
  /// Paths for which `test` is true name the same thing from every folder (the devices): Named
  /// gives them as they are.
  using SameFromEveryFolder = bool (*)(std::string_view path);
  void SetSameFromEveryFolder(SameFromEveryFolder test) { same_everywhere_ = test; }

  /// `path`, as the run uses it in its working folder, as the user named it from the starting
  /// folder: a relative path with the way in front, as it is otherwise ("" stays "", and so does
  /// a path SetSameFromEveryFolder's test is true of).
  std::string Named(std::string_view path) const;
  /// `listed`, a path as a listing prints it (names alone, or ".." at its start, or absolute),
  /// in the same form seen from the starting folder: the way in front, and the ".." of its start
  /// taken out against the way's names where they can go.
  std::string Listed(std::string_view listed) const;

 private:
  /// Whether the system's rules for a folder of -C are those of Windows.
  bool windows() const { return separator_ == '\\'; }
  /// Whether `c` separates the names of a folder of -C on this system.
  bool SeparatesWay(char c) const;
  /// The root that `folder`, a folder of the system, begins with in `*root` ("" for a relative
  /// one), and where its names begin.
  size_t RootOf(std::string_view folder, std::string* root) const;
  /// The names of `path` between separators (the system's for a folder of -C, with `way`; "/"
  /// and "\\" otherwise) appended to `names` as AddName appends them.
  void AddNames(std::string_view path, bool resolve, bool way, const std::string& root,
                std::vector<std::string>* names) const;
  /// `name` appended to `names`, "" and "." left out; with `resolve`, a ".." takes the name
  /// before it away where there is one, and goes where `root` ends in a separator.
  void AddName(std::string_view name, bool resolve, const std::string& root,
               std::vector<std::string>* names) const;
  /// `root` and `names` joined into one path.
  std::string Joined(const std::string& root, const std::vector<std::string>& names) const;
  /// Whether `path`, after the way, has a ".." that its text would take out against a name
  /// before it while a link on the way makes that untrue.
  bool GoesUpByText(std::string_view path) const;

  /// The separator between names.
  char separator_;
  /// The start of an absolute way ("/", "C:\", "\\" of a server's path, or "D:" for drive D's
  /// current folder); empty for a way relative to the starting folder.
  std::string root_;
  /// The names of the way after its root, ".." among them, as entered.
  std::vector<std::string> names_;
  /// The system's own folder the way leads to, when the way's text leads elsewhere; "" when it
  /// leads there, or where it leads is unknown.
  std::string working_;
  /// See SetSameFromEveryFolder (nullptr: none).
  SameFromEveryFolder same_everywhere_ = nullptr;
};

}  // namespace incjoin

// Names in any letter case end to end: projects copied from DOS (upper-case
// names) or cloned with mixed-case names, merged by control files that spell
// the names in another case, on this case-sensitive file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "tests/e2e/process.h"

namespace incjoin {
namespace {

// Lines joined with CR LF after each.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  // The last line gets its CR LF too, so Lines({"DIM a"}) is seven bytes long; an empty list gives
  // an empty string.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Writes each file below `dir`, making the directories on its path ("/" separates).
void Plant(const TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) {
    // For a name without "/" the parent is the test directory itself, which already stands, so
    // nothing is made. "Sub/Keys.Bi" makes Sub first. A failure throws and so fails the test.
    std::filesystem::create_directories(std::filesystem::path(dir.At(name)).parent_path());
    dir.Write(name, bytes);
  }
}

// Every entry below `dir`, relative to it, "/" between components.
std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  // Directories are listed as well as files: a lone SUB/KEYS.BI gives both "SUB" and
  // "SUB/KEYS.BI". A directory made by mistake in another letter case therefore shows up in a
  // comparison.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
  }
  // The iterator's order is unspecified; sorted, two listings can be compared with ==. Expected
  // lists must be in the same byte order, where capitals come before small letters.
  std::sort(names.begin(), names.end());
  return names;
}

// The DECLARE line goes straight to the output, while the DIM SHARED line is deferred through the
// spill file, so one include exercises both ways.
const std::string kMouse = Lines({"DECLARE SUB MouseShow ()", "DIM SHARED mouseX AS INTEGER"});
const std::string kKeys = Lines({"CONST KEYESC = 27", "COMMON SHARED lastKey AS INTEGER"});
const std::string kPlayer = Lines({"TYPE Module", "  rows AS INTEGER", "END TYPE"});

// One project in two spellings: the files as the control file names them, and as they lie
// on disk. The merge must give the same bytes both ways.
TEST(LetterCaseTest, TreesInOtherCasesMergeAsWithExactNames) {
  struct Case {
    const char* what;
    std::string control;
    std::map<std::string, std::string> exact;    // the files spelled as the control file does
    std::map<std::string, std::string> on_disk;  // the same files in other letter cases
    const char* output;                          // where the merge lands on disk
  };
  // In each row `exact` and `on_disk` hold the same files under differently spelled names. The
  // control file's bytes are left empty here and filled in by the loop below, so that both trees
  // get the same text.
  const Case cases[] = {
      {"upper-case tree, mixed-case control file",
       Lines({"outf=all.bi", "file=mouse.bi", "file=Sub\\Keys.Bi"}),
       {{"incJoin.dat", ""}, {"mouse.bi", kMouse}, {"Sub/Keys.Bi", kKeys}},
       {{"INCJOIN.DAT", ""}, {"MOUSE.BI", kMouse}, {"SUB/KEYS.BI", kKeys}},
       "all.bi"},
      {"lower-case tree, upper-case control file",
       Lines({"outf=ALL.BI", "file=MOUSE.BI", "file=SUB\\KEYS.BI"}),
       {{"incJoin.dat", ""}, {"MOUSE.BI", kMouse}, {"SUB/KEYS.BI", kKeys}},
       {{"incjoin.dat", ""}, {"mouse.bi", kMouse}, {"sub/keys.bi", kKeys}},
       "ALL.BI"},
      {"directories in another case, the output into one",
       Lines({"outf=OUT\\All.bi", "file=LIB\\AUDIO\\MODPLAYER.BI"}),
       {{"incJoin.dat", ""}, {"LIB/AUDIO/MODPLAYER.BI", kPlayer}, {"OUT/.keep", ""}},
       {{"incJoin.dat", ""}, {"Lib/Audio/ModPlayer.bi", kPlayer}, {"out/.keep", ""}},
       "out/All.bi"},
  };
  for (const Case& c : cases) {
    TempDir exact;
    TempDir other;
    // Copies, because the cases are const and the control text still has to be put in.
    std::map<std::string, std::string> exact_files = c.exact;
    std::map<std::string, std::string> other_files = c.on_disk;
    // The entry of the control file, in whatever case, holds the control text.
    for (auto* files : {&exact_files, &other_files}) {
      for (auto& [name, bytes] : *files) {
        // Only these three spellings are recognised. A new case that spells the control file
        // otherwise must be added here, or its run starts with an empty control file.
        if (name == "INCJOIN.DAT" || name == "incjoin.dat" || name == "incJoin.dat") {
          bytes = c.control;
        }
      }
    }
    Plant(exact, exact_files);
    Plant(other, other_files);
    // Listed before the run, so that whatever the run adds or removes shows against it.
    std::vector<std::string> before = Entries(other);

    ToolRun reference = RunInDirectory(exact.path());
    // Stops the test at once, since a failed reference run leaves nothing to compare with.
    ASSERT_EQ(0, reference.status) << c.what << "\n" << reference.output;
    ToolRun run = RunInDirectory(other.path());
    EXPECT_EQ(0, run.status) << c.what << "\n" << run.output;
    // Equal console output also means that paths are printed as the control file spells them:
    // names taken from the disk would differ between the two trees.
    EXPECT_EQ(reference.output, run.output) << c.what;
    EXPECT_EQ("", run.errors) << c.what;
    std::vector<std::string> after = Entries(other);
    // The output is the one new entry: no second control file, no spill file left.
    std::vector<std::string> expected = before;
    // In the third case OUT\All.bi lands as out/All.bi: the existing directory is used under its
    // own name, and the new file takes the control file's spelling. A second directory OUT would
    // be one entry too many.
    expected.push_back(c.output);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, after) << c.what;
    std::string exact_output;
    // The reference output is found by elimination, as the entry that is neither planted nor a
    // directory: in the third case LIB, LIB/AUDIO and OUT are skipped and OUT/All.bi is left. If
    // there were none, exact_output would stay empty.
    for (const std::string& name : Entries(exact)) {
      if (exact_files.count(name) == 0 && !std::filesystem::is_directory(exact.At(name))) {
        exact_output = exact.Read(name);
      }
    }
    EXPECT_EQ(exact_output, other.Read(c.output)) << c.what;
    for (const auto& [name, bytes] : other_files) {
      // The control file is told apart by its bytes; the other planted files must come through the
      // merge unchanged.
      if (bytes != c.control) {
        EXPECT_EQ(bytes, other.Read(name)) << c.what << ": " << name;
      }
    }
  }
}

TEST(LetterCaseTest, SeveralCandidatesAndNoneExact) {
  TempDir dir;
  // MOUSE.BI differs from both names only in case and equals neither. The two files have different
  // contents, so the checks at the end would notice if one were overwritten with the other.
  Plant(dir, {{"incJoin.dat", Lines({"outf=all.bi", "file=MOUSE.BI"})},
              {"Mouse.bi", kMouse},
              {"mouse.BI", kKeys}});
  ToolRun run = RunInDirectory(dir.path());
  EXPECT_EQ(53, run.status);
  EXPECT_NE(std::string::npos, run.output.find("\r\nFile not found in module INCJOIN"));
  // The report goes to standard output and this explanation to standard error, with the candidates
  // in byte order ("M" before "m").
  EXPECT_NE(std::string::npos,
            run.errors.find("incjoin: 'MOUSE.BI' matches several names in another letter case: "
                            "'Mouse.bi', 'mouse.BI'; none is taken\n"))
      << run.errors;
  EXPECT_EQ(kMouse, dir.Read("Mouse.bi"));
  EXPECT_EQ(kKeys, dir.Read("mouse.BI"));
}

TEST(LetterCaseTest, TheExactSpellingComesFirst) {
  TempDir dir;
  // Both the control file and the include have rivals in other cases. The exact names must win
  // without a message, and the contents tell which file was read: kKeys has the CONST line, kMouse
  // the word "Mouse", and INCJOIN.DAT would write wrong.bi.
  Plant(dir, {{"incJoin.dat", Lines({"outf=all.bi", "file=Keys.bi"})},
              {"INCJOIN.DAT", Lines({"outf=wrong.bi", "file=KEYS.BI"})},
              {"KEYS.BI", kMouse},
              {"Keys.bi", kKeys},
              {"keys.bi", kPlayer}});
  ToolRun run = RunInDirectory(dir.path());
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_EQ("", run.errors);
  EXPECT_NE(std::string::npos, dir.Read("all.bi").find("CONST KEYESC = 27\r\n"));
  EXPECT_EQ(std::string::npos, dir.Read("all.bi").find("Mouse"));
  EXPECT_FALSE(dir.Exists("wrong.bi"));
}

TEST(LetterCaseTest, TheOutputReplacesTheEntryOfAnotherCase) {
  TempDir dir;
  Plant(dir, {{"incJoin.dat", Lines({"outf=all.bi", "file=mouse.bi"})},
              {"ALL.BI", std::string(5000, 'o')},
              {"mouse.bi", kMouse}});
  ToolRun run = RunInDirectory(dir.path());
  EXPECT_EQ(0, run.status) << run.output;
  EXPECT_FALSE(dir.Exists("all.bi"));
  // The entry on disk keeps its name ALL.BI, while the header, at the very start, shows the
  // control file's all.bi.
  EXPECT_EQ(0u, dir.Read("ALL.BI").find("'\r\n' all.bi\r\n"));
  EXPECT_EQ(std::string::npos, dir.Read("ALL.BI").find("ooo"));
  EXPECT_EQ((std::vector<std::string>{"ALL.BI", "incJoin.dat", "mouse.bi"}), Entries(dir));
}

TEST(LetterCaseTest, AStaleSpillFileInCapitalsIsEmptiedUsedAndDeleted) {
  TempDir dir;
  Plant(dir, {{"incJoin.dat", Lines({"outf=out.bi", "file=a.bi", "file=b.bi"})},
              {"MERGING.OK", Lines({"STALE LINE FROM AN EARLIER RUN"})},
              {"a.bi", Lines({"DIM a"})},
              {"b.bi", Lines({"CONST B = 2", "DIM b"})}});
  ToolRun run = RunInDirectory(dir.path());
  EXPECT_EQ(0, run.status) << run.output;
  std::string merged = dir.Read("out.bi");
  EXPECT_EQ(std::string::npos, merged.find("STALE"));
  // CONST B is written at once and both DIM lines are deferred, so a.bi's DIM comes after b.bi's
  // CONST. The deferred lines keep the order of the includes.
  EXPECT_NE(std::string::npos, merged.find("CONST B = 2\r\n\r\nDIM a\r\nDIM b\r\n"));
  EXPECT_EQ((std::vector<std::string>{"a.bi", "b.bi", "incJoin.dat", "out.bi"}), Entries(dir));
}

TEST(LetterCaseTest, AnOutputThatNamesAnIncludeThroughCaseChangesNothing) {
  struct Case {
    const char* output;
    const char* include;
  };
  // The pairs differ in case, in separator, or in a detour: Sub/../MOUSE.bi and .\mouse.BI both
  // lead to mouse.bi.
  const Case cases[] = {
      {"MOUSE.BI", "mouse.bi"},
      {"mouse.bi", "Mouse.Bi"},
      {"SUB\\keys.BI", "sub/KEYS.bi"},
      {"Sub/../MOUSE.bi", ".\\mouse.BI"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // z.bi does not exist and is listed first. Error 55 instead of 53 therefore shows that the
    // clash is found before any include is opened.
    Plant(dir, {{"incJoin.dat", Lines({std::string("outf=") + c.output, "file=z.bi",
                                       std::string("file=") + c.include})},
                {"mouse.bi", kMouse},
                {"sub/keys.bi", kKeys}});
    std::vector<std::string> before = Entries(dir);
    ToolRun run = RunInDirectory(dir.path());
    EXPECT_EQ(55, run.status) << c.output;
    // Position 0 means that no progress line came before the report.
    EXPECT_EQ(0u, run.output.find("\r\nFile already open in module INCJOIN")) << c.output;
    EXPECT_EQ(before, Entries(dir)) << c.output;
    EXPECT_EQ(kMouse, dir.Read("mouse.bi")) << c.output;
    EXPECT_EQ(kKeys, dir.Read("sub/keys.bi")) << c.output;
  }
}

// A library of the size real projects have: mixed-case folders and names, listed by an
// old control file in capitals with backslashes, or in lower case; both merge to the bytes
// the exact names give.
TEST(LetterCaseTest, ARealLibraryListedInCapitalsOrLowerCase) {
  const char* folders[] = {"Audio", "Gfx/Sprites", "Gfx/Fonts", "Core", "Input/KeyMaps", "Net"};
  const char* stems[] = {"ModPlayer", "SpriteSheet", "BitFont", "Common", "KeyCodes", "Socket"};
  std::map<std::string, std::string> library;
  std::vector<std::string> names;
  // Folder and stem share the index i % 6, and every third name ends in .BI: 3 gives
  // Core/Common3.BI, 7 gives Gfx/Sprites/SpriteSheet7.bi. The number keeps the names distinct even
  // when case is ignored, so no lookup is ambiguous.
  for (int i = 0; i < 30; ++i) {
    std::string stem = std::string(stems[i % 6]) + std::to_string(i);
    std::string name = std::string(folders[i % 6]) + "/" + stem + (i % 3 == 0 ? ".BI" : ".bi");
    std::vector<std::string> lines = {
        "' " + stem + " - generated part of the library",
        "DECLARE SUB " + stem + "Init ()",
        "DECLARE FUNCTION " + stem + "Count% (which AS INTEGER)",
        "CONST " + stem + "Max = " + std::to_string(10 * i + 3),
        "TYPE " + stem + "Rec",
        "  id AS INTEGER",
        "  label AS STRING * 12",
        "END TYPE",
        "DIM SHARED " + stem + "Table(" + std::to_string(i + 1) + ") AS " + stem + "Rec",
        "COMMON SHARED " + stem + "Ready AS INTEGER",
        "DEFINT A-Z",
    };
    // Adds none to three lines, whose names recur from file to file: file 7 gets extra0, extra1
    // and extra2.
    for (int k = 0; k < i % 4; ++k) lines.push_back("DIM SHARED extra" + std::to_string(k));
    library[name] = Lines(lines);
    names.push_back(name);
  }

  // Builds the control text with every include path respelled: Gfx/Sprites/SpriteSheet7.bi becomes
  // GFX\SPRITES\SPRITESHEET7.BI for (true, '\\'). The outf line stays as it is, because the path
  // stands in the output's header and the merged files must be equal byte for byte.
  auto control = [&](bool upper, char separator) {
    std::vector<std::string> lines = {"' the library", "outf=LIBRARY.BI"};
    // By value, since the loop below changes the characters and `names` is needed again for the
    // other variants.
    for (std::string name : names) {
      for (char& ch : name) {
        if (ch == '/') ch = separator;
        if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
        if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
      }
      lines.push_back("file=" + name);
    }
    return Lines(lines);
  };

  TempDir exact;
  Plant(exact, library);
  // The exact run names every file as it lies on disk.
  std::string exact_control = "' the library\r\noutf=LIBRARY.BI\r\n";
  for (const std::string& name : names) exact_control += "file=" + name + "\r\n";
  exact.Write("incJoin.dat", exact_control);
  ToolRun reference = RunInDirectory(exact.path());
  ASSERT_EQ(0, reference.status) << reference.output;
  std::string merged = exact.Read("LIBRARY.BI");
  // Guards against two nearly empty outputs passing as equal.
  ASSERT_GT(merged.size(), 8000u);

  struct Variant {
    const char* control_name;
    bool upper;
    char separator;
  };
  // The control file's own name is in another case as well, so no variant finds incJoin.dat by its
  // exact spelling.
  for (const Variant& v : {Variant{"INCJOIN.DAT", true, '\\'}, Variant{"incjoin.dat", false, '\\'},
                           Variant{"incjoin.dat", false, '/'}}) {
    TempDir dir;
    Plant(dir, library);
    dir.Write(v.control_name, control(v.upper, v.separator));
    ToolRun run = RunInDirectory(dir.path());
    EXPECT_EQ(0, run.status) << v.control_name << "\n" << run.output;
    EXPECT_EQ("", run.errors) << v.control_name;
    EXPECT_EQ(merged, dir.Read("LIBRARY.BI")) << v.control_name << " upper " << v.upper;
    EXPECT_FALSE(dir.Exists("merging.ok"));
    for (const auto& [name, bytes] : library) EXPECT_EQ(bytes, dir.Read(name)) << name;
  }
}

}  // namespace
}  // namespace incjoin

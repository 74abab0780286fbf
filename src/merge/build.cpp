/*
 * Settles the staged output first and reports the files read second, so a --check that finds a
 * difference still writes its list and depfile before kOutOfDate is returned. The staged output is
 * either dropped or put in place of the output. The list and the make rule share one vector of
 * listed paths, and MakeRule passes its target and prerequisites through MakeEscaped.
 */
#include "merge/build.h"

namespace incjoin {

std::string MakeEscaped(std::string_view path) {
  std::string escaped;
  escaped.reserve(path.size());
  for (char c : path) {
    if (c == ' ' || c == '#' || c == ':') {
      escaped += '\\';
    } else if (c == '$') {
      // The first '$' goes in here and the second with the append below: "a$.bi" becomes "a$$.bi".
      escaped += '$';
    }
    escaped += c;
  }
  return escaped;
}

std::string MakeRule(std::string_view target, const std::vector<std::string>& prerequisites) {
  std::string rule = MakeEscaped(target) + ":";
  for (const std::string& prerequisite : prerequisites) {
    rule += " \\\n  " + MakeEscaped(prerequisite);
  }
  return rule + "\n";
}

RunOutcome FinishBuild(Runtime& rt, const Text& output_path) {
  const BuildOptions& build = rt.build();
  RunOutcome outcome = RunOutcome::kMerged;
  if (build.check || build.atomic) {
    const StagedOutput staged = rt.CompareStaged(Place::kStageCompare);
    // A first_difference of 0 means no differing line, and the output is then left as it is.
    const bool differs = staged.staged && staged.first_difference != 0;
    if (build.check) {
      // With both options set, --check wins: the staged output is dropped and nothing is replaced.
      rt.DropStagedOutput();
      if (differs) {
        const std::string shown = Quoted(output_path.view());
        rt.Say(staged.existed ? shown + " is out of date: the merge differs from it at line " +
                                    std::to_string(staged.first_difference)
                              : shown + " is missing: the merge would make it");
        outcome = RunOutcome::kOutOfDate;
      }
    } else if (differs) {
      rt.ReplaceByStaged(Place::kStageReplace);
    } else {
      // The same bytes: the output keeps its time stamp, and builds see no change.
      rt.DropStagedOutput();
    }
  }
  if (build.list || !build.depfile.empty()) {
    std::vector<std::string> read;
    for (const ReadFile& file : rt.Reads()) read.push_back(file.listed);
    if (build.list) {
      std::string lines;
      for (const std::string& path : read) lines += path + "\n";
      rt.WriteRaw(Place::kListPrint, lines);
    }
    if (!build.depfile.empty()) {
      rt.notes().depfile = build.depfile;
      rt.ReplaceWhole(Place::kDepfileWrite, build.depfile,
                      MakeRule(rt.ListedForm(output_path.view()), read), output_path.view());
    }
  }
  return outcome;
}

}  // namespace incjoin

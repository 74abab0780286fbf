#include "merge/build.h"

#include <algorithm>

namespace incjoin {

std::string MakeEscaped(std::string_view path) {
  std::string escaped;
  escaped.reserve(path.size() + 2);
  if (!path.empty() && path[0] == '~') escaped = "./";
  for (char c : path) {
    if (c == ' ' || c == '#' || c == ':') {
      escaped += '\\';
    } else if (c == '$') {
      escaped += '$';
    }
    escaped += c;
  }
  return escaped;
}

bool MakeCannotState(std::string_view path) {
  return path.find_first_of("%()") != std::string_view::npos;
}

std::string MakeRule(std::string_view target, const std::vector<std::string>& prerequisites) {
  std::string rule = MakeEscaped(target) + ":";
  for (const std::string& prerequisite : prerequisites) {
    rule += " \\\n  " + MakeEscaped(prerequisite);
  }
  return rule + "\n";
}

void RefuseDepfileOverInputs(Runtime& rt, const Text& control, const Text& output_path,
                             const std::vector<Text>& includes) {
  if (rt.build().depfile.empty()) return;
  const Text depfile = rt.Literal(Place::kDepfileName, rt.build().depfile);
  rt.RefuseSameFile(Place::kDepfileRefuse, depfile, includes, control);
  rt.RefuseSameFile(Place::kDepfileRefuse, depfile, {}, output_path);
  // The file it names is found now, once: the one the completed run gives its rule to.
  rt.ReserveWhole(Place::kDepfileReserve, depfile);
}

namespace {

void WarnUnstatable(Runtime& rt, const std::string& path) {
  rt.Say("warning: the depfile names " + Quoted(path) +
         ", which make misreads in a rule ('%' makes a pattern rule, parentheses an archive "
         "member); ninja reads it as it is");
}

}  // namespace

RunOutcome FinishBuild(Runtime& rt, const Text& output_path) {
  const BuildOptions& build = rt.build();
  RunOutcome outcome = RunOutcome::kMerged;
  std::vector<std::string> read;
  for (const ReadFile& file : rt.Reads()) read.push_back(file.listed);
  // The depfile is written under a temporary name before the output takes its place, so that
  // a depfile that is refused or cannot be written leaves the output as it was.
  const bool depfile = !build.depfile.empty();
  if (depfile) {
    const std::string target = rt.ListedForm(output_path.view());
    rt.StageWhole(Place::kDepfileWrite, MakeRule(target, read), output_path.view());
    // Written as it is all the same: ninja reads it.
    if (MakeCannotState(target)) WarnUnstatable(rt, target);
    for (const std::string& path : read) {
      if (MakeCannotState(path)) WarnUnstatable(rt, path);
    }
  }
  if (build.check || build.atomic) {
    const std::vector<StagedOutput> staged = rt.CompareStaged(Place::kStageCompare);
    const auto first = std::find_if(staged.begin(), staged.end(), [](const StagedOutput& one) {
      return one.first_difference != 0;
    });
    const bool differs = first != staged.end();
    if (build.check) {
      rt.DropStagedOutput();
      if (differs) {
        const std::string shown = Quoted(output_path.view());
        rt.Say(first->existed ? shown + " is out of date: the merge differs from it at line " +
                                    std::to_string(first->first_difference)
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
  if (build.list) {
    std::string lines;
    for (const std::string& path : read) lines += path + "\n";
    rt.WriteRaw(Place::kListPrint, lines);
  }
  if (depfile) rt.PutWholeInPlace(Place::kDepfilePlace);
  return outcome;
}

}  // namespace incjoin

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

std::string MakeRule(const std::vector<std::string>& targets,
                     const std::vector<std::string>& prerequisites) {
  std::string rule;
  for (const std::string& target : targets) {
    if (!rule.empty()) rule += ' ';
    rule += MakeEscaped(target);
  }
  rule += ':';
  for (const std::string& prerequisite : prerequisites) {
    rule += " \\\n  " + MakeEscaped(prerequisite);
  }
  rule += '\n';
  // A rule without a recipe for each prerequisite: make takes a file that has left the merge
  // and is gone for one it has made, instead of stopping at it.
  for (const std::string& prerequisite : prerequisites) {
    rule += "\n" + MakeEscaped(prerequisite) + ":\n";
  }
  return rule;
}

void RefuseDepfileOverInputs(Runtime& rt, const Text& control, const Text& output_path,
                             const std::vector<Text>& includes, const Text& procedures_path) {
  if (rt.options().depfile.empty()) return;
  const Text depfile = rt.Literal(Place::kDepfileName, rt.options().depfile);
  rt.RefuseSameFile(Place::kDepfileRefuse, depfile, includes, control);
  rt.RefuseSameFile(Place::kDepfileRefuse, depfile, {}, output_path);
  if (!procedures_path.empty()) {
    rt.RefuseSameFile(Place::kDepfileRefuse, depfile, {}, procedures_path);
  }
  // The file it names is found now, once: the one the completed run gives its rule to.
  rt.ReserveWhole(Place::kDepfileReserve, depfile);
}

namespace {

void WarnUnstatable(Runtime& rt, const std::string& path) {
  rt.diagnostics().Say(
      "warning: the depfile names " + Quoted(path) +
      ", which make misreads in a rule ('%' makes a pattern rule, parentheses an archive "
      "member); ninja reads it as it is");
}

}  // namespace

RunOutcome FinishBuild(Runtime& rt, const Text& output_path, const Text& procedures_path) {
  const RunOptions& build = rt.options();
  const StartingFolder& start = rt.start();
  RunOutcome outcome = RunOutcome::kMerged;
  // The paths as seen from where the run was started, for the build tool that started it.
  std::vector<std::string> read;
  for (const ReadRecord& file : rt.Reads()) read.push_back(start.Listed(file.listed));
  // The depfile is written under a temporary name before the output takes its place, so that
  // a depfile that is refused or cannot be written leaves the output as it was.
  const bool depfile = !build.depfile.empty();
  if (depfile) {
    // Both outputs of a pair are the rule's targets, the output first: ninja takes the first
    // for its edge's output.
    std::vector<std::string> targets = {start.Listed(rt.ListedForm(output_path.view()))};
    if (!procedures_path.empty()) {
      targets.push_back(start.Listed(rt.ListedForm(procedures_path.view())));
    }
    rt.StageWhole(Place::kDepfileWrite, MakeRule(targets, read), output_path.view());
    // Written as it is all the same: ninja reads it.
    auto warn = [&rt](const std::vector<std::string>& paths) {
      for (const std::string& path : paths) {
        if (MakeCannotState(path)) WarnUnstatable(rt, path);
      }
    };
    warn(targets);
    warn(read);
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
        // A place in the output, which CI services attach to the file; with a pair, in the
        // first of them that differs.
        if (first->existed) {
          rt.diagnostics().Tell(LocationIn(first->given, first->first_difference), "error",
                                "out of date: the merge differs from this line on");
        } else {
          rt.diagnostics().Tell(FileLocation(first->given), "error",
                                "missing: the merge would make it");
        }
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
    for (const std::string& path : read) lines += path + LineEndOf(build.host);
    rt.WriteRaw(Place::kListPrint, lines);
  }
  if (depfile) rt.PutWholeInPlace(Place::kDepfilePlace);
  return outcome;
}

}  // namespace incjoin

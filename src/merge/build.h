// What a completed merge does for a build besides its output: the staged output compared and
// put in place (--check, --atomic), the make rule of the files read (--depfile), the list of
// those files (--list).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "merge/run_outcome.h"
#include "merge/runtime.h"

namespace incjoin {

/// A path as make reads it in a rule: a space, '#' and ':' after a backslash, '$' doubled, and
/// "./" before a leading '~' (which make would take for a home folder; ninja reads both alike).
std::string MakeEscaped(std::string_view path);

/// Whether make misreads `path` in a rule however it is written: '%' makes a pattern rule of a
/// target, parentheses name an archive member.
bool MakeCannotState(std::string_view path);

/// The make rule "TARGET...: PREREQUISITE..." with each path escaped for make, one prerequisite
/// on each continued line, and a line end; then an empty rule "PREREQUISITE:" for each
/// prerequisite, as compilers write them with -MP, so that make does not stop at one that is
/// gone. The first target is the one ninja takes for its edge's first output.
std::string MakeRule(const std::vector<std::string>& targets,
                     const std::vector<std::string>& prerequisites);

/// Before anything is written: error 55 when the depfile of --depfile names an output (the
/// procedures output too, when it is not empty), the control file or one of the include files,
/// which its rule would replace.
void RefuseDepfileOverInputs(Runtime& rt, const Text& control, const Text& output_path,
                             const std::vector<Text>& includes,
                             const Text& procedures_path = Text());

/// After the merge into `output_path` (and `procedures_path`, when it is not empty) completed:
/// what the options of `rt.options()` ask. Returns kOutOfDate for a --check whose merge differs
/// from an output (one line says how), else kMerged.
RunOutcome FinishBuild(Runtime& rt, const Text& output_path, const Text& procedures_path);

}  // namespace incjoin

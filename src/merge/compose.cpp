#include "merge/compose.h"

#include "merge/build.h"
#include "merge/filter.h"
#include "merge/modern.h"
#include "merge/output_steps.h"
#include "merge/run_files.h"

namespace incjoin {

void ComposeOutput(Runtime& rt, const Text& control, const Text& output_path,
                   const Text& procedures_path, const std::vector<Text>& includes,
                   long include_count) {
  if (rt.modern()) {
    ComposeModern(rt, control, output_path, procedures_path, includes, include_count);
    return;
  }
  const Text spill_name = rt.Literal(Place::kSpillName, kSpillFileName);
  long long deferred = 0;
  // The spill file is the run's own: an include or an output that names it would be emptied
  // before it is read.
  rt.RefuseSameFile(Place::kSpillRefuse, spill_name, includes, output_path);
  RefuseDepfileOverInputs(rt, control, output_path, includes);
  // An output that is one of the include files or the control file would destroy it before it
  // is read. This test comes last: the output's open takes the path it looked up.
  rt.RefuseSameFile(Place::kRefuseSameFile, output_path, includes, control);
  int output = rt.FreeFile(Place::kOutputNumber);
  rt.Open(Place::kOutputOpen, output_path, output, Mode::kOutput);
  // A name may have changed since the test: the file opened is tested again before a byte of
  // it is written out.
  rt.RefuseOpenSameFile(Place::kOutputCheck, output, includes, {control, spill_name});
  // Then it is this run's alone until the end, before its old bytes are cut.
  rt.LockOutput(Place::kOutputLock, output);
  WriteHeader(rt, output, output_path);
  for (long index = 0; index < include_count; ++index) {
    rt.notes().include_index = index;
    PrintProgress(rt, includes[index], index, include_count - 1);
    int include = rt.FreeFile(Place::kIncludeNumber);
    rt.Open(Place::kIncludeOpen, includes[index], include, Mode::kInput);
    // Never read what the run writes: its output, or its spill file, under a changed name.
    rt.RefuseWrittenFile(Place::kIncludeCheck, include);
    rt.diagnostics().IncludeOpened(include);
    // The spill file starts empty in every run; later include files add to it.
    int spill = rt.FreeFile(Place::kSpillNumber);
    rt.OpenOwn(Place::kSpillOpen, spill_name, spill, index == 0 ? Mode::kOutput : Mode::kAppend);
    FilterIncludeFile(rt, include, output, spill, &deferred);
    rt.Close(Place::kSpillClose, spill);
    rt.Close(Place::kIncludeClose, include);
    rt.WriteLine(Place::kIncludeEnd, output, Text());
  }
  if (deferred > 0) {
    int spill = rt.FreeFile(Place::kCopyNumber);
    rt.OpenOwn(Place::kCopyOpen, spill_name, spill, Mode::kInput);
    CopyAllLines(rt, spill, output, {Place::kCopyAtEnd, Place::kCopyRead, Place::kCopyWrite});
    rt.Close(Place::kCopyClose, spill);
  }
  rt.DeleteOwn(Place::kSpillDelete, spill_name);
  rt.Close(Place::kOutputClose, output);
}

}  // namespace incjoin

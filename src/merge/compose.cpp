#include "merge/compose.h"

#include "merge/filter.h"

namespace incjoin {

namespace {

void WriteHeader(Runtime& rt, int output, const Text& output_path) {
  const Text apostrophe = rt.Chr(39);
  rt.WriteLine(output, apostrophe);
  rt.WriteLine(output, rt.Concat(rt.Concat(apostrophe, rt.Literal(" ")), output_path));
  rt.WriteLine(output,
               rt.Concat(apostrophe, rt.Literal(" This BI File was automatically composed by:")));
  rt.WriteLine(output, rt.Concat(apostrophe, rt.Literal("   incJoin.exe,  by Quorvath")));
  // One line whose text ends in CR LF: the file shows the apostrophe, then an empty line.
  rt.WriteLine(output, rt.Concat(rt.Concat(apostrophe, rt.Chr(13)), rt.Chr(10)));
}

void PrintProgress(Runtime& rt, const Text& include_path, long index, long last_index) {
  rt.Print(rt.Concat(rt.Concat(rt.Literal("Busy merging "), include_path),
                     rt.Literal("... this is file")),
           ItemEnd::kStay);
  rt.PrintInteger(index, ItemEnd::kStay);
  rt.Print(rt.Literal("from"), ItemEnd::kStay);
  rt.PrintInteger(last_index, ItemEnd::kLineEnd);
}

}  // namespace

void ComposeOutput(Runtime& rt, const Text& output_path, const std::vector<Text>& includes,
                   long include_count) {
  const Text spill_name = rt.Literal(kSpillFileName);
  long long deferred = 0;

  // An output that is one of the include files would destroy it before it is read.
  rt.RefuseSameFile(output_path, includes);
  int output = rt.FreeFile();
  rt.Open(output_path, output, Mode::kOutput);
  WriteHeader(rt, output, output_path);

  for (long index = 0; index < include_count; ++index) {
    PrintProgress(rt, includes[index], index, include_count - 1);
    int include = rt.FreeFile();
    rt.Open(includes[index], include, Mode::kInput);
    // The spill file starts empty in every run; later include files add to it.
    int spill = rt.FreeFile();
    rt.Open(spill_name, spill, index == 0 ? Mode::kOutput : Mode::kAppend);
    FilterIncludeFile(rt, include, output, spill, &deferred);
    rt.Close(spill);
    rt.Close(include);
    rt.WriteLine(output, Text());
  }

  if (deferred > 0) {
    int spill = rt.FreeFile();
    rt.Open(spill_name, spill, Mode::kInput);
    while (!rt.AtEnd(spill)) rt.WriteLine(output, rt.ReadLine(spill));
    rt.Close(spill);
  }
  rt.Delete(spill_name);
  rt.Close(output);
}

}  // namespace incjoin

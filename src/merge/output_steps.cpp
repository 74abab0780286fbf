/*
 * Composes the header and progress text and copies lines through the Runtime passed in, keeping no
 * state between calls. Files are handled by number and are neither opened nor closed here, so the
 * caller must have them open first. Each Runtime call carries a Place, which ties a failure to its
 * step.
 */
#include "merge/output_steps.h"

namespace incjoin {

void WriteHeader(Runtime& rt, int output, const Text& output_path) {
  // Made once and put at the start of all five header lines, so that BASIC reads them as comments.
  const Text apostrophe = rt.Chr(Place::kApostrophe, 39);
  rt.WriteLine(Place::kHeaderLine1, output, apostrophe);
  rt.WriteLine(Place::kHeaderLine2, output,
               rt.Concat(Place::kHeaderJoinPath,
                         rt.Concat(Place::kHeaderJoinSpace, apostrophe,
                                   rt.Literal(Place::kHeaderSpace, " ")),
                         output_path));
  rt.WriteLine(Place::kHeaderLine3, output,
               rt.Concat(Place::kHeaderJoinComposed, apostrophe,
                         rt.Literal(Place::kHeaderComposed,
                                    " This BI File was automatically composed by:")));
  rt.WriteLine(Place::kHeaderLine4, output,
               rt.Concat(Place::kHeaderJoinTool, apostrophe,
                         rt.Literal(Place::kHeaderTool, "   incJoin.exe,  by Quorvath")));
  // One line whose text ends in CR LF: the file shows the apostrophe, then an empty line.
  rt.WriteLine(
      Place::kHeaderLine5, output,
      rt.Concat(Place::kHeaderJoinLineFeed,
                rt.Concat(Place::kHeaderJoinReturn, apostrophe, rt.Chr(Place::kHeaderReturn, 13)),
                rt.Chr(Place::kHeaderLineFeed, 10)));
}

// For index 2 of 5 and a.bi, the pieces are "Busy merging a.bi... this is file", 2, "from" and 5;
// kStay keeps them on one line until the last ends it.
void PrintProgress(Runtime& rt, const Text& include_path, long index, long last_index) {
  if (rt.quiet()) return;
  rt.Print(Place::kProgressPrint,
           rt.Concat(Place::kProgressJoinThisIs,
                     rt.Concat(Place::kProgressJoinPath,
                               rt.Literal(Place::kProgressBusy, "Busy merging "), include_path),
                     rt.Literal(Place::kProgressThisIs, "... this is file")),
           ItemEnd::kStay);
  rt.PrintInteger(Place::kProgressIndex, index, ItemEnd::kStay);
  rt.Print(Place::kProgressPrintFrom, rt.Literal(Place::kProgressFrom, "from"), ItemEnd::kStay);
  rt.PrintInteger(Place::kProgressLast, last_index, ItemEnd::kLineEnd);
}

namespace {

// Routes every line of a file to another.
struct CopyRouter {
  PassPlaces places;
  // The text is ignored, so blank lines are copied too.
  LineRoute operator()(std::string_view) const { return LineRoute::kFirst; }
  Place PlaceOf(PassStep step) const { return places.Of(step); }
};

}  // namespace

void CopyAllLines(Runtime& rt, int from, int to, const PassPlaces& places) {
  for (;;) {
    // The lines are copied from block to block, many at a time; the rest one by one.
    rt.CopyLines(from, to, places);
    CopyRouter router{places};
    // Both destinations are the same file, as the router only picks the first.
    rt.PassLines(from, to, to, false, router);
    // Testing before the read lets an empty file, or one the bulk steps used up, end the loop
    // without reading past its end.
    if (rt.AtEnd(places.next_block, from)) break;
    // Moves one line the bulk steps left, then the loop tries them again.
    rt.WriteLine(places.write, to, rt.ReadLine(places.rest_of_line, from));
  }
}

}  // namespace incjoin

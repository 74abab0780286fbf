// The places in the merge code that invoke a service operation.
//
// A failure report names the place whose invocation failed by the second
// number of its failure address (1F3C:XXXX). Each place has a fixed number in
// the one table below, so an address stays the same across edits of the code
// around it. The first hex digit is the merge unit: 1 the run driver; 2 the filters
// of the lines (the declaration filter, 0x21xx to 0x23xx, and the modern merge's
// units, 0x24xx and on); 3 the output composition (the modern merge's section files
// from 0x36xx); 4 what a completed run does for a build. 0 is left to the run frame's
// own steps (kDirectoryLockPlace) and to a failure that met no place yet.
#pragma once

#include <cstdint>

namespace incjoin {

// X(name, number, file, doing): every invocation place of the merge code, the file it
// works on and what it does to it, in the words of the diagnostic line that follows a
// failure report ("opening" include file 'a.bi').
#define INCJOIN_MERGE_PLACES(X)                                                          \
  /* Run driver: the control-file check. */                                              \
  X(kControlName, 0x1101, kControl, "preparing the name of")                             \
  X(kCheckNumber, 0x1102, kControl, "choosing a file number for")                        \
  X(kCheckOpen, 0x1103, kControl, "opening")                                             \
  X(kCheckLength, 0x1104, kControl, "measuring")                                         \
  X(kCheckClose, 0x1105, kControl, "closing")                                            \
  X(kCheckDelete, 0x1106, kControl, "deleting")                                          \
  X(kCheckKind, 0x1107, kControl, "looking at")                                          \
  X(kCheckExists, 0x1108, kControl, "looking for")                                       \
  /* Run driver: the configuration messages and the entry test. */                       \
  X(kMessageText, 0x1201, kNone, "preparing a message")                                  \
  X(kMessagePrint, 0x1202, kNone, "printing a message")                                  \
  X(kEntryKey, 0x1203, kControlLine, "testing a line of")                                \
  X(kEntryLower, 0x1204, kControlLine, "testing a line of")                              \
  X(kEntryRest, 0x1205, kControlLine, "taking the path of")                              \
  X(kEntryTrim, 0x1206, kControlLine, "taking the path of")                              \
  /* Run driver: the output-path pass. */                                                \
  X(kPathNumber, 0x1301, kControl, "choosing a file number for")                         \
  X(kPathOpen, 0x1302, kControl, "opening")                                              \
  X(kPathAtEnd, 0x1303, kControl, "reading")                                             \
  X(kPathRead, 0x1304, kControlLine, "reading")                                          \
  X(kPathClose, 0x1305, kControl, "closing")                                             \
  /* Run driver: the counting pass. */                                                   \
  X(kCountNumber, 0x1401, kControl, "choosing a file number for")                        \
  X(kCountOpen, 0x1402, kControl, "opening")                                             \
  X(kCountAtEnd, 0x1403, kControl, "reading")                                            \
  X(kCountRead, 0x1404, kControlLine, "reading")                                         \
  X(kCountClose, 0x1405, kControl, "closing")                                            \
  /* Run driver: the collecting pass. */                                                 \
  X(kListCreate, 0x1501, kControl, "making the include list of")                         \
  X(kCollectNumber, 0x1502, kControl, "choosing a file number for")                      \
  X(kCollectOpen, 0x1503, kControl, "opening")                                           \
  X(kCollectAtEnd, 0x1504, kControl, "reading")                                          \
  X(kCollectRead, 0x1505, kControlLine, "reading")                                       \
  X(kCollectClose, 0x1506, kControl, "closing")                                          \
  /* Declaration filter. */                                                              \
  X(kFilterAtEnd, 0x2101, kInclude, "reading")                                           \
  X(kFilterRead, 0x2102, kInclude, "reading")                                            \
  X(kFilterNormalise, 0x2103, kInclude, "testing a line of")                             \
  X(kWriteBlank, 0x2201, kOutput, "writing")                                             \
  X(kWriteComment, 0x2202, kOutput, "writing")                                           \
  X(kWriteDeclare, 0x2203, kOutput, "writing")                                           \
  X(kWriteDef, 0x2204, kOutput, "writing")                                               \
  X(kWriteType, 0x2205, kOutput, "writing")                                              \
  X(kWriteConst, 0x2206, kOutput, "writing")                                             \
  X(kWriteDeferred, 0x2207, kSpill, "writing")                                           \
  X(kBlockRead, 0x2301, kInclude, "reading a TYPE block of")                             \
  X(kBlockWrite, 0x2302, kOutput, "writing")                                             \
  X(kBlockNormalise, 0x2303, kInclude, "testing a line of")                              \
  /* Modern merge: the units of a file. */                                               \
  X(kUnitsAtEnd, 0x2401, kMerged, "reading")                                             \
  X(kUnitsRead, 0x2402, kMerged, "reading")                                              \
  X(kWriteDeclarations, 0x2403, kSection, "writing")                                     \
  X(kWriteStatements, 0x2404, kSection, "writing")                                       \
  X(kWriteRegion, 0x2405, kSection, "writing")                                           \
  X(kWriteProcedures, 0x2406, kSection, "writing")                                       \
  X(kRegionRead, 0x2407, kMerged, "reading a conditional region of")                     \
  X(kUnitBlockRead, 0x2408, kMerged, "reading a block of")                               \
  X(kRegionBranches, 0x2409, kMerged, "reading a conditional region of")                 \
  X(kWritePiece, 0x240A, kSection, "writing")                                            \
  /* Modern merge: the file that holds a conditional region. */                          \
  X(kRegionNumber, 0x2501, kSection, "choosing a file number for")                       \
  X(kRegionMake, 0x2502, kSection, "making")                                             \
  X(kRegionClose, 0x2503, kSection, "closing")                                           \
  X(kRegionCopyNumber, 0x2504, kSection, "choosing a file number for")                   \
  X(kRegionCopyOpen, 0x2505, kSection, "opening")                                        \
  X(kRegionCopyAtEnd, 0x2506, kSection, "reading")                                       \
  X(kRegionCopyRead, 0x2507, kSection, "reading")                                        \
  X(kRegionCopyWrite, 0x2508, kSection, "writing")                                       \
  X(kRegionCopyClose, 0x2509, kSection, "closing")                                       \
  /* Modern merge: a file that an $INCLUDE brings in. */                                 \
  X(kExpandNumber, 0x2601, kExpansion, "choosing a file number for")                     \
  X(kExpandOpen, 0x2602, kExpansion, "opening")                                          \
  X(kExpandCheck, 0x2603, kExpansion, "checking the open")                               \
  X(kExpandClose, 0x2604, kMerged, "closing")                                            \
  X(kExpandLook, 0x2605, kExpansion, "looking for")                                      \
  X(kExpandScan, 0x2606, kNone, "looking ahead at the $INCLUDE lines")                   \
  X(kExpandRefuse, 0x2607, kExpansion, "checking")                                       \
  /* Modern merge: the first read of a file, for a guard around it. */                   \
  X(kGuardNumber, 0x2701, kMerged, "choosing a file number for")                         \
  X(kGuardOpen, 0x2702, kMerged, "opening again")                                        \
  X(kGuardAtEnd, 0x2703, kMerged, "reading")                                             \
  X(kGuardRead, 0x2704, kMerged, "reading")                                              \
  X(kGuardClose, 0x2705, kMerged, "closing")                                             \
  /* Modern merge: the file that holds lines until it is known where they go. */         \
  X(kHeldNumber, 0x2801, kSection, "choosing a file number for")                         \
  X(kHeldMake, 0x2802, kSection, "making")                                               \
  X(kHeldWrite, 0x2803, kSection, "writing")                                             \
  X(kHeldClose, 0x2804, kSection, "closing")                                             \
  X(kHeldCopyNumber, 0x2805, kSection, "choosing a file number for")                     \
  X(kHeldCopyOpen, 0x2806, kSection, "opening")                                          \
  X(kHeldCopyAtEnd, 0x2807, kSection, "reading")                                         \
  X(kHeldCopyRead, 0x2808, kSection, "reading")                                          \
  X(kHeldCopyWrite, 0x2809, kSection, "writing")                                         \
  X(kHeldCopyClose, 0x280A, kSection, "closing")                                         \
  /* Modern merge: the pieces of a checking region split by section. */                  \
  X(kPieceNumber, 0x2901, kSection, "choosing a file number for")                        \
  X(kPieceMake, 0x2902, kSection, "making")                                              \
  X(kPieceClose, 0x2903, kSection, "closing")                                            \
  X(kPieceCopyNumber, 0x2904, kSection, "choosing a file number for")                    \
  X(kPieceCopyOpen, 0x2905, kSection, "opening")                                         \
  X(kPieceCopyAtEnd, 0x2906, kSection, "reading")                                        \
  X(kPieceCopyRead, 0x2907, kSection, "reading")                                         \
  X(kPieceCopyWrite, 0x2908, kSection, "writing")                                        \
  X(kPieceCopyClose, 0x2909, kSection, "closing")                                        \
  /* Output composition: the output file and its header block. */                        \
  X(kSpillName, 0x3101, kSpill, "preparing the name of")                                 \
  X(kRefuseSameFile, 0x3102, kOutput, "checking")                                        \
  X(kOutputNumber, 0x3103, kOutput, "choosing a file number for")                        \
  X(kOutputOpen, 0x3104, kOutput, "opening")                                             \
  X(kSpillRefuse, 0x3105, kSpill, "checking")                                            \
  X(kOutputCheck, 0x3106, kOutput, "checking the open")                                  \
  X(kOutputLock, 0x3107, kOutput, "locking")                                             \
  X(kProceduresName, 0x3108, kNone, "preparing the name of the procedures output")       \
  X(kProceduresRefuse, 0x3109, kProcedures, "checking")                                  \
  X(kProceduresNumber, 0x310A, kProcedures, "choosing a file number for")                \
  X(kProceduresOpen, 0x310B, kProcedures, "opening")                                     \
  X(kProceduresCheck, 0x310C, kProcedures, "checking the open")                          \
  X(kProceduresLock, 0x310D, kProcedures, "locking")                                     \
  X(kProceduresClose, 0x310E, kProcedures, "closing")                                    \
  X(kApostrophe, 0x3201, kOutput, "composing the header of")                             \
  X(kHeaderLine1, 0x3202, kOutput, "writing the header of")                              \
  X(kHeaderSpace, 0x3203, kOutput, "composing the header of")                            \
  X(kHeaderJoinSpace, 0x3204, kOutput, "composing the header of")                        \
  X(kHeaderJoinPath, 0x3205, kOutput, "composing the header of")                         \
  X(kHeaderLine2, 0x3206, kOutput, "writing the header of")                              \
  X(kHeaderComposed, 0x3207, kOutput, "composing the header of")                         \
  X(kHeaderJoinComposed, 0x3208, kOutput, "composing the header of")                     \
  X(kHeaderLine3, 0x3209, kOutput, "writing the header of")                              \
  X(kHeaderTool, 0x320A, kOutput, "composing the header of")                             \
  X(kHeaderJoinTool, 0x320B, kOutput, "composing the header of")                         \
  X(kHeaderLine4, 0x320C, kOutput, "writing the header of")                              \
  X(kHeaderReturn, 0x320D, kOutput, "composing the header of")                           \
  X(kHeaderJoinReturn, 0x320E, kOutput, "composing the header of")                       \
  X(kHeaderLineFeed, 0x320F, kOutput, "writing the header of")                           \
  X(kHeaderJoinLineFeed, 0x3210, kOutput, "composing the header of")                     \
  X(kHeaderLine5, 0x3211, kOutput, "writing the header of")                              \
  /* Output composition: the progress line. */                                           \
  X(kProgressBusy, 0x3301, kInclude, "printing the progress line of")                    \
  X(kProgressJoinPath, 0x3302, kInclude, "printing the progress line of")                \
  X(kProgressThisIs, 0x3303, kInclude, "printing the progress line of")                  \
  X(kProgressJoinThisIs, 0x3304, kInclude, "printing the progress line of")              \
  X(kProgressPrint, 0x3305, kInclude, "printing the progress line of")                   \
  X(kProgressIndex, 0x3306, kInclude, "printing the progress line of")                   \
  X(kProgressFrom, 0x3307, kInclude, "printing the progress line of")                    \
  X(kProgressPrintFrom, 0x3308, kInclude, "printing the progress line of")               \
  X(kProgressLast, 0x3309, kInclude, "printing the progress line of")                    \
  /* Output composition: one include file. */                                            \
  X(kIncludeNumber, 0x3401, kInclude, "choosing a file number for")                      \
  X(kIncludeOpen, 0x3402, kInclude, "opening")                                           \
  X(kIncludeCheck, 0x3408, kInclude, "checking the open")                                \
  X(kSpillNumber, 0x3403, kSpill, "choosing a file number for")                          \
  X(kSpillOpen, 0x3404, kSpill, "opening")                                               \
  X(kSpillClose, 0x3405, kSpill, "closing")                                              \
  X(kIncludeClose, 0x3406, kInclude, "closing")                                          \
  X(kIncludeEnd, 0x3407, kOutput, "writing")                                             \
  /* Output composition: the copy-back and the end. */                                   \
  X(kCopyNumber, 0x3501, kSpill, "choosing a file number for")                           \
  X(kCopyOpen, 0x3502, kSpill, "opening")                                                \
  X(kCopyAtEnd, 0x3503, kSpill, "reading")                                               \
  X(kCopyRead, 0x3504, kSpill, "reading")                                                \
  X(kCopyWrite, 0x3505, kOutput, "writing")                                              \
  X(kCopyClose, 0x3506, kSpill, "closing")                                               \
  X(kSpillDelete, 0x3507, kSpill, "deleting")                                            \
  X(kOutputClose, 0x3508, kOutput, "closing")                                            \
  /* Output composition of a modern merge: the section files. */                         \
  X(kSectionNames, 0x3601, kNone, "preparing the names of the section files")            \
  X(kSectionRefuse, 0x3602, kSection, "checking")                                        \
  X(kSectionNumber, 0x3603, kSection, "choosing a file number for")                      \
  X(kSectionMake, 0x3604, kSection, "making")                                            \
  X(kSectionClose, 0x3605, kSection, "closing")                                          \
  X(kIncludeOnceLine, 0x3606, kOutput, "writing")                                        \
  X(kSectionCopyNumber, 0x3607, kSection, "choosing a file number for")                  \
  X(kSectionCopyOpen, 0x3608, kSection, "opening")                                       \
  X(kSectionCopyAtEnd, 0x3609, kSection, "reading")                                      \
  X(kSectionCopyRead, 0x360A, kSection, "reading")                                       \
  X(kSectionCopyWrite, 0x360B, kOutput, "writing")                                       \
  X(kSectionCopyClose, 0x360C, kSection, "closing")                                      \
  X(kSectionDelete, 0x360D, kSection, "deleting")                                        \
  X(kListedEnd, 0x360E, kSection, "writing")                                             \
  /* Output composition of a modern merge: the declarations moved for $INCLUDEONCE. */   \
  X(kRewindLength, 0x3701, kOutput, "writing out")                                       \
  X(kRewindNumber, 0x3702, kOutput, "choosing a file number for")                        \
  X(kRewindOpen, 0x3703, kOutput, "opening again")                                       \
  X(kRewindCheck, 0x3704, kOutput, "checking the open")                                  \
  X(kRewindHeader, 0x3705, kOutput, "reading back")                                      \
  X(kRewindAtEnd, 0x3706, kOutput, "reading back")                                       \
  X(kRewindRead, 0x3707, kOutput, "reading back")                                        \
  X(kRewindWrite, 0x3708, kSection, "writing")                                           \
  X(kRewindClose, 0x3709, kOutput, "closing")                                            \
  X(kRewindStart, 0x370A, kOutput, "starting over")                                      \
  /* What a completed run does for a build: the staged output, the depfile, the list. */ \
  X(kStageCompare, 0x4101, kOutput, "comparing the merge with")                          \
  X(kStageReplace, 0x4102, kOutput, "putting the merge in place of")                     \
  X(kDepfileWrite, 0x4201, kDepfile, "writing")                                          \
  X(kDepfileName, 0x4202, kNone, "preparing the name of the depfile")                    \
  X(kDepfileRefuse, 0x4203, kDepfile, "checking")                                        \
  X(kDepfilePlace, 0x4204, kDepfile, "putting in place")                                 \
  X(kDepfileReserve, 0x4205, kDepfile, "looking at")                                     \
  X(kListPrint, 0x4301, kNone, "printing the files read")

/// The file a place works on, for the diagnostics.
enum class PlaceFile {
  kNone,         ///< none
  kControl,      ///< the control file as a whole
  kControlLine,  ///< the control file's line being read or tested
  kInclude,      ///< the include file under way
  kOutput,       ///< the output file
  kSpill,        ///< the spill file
  kMerged,       ///< the file a modern merge reads (a listed include, or one an $INCLUDE brings in)
  kExpansion,    ///< the file an $INCLUDE names, on its way in
  kSection,      ///< a section file of a modern merge (the open file, or the path given)
  kDepfile,      ///< the depfile of --depfile
  kProcedures,   ///< the procedures output of a modern merge's pair
};

/// An invocation place of the merge code; its value is the second number of the failure address.
enum class Place : uint16_t {
#define INCJOIN_PLACE_ENUM(name, number, file, doing) name = number,
  INCJOIN_MERGE_PLACES(INCJOIN_PLACE_ENUM)
#undef INCJOIN_PLACE_ENUM
};

/// What a place does and to which file, for the diagnostics.
struct PlaceDoing {
  /// The file it works on.
  PlaceFile file;
  /// What it does, as the words before the file ("opening").
  const char* doing;
};

/// What `place` does; {kNone, ""} for a value that is no place.
constexpr PlaceDoing DoingOf(Place place) {
  switch (place) {
#define INCJOIN_PLACE_DOING(name, number, file, doing) \
  case Place::name:                                    \
    return {PlaceFile::file, doing};
    INCJOIN_MERGE_PLACES(INCJOIN_PLACE_DOING)
#undef INCJOIN_PLACE_DOING
  }
  return {PlaceFile::kNone, ""};
}

}  // namespace incjoin

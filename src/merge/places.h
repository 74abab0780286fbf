// The places in the merge code that invoke a service operation.
//
// A failure report names the place whose invocation failed by the second
// number of its failure address (1F3C:XXXX). Each place has a fixed number in
// the one table below, so an address stays the same across edits of the code
// around it. The first hex digit is the merge unit: 1 the run driver, 2 the
// declaration filter, 3 the output composition.
#pragma once

#include <cstdint>

namespace incjoin {

// X(name, number): every invocation place of the merge code.
#define INCJOIN_MERGE_PLACES(X)                                    \
  /* Run driver: the control-file check. */                        \
  X(kControlName, 0x1101)                                          \
  X(kCheckNumber, 0x1102)                                          \
  X(kCheckOpen, 0x1103)                                            \
  X(kCheckLength, 0x1104)                                          \
  X(kCheckClose, 0x1105)                                           \
  X(kCheckDelete, 0x1106)                                          \
  /* Run driver: the configuration messages and the entry test. */ \
  X(kMessageText, 0x1201)                                          \
  X(kMessagePrint, 0x1202)                                         \
  X(kEntryKey, 0x1203)                                             \
  X(kEntryLower, 0x1204)                                           \
  X(kEntryRest, 0x1205)                                            \
  X(kEntryTrim, 0x1206)                                            \
  /* Run driver: the output-path pass. */                          \
  X(kPathNumber, 0x1301)                                           \
  X(kPathOpen, 0x1302)                                             \
  X(kPathAtEnd, 0x1303)                                            \
  X(kPathRead, 0x1304)                                             \
  X(kPathClose, 0x1305)                                            \
  /* Run driver: the counting pass. */                             \
  X(kCountNumber, 0x1401)                                          \
  X(kCountOpen, 0x1402)                                            \
  X(kCountAtEnd, 0x1403)                                           \
  X(kCountRead, 0x1404)                                            \
  X(kCountClose, 0x1405)                                           \
  /* Run driver: the collecting pass. */                           \
  X(kListCreate, 0x1501)                                           \
  X(kCollectNumber, 0x1502)                                        \
  X(kCollectOpen, 0x1503)                                          \
  X(kCollectAtEnd, 0x1504)                                         \
  X(kCollectRead, 0x1505)                                          \
  X(kCollectClose, 0x1506)                                         \
  /* Declaration filter. */                                        \
  X(kFilterAtEnd, 0x2101)                                          \
  X(kFilterRead, 0x2102)                                           \
  X(kFilterNormalise, 0x2103)                                      \
  X(kWriteBlank, 0x2201)                                           \
  X(kWriteComment, 0x2202)                                         \
  X(kWriteDeclare, 0x2203)                                         \
  X(kWriteDef, 0x2204)                                             \
  X(kWriteType, 0x2205)                                            \
  X(kWriteConst, 0x2206)                                           \
  X(kWriteDeferred, 0x2207)                                        \
  X(kBlockRead, 0x2301)                                            \
  X(kBlockWrite, 0x2302)                                           \
  X(kBlockNormalise, 0x2303)                                       \
  /* Output composition: the output file and its header block. */  \
  X(kSpillName, 0x3101)                                            \
  X(kRefuseSameFile, 0x3102)                                       \
  X(kOutputNumber, 0x3103)                                         \
  X(kOutputOpen, 0x3104)                                           \
  X(kSpillRefuse, 0x3105)                                          \
  X(kApostrophe, 0x3201)                                           \
  X(kHeaderLine1, 0x3202)                                          \
  X(kHeaderSpace, 0x3203)                                          \
  X(kHeaderJoinSpace, 0x3204)                                      \
  X(kHeaderJoinPath, 0x3205)                                       \
  X(kHeaderLine2, 0x3206)                                          \
  X(kHeaderComposed, 0x3207)                                       \
  X(kHeaderJoinComposed, 0x3208)                                   \
  X(kHeaderLine3, 0x3209)                                          \
  X(kHeaderTool, 0x320A)                                           \
  X(kHeaderJoinTool, 0x320B)                                       \
  X(kHeaderLine4, 0x320C)                                          \
  X(kHeaderReturn, 0x320D)                                         \
  X(kHeaderJoinReturn, 0x320E)                                     \
  X(kHeaderLineFeed, 0x320F)                                       \
  X(kHeaderJoinLineFeed, 0x3210)                                   \
  X(kHeaderLine5, 0x3211)                                          \
  /* Output composition: the progress line. */                     \
  X(kProgressBusy, 0x3301)                                         \
  X(kProgressJoinPath, 0x3302)                                     \
  X(kProgressThisIs, 0x3303)                                       \
  X(kProgressJoinThisIs, 0x3304)                                   \
  X(kProgressPrint, 0x3305)                                        \
  X(kProgressIndex, 0x3306)                                        \
  X(kProgressFrom, 0x3307)                                         \
  X(kProgressPrintFrom, 0x3308)                                    \
  X(kProgressLast, 0x3309)                                         \
  /* Output composition: one include file. */                      \
  X(kIncludeNumber, 0x3401)                                        \
  X(kIncludeOpen, 0x3402)                                          \
  X(kSpillNumber, 0x3403)                                          \
  X(kSpillOpen, 0x3404)                                            \
  X(kSpillClose, 0x3405)                                           \
  X(kIncludeClose, 0x3406)                                         \
  X(kIncludeEnd, 0x3407)                                           \
  /* Output composition: the copy-back and the end. */             \
  X(kCopyNumber, 0x3501)                                           \
  X(kCopyOpen, 0x3502)                                             \
  X(kCopyAtEnd, 0x3503)                                            \
  X(kCopyRead, 0x3504)                                             \
  X(kCopyWrite, 0x3505)                                            \
  X(kCopyClose, 0x3506)                                            \
  X(kSpillDelete, 0x3507)                                          \
  X(kOutputClose, 0x3508)

/// An invocation place of the merge code; its value is the second number of the failure address.
enum class Place : uint16_t {
#define INCJOIN_PLACE_ENUM(name, number) name = number,
  INCJOIN_MERGE_PLACES(INCJOIN_PLACE_ENUM)
#undef INCJOIN_PLACE_ENUM
};

}  // namespace incjoin

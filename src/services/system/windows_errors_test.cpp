/*
 * Checks the lookup from both sides: listed codes must give their reason, and codes outside the
 * table must give kOther. It works on plain numbers without calling the system, so it runs on any
 * platform.
 */
#include "services/system/windows_errors.h"

#include <gtest/gtest.h>

namespace incjoin {
namespace {

// Spells the codes as numbers because the constants are private to the implementation; a mistyped
// constant therefore fails here even where the compile-time check is left out. It has a row for
// each table entry, so a new entry needs one too.
TEST(WindowsErrorsTest, CodesByReason) {
  using R = SystemReason;
  struct Case {
    uint32_t code;
    SystemReason reason;
  };
  const Case cases[] = {
      {2, R::kMissingFile},      {3, R::kMissingDirectory},  {267, R::kMissingDirectory},
      {1921, R::kLoop},          {5, R::kAccessRefused},     {32, R::kSharingConflict},
      {33, R::kSharingConflict}, {170, R::kSharingConflict}, {1224, R::kSharingConflict},
      {19, R::kWriteProtected},  {4, R::kTooManyOpenFiles},  {39, R::kNoSpace},
      {112, R::kNoSpace},        {1295, R::kNoSpace},        {29, R::kIoError},
      {30, R::kIoError},         {31, R::kIoError},          {1117, R::kIoError},
      {15, R::kNoDevice},        {20, R::kNoDevice},         {55, R::kNoDevice},
      {53, R::kNoDevice},        {67, R::kNoDevice},         {21, R::kNotReady},
      {34, R::kNotReady},        {23, R::kMediaError},       {25, R::kMediaError},
      {27, R::kMediaError},      {26, R::kMediaError},       {1392, R::kMediaError},
      {123, R::kBadName},        {161, R::kBadName},         {206, R::kBadName},
      {28, R::kOutOfPaper},      {80, R::kExists},           {183, R::kExists},
      {109, R::kBrokenPipe},     {232, R::kBrokenPipe},      {995, R::kInterrupted},
  };
  for (const Case& c : cases) {
    // Prints the code, since the reason alone would not tell which of several rows failed.
    EXPECT_EQ(c.reason, WindowsErrorReason(c.code)) << c.code;
  }
}

// 122, 268 and 1920 sit right beside the listed 123, 267 and 1921, so matching by range instead of
// equality would fail.
TEST(WindowsErrorsTest, OtherCodesAreOther) {
  // Success, an invalid function, an invalid handle or parameter, and codes beyond the table.
  for (uint32_t code : {0u, 1u, 6u, 87u, 122u, 268u, 1920u, 0xFFFFFFFFu}) {
    EXPECT_EQ(SystemReason::kOther, WindowsErrorReason(code)) << code;
  }
}

}  // namespace
}  // namespace incjoin

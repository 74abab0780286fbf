/*
 * Checks MessageText, HasMessage and IsStartUpFailure against literal texts and numbers, with and
 * without a table entry.
 */
#include "services/errors/messages.h"

#include <gtest/gtest.h>

#include "services/errors/fatal_error.h"

namespace incjoin {
namespace {

TEST(MessagesTest, ErrorTextsByNumber) {
  struct Case {
    int error;
    const char* text;
  };
  // Plain numbers instead of the error:: names make the test fail if one of those constants
  // changes. 2, 73 and 74 have a text but no such name.
  const Case cases[] = {
      {5, "Illegal function call"},    {7, "Out of memory"},
      {9, "Subscript out of range"},   {14, "Out of string space"},
      {52, "Bad file name or number"}, {53, "File not found"},
      {55, "File already open"},       {61, "Disk full"},
      {62, "Input past end of file"},  {64, "Bad file name"},
      {67, "Too many files"},          {68, "Device unavailable"},
      {70, "Permission denied"},       {75, "Path/File access error"},
      {76, "Path not found"},          {2, "Syntax error"},
      {74, "Rename across disks"},     {73, "Advanced feature unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.text, MessageText(ErrorMessage(c.error))) << c.error;
  }
}

TEST(MessagesTest, NumbersWithoutEntryAreUnprintable) {
  // All but the last are gaps in the table. 255 gives 0x10FF, the fallback's own number, so its
  // text is found directly.
  for (int error : {0, 1, 8, 12, 60, 77, 200, 254, 255}) {
    EXPECT_STREQ("Unprintable error", MessageText(ErrorMessage(error))) << error;
  }
  EXPECT_FALSE(HasMessage(ErrorMessage(60)));
  // 0x8001 falls between two entries, and 0x9999 lies past the last one, so the search also runs
  // out at the upper end.
  EXPECT_STREQ("Unprintable error", MessageText(0x8001));
  EXPECT_STREQ("Unprintable error", MessageText(0x9999));
}

TEST(MessagesTest, OtherGroups) {
  EXPECT_STREQ("Hit any key to return to system", MessageText(message::kHitAnyKey));
  EXPECT_STREQ(" in ", MessageText(message::kIn));
  EXPECT_STREQ("module ", MessageText(message::kModule));
  EXPECT_STREQ(" at address ", MessageText(message::kAtAddress));
  EXPECT_STREQ("String space corrupt", MessageText(0x9000));
  EXPECT_STREQ("Out of memory", MessageText(message::kStartUpOutOfMemory));
  EXPECT_STREQ("Error during run-time initialization", MessageText(message::kInitializationError));
  EXPECT_STREQ("Far heap corrupt", MessageText(0x9804));
  // The group byte alone decides. Error 7 is 0x1007 and no start-up failure, although its text is
  // the same as that of 0x9802.
  EXPECT_TRUE(IsStartUpFailure(0x9804));
  EXPECT_FALSE(IsStartUpFailure(0x9000));
  EXPECT_FALSE(IsStartUpFailure(ErrorMessage(7)));
}

}  // namespace
}  // namespace incjoin

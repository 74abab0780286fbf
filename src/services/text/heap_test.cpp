/*
 * Runs a chain of text operations a thousand times and checks that the heap allocation count does
 * not move.
 */
#include <gtest/gtest.h>

#include "services/text/string_memory.h"
#include "services/text/text.h"
#include "testing/heap_counter.h"

// Text operations make no heap allocation once the store exists.
namespace incjoin {
namespace {

TEST(StringMemoryTest, TextOperationsMakeNoHeapAllocations) {
  StringMemory memory;
  Text raw(memory, "   declare sub Foo (x AS INTEGER)   ");
  Text keyword(memory, "DECLARE");
  // Read after the store and both source texts exist, so their setup is not counted.
  long before = HeapAllocations();
  for (int i = 0; i < 1000; ++i) {
    Text normal = TrimLeft(TrimRight(UpperCase(raw)));
    Text head = LeftPart(normal, 7);
    Text tail = RightPart(normal, 5);
    Text joined = Concat(head, tail);
    Text copy = joined;
    ASSERT_TRUE(Equals(head, keyword));
    // Positions count from 1, so a match at the very start gives 1.
    ASSERT_EQ(1, SearchText(normal, keyword));
    // "DECLARE" plus "EGER)" is 7 + 5 = 12.
    ASSERT_EQ(12, TextLength(joined));
  }
  EXPECT_EQ(before, HeapAllocations());
}

}  // namespace
}  // namespace incjoin

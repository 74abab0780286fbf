#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "services/text/string_memory.h"
#include "services/text/text.h"

// Counts the heap allocations of this test program, to show that text
// operations make none once the store exists. The replacement holds for the
// whole program, so this test has a program of its own.
namespace {
long g_heap_allocations = 0;
}  // namespace

void* operator new(size_t size) {
  ++g_heap_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace incjoin {
namespace {

TEST(StringMemoryTest, TextOperationsMakeNoHeapAllocations) {
  StringMemory memory;
  Text raw(memory, "   declare sub Foo (x AS INTEGER)   ");
  Text keyword(memory, "DECLARE");
  long before = g_heap_allocations;
  for (int i = 0; i < 1000; ++i) {
    Text normal = TrimLeft(TrimRight(UpperCase(raw)));
    Text head = LeftPart(normal, 7);
    Text tail = RightPart(normal, 5);
    Text joined = Concat(head, tail);
    Text copy = joined;
    ASSERT_TRUE(Equals(head, keyword));
    ASSERT_EQ(1, Find(normal, keyword));
    ASSERT_EQ(12, Length(joined));
  }
  EXPECT_EQ(before, g_heap_allocations);
}

}  // namespace
}  // namespace incjoin

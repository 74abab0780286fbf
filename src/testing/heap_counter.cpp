/*
 * Counts calls of the global operator new, which it replaces with one built on malloc; the default
 * array new ends up here too.
 */
#include "testing/heap_counter.h"

#include <cstdlib>
#include <new>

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

long HeapAllocations() { return g_heap_allocations; }

}  // namespace incjoin

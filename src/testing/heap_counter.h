// A count of the heap allocations of a test program: the program that links
// heap_counter.cpp has the global operator new replaced by one that counts.
// The replacement holds for the whole program, so such tests have programs of
// their own.
#pragma once

namespace incjoin {

/// The number of global operator new calls so far.
long HeapAllocations();

}  // namespace incjoin

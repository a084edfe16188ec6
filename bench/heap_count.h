// Counting of heap allocations, through a replacement of the global operator new.
#pragma once

#include <cstddef>

struct HeapCount {
  std::size_t bytes = 0;
  std::size_t allocations = 0;
};

// Counts the allocations made from now until StopCountingHeap.
void StartCountingHeap();
HeapCount StopCountingHeap();

// The global operator new replaced by one that counts what it hands out while counting is on.
// In a file of its own, so that the compiler never sees it inlined next to a matching delete.
#include "bench/heap_count.h"

#include <cstdlib>
#include <new>

namespace {

bool counting = false;
HeapCount count;

}  // namespace

void StartCountingHeap() {
  count = {};
  counting = true;
}

HeapCount StopCountingHeap() {
  counting = false;
  return count;
}

void* operator new(std::size_t size) {
  if (counting) {
    count.bytes += size;
    ++count.allocations;
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

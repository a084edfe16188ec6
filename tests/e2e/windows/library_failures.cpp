// wine_library_failures: the failures of the C++ library in a program that links the installer's
// own throw helpers (platform/win32/library_failures.cpp) as the installer does. Writes the text
// of each failure that a std::exception handler catches, one a line, in the order of the table,
// and then how many objects a throw through nested frames destroyed on its way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Read and written through volatiles, so that the compiler neither knows the values nor drops
// the calls.
const char* volatile kNoText = nullptr;
const volatile std::size_t kRefusedSize = PTRDIFF_MAX;
char* volatile kept = nullptr;
const volatile int kNestedDepth = 3;

// A throw through nested frames, each with an object to destroy, rethrown on the way and caught
// as a base class: the 32-bit unwinder finds the description of every frame and the start of
// its function through the program's own search (platform/win32/frame_lookup.cpp).
int destroyed = 0;

struct CountedAtDestruction {
  ~CountedAtDestruction() { ++destroyed; }
};

struct NestedFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[gnu::noinline]] void ThrowFromDepth(int depth) {
  const CountedAtDestruction counted;
  if (depth == 0)
    throw NestedFailure("thrown through nested frames");
  ThrowFromDepth(depth - 1);
}

[[gnu::noinline]] void RethrowThroughHandler() {
  const CountedAtDestruction counted;
  try {
    ThrowFromDepth(kNestedDepth);
  } catch (const NestedFailure&) {
    throw;
  }
}

const std::function<void()> kFailures[] = {
    // An allocation that the system refuses (libstdc++'s operator new).
    [] { kept = new char[kRefusedSize]; },
    // An allocator asked for more than it can give, in bytes and beyond any size.
    [] { (void)std::allocator<int>().allocate(PTRDIFF_MAX / sizeof(int) + 1); },
    [] { (void)std::allocator<int>().allocate(SIZE_MAX); },
    // A container and a string asked for what they cannot hold.
    [] { std::vector<int>(PTRDIFF_MAX / sizeof(int) + 1); },
    [] { (void)std::string("abc").substr(5); },
    [] { std::string text(kNoText); },
    RethrowThroughHandler,
};

}  // namespace

int main() {
  for (const auto& failure : kFailures) {
    try {
      failure();
      std::puts("no failure");
    } catch (const std::exception& caught) {
      std::puts(caught.what());
    }
  }
  std::printf("%d objects destroyed\n", destroyed);
  return 0;
}

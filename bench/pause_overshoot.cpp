// How much longer than asked the installer's pause of 100 ms lasts here, as the system's own call
// makes it (nanosleep on Linux, Sleep on Windows): the part of a span beyond the pause that is no
// work of the program's. Prints the median of 15 pauses, in milliseconds.
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

void Pause() {
#ifdef _WIN32
  Sleep(100);
#else
  timespec pause{0, 100 * 1000000L};
  nanosleep(&pause, nullptr);
#endif
}

}  // namespace

int main() {
  std::vector<double> overshoots;
  for (int i = 0; i < 15; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Pause();
    const auto end = std::chrono::steady_clock::now();
    overshoots.push_back(std::chrono::duration<double, std::milli>(end - start).count() - 100);
  }
  std::nth_element(overshoots.begin(), overshoots.begin() + 7, overshoots.end());
  std::printf("%.2f\n", overshoots[7]);
  return 0;
}

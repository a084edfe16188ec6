// Preloaded into the installer by end-to-end tests: writes into regular files go out a page at a
// time with a pause before each, so that a signal sent to the program lands in the middle of one.
#include <dlfcn.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

extern "C" ssize_t write(int file, const void* bytes, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const auto realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  struct stat status;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
    const timespec pause{0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    count = std::min<size_t>(count, 4096);
  }
  return realWrite(file, bytes, count);
}

// Preloaded into an installer's Wine process by the double-start case: the first time the process
// closes a file in the folder PAUSE_FOLDER names, it creates the file PAUSE_SIGNAL and waits until
// the file PAUSE_RESUME exists. Wine closes a file's Unix descriptor after its handle, so the
// program stands still just after it has let go of its first file there. The Wine server, which
// closes descriptors for every process, is left alone.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool InPausedFolder(int file) {
  const char* folder = std::getenv("PAUSE_FOLDER");
  char path[4096];
  const ssize_t length =
      readlink(("/proc/self/fd/" + std::to_string(file)).c_str(), path, sizeof path);
  return folder != nullptr && length > 0 &&
         std::string(path, length).starts_with(std::string(folder) + "/");
}

bool IsWineServer() {
  return std::string_view(program_invocation_short_name).starts_with("wineserver");
}

void PauseOnce() {
  static bool paused = false;
  const char* signal = std::getenv("PAUSE_SIGNAL");
  const char* resume = std::getenv("PAUSE_RESUME");
  if (paused || signal == nullptr || resume == nullptr) {
    return;
  }
  paused = true;
  close(open(signal, O_CREAT | O_WRONLY, 0644));
  while (access(resume, F_OK) != 0) {
    usleep(10000);
  }
}

}  // namespace

extern "C" int close(int file) {
  using Close = int (*)(int);
  static const auto realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "close"));
  const bool pause = !IsWineServer() && InPausedFolder(file);
  const int result = realClose(file);
  const int closeErrno = errno;
  if (pause) {
    PauseOnce();
  }
  errno = closeErrno;
  return result;
}

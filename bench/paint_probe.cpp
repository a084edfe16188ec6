// Times the installer's work between two written files from outside, with inotify: from a file
// put in place (renamed to its name) to the next file's temporary file. That span holds the pump,
// the pause of 100 ms, the bar's and the counter's step and the pump that paints them; the
// file's own write lies outside it. Starts the command, prints each span less 100 ms, one a line,
// in milliseconds, and ends the command with SIGTERM once the expected files are in place.
// usage: paint_probe FILES SKINS_FOLDER SOUNDS_FOLDER COMMAND... (both folders exist, empty)
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPauseMs = 100;

// The run's temporary files are hidden ones; every other name is a destination.
bool IsTemporary(const inotify_event& event) {
  return event.len > 0 && event.name[0] == '.';
}

struct Spans {
  std::optional<Clock::time_point> lastInPlace;
  int inPlace = 0;
};

void TakeFileEvents(int inotify, Spans& spans) {
  alignas(inotify_event) char buffer[4096];
  const ssize_t length = read(inotify, buffer, sizeof buffer);
  const Clock::time_point now = Clock::now();
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if ((event->mask & IN_CREATE) && IsTemporary(*event) && spans.lastInPlace) {
      const double span =
          std::chrono::duration<double, std::milli>(now - *spans.lastInPlace).count();
      std::printf("%.3f\n", span - kPauseMs);
      spans.lastInPlace.reset();
    } else if ((event->mask & IN_MOVED_TO) && !IsTemporary(*event)) {
      spans.lastInPlace = now;
      ++spans.inPlace;
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: paint_probe FILES SKINS SOUNDS COMMAND...\n");
    return 2;
  }
  const int files = std::atoi(argv[1]);
  const int inotify = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(inotify, argv[2], IN_CREATE | IN_MOVED_TO);
  inotify_add_watch(inotify, argv[3], IN_CREATE | IN_MOVED_TO);
  const pid_t installer = fork();
  if (installer == 0) {
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  Spans spans;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (spans.inPlace < files && Clock::now() < deadline) {
    pollfd source{inotify, POLLIN, 0};
    poll(&source, 1, 100);
    TakeFileEvents(inotify, spans);
  }
  kill(installer, SIGTERM);
  waitpid(installer, nullptr, 0);
  if (spans.inPlace < files) {
    std::fprintf(stderr, "paint_probe: %d of %d files were put in place\n", spans.inPlace, files);
    return 1;
  }
  return 0;
}

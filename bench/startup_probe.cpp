// Times one start of the installer from outside: starts it, sees its window mapped (X), its files
// created (inotify) and its progress bar hidden (X: the finished display), then ends it with
// SIGTERM and reads its peak RSS. Prints: mapped_ms first_file_ms run_ms files peak_rss_kb
// usage: startup_probe INSTALLER SKINS_FOLDER SOUNDS_FOLDER (both folders exist and are empty)
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start, Clock::time_point then) {
  return std::chrono::duration<double, std::milli>(then - start).count();
}

struct Observed {
  std::optional<Clock::time_point> mapped, firstFile, barHidden;
  int files = 0;
};

// Top-level maps come to the root's substructure listeners; the bar's unmap to its parent's.
void TakeXEvents(Display* display, Observed& seen) {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(display) && !seen.mapped) {
      seen.mapped = Clock::now();
      XSelectInput(display, event.xmap.window, SubstructureNotifyMask);
    } else if (event.type == UnmapNotify && event.xunmap.event != DefaultRootWindow(display)) {
      seen.barHidden = Clock::now();
    }
  }
}

void TakeFileEvents(int inotify, Observed& seen) {
  alignas(inotify_event) char buffer[4096];
  const ssize_t length = read(inotify, buffer, sizeof buffer);
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if (event->mask & IN_CREATE) {
      if (seen.files++ == 0) {
        seen.firstFile = Clock::now();
      }
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (argc != 4 || display == nullptr) {
    std::fprintf(stderr, "usage: startup_probe INSTALLER SKINS SOUNDS (with an X display)\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const int inotify = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(inotify, argv[2], IN_CREATE);
  inotify_add_watch(inotify, argv[3], IN_CREATE);

  const Clock::time_point start = Clock::now();
  const pid_t installer = fork();
  if (installer == 0) {
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  Observed seen;
  const auto deadline = start + std::chrono::seconds(30);
  while (!seen.barHidden && Clock::now() < deadline) {
    pollfd sources[] = {{ConnectionNumber(display), POLLIN, 0}, {inotify, POLLIN, 0}};
    poll(sources, 2, 100);
    TakeFileEvents(inotify, seen);
    TakeXEvents(display, seen);
  }
  kill(installer, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(installer, &status, 0, &usage);
  if (!seen.mapped || !seen.firstFile || !seen.barHidden) {
    std::fprintf(stderr, "startup_probe: the installer did not reach its finished display\n");
    return 1;
  }
  std::printf("%.1f %.1f %.1f %d %ld\n", MillisecondsSince(start, *seen.mapped),
              MillisecondsSince(start, *seen.firstFile),
              MillisecondsSince(*seen.firstFile, *seen.barHidden), seen.files, usage.ru_maxrss);
  return 0;
}

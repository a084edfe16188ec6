// Times one start of an installer from outside: starts it, sees its window mapped (X), its files
// created and completed (inotify) and its progress bar hidden (X: the finished display), then ends
// it with SIGTERM and reads its peak RSS. A file is complete when it is renamed to its name or
// closed after writing under it (the temporary files of ours begin with a dot and never count).
// Prints: mapped_ms first_file_ms run_ms files peak_rss_kb last_complete_ms cpu_ms (the time
// that the processor spent in the program and the system for it, which a loaded machine changes
// less than the others)
// With --files N it waits for N complete files instead of the hidden bar (a run under Wine, whose
// bar is no X window, or another installer, which has none) and prints run_ms as 0 and mapped_ms
// as -1 when no window was mapped.
// usage: startup_probe [--files N] SKINS_FOLDER SOUNDS_FOLDER COMMAND [ARGUMENTS...]
//        (both folders exist and are empty; an X display is needed)
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start, Clock::time_point then) {
  return std::chrono::duration<double, std::milli>(then - start).count();
}

struct Observed {
  std::optional<Clock::time_point> mapped, firstFile, barHidden, lastComplete;
  int files = 0;
  std::set<std::string> complete;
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
    const bool completes = (event->mask & IN_MOVED_TO) || ((event->mask & IN_CLOSE_WRITE) &&
                                                           event->len > 0 && event->name[0] != '.');
    if (completes &&
        seen.complete.insert(std::string(event->name) + "@" + std::to_string(event->wd)).second) {
      seen.lastComplete = Clock::now();
    }
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int expectedFiles = 0;  // 0: until the bar is hidden
  if (argc > 2 && std::strcmp(argv[1], "--files") == 0) {
    expectedFiles = std::atoi(argv[2]);
    argv += 2;
    argc -= 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (argc < 4 || display == nullptr) {
    std::fprintf(stderr,
                 "usage: startup_probe [--files N] SKINS SOUNDS COMMAND... (with an X display)\n");
    return 2;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const int inotify = inotify_init1(IN_NONBLOCK);
  constexpr uint32_t kWatched = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;
  inotify_add_watch(inotify, argv[1], kWatched);
  inotify_add_watch(inotify, argv[2], kWatched);

  const Clock::time_point start = Clock::now();
  const pid_t installer = fork();
  if (installer == 0) {
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  Observed seen;
  const auto done = [&] {
    return expectedFiles == 0 ? seen.barHidden.has_value()
                              : static_cast<int>(seen.complete.size()) >= expectedFiles;
  };
  const auto deadline = start + std::chrono::seconds(120);
  while (!done() && Clock::now() < deadline) {
    pollfd sources[] = {{ConnectionNumber(display), POLLIN, 0}, {inotify, POLLIN, 0}};
    poll(sources, 2, 100);
    TakeFileEvents(inotify, seen);
    TakeXEvents(display, seen);
  }
  kill(installer, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(installer, &status, 0, &usage);
  if (!done() || !seen.firstFile || (expectedFiles == 0 && !seen.mapped)) {
    std::fprintf(stderr, "startup_probe: the installer did not complete its files\n");
    return 1;
  }
  const double run = seen.barHidden ? MillisecondsSince(*seen.firstFile, *seen.barHidden) : 0;
  const double cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  std::printf("%.1f %.1f %.1f %d %ld %.1f %.1f\n",
              seen.mapped ? MillisecondsSince(start, *seen.mapped) : -1,
              MillisecondsSince(start, *seen.firstFile), run, seen.files, usage.ru_maxrss,
              MillisecondsSince(start, *seen.lastComplete), cpu);
  return 0;
}

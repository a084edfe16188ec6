// Times the installer's work between two written files from outside, with inotify: from a file
// put in place (renamed to its name) to the next file's temporary file. That span holds the end of
// the file's write (the sync of its folder), the pump, the pause of 100 ms, the bar's and the
// counter's step and the pump that paints them. Over each span it also reads what the scheduler
// counted (/proc/ID/task/*/schedstat, in nanoseconds): the installer's time on a processor, its
// time waiting for one, and the time on a processor of the servers that draw for it (the X
// server, the wineserver), so that the span's drawing work stands apart from its waits.
// Starts the command, prints a line per span in milliseconds: the span less 100 ms, the
// installer's processor time, its wait for a processor, the servers' processor time; and ends
// the command with SIGTERM once the expected files are in place.
// usage: paint_probe FILES SKINS_FOLDER SOUNDS_FOLDER SERVERS COMMAND...
//   (both folders exist, empty; SERVERS: the servers' process ids, comma-separated, or "-")
#include <dirent.h>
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
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPauseMs = 100;

// The nanoseconds that a process's threads have run and waited to run, as far as they still exist.
struct Scheduled {
  long long running = 0, waiting = 0;
};

Scheduled ScheduledOf(pid_t process) {
  Scheduled total;
  const std::string tasks = "/proc/" + std::to_string(process) + "/task";
  DIR* listing = opendir(tasks.c_str());
  if (listing == nullptr) {
    return total;
  }
  while (const dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    const std::string path = tasks + "/" + entry->d_name + "/schedstat";
    if (FILE* file = std::fopen(path.c_str(), "r")) {
      long long running = 0, waiting = 0;
      if (std::fscanf(file, "%lld %lld", &running, &waiting) == 2) {
        total.running += running;
        total.waiting += waiting;
      }
      std::fclose(file);
    }
  }
  closedir(listing);
  return total;
}

std::vector<pid_t> ServerIds(const char* list) {
  std::vector<pid_t> ids;
  for (const char* at = list; *at != '\0';) {
    char* end;
    const long id = std::strtol(at, &end, 10);
    if (end == at) {
      break;
    }
    ids.push_back(static_cast<pid_t>(id));
    at = *end == ',' ? end + 1 : end;
  }
  return ids;
}

// What was counted at a moment: the installer's and the servers' scheduling.
struct Sample {
  Clock::time_point time;
  Scheduled installer;
  long long serversRunning = 0;
};

Sample SampleNow(pid_t installer, const std::vector<pid_t>& servers) {
  Sample sample{Clock::now(), ScheduledOf(installer), 0};
  for (const pid_t server : servers) {
    sample.serversRunning += ScheduledOf(server).running;
  }
  return sample;
}

// The run's temporary files are hidden ones; every other name is a destination.
bool IsTemporary(const inotify_event& event) {
  return event.len > 0 && event.name[0] == '.';
}

struct Spans {
  std::optional<Sample> lastInPlace;
  int inPlace = 0;
};

void PrintSpan(const Sample& start, const Sample& end) {
  constexpr double kNsPerMs = 1e6;
  const double span = std::chrono::duration<double, std::milli>(end.time - start.time).count();
  std::printf("%.3f %.3f %.3f %.3f\n", span - kPauseMs,
              (end.installer.running - start.installer.running) / kNsPerMs,
              (end.installer.waiting - start.installer.waiting) / kNsPerMs,
              (end.serversRunning - start.serversRunning) / kNsPerMs);
}

void TakeFileEvents(int inotify, Spans& spans, pid_t installer, const std::vector<pid_t>& servers) {
  alignas(inotify_event) char buffer[4096];
  const ssize_t length = read(inotify, buffer, sizeof buffer);
  if (length <= 0) {
    return;
  }
  const Sample now = SampleNow(installer, servers);
  for (ssize_t at = 0; at < length;) {
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    if ((event->mask & IN_CREATE) && IsTemporary(*event) && spans.lastInPlace) {
      PrintSpan(*spans.lastInPlace, now);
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
  if (argc < 6) {
    std::fprintf(stderr, "usage: paint_probe FILES SKINS SOUNDS SERVERS COMMAND...\n");
    return 2;
  }
  const int files = std::atoi(argv[1]);
  const std::vector<pid_t> servers = ServerIds(argv[4]);
  const int inotify = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(inotify, argv[2], IN_CREATE | IN_MOVED_TO);
  inotify_add_watch(inotify, argv[3], IN_CREATE | IN_MOVED_TO);
  const pid_t installer = fork();
  if (installer == 0) {
    execvp(argv[5], argv + 5);
    _exit(127);
  }
  Spans spans;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (spans.inPlace < files && Clock::now() < deadline) {
    pollfd source{inotify, POLLIN, 0};
    poll(&source, 1, 100);
    TakeFileEvents(inotify, spans, installer, servers);
  }
  kill(installer, SIGTERM);
  waitpid(installer, nullptr, 0);
  if (spans.inPlace < files) {
    std::fprintf(stderr, "paint_probe: %d of %d files were put in place\n", spans.inPlace, files);
    return 1;
  }
  return 0;
}

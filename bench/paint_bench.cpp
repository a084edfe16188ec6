// Google Benchmark of the installer window's paint over a whole run on the sim back end: at every
// pause of the run, and at its finished display, the window is painted as a window system paints
// it when the run's pump hands it the messages. Counters per written file: the paints, the drawing
// operations, the pixels that they reach (each operation's box within the paint's box, as the
// back end clips it) and the paints' time; the time shown is the paints' time of a run.
// BM_RunRepaintingTheWholeWindow paints the whole window at each pause, as both real back ends did
// before they painted only what changed; BM_RunRepaintingWhatChanged paints the box that the form
// invalidated.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/foMain.h"
#include "platform/sim/backend.h"
#include "tests/unit/support/sandbox.h"
#include "tests/unit/support/test_system.h"

namespace {

constexpr int kWrittenFiles = 17;

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The shipped pack's shape: 17 written files (of a few bytes here, as the paint does not depend
// on their size) and the shipped logos.
std::vector<TestResource> Pack() {
  std::vector<TestResource> pack;
  std::string manifest;
  for (int i = 0; i < kWrittenFiles; ++i) {
    const std::string name = "SOUND" + std::to_string(i);
    manifest += name + ".mp3\r\n";
    pack.push_back({"MP3", name, "bytes of " + name});
  }
  pack.push_back({"TXT", "CONTENTS", manifest});
  pack.push_back({"BITMAP", "LOGO", FileBytes(SOURCE_DIR "/payload/logo.bmp")});
  pack.push_back({"BITMAP", "LOGO2X", FileBytes(SOURCE_DIR "/payload/logo2x.bmp")});
  return pack;
}

using Clock = std::chrono::steady_clock;

// What the paints of the runs drew, and how long they took.
struct PaintWork {
  long paints = 0, operations = 0, pixels = 0;
  Clock::duration time{};

  void Add(const SimPaint& paint) {
    if (paint.box.Empty()) {
      return;
    }
    ++paints;
    for (const DrawnOp& op : paint.ops) {
      ++operations;
      const backend::Rect reached = backend::Overlap(op.box, paint.box);
      pixels += static_cast<long>(reached.width) * reached.height;
    }
  }
};

// Paints the window where something was invalidated since the last paint: the whole window, or
// the box of what changed.
void PaintWindow(SimWindow& window, bool wholeWindow, std::size_t& invalidationsSeen,
                 PaintWork& work) {
  const bool invalidated = window.Invalidations().size() > invalidationsSeen;
  invalidationsSeen = window.Invalidations().size();
  const Clock::time_point start = Clock::now();
  SimPaint paint;
  if (!wholeWindow) {
    paint = window.PaintInvalidated();
  } else if (invalidated) {
    paint = {{0, 0, window.Bounds().width, window.Bounds().height}, window.Paint()};
  }
  work.time += Clock::now() - start;
  work.Add(paint);
}

// Whole runs from start-up to the finished display, timed by their paints alone: those at the
// run's pauses and the finished display's; the first paint of the shown window is not counted.
void MeasureRuns(benchmark::State& state, bool wholeWindow) {
  TemporaryFolder data;
  ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", data.path()};
  std::filesystem::create_directories(data.path() + "/Quorvel/skins");
  std::filesystem::create_directories(data.path() + "/Quorvel/sounds");
  PaintWork work;
  for (auto _ : state) {
    SimBackend sim;
    TestSystem system(Pack());
    TApplication application(sim, system);
    Application->CreateForm(Form1);
    SimWindow& window = sim.LastWindow();
    window.Paint();
    std::size_t invalidationsSeen = window.Invalidations().size();
    const Clock::duration before = work.time;
    system.onSleep = [&](unsigned milliseconds) {
      sim.Advance(milliseconds);
      PaintWindow(window, wholeWindow, invalidationsSeen, work);
    };
    application.Run();
    PaintWindow(window, wholeWindow, invalidationsSeen, work);
    state.SetIterationTime(std::chrono::duration<double>(work.time - before).count());
  }
  const double files = static_cast<double>(state.iterations()) * kWrittenFiles;
  state.counters["paints_per_file"] = static_cast<double>(work.paints) / files;
  state.counters["operations_per_file"] = static_cast<double>(work.operations) / files;
  state.counters["pixels_per_file"] = static_cast<double>(work.pixels) / files;
  state.counters["us_per_file"] =
      std::chrono::duration<double, std::micro>(work.time).count() / files;
}

void BM_RunRepaintingTheWholeWindow(benchmark::State& state) {
  MeasureRuns(state, true);
}
void BM_RunRepaintingWhatChanged(benchmark::State& state) {
  MeasureRuns(state, false);
}
BENCHMARK(BM_RunRepaintingTheWholeWindow)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunRepaintingWhatChanged)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

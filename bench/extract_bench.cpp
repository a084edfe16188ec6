// Benchmark of the extraction run over the shipped pack: its time against plain writes of the
// same bytes to the same files, and the heap it allocates.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/heap_count.h"
#include "extract/integrity.h"
#include "extract/manifest.h"
#include "extract/run.h"
#include "platform/x11/embedded_pack.h"
#include "platform/x11/system.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program's own services with the pause after each file left out.
class UnpausedSystem : public LinuxSystem {
 public:
  UnpausedSystem()
      : LinuxSystem({kEmbeddedPack, kEmbeddedPackCount}, {kPackChecksums, kPackChecksumCount}) {}
  void Sleep(unsigned) override {}
};

// A window that keeps the bar's state as the real control does and shows nothing.
class BlindView : public ExtractionView {
 public:
  void SetBarMaximum(int maximum) override { maximum_ = maximum; }
  void SetBarPosition(int position) override { position_ = std::clamp(position, 0, maximum_); }
  int BarPosition() const override { return position_; }
  void SetCaption(RunElement, const std::string&) override {}
  void SetVisible(RunElement, bool) override {}
  void ProcessMessages() override {}

 private:
  int maximum_ = 100;
  int position_ = 0;
};

std::filesystem::path NewTemporaryFolder() {
  std::string pattern = std::filesystem::temp_directory_path() / "extract-bench.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  return pattern;
}

// The destination folders below a fresh temporary folder, removed afterwards.
struct Destination {
  Destination() {
    std::filesystem::create_directories(SkinsDir);
    std::filesystem::create_directories(SoundsDir);
  }
  ~Destination() { std::filesystem::remove_all(root); }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  const std::filesystem::path root = NewTemporaryFolder();
  const std::string SkinsDir = root / "Quorvel/skins";
  const std::string SoundsDir = root / "Quorvel/sounds";
};

// What a plain writer would do for the same pack: one file per entry, its bytes in one write.
struct PlainFile {
  std::string path;
  std::unique_ptr<PayloadResource> resource;
};

std::vector<PlainFile> PlainFilesOf(SystemServices& system, const Destination& destination) {
  std::vector<PlainFile> files;
  const LeadByteTest noLeadByte = [](unsigned char) { return false; };
  for (const std::string& line : ReadManifest(system)) {
    const ManifestEntry entry =
        DeriveEntry(line, destination.SkinsDir, destination.SoundsDir, noLeadByte);
    if (entry.Kind != ekOther) {
      files.push_back(
          {entry.Destination, system.FindPayloadResource(entry.ResourceName, entry.ResourceType)});
    }
  }
  return files;
}

void WritePlainly(const std::vector<PlainFile>& files) {
  for (const PlainFile& file : files) {
    const int descriptor = open(file.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const std::span<const unsigned char> bytes = file.resource->Bytes();
    if (descriptor == -1 ||
        write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("plain write failed: " + file.path);
    }
    close(descriptor);
  }
}

double SecondsOf(const std::function<void()>& action) {
  const Clock::time_point start = Clock::now();
  action();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both ways alternate within one benchmark, in turns, so that a change of load on the machine
// falls on both alike; the ratio of the medians is not moved by the odd stall of the file system.
// The iteration time is the run's.
void BM_ExtractAllAgainstPlainWrites(benchmark::State& state) {
  UnpausedSystem system;
  Destination destination;
  const std::vector<PlainFile> plainFiles = PlainFilesOf(system, destination);
  BlindView view;
  const auto run = [&] { ExtractAll(view, system, destination.SkinsDir, destination.SoundsDir); };
  const auto plain = [&] { WritePlainly(plainFiles); };
  std::vector<double> runSeconds;
  std::vector<double> plainSeconds;
  for (auto _ : state) {
    const bool plainFirst = plainSeconds.size() % 2 == 1;
    if (plainFirst) {
      plainSeconds.push_back(SecondsOf(plain));
    }
    runSeconds.push_back(SecondsOf(run));
    if (!plainFirst) {
      plainSeconds.push_back(SecondsOf(plain));
    }
    state.SetIterationTime(runSeconds.back());
  }
  const double runMedian = Median(runSeconds);
  const double plainMedian = Median(plainSeconds);
  state.counters["run_ms"] = benchmark::Counter(runMedian * 1e3);
  state.counters["plain_ms"] = benchmark::Counter(plainMedian * 1e3);
  state.counters["ratio"] = benchmark::Counter(runMedian / plainMedian);
}
BENCHMARK(BM_ExtractAllAgainstPlainWrites)->UseManualTime()->Unit(benchmark::kMillisecond);

// The damage check of the whole shipped pack, the manifest included, as the run makes it before
// its first write (target: under 5 ms).
void BM_DamageCheckOfThePack(benchmark::State& state) {
  UnpausedSystem system;
  Destination destination;
  const LeadByteTest noLeadByte = [](unsigned char) { return false; };
  std::vector<ManifestEntry> entries;
  for (const std::string& line : ReadManifest(system)) {
    entries.push_back(DeriveEntry(line, destination.SkinsDir, destination.SoundsDir, noLeadByte));
  }
  const std::unique_ptr<PayloadResource> manifest = system.FindPayloadResource("contents", "TXT");
  for (auto _ : state) {
    CheckIntact(system, "contents", "TXT", manifest->Bytes());
    CheckEntriesIntact(system, entries);
  }
}
BENCHMARK(BM_DamageCheckOfThePack)->Unit(benchmark::kMillisecond);

void BM_HeapOfOneRun(benchmark::State& state) {
  UnpausedSystem system;
  Destination destination;
  BlindView view;
  HeapCount heap;
  for (auto _ : state) {
    StartCountingHeap();
    ExtractAll(view, system, destination.SkinsDir, destination.SoundsDir);
    heap = StopCountingHeap();
  }
  state.counters["heap_bytes"] = benchmark::Counter(static_cast<double>(heap.bytes));
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(heap.allocations));
}
BENCHMARK(BM_HeapOfOneRun)->Unit(benchmark::kMillisecond);

}  // namespace

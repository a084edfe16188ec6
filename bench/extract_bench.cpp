// Benchmark of the extraction run over the shipped pack: its time against plain writes of the
// same bytes to the same files (replaced as the run replaces them, and for the cost of flushing,
// written in place unflushed), and the heap it allocates.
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
#include "pack/format.h"
#include "platform/posix/system.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program's own services with the pause after each file left out.
class UnpausedSystem : public LinuxSystem {
 public:
  UnpausedSystem()
      : LinuxSystem({kEmbeddedPack, kEmbeddedPackCount}, {kEmbeddedPackBegin, kEmbeddedPackEnd}) {}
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
  const AnsiCodePage codePage = SystemCodePage(system);
  for (const std::string& line : ReadManifest(system, ReadChecksums(system))) {
    const ManifestEntry entry =
        DeriveEntry(line, destination.SkinsDir, destination.SoundsDir, codePage);
    if (entry.Kind != ekOther) {
      files.push_back(
          {entry.Destination, system.FindPayloadResource(entry.ResourceName, entry.ResourceType)});
    }
  }
  return files;
}

void WriteAll(const std::string& path, std::span<const unsigned char> bytes, bool flushed) {
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor == -1 ||
      write(descriptor, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      (flushed && fsync(descriptor) != 0)) {
    throw std::runtime_error("plain write failed: " + path);
  }
  close(descriptor);
}

void SyncFolderOf(const std::string& path) {
  const int folder = open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY);
  fsync(folder);
  close(folder);
}

// Flushed, each file is replaced as the run replaces it: written to a file beside it, flushed,
// renamed over it and its folder synced. Unflushed, it is truncated and written in place.
void WritePlainly(const std::vector<PlainFile>& files, bool flushed) {
  for (const PlainFile& file : files) {
    const std::span<const unsigned char> bytes = file.resource->Bytes();
    if (!flushed) {
      WriteAll(file.path, bytes, false);
      continue;
    }
    const std::string temporary = file.path + ".new";
    WriteAll(temporary, bytes, true);
    if (rename(temporary.c_str(), file.path.c_str()) != 0) {
      throw std::runtime_error("rename failed: " + file.path);
    }
    SyncFolderOf(file.path);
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

// The three ways take turns within one benchmark, in a rotating order, so that a change of load
// on the machine falls on all alike; the ratios of the medians are not moved by the odd stall of
// the file system. The iteration time is the run's. The file system is that of $TMPDIR.
void BM_ExtractAllAgainstPlainWrites(benchmark::State& state) {
  UnpausedSystem system;
  Destination destination;
  const std::vector<PlainFile> plainFiles = PlainFilesOf(system, destination);
  BlindView view;
  const std::vector<std::function<void()>> ways = {
      [&] { ExtractAll(view, system, destination.SkinsDir, destination.SoundsDir); },
      [&] { WritePlainly(plainFiles, true); },
      [&] { WritePlainly(plainFiles, false); },
  };
  std::vector<std::vector<double>> seconds(ways.size());
  for (auto _ : state) {
    const std::size_t turn = seconds[0].size();
    for (std::size_t i = 0; i < ways.size(); ++i) {
      const std::size_t way = (turn + i) % ways.size();
      seconds[way].push_back(SecondsOf(ways[way]));
    }
    state.SetIterationTime(seconds[0].back());
  }
  const double run = Median(seconds[0]);
  const double flushed = Median(seconds[1]);
  const double unflushed = Median(seconds[2]);
  state.counters["run_ms"] = benchmark::Counter(run * 1e3);
  state.counters["plain_ms"] = benchmark::Counter(flushed * 1e3);
  state.counters["ratio"] = benchmark::Counter(run / flushed);
  state.counters["unflushed_ms"] = benchmark::Counter(unflushed * 1e3);
  state.counters["flush_ms"] = benchmark::Counter((flushed - unflushed) * 1e3);
}
BENCHMARK(BM_ExtractAllAgainstPlainWrites)->UseManualTime()->Unit(benchmark::kMillisecond);

// The damage check of the whole shipped pack, the table of checksums read and the manifest
// included, as the run makes it before its first write (target: under 5 ms).
void BM_DamageCheckOfThePack(benchmark::State& state) {
  UnpausedSystem system;
  Destination destination;
  const AnsiCodePage codePage = SystemCodePage(system);
  std::vector<ManifestEntry> lines;
  for (const std::string& line : ReadManifest(system, ReadChecksums(system))) {
    lines.push_back(DeriveEntry(line, destination.SkinsDir, destination.SoundsDir, codePage));
  }
  const std::vector<ResolvedEntry> entries = ResolveEntries(system, std::move(lines));
  const std::unique_ptr<PayloadResource> manifest = system.FindPayloadResource("contents", "TXT");
  for (auto _ : state) {
    const std::vector<RecordedChecksum> checksums = ReadChecksums(system);
    CheckIntact(checksums, "contents", "TXT", manifest->Bytes());
    CheckEntriesIntact(checksums, entries);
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

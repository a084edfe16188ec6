// The free-space check: the room each destination volume needs at the fullest moment of the run,
// against the room it has.
#include "extract/disk_space.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace {

// A file takes whole blocks.
std::int64_t Blocks(std::uint64_t bytes, std::uint64_t blockSize) {
  const std::uint64_t block = std::max<std::uint64_t>(blockSize, 1);
  return static_cast<std::int64_t>((bytes + block - 1) / block * block);
}

// One volume's room and what the run takes of it, file after file. Each file's new version is
// written beside the one that it replaces, so the fullest moment is the end of some write: the
// growth of the files before it plus the whole new file.
struct VolumeUse {
  std::string folder;  // named in the message
  FolderSpace space;
  std::int64_t growth = 0;
  std::int64_t peak = 0;
};

void RequireRoom(const VolumeUse& use) {
  if (use.peak <= 0 || static_cast<std::uint64_t>(use.peak) <= use.space.freeBytes) {
    return;
  }
  const std::uint64_t missing = static_cast<std::uint64_t>(use.peak) - use.space.freeBytes;
  throw Failure("Not enough free disk space in \"" + use.folder +
                "\": " + std::to_string((missing + 1023) / 1024) + " KB more are needed");
}

}  // namespace

void CheckFreeSpace(SystemServices& system, const std::vector<ResolvedEntry>& entries,
                    const std::string& SkinsDir, const std::string& SoundsDir) {
  // Two folders on one volume are counted together, under the skins folder's name. At most two
  // volumes: the pointers into the vector stay valid.
  std::vector<VolumeUse> volumes;
  volumes.reserve(2);
  VolumeUse* volumeOf[ekOther + 1] = {};  // by entry kind
  for (const auto& [kind, folder] : {std::pair{ekSkin, SkinsDir}, std::pair{ekSound, SoundsDir}}) {
    const std::optional<FolderSpace> space = system.FreeSpace(folder);
    if (!space) {
      continue;
    }
    auto shared = std::ranges::find(volumes, space->volume,
                                    [](const VolumeUse& use) { return use.space.volume; });
    volumeOf[kind] =
        shared != volumes.end() ? &*shared : &volumes.emplace_back(VolumeUse{folder, *space});
  }
  // What each destination takes now; a file that the manifest names twice is replaced twice. The
  // manifest has a few lines, so the destinations are looked up one after the other.
  using Taken = std::pair<std::string, std::int64_t>;  // a destination and its blocks
  std::vector<Taken> taken;
  for (const auto& [entry, resource] : entries) {
    // A missing resource fails the run at its line, before its file is written.
    if (volumeOf[entry.Kind] == nullptr || resource == nullptr) {
      continue;
    }
    VolumeUse& use = *volumeOf[entry.Kind];
    auto old = std::ranges::find(taken, entry.Destination, &Taken::first);
    if (old == taken.end()) {
      old = taken.emplace(
          taken.end(), entry.Destination,
          Blocks(system.FileSize(entry.Destination).value_or(0), use.space.blockSize));
    }
    const std::int64_t written = Blocks(resource->Bytes().size(), use.space.blockSize);
    use.peak = std::max(use.peak, use.growth + written);
    use.growth += written - old->second;
    old->second = written;
  }
  for (const VolumeUse& use : volumes) {
    RequireRoom(use);
  }
}

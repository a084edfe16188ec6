// The free-space check: the growth of each destination folder against its file system's room.
#include "extract/disk_space.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>

namespace {

// The size each destination will have; a file that the manifest names twice is written twice
// but holds one resource's bytes in the end.
std::map<std::string, std::uint64_t> FinalSizes(SystemServices& system,
                                                const std::vector<ManifestEntry>& entries,
                                                EntryKind kind) {
  std::map<std::string, std::uint64_t> sizes;
  for (const ManifestEntry& entry : entries) {
    if (entry.Kind != kind) {
      continue;
    }
    // A missing resource fails the run at its line, before its file is written.
    if (const auto resource = system.FindPayloadResource(entry.ResourceName, entry.ResourceType)) {
      std::uint64_t& size = sizes[entry.Destination];
      size = std::max<std::uint64_t>(size, resource->Bytes().size());
    }
  }
  return sizes;
}

// The bytes the folder's files grow by: new sizes less the sizes of the files they replace.
std::int64_t Growth(SystemServices& system, const std::map<std::string, std::uint64_t>& sizes) {
  std::int64_t growth = 0;
  for (const auto& [destination, size] : sizes) {
    growth += static_cast<std::int64_t>(size);
    growth -= static_cast<std::int64_t>(system.FileSize(destination).value_or(0));
  }
  return growth;
}

void RequireRoom(const std::string& folder, std::int64_t growth, std::uint64_t freeBytes) {
  if (growth <= 0 || static_cast<std::uint64_t>(growth) <= freeBytes) {
    return;
  }
  const std::uint64_t missing = static_cast<std::uint64_t>(growth) - freeBytes;
  throw std::runtime_error("Not enough free disk space in \"" + folder + "\": " +
                           std::to_string((missing + 1023) / 1024) + " KB more are needed");
}

}  // namespace

void CheckFreeSpace(SystemServices& system, const std::vector<ManifestEntry>& entries,
                    const std::string& SkinsDir, const std::string& SoundsDir) {
  const std::int64_t skinsGrowth = Growth(system, FinalSizes(system, entries, ekSkin));
  const std::int64_t soundsGrowth = Growth(system, FinalSizes(system, entries, ekSound));
  const std::optional<FolderSpace> skinsSpace = system.FreeSpace(SkinsDir);
  const std::optional<FolderSpace> soundsSpace = system.FreeSpace(SoundsDir);
  if (skinsSpace && soundsSpace && skinsSpace->volume == soundsSpace->volume) {
    RequireRoom(SkinsDir, skinsGrowth + soundsGrowth, skinsSpace->freeBytes);
    return;
  }
  if (skinsSpace) {
    RequireRoom(SkinsDir, skinsGrowth, skinsSpace->freeBytes);
  }
  if (soundsSpace) {
    RequireRoom(SoundsDir, soundsGrowth, soundsSpace->freeBytes);
  }
}

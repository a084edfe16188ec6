// TestSystem: the resource table built from the test's resources, and the recorded pause.
#include "tests/unit/support/test_system.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <utility>

TestResourceTable::TestResourceTable(std::vector<TestResource> resources)
    : resources_(std::move(resources)) {
  for (const TestResource& resource : resources_) {
    table_.push_back({resource.type.c_str(), resource.name.c_str(),
                      reinterpret_cast<const unsigned char*>(resource.bytes.data()),
                      resource.bytes.size()});
    const auto* bytes = reinterpret_cast<const Bytef*>(resource.bytes.data());
    resourceChecksums_.push_back(
        {resource.type.c_str(), resource.name.c_str(),
         static_cast<std::uint32_t>(crc32_z(0, bytes, resource.bytes.size()))});
  }
}

TestSystem::TestSystem(std::vector<TestResource> resources)
    : TestResourceTable(std::move(resources)), LinuxSystem(table_) {}

void TestSystem::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  if (onSleep) {
    onSleep(milliseconds);
  }
}

std::vector<PackChecksum> TestSystem::Checksums() const {
  std::vector<PackChecksum> checksums;
  for (PackChecksum checksum : resourceChecksums_) {
    const auto override = checksumOverrides.find(AsciiUpper(checksum.name));
    if (override == checksumOverrides.end()) {
      checksums.push_back(checksum);
    } else if (override->second) {
      checksum.crc = *override->second;
      checksums.push_back(checksum);
    }
  }
  return checksums;
}

std::optional<FolderSpace> TestSystem::FreeSpace(const std::string& folder) {
  const auto chosen = folderSpaces.find(folder);
  if (chosen != folderSpaces.end()) {
    return chosen->second;
  }
  return LinuxSystem::FreeSpace(folder);
}

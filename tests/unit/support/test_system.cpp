// TestSystem: the resource table built from the test's resources, and the recorded pause.
#include "tests/unit/support/test_system.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

TestResourceTable::TestResourceTable(std::vector<TestResource> resources)
    : resources_(std::move(resources)) {
  for (const TestResource& resource : resources_) {
    stretch_ += resource.bytes;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(stretch_.data());
  for (const TestResource& resource : resources_) {
    const std::size_t size = resource.bytes.size();
    table_.push_back({resource.type.c_str(), resource.name.c_str(), bytes, size});
    resourceChecksums_.push_back({resource.type.c_str(), resource.name.c_str(),
                                  static_cast<std::uint32_t>(crc32_z(0, bytes, size))});
    bytes += size;
  }
}

EmbeddedResource& TestResourceTable::Record(const std::string& name) {
  const auto record = std::ranges::find_if(
      table_, [&](const EmbeddedResource& entry) { return entry.name == name; });
  if (record == table_.end()) {
    throw std::invalid_argument("the test's pack holds no resource " + name);
  }
  return *record;
}

TestSystem::TestSystem(std::vector<TestResource> resources)
    : TestResourceTable(std::move(resources)),
      LinuxSystem(table_,
                  {reinterpret_cast<const unsigned char*>(stretch_.data()), stretch_.size()}) {}

// Through an integer, as a damaged record's address is no pointer into the stretch.
void TestSystem::MoveRecord(const std::string& name, std::ptrdiff_t offset, std::size_t size) {
  EmbeddedResource& record = Record(name);
  record.data = reinterpret_cast<const unsigned char*>(
      reinterpret_cast<std::uintptr_t>(stretch_.data()) + static_cast<std::uintptr_t>(offset));
  record.size = size;
}

void TestSystem::RenameRecord(const std::string& name, const std::string& newName) {
  EmbeddedResource& record = Record(name);
  record.name = changedNames_.emplace_back(newName).c_str();
}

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

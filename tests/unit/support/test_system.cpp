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
    bytes += size;
  }
}

// zlib computes the true CRC-32, apart from the program's own.
std::vector<TestResource> WithChecksumTable(std::vector<TestResource> resources,
                                            const ChecksumOverrides& overrides) {
  std::vector<RecordedChecksum> records;
  for (const TestResource& resource : resources) {
    const std::string name = AsciiUpper(resource.name);
    const auto override = overrides.find(name);
    if (override == overrides.end()) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(resource.bytes.data());
      records.push_back({AsciiUpper(resource.type), name,
                         static_cast<std::uint32_t>(crc32_z(0, bytes, resource.bytes.size()))});
    } else if (override->second) {
      records.push_back({AsciiUpper(resource.type), name, *override->second});
    }
  }
  const std::vector<unsigned char> table = EncodeChecksumTable(records);
  resources.push_back({kChecksumsType, kChecksumsName, std::string(table.begin(), table.end())});
  return resources;
}

EmbeddedResource& TestResourceTable::Record(const std::string& name) {
  const auto record = std::ranges::find_if(
      table_, [&](const EmbeddedResource& entry) { return entry.name == name; });
  if (record == table_.end()) {
    throw std::invalid_argument("the test's pack holds no resource " + name);
  }
  return *record;
}

TestSystem::TestSystem(std::vector<TestResource> resources, const ChecksumOverrides& overrides)
    : TestSystem(ResourcesAsGiven{WithChecksumTable(std::move(resources), overrides)}) {}

TestSystem::TestSystem(ResourcesAsGiven resources)
    : TestResourceTable(std::move(resources.resources)),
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

std::optional<std::vector<RecordedChecksum>> TestSystem::Checksums() {
  const std::unique_ptr<PayloadResource> table =
      FindPayloadResource(kChecksumsName, kChecksumsType);
  return table ? DecodeChecksumTable(table->Bytes()) : std::nullopt;
}

std::optional<FolderSpace> TestSystem::FreeSpace(const std::string& folder) {
  const auto chosen = folderSpaces.find(folder);
  if (chosen != folderSpaces.end()) {
    return chosen->second;
  }
  return LinuxSystem::FreeSpace(folder);
}

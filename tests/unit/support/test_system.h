// TestSystem: the Linux system services over resources that a test supplies, with recorded pauses.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pack/format.h"
#include "platform/posix/system.h"

struct TestResource {
  std::string type;
  std::string name;
  std::string bytes;
};

// Owns the resources and the table that points into them; a base of TestSystem, so that it is
// built before the LinuxSystem that reads the table.
class TestResourceTable {
 protected:
  explicit TestResourceTable(std::vector<TestResource> resources);

  std::vector<TestResource> resources_;
  std::vector<EmbeddedResource> table_;
  std::vector<PackChecksum> resourceChecksums_;  // the true CRC-32 of every resource
};

class TestSystem : private TestResourceTable, public LinuxSystem {
 public:
  explicit TestSystem(std::vector<TestResource> resources = {});
  // The table points into this object's own strings.
  TestSystem(const TestSystem&) = delete;
  TestSystem& operator=(const TestSystem&) = delete;

  // Records the pause and calls onSleep instead of sleeping.
  void Sleep(unsigned milliseconds) override;

  // The folderSpaces entry for the folder, when it has one.
  std::optional<FolderSpace> FreeSpace(const std::string& folder) override;

  // Free space to report instead of the file system's, by folder.
  std::map<std::string, FolderSpace> folderSpaces;
  // Recorded checksums that differ from the true ones, by upper-case resource name; none: no
  // checksum recorded.
  std::map<std::string, std::optional<std::uint32_t>> checksumOverrides;

  // The table of recorded checksums: the true CRC-32 of every resource, as changed by the
  // overrides.
  std::vector<PackChecksum> Checksums() const;

  std::vector<unsigned> sleeps;
  std::function<void(unsigned)> onSleep;
};

// TestSystem: the Linux system services over resources that a test supplies, with recorded pauses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pack/checksum_table.h"
#include "pack/format.h"
#include "platform/posix/system.h"

struct TestResource {
  std::string type;
  std::string name;
  std::string bytes;
};

// Recorded checksums that differ from the true ones, by upper-case resource name; none: no
// checksum recorded.
using ChecksumOverrides = std::map<std::string, std::optional<std::uint32_t>>;

// The resources and, last, the checksum resource that the pack tool would add to them: the true
// CRC-32 of every resource, as changed by the overrides.
std::vector<TestResource> WithChecksumTable(std::vector<TestResource> resources,
                                            const ChecksumOverrides& overrides = {});

// The resources exactly as given, for a test of the checksum resource itself (missing, damaged
// or out of place).
struct ResourcesAsGiven {
  std::vector<TestResource> resources;
};

// Owns the resources' bytes, in one stretch as the program holds them, and the table that points
// into them; a base of TestSystem, so that it is built before the LinuxSystem that reads the
// table.
class TestResourceTable {
 protected:
  explicit TestResourceTable(std::vector<TestResource> resources);

  // The table's record of the resource, by upper-case name.
  EmbeddedResource& Record(const std::string& name);

  std::vector<TestResource> resources_;
  std::string stretch_;
  std::vector<EmbeddedResource> table_;
  std::deque<std::string> changedNames_;  // the renamed records' names
};

class TestSystem : private TestResourceTable, public LinuxSystem {
 public:
  // The resources with their checksum resource (WithChecksumTable).
  explicit TestSystem(std::vector<TestResource> resources = {},
                      const ChecksumOverrides& overrides = {});
  explicit TestSystem(ResourcesAsGiven resources);
  // The table points into this object's own strings.
  TestSystem(const TestSystem&) = delete;
  TestSystem& operator=(const TestSystem&) = delete;

  // Records the pause and calls onSleep instead of sleeping.
  void Sleep(unsigned milliseconds) override;

  // The folderSpaces entry for the folder, when it has one.
  std::optional<FolderSpace> FreeSpace(const std::string& folder) override;

  // Free space to report instead of the file system's, by folder.
  std::map<std::string, FolderSpace> folderSpaces;

  // The records of the checksum resource that the lookup finds; none when it finds none or the
  // table does not decode.
  std::optional<std::vector<RecordedChecksum>> Checksums();

  // The size of the stretch that holds every resource's bytes.
  std::size_t PackSize() const { return stretch_.size(); }
  // Damage to the embedded table's record of a resource, by upper-case name: its bytes start at
  // that offset from the start of the pack's stretch (negative: before it) and have that size.
  void MoveRecord(const std::string& name, std::ptrdiff_t offset, std::size_t size);
  // Damage to the record's name: the checksum table still names the resource as before.
  void RenameRecord(const std::string& name, const std::string& newName);

  std::vector<unsigned> sleeps;
  std::function<void(unsigned)> onSleep;
};

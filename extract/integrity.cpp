// The damage check: each resource's CRC-32, computed over its bytes in place, against the table.
#include "extract/integrity.h"

#include <zlib.h>

#include "platform/failure.h"

void FailDamaged(const std::string& ResourceName) {
  throw Failure("The installer is damaged (" + ResourceName +
                           "). Please obtain a new copy.");
}

void CheckIntact(std::span<const PackChecksum> checksums, const std::string& ResourceName,
                 const std::string& ResourceType, std::span<const unsigned char> bytes) {
  const std::optional<std::uint32_t> recorded =
      FindRecordedChecksum(checksums, ResourceName, ResourceType);
  const std::uint32_t actual = static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
  if (!recorded || *recorded != actual) {
    FailDamaged(ResourceName);
  }
}

void CheckEntriesIntact(std::span<const PackChecksum> checksums,
                        const std::vector<ResolvedEntry>& entries) {
  for (const auto& [entry, resource] : entries) {
    if (resource) {
      CheckIntact(checksums, entry.ResourceName, entry.ResourceType, resource->Bytes());
    } else if (entry.Kind != ekOther &&
               FindRecordedChecksum(checksums, entry.ResourceName, entry.ResourceType)) {
      FailDamaged(entry.ResourceName);
    }
  }
}

// The damage check: each resource's CRC-32, computed over its bytes in place, against the table.
#include "extract/integrity.h"

#include "pack/crc32.h"
#include "platform/failure.h"

void FailDamaged(const std::string& ResourceName) {
  throw Failure("The installer is damaged (" + ResourceName + "). Please obtain a new copy.");
}

// The table is copied out of its resource, which is released on return.
std::vector<RecordedChecksum> ReadChecksums(SystemServices& system) {
  const std::unique_ptr<PayloadResource> table =
      FindPayloadResourceInPlace(system, kChecksumsName, kChecksumsType);
  // A missing table and one that does not decode both end as an empty optional, so the single test
  // below covers the two cases.
  std::optional<std::vector<RecordedChecksum>> records =
      table ? DecodeChecksumTable(table->Bytes()) : std::nullopt;
  if (!records) {
    FailDamaged(kChecksumsName);
  }
  return std::move(*records);
}

void CheckIntact(std::span<const RecordedChecksum> checksums, const std::string& ResourceName,
                 const std::string& ResourceType, std::span<const unsigned char> bytes) {
  const std::optional<std::uint32_t> recorded =
      FindRecordedChecksum(checksums, ResourceName, ResourceType);
  // The test for a record comes first: it keeps the empty optional from being dereferenced, and no
  // CRC is computed for a resource without one.
  if (!recorded || *recorded != Crc32(bytes)) {
    FailDamaged(ResourceName);
  }
}

void CheckEntriesIntact(std::span<const RecordedChecksum> checksums,
                        const std::vector<ResolvedEntry>& entries) {
  for (const auto& [entry, resource] : entries) {
    if (resource) {
      CheckIntact(checksums, entry.ResourceName, entry.ResourceType, resource->Bytes());
      // The resource stays open after this, because CheckFreeSpace and the write loop call Bytes()
      // on the same entry later in the run.
      resource->LeaveOut();
    } else if (entry.Kind != ekOther &&
               FindRecordedChecksum(checksums, entry.ResourceName, entry.ResourceType)) {
      FailDamaged(entry.ResourceName);
    }
  }
}

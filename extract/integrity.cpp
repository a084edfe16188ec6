// The damage check: each resource's CRC-32, computed over its bytes in place, against the table.
#include "extract/integrity.h"

#include <array>
#include <cstdint>

#include "platform/failure.h"

namespace {

// The CRC-32 of zlib, PNG and ZIP (reflected, polynomial 0xEDB88320), which the pack tool records
// with zlib. A byte at a time from a table made at compile time: zlib's own, which reads several
// bytes at a time, brings 8 KB of code and tables into the Windows program for a pack that it reads
// once in a few milliseconds either way.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t index = 0; index < table.size(); ++index) {
    std::uint32_t value = index;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    }
    table[index] = value;
  }
  return table;
}();

std::uint32_t Crc32(std::span<const unsigned char> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    crc = kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

void FailDamaged(const std::string& ResourceName) {
  throw Failure("The installer is damaged (" + ResourceName + "). Please obtain a new copy.");
}

void CheckIntact(std::span<const PackChecksum> checksums, const std::string& ResourceName,
                 const std::string& ResourceType, std::span<const unsigned char> bytes) {
  const std::optional<std::uint32_t> recorded =
      FindRecordedChecksum(checksums, ResourceName, ResourceType);
  const std::uint32_t actual = Crc32(bytes);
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

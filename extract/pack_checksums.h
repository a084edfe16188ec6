// The CRC-32 of every payload resource and of the manifest, as the pack tool recorded them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

struct PackChecksum {
  const char* type;  // upper case
  const char* name;  // upper case
  std::uint32_t crc;
};

// Defined by the pack tool's generated code, which the pack's embedding holds.
extern "C" const PackChecksum kPackChecksums[];
extern "C" const std::size_t kPackChecksumCount;

// The recorded CRC of the resource of that name and type, letter case ignored in both as the
// resource lookup ignores it; none when the table holds no such resource.
inline std::optional<std::uint32_t> FindRecordedChecksum(std::span<const PackChecksum> table,
                                                         std::string_view name,
                                                         std::string_view type) {
  const auto sameIgnoringAsciiCase = [](std::string_view left, std::string_view right) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; };
    return std::ranges::equal(left, right, [&](char l, char r) { return upper(l) == upper(r); });
  };
  for (const PackChecksum& entry : table) {
    if (sameIgnoringAsciiCase(entry.name, name) && sameIgnoringAsciiCase(entry.type, type)) {
      return entry.crc;
    }
  }
  return std::nullopt;
}

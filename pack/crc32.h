// The CRC-32 of the pack's checks (the one of zip and PNG: reflected polynomial 0xEDB88320, start
// and end inverted), in one place for the pack tool and the program, so that neither needs a
// library for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace crc32_detail {

using RemainderTable = std::array<std::uint32_t, 256>;

// Table k holds the remainder of each byte value followed by k zero bytes: eight tables take eight
// bytes a step, as the check of a whole pack before the first write wants. They are worked out at
// the first use, in a few microseconds, and not when compiling: stored in the program's file, their
// 8 KB would cost more than the code that makes them.
inline const std::array<RemainderTable, 8>& Remainders() {
  static std::array<RemainderTable, 8> tables;
  static bool made = false;
  if (made) {
    return tables;
  }
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t remainder = byte;
    for (int bit = 0; bit < 8; ++bit) {
      remainder = (remainder & 1u) != 0 ? (remainder >> 1) ^ 0xEDB88320u : remainder >> 1;
    }
    tables[0][byte] = remainder;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint32_t before = tables[k - 1][byte];
      tables[k][byte] = (before >> 8) ^ tables[0][before & 0xFFu];
    }
  }
  made = true;
  return tables;
}

}  // namespace crc32_detail

inline std::uint32_t Crc32(std::span<const unsigned char> bytes) {
  const auto& tables = crc32_detail::Remainders();
  std::uint32_t remainder = 0xFFFFFFFFu;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    const std::uint32_t first = remainder ^ (bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                             static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    remainder = tables[7][first & 0xFFu] ^ tables[6][(first >> 8) & 0xFFu] ^
                tables[5][(first >> 16) & 0xFFu] ^ tables[4][first >> 24] ^
                tables[3][bytes[at + 4]] ^ tables[2][bytes[at + 5]] ^ tables[1][bytes[at + 6]] ^
                tables[0][bytes[at + 7]];
  }
  for (; at < bytes.size(); ++at) {
    remainder = tables[0][(remainder ^ bytes[at]) & 0xFFu] ^ (remainder >> 8);
  }
  return remainder ^ 0xFFFFFFFFu;
}

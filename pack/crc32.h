// The CRC-32 of the pack's checks (the one of zip and PNG: reflected polynomial 0xEDB88320, start
// and end inverted), in one place for the pack tool and the program, so that neither needs a
// library for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace crc32_detail {

using RemainderTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table k holds the remainder of each byte value followed by k zero bytes: eight bytes a step, as
// the check of a whole pack before the first write wants. The tables are worked out on the stack
// at each call, in some microseconds: as data in the file they would add 8 KB to the program, and
// a static of them would too on Windows, where the compiler puts it among the initialised data.
inline void FillRemainders(RemainderTables& tables) {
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
}

inline std::uint32_t LittleEndian32(std::span<const unsigned char> bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace crc32_detail

// Each of the eight bytes of a step is looked up in the table of the zero bytes that follow it in
// the step, the remainder so far folded into the first four.
inline std::uint32_t Crc32(std::span<const unsigned char> bytes) {
  using crc32_detail::LittleEndian32;
  crc32_detail::RemainderTables tables;
  crc32_detail::FillRemainders(tables);
  std::uint32_t remainder = 0xFFFFFFFFu;
  for (; bytes.size() >= 8; bytes = bytes.subspan(8)) {
    const std::uint32_t first = remainder ^ LittleEndian32(bytes.first(4));
    const std::uint32_t second = LittleEndian32(bytes.subspan(4, 4));
    remainder = tables[7][first & 0xFFu] ^ tables[6][(first >> 8) & 0xFFu] ^
                tables[5][(first >> 16) & 0xFFu] ^ tables[4][first >> 24] ^
                tables[3][second & 0xFFu] ^ tables[2][(second >> 8) & 0xFFu] ^
                tables[1][(second >> 16) & 0xFFu] ^ tables[0][second >> 24];
  }
  for (const unsigned char byte : bytes) {
    remainder = tables[0][(remainder ^ byte) & 0xFFu] ^ (remainder >> 8);
  }
  return remainder ^ 0xFFFFFFFFu;
}

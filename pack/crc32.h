// The CRC-32 of the pack's checks (the one of zip and PNG: reflected polynomial 0xEDB88320, start
// and end inverted), in one place for the pack tool and the program, so that neither needs a
// library for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace crc32_detail {

// The remainder of each byte value, worked out when compiling. A byte a step: the check of a whole
// pack takes a few milliseconds before the first write, and the 1 KB table keeps the program small
// where tables for more bytes a step would cost 8 KB.
constexpr std::array<std::uint32_t, 256> kRemainders = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t remainder = byte;
    for (int bit = 0; bit < 8; ++bit) {
      remainder = (remainder & 1u) != 0 ? (remainder >> 1) ^ 0xEDB88320u : remainder >> 1;
    }
    table[byte] = remainder;
  }
  return table;
}();

constexpr std::uint32_t ByteStep(std::uint32_t remainder, unsigned char byte) {
  return kRemainders[(remainder ^ byte) & 0xFFu] ^ (remainder >> 8);
}

inline std::uint32_t LittleEndian32(std::span<const unsigned char> bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace crc32_detail

inline std::uint32_t Crc32(std::span<const unsigned char> bytes) {
  std::uint32_t remainder = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    remainder = crc32_detail::kRemainders[(remainder ^ byte) & 0xFFu] ^ (remainder >> 8);
  }
  return remainder ^ 0xFFFFFFFFu;
}

// The same CRC-32 eight bytes a step, for the pack tool, which checks whole packs where speed
// counts and 8 KB of tables do not. Each of the eight bytes is looked up in the table of the zero
// bytes that follow it in the step, the remainder so far folded into the first four.
inline std::uint32_t Crc32EightBytesAStep(std::span<const unsigned char> bytes) {
  using crc32_detail::LittleEndian32;
  // Table k holds the remainder of each byte value followed by k zero bytes. Made here, so that
  // only a program that uses this function holds the tables.
  static constexpr std::array<std::array<std::uint32_t, 256>, 8> tables = [] {
    std::array<std::array<std::uint32_t, 256>, 8> made{};
    made[0] = crc32_detail::kRemainders;
    for (std::size_t zeros = 1; zeros < made.size(); ++zeros) {
      for (std::size_t byte = 0; byte < 256; ++byte) {
        made[zeros][byte] = crc32_detail::ByteStep(made[zeros - 1][byte], 0);
      }
    }
    return made;
  }();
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
    remainder = crc32_detail::ByteStep(remainder, byte);
  }
  return remainder ^ 0xFFFFFFFFu;
}

// The CRC-32 of the pack's checks (the one of zip and PNG: reflected polynomial 0xEDB88320, start
// and end inverted), in one place for the pack tool and the program, so that neither needs a
// library for it.
#pragma once

#include <array>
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

}  // namespace crc32_detail

inline std::uint32_t Crc32(std::span<const unsigned char> bytes) {
  std::uint32_t remainder = 0xFFFFFFFFu;
  for (const unsigned char byte : bytes) {
    remainder = crc32_detail::kRemainders[(remainder ^ byte) & 0xFFu] ^ (remainder >> 8);
  }
  return remainder ^ 0xFFFFFFFFu;
}

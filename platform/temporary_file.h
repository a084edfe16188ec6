// The names of the temporary files that a file is written to before it replaces its destination.
// A name is hidden on Linux (a leading dot), never ends in an extension that the host product
// loads, and is known again by a later run, which removes what a killed run left behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kTemporaryFilePrefix = ".frostlark-";
inline constexpr std::string_view kTemporaryFileSuffix = ".tmp";
inline constexpr std::size_t kTemporaryFileDigits = 8;

// ".frostlark-0123abcd.tmp" for 0x0123abcd.
inline std::string TemporaryFileName(std::uint32_t unique) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name(kTemporaryFilePrefix);
  for (int shift = 28; shift >= 0; shift -= 4) {
    name += kHex[(unique >> shift) & 0xF];
  }
  return name.append(kTemporaryFileSuffix);
}

// Whether a file name (without its folder) is one that TemporaryFileName gives.
inline bool IsTemporaryFileName(std::string_view name) {
  if (name.size() !=
          kTemporaryFilePrefix.size() + kTemporaryFileDigits + kTemporaryFileSuffix.size() ||
      !name.starts_with(kTemporaryFilePrefix) || !name.ends_with(kTemporaryFileSuffix)) {
    return false;
  }
  const std::string_view digits = name.substr(kTemporaryFilePrefix.size(), kTemporaryFileDigits);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The folder part of a path, its last separator included ("" for a bare name); both "/" and "\"
// separate on Windows, so the caller says which count.
inline std::string FolderOf(const std::string& path, std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

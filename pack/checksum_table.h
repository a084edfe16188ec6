// The table of the pack's checksums, a resource of the pack: the pack tool encodes it, the program
// decodes it before it checks the pack's other resources against it.
//
// Its bytes, every number a little-endian 32-bit unsigned integer:
//   the count of records;
//   per record: the type's length and bytes, the name's length and bytes, the CRC-32 of the
//   resource's bytes;
//   the CRC-32 of every byte before it, so that a damaged table is seen as damaged rather than read
//   as other records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pack/crc32.h"
#include "pack/format.h"

// The recorded CRC-32 of one resource; its type and name in upper case.
struct RecordedChecksum {
  std::string type;
  std::string name;
  std::uint32_t crc;

  bool operator==(const RecordedChecksum&) const = default;
};

namespace checksum_table_detail {

inline void AppendNumber(std::vector<unsigned char>& bytes, std::uint32_t number) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<unsigned char>(number >> shift));
  }
}

inline void AppendText(std::vector<unsigned char>& bytes, std::string_view text) {
  AppendNumber(bytes, static_cast<std::uint32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// Reads the table's fields in order; each read fails, and reads nothing, past the end.
class FieldReader {
 public:
  explicit FieldReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::optional<std::uint32_t> Number() {
    if (bytes_.size() < 4) {
      return std::nullopt;
    }
    std::uint32_t number = 0;
    for (int index = 3; index >= 0; --index) {
      number = (number << 8) | bytes_[static_cast<std::size_t>(index)];
    }
    bytes_ = bytes_.subspan(4);
    return number;
  }

  std::optional<std::string> Text() {
    const std::optional<std::uint32_t> length = Number();
    if (!length || *length > bytes_.size()) {
      return std::nullopt;
    }
    std::string text(bytes_.begin(), bytes_.begin() + *length);
    bytes_ = bytes_.subspan(*length);
    return text;
  }

  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::span<const unsigned char> bytes_;
};

inline std::optional<RecordedChecksum> ReadRecord(FieldReader& reader) {
  std::optional<std::string> type = reader.Text();
  std::optional<std::string> name = type ? reader.Text() : std::nullopt;
  const std::optional<std::uint32_t> crc = name ? reader.Number() : std::nullopt;
  if (!crc) {
    return std::nullopt;
  }
  return RecordedChecksum{std::move(*type), std::move(*name), *crc};
}

}  // namespace checksum_table_detail

inline std::vector<unsigned char> EncodeChecksumTable(std::span<const RecordedChecksum> records) {
  using namespace checksum_table_detail;
  std::vector<unsigned char> bytes;
  AppendNumber(bytes, static_cast<std::uint32_t>(records.size()));
  for (const RecordedChecksum& record : records) {
    AppendText(bytes, record.type);
    AppendText(bytes, record.name);
    AppendNumber(bytes, record.crc);
  }
  AppendNumber(bytes, Crc32(bytes));
  return bytes;
}

// The records, or nothing when the bytes are not a whole, intact table. The count is not trusted
// for a reservation: a damaged one fails at the first record past the end.
inline std::optional<std::vector<RecordedChecksum>> DecodeChecksumTable(
    std::span<const unsigned char> bytes) {
  using namespace checksum_table_detail;
  if (bytes.size() < 4) {
    return std::nullopt;
  }
  const std::span<const unsigned char> body = bytes.first(bytes.size() - 4);
  FieldReader trailer(bytes.last(4));
  if (trailer.Number() != Crc32(body)) {
    return std::nullopt;
  }
  FieldReader reader(body);
  const std::optional<std::uint32_t> count = reader.Number();
  if (!count) {
    return std::nullopt;
  }
  std::vector<RecordedChecksum> records;
  for (std::uint32_t index = 0; index < *count; ++index) {
    std::optional<RecordedChecksum> record = ReadRecord(reader);
    if (!record) {
      return std::nullopt;
    }
    records.push_back(std::move(*record));
  }
  if (!reader.AtEnd()) {
    return std::nullopt;
  }
  return records;
}

// The recorded CRC of the resource of that name and type, letter case ignored in both as the
// resource lookup ignores it; none when the table holds no such resource.
inline std::optional<std::uint32_t> FindRecordedChecksum(std::span<const RecordedChecksum> table,
                                                         std::string_view name,
                                                         std::string_view type) {
  for (const RecordedChecksum& entry : table) {
    if (SameIgnoringAsciiCase(entry.name, name) && SameIgnoringAsciiCase(entry.type, type)) {
      return entry.crc;
    }
  }
  return std::nullopt;
}

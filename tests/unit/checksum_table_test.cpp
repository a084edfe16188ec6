// Tests of the table of checksums: its bytes, the round trip, and damaged tables, which decode to
// nothing.
#include "pack/checksum_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The types and names differ in length, so a field read out of step shows, and the last checksum
// is 0, a valid value that must not pass for a missing one.
const std::vector<RecordedChecksum> kRecords{
    {"TXT", "CONTENTS", 0x01234567u}, {"ZIP", "XAB12", 0xFEDCBA98u}, {"MP3", "BELL_RING", 0u}};

Bytes AsBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Lowest byte first: 0x11223344 becomes 44 33 22 11.
void AppendLittleEndian(Bytes& bytes, std::uint32_t number) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<unsigned char>(number >> shift));
  }
}

// The body with its trailing CRC-32, so that a case reaches the checks past the CRC.
Bytes Sealed(Bytes body) {
  // The argument is computed before the call changes the body, so the CRC does not cover itself.
  AppendLittleEndian(body, Crc32(body));
  return body;
}

// The encoding of kRecords without its trailing CRC.
Bytes Body() {
  const Bytes table = EncodeChecksumTable(kRecords);
  // The CRC takes the last 4 of the table's 75 bytes; the body's 71 are the count and records of
  // 23, 20 and 24 bytes.
  return Bytes(table.begin(), table.end() - 4);
}

TEST(Crc32Test, GivesTheKnownCheckValues) {
  EXPECT_EQ(Crc32({}), 0u);
  EXPECT_EQ(Crc32(AsBytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32(AsBytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

// zlib's CRC-32 over every length and start within a buffer of all byte values.
TEST(Crc32Test, AgreesWithZlibAtEveryLengthAndStart) {
  Bytes buffer(300);
  for (std::size_t index = 0; index < buffer.size(); ++index) {
    // 37 is odd, so the first 256 products, taken modulo 256, give each byte value once.
    buffer[index] = static_cast<unsigned char>(index * 37 + 11);
  }
  // Eight starts cover each position within an 8-byte word, should the sum work on whole words.
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t size = 0; start + size <= buffer.size(); ++size) {
      const std::span<const unsigned char> bytes = std::span(buffer).subspan(start, size);
      // Stops at the first difference instead of reporting up to 2380 combinations.
      ASSERT_EQ(Crc32(bytes), crc32_z(0, bytes.data(), bytes.size()))
          << "start " << start << ", size " << size;
    }
  }
}

TEST(ChecksumTableTest, EncodesCountRecordsAndTrailingCrcInLittleEndian) {
  const std::vector<RecordedChecksum> records{{"TXT", "AB", 0x11223344u}};
  // Written out by hand, so that a change of layout made in both encoder and decoder still fails
  // here.
  const Bytes body{1, 0, 0, 0, 3,   0,   0,    0,    'T',  'X', 'T',
                   2, 0, 0, 0, 'A', 'B', 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(EncodeChecksumTable(records), Sealed(body));
}

TEST(ChecksumTableTest, DecodesWhatItEncodes) {
  const std::optional<std::vector<RecordedChecksum>> decoded =
      DecodeChecksumTable(EncodeChecksumTable(kRecords));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, kRecords);
}

TEST(ChecksumTableTest, DecodesAnEmptyTable) {
  const std::optional<std::vector<RecordedChecksum>> decoded =
      DecodeChecksumTable(EncodeChecksumTable(std::span<const RecordedChecksum>()));
  // An empty table is a table: the optional holds an empty list, unlike the empty optional that
  // damage gives.
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->empty());
}

TEST(ChecksumTableTest, KeepsAnyByteOfTypesAndNames) {
  // The explicit length keeps the zero byte, at which the string would otherwise end. The name is
  // empty on purpose.
  const std::vector<RecordedChecksum> records{{std::string("\0\xFF", 2), "", 7u}};
  const std::optional<std::vector<RecordedChecksum>> decoded =
      DecodeChecksumTable(EncodeChecksumTable(records));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, records);
}

TEST(ChecksumTableTest, EveryCutOfTheTableDecodesToNothing) {
  const Bytes table = EncodeChecksumTable(kRecords);
  // Stops short of the full size, as the whole table is valid.
  for (std::size_t size = 0; size < table.size(); ++size) {
    EXPECT_FALSE(DecodeChecksumTable(std::span(table).first(size))) << size << " bytes";
  }
}

TEST(ChecksumTableTest, EveryCutOfTheBodyResealedDecodesToNothing) {
  const Bytes body = Body();
  for (std::size_t size = 0; size < body.size(); ++size) {
    // The CRC fits each cut, so the count and lengths must refuse it: a body of 27 bytes holds one
    // whole record but still announces three.
    EXPECT_FALSE(DecodeChecksumTable(Sealed(Bytes(body.begin(), body.begin() + size))))
        << size << " bytes";
  }
}

TEST(ChecksumTableTest, EveryChangedByteDecodesToNothing) {
  const Bytes table = EncodeChecksumTable(kRecords);
  for (std::size_t index = 0; index < table.size(); ++index) {
    Bytes changed = table;
    // Flips one bit, which a CRC-32 detects wherever it lies; in the last four bytes it is the
    // stored CRC that no longer fits.
    changed[index] ^= 0x01;
    EXPECT_FALSE(DecodeChecksumTable(changed)) << "byte " << index;
  }
}

// Damage past the trailing CRC: the fields themselves, resealed.
struct DamageCase {
  const char* title;
  // Called inside the test, so the table is built when its case runs and not when the cases are
  // registered.
  std::function<Bytes()> table;
};

class DamagedChecksumTableTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedChecksumTableTest, DecodesToNothing) {
  EXPECT_FALSE(DecodeChecksumTable(GetParam().table()));
}

// Overwrites four bytes and reseals, so the length stays the same and only the changed number can
// be at fault. The offset must leave four bytes in the body.
Bytes WithNumberAt(std::size_t offset, std::uint32_t number) {
  Bytes body = Body();
  Bytes encoded;
  AppendLittleEndian(encoded, number);
  std::copy(encoded.begin(), encoded.end(), body.begin() + static_cast<std::ptrdiff_t>(offset));
  return Sealed(body);
}

// The offsets of kRecords' fields in its encoding: the count, then the first record's type
// length, its name length and its CRC.
constexpr std::size_t kCount = 0;
// A length of 0xFFFFFFFF here or in the name wraps when added to a position in 32 bits, so the
// decoder has to refuse it without relying on such a sum.
constexpr std::size_t kFirstTypeLength = 4;
// Past the count, the type length and "TXT", which makes 11.
constexpr std::size_t kFirstNameLength = 4 + 4 + 3;

// With a count of 4 the body ends before the fourth record; with 2 the last record's 24 bytes are
// left over. Both must be refused.
INSTANTIATE_TEST_SUITE_P(
    Fields, DamagedChecksumTableTest,
    ::testing::Values(
        DamageCase{"Empty", [] { return Bytes(); }},
        DamageCase{"OnlyTheCrcOfNothing", [] { return Sealed({}); }},
        DamageCase{"CountOneTooLarge", [] { return WithNumberAt(kCount, 4); }},
        DamageCase{"CountOneTooSmall", [] { return WithNumberAt(kCount, 2); }},
        DamageCase{"CountAtItsLargest", [] { return WithNumberAt(kCount, 0xFFFFFFFFu); }},
        DamageCase{"TypeLengthPastTheEnd", [] { return WithNumberAt(kFirstTypeLength, 1000); }},
        DamageCase{"TypeLengthAtItsLargest",
                   [] { return WithNumberAt(kFirstTypeLength, 0xFFFFFFFFu); }},
        DamageCase{"NameLengthPastTheEnd", [] { return WithNumberAt(kFirstNameLength, 1000); }},
        DamageCase{"NameLengthAtItsLargest",
                   [] { return WithNumberAt(kFirstNameLength, 0xFFFFFFFFu); }},
        DamageCase{"TrailingByteAfterTheCrc",
                   [] {
                     Bytes table = EncodeChecksumTable(kRecords);
                     // The added byte shifts what stands in the last four places, where the CRC is
                     // expected.
                     table.push_back(0);
                     return table;
                   }},
        DamageCase{"TrailingBytesBeforeTheCrc",
                   [] {
                     Bytes body = Body();
                     // Here the CRC covers the extra zeros and fits, so only a check that the
                     // records use up the body can refuse them.
                     body.insert(body.end(), {0, 0, 0, 0});
                     return Sealed(body);
                   }},
        DamageCase{"TrailingCrcChanged",
                   [] {
                     Bytes table = EncodeChecksumTable(kRecords);
                     table.back() ^= 0x80;
                     return table;
                   }}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(FindRecordedChecksumTest, FindsByNameAndTypeInAnyLetterCase) {
  // The name comes first here, though the records hold the type first.
  EXPECT_EQ(FindRecordedChecksum(kRecords, "xab12", "zip"), 0xFEDCBA98u);
  EXPECT_EQ(FindRecordedChecksum(kRecords, "XAB12", "MP3"), std::nullopt);
  // The start of a recorded name is no match.
  EXPECT_EQ(FindRecordedChecksum(kRecords, "XAB1", "ZIP"), std::nullopt);
}

}  // namespace

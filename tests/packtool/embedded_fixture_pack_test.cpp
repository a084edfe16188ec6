// Checks the Linux embedding that the build made of one fixture pack (FIXTURE_PACK) against the
// pack's files, its table of checksums and the program's logos and icon, and the table against
// the files' CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "pack/checksum_table.h"
#include "pack/format.h"
#include "tests/packtool/fixture_packs.h"

namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;
TEST(EmbeddedFixturePackTest, HoldsThePacksResourcesItsChecksumTableTheLogosAndTheIcon) {
  std::vector<ExpectedResource> expected = ExpectedPackResources(FIXTURE_PACK);
  expected.push_back(
      {"BITMAP", "LOGO", FileBytes(SOURCE_DIR "/payload/logo.bmp").substr(kBmpFileHeaderSize)});
  expected.push_back(
      {"BITMAP", "LOGO2X", FileBytes(SOURCE_DIR "/payload/logo2x.bmp").substr(kBmpFileHeaderSize)});
  expected.push_back({"ICON", "MAINICON", FileBytes(SOURCE_DIR "/payload/MAINICON.ico")});

  expected.push_back({kChecksumsType, kChecksumsName, ""});
  std::sort(expected.begin(), expected.end());

  // The table's bytes are checked by the next test.
  std::vector<ExpectedResource> embedded;
  for (std::size_t index = 0; index < kEmbeddedPackCount; ++index) {
    const EmbeddedResource& resource = kEmbeddedPack[index];
    if (std::string(resource.type) == kChecksumsType) {
      embedded.push_back({resource.type, resource.name, ""});
      continue;
    }
    embedded.push_back({resource.type, resource.name,
                        std::string(reinterpret_cast<const char*>(resource.data), resource.size)});
  }
  std::sort(embedded.begin(), embedded.end());
  EXPECT_EQ(embedded, expected);
}

// One entry for each resource of the pack, the manifest included, and none for the logos; zlib
// gives the expected CRC-32, apart from the pack tool's own.
TEST(EmbeddedFixturePackTest, RecordsTheCrcOfEachResourceOfThePack) {
  std::vector<RecordedChecksum> expected;
  for (const ExpectedResource& resource : ExpectedPackResources(FIXTURE_PACK)) {
    const auto* bytes = reinterpret_cast<const Bytef*>(resource.bytes.data());
    expected.push_back({resource.type, resource.name,
                        static_cast<std::uint32_t>(crc32_z(0, bytes, resource.bytes.size()))});
  }
  const EmbeddedResource* table =
      std::find_if(kEmbeddedPack, kEmbeddedPack + kEmbeddedPackCount, [](const auto& resource) {
        return std::string(resource.type) == kChecksumsType &&
               std::string(resource.name) == kChecksumsName;
      });
  ASSERT_NE(table, kEmbeddedPack + kEmbeddedPackCount);
  std::optional<std::vector<RecordedChecksum>> recorded =
      DecodeChecksumTable({table->data, table->size});
  ASSERT_TRUE(recorded);
  const auto order = [](const RecordedChecksum& a, const RecordedChecksum& b) {
    return std::tie(a.type, a.name) < std::tie(b.type, b.name);
  };
  std::sort(expected.begin(), expected.end(), order);
  std::sort(recorded->begin(), recorded->end(), order);
  EXPECT_EQ(*recorded, expected);
}

}  // namespace

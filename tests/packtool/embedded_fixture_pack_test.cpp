// Checks the Linux embedding that the build made of one fixture pack (FIXTURE_PACK) against the
// pack's files and the program's logos and icon, and its table of checksums against the files'
// CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "pack/format.h"
#include "tests/packtool/fixture_packs.h"

namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;
TEST(EmbeddedFixturePackTest, HoldsThePacksResourcesTheLogosAndTheIcon) {
  std::vector<ExpectedResource> expected = ExpectedPackResources(FIXTURE_PACK);
  expected.push_back(
      {"BITMAP", "LOGO", FileBytes(SOURCE_DIR "/payload/logo.bmp").substr(kBmpFileHeaderSize)});
  expected.push_back(
      {"BITMAP", "LOGO2X", FileBytes(SOURCE_DIR "/payload/logo2x.bmp").substr(kBmpFileHeaderSize)});
  expected.push_back({"ICON", "MAINICON", FileBytes(SOURCE_DIR "/payload/MAINICON.ico")});
  std::sort(expected.begin(), expected.end());

  std::vector<ExpectedResource> embedded;
  for (std::size_t index = 0; index < kEmbeddedPackCount; ++index) {
    const EmbeddedResource& resource = kEmbeddedPack[index];
    embedded.push_back({resource.type, resource.name,
                        std::string(reinterpret_cast<const char*>(resource.data), resource.size)});
  }
  std::sort(embedded.begin(), embedded.end());
  EXPECT_EQ(embedded, expected);
}

// One entry for each resource of the pack, the manifest included, and none for the logos.
TEST(EmbeddedFixturePackTest, RecordsTheCrcOfEachResourceOfThePack) {
  using Entry = std::tuple<std::string, std::string, std::uint32_t>;
  std::vector<Entry> expected;
  for (const ExpectedResource& resource : ExpectedPackResources(FIXTURE_PACK)) {
    const auto* bytes = reinterpret_cast<const Bytef*>(resource.bytes.data());
    expected.emplace_back(resource.type, resource.name,
                          static_cast<std::uint32_t>(crc32_z(0, bytes, resource.bytes.size())));
  }
  std::vector<Entry> recorded;
  for (std::size_t index = 0; index < kPackChecksumCount; ++index) {
    const PackChecksum& entry = kPackChecksums[index];
    recorded.emplace_back(entry.type, entry.name, entry.crc);
  }
  std::sort(expected.begin(), expected.end());
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, expected);
}

}  // namespace

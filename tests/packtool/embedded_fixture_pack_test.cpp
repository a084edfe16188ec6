// Checks the Linux embedding that the build made of one fixture pack (FIXTURE_PACK) against the
// pack's files and the program's logo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/x11/embedded_pack.h"
#include "tests/packtool/fixture_packs.h"

namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr unsigned kLanguageGerman = 1031;

TEST(EmbeddedFixturePackTest, HoldsThePacksResourcesAndTheLogoUnderGerman) {
  std::vector<ExpectedResource> expected = ExpectedPackResources(FIXTURE_PACK);
  expected.push_back(
      {"BITMAP", "LOGO", FileBytes(SOURCE_DIR "/payload/logo.bmp").substr(kBmpFileHeaderSize)});
  std::sort(expected.begin(), expected.end());

  std::vector<ExpectedResource> embedded;
  for (std::size_t index = 0; index < kEmbeddedPackCount; ++index) {
    const EmbeddedResource& resource = kEmbeddedPack[index];
    EXPECT_EQ(resource.language, kLanguageGerman) << resource.name;
    embedded.push_back({resource.type, resource.name,
                        std::string(reinterpret_cast<const char*>(resource.data), resource.size)});
  }
  std::sort(embedded.begin(), embedded.end());
  EXPECT_EQ(embedded, expected);
}

}  // namespace

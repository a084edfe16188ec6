// Checks the embedded default pack against the files of payload/: each file once, byte for byte,
// named as the program looks it up, with the CRC-32 of each pack file in the table of checksums,
// and the logo as a device-independent bitmap.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "pack/checksum_table.h"
#include "pack/format.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPayload = SOURCE_DIR "/payload";
constexpr std::size_t kBmpFileHeaderSize = 14;

using ResourceKey = std::pair<std::string, std::string>;  // type, name

std::string FileBytes(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string SkinResourceName(const std::string& baseName) {
  std::string name = "X";
  std::copy_if(baseName.begin(), baseName.end(), std::back_inserter(name),
               [](char c) { return c != '{' && c != '}' && c != '-'; });
  return UpperCase(name);
}

// What payload/ must be embedded as: sounds by their base name, skins by "X" and the base name
// without braces and hyphens, all in upper case; the logos without their file header; the icon
// as its file.
std::map<ResourceKey, std::string> PayloadResources() {
  std::map<ResourceKey, std::string> resources;
  resources[{"TXT", "CONTENTS"}] = FileBytes(kPayload / "contents");
  for (const fs::directory_entry& sound : fs::directory_iterator(kPayload / "sounds")) {
    resources[{"MP3", UpperCase(sound.path().stem().string())}] = FileBytes(sound.path());
  }
  for (const fs::directory_entry& skin : fs::directory_iterator(kPayload / "skins")) {
    resources[{"ZIP", SkinResourceName(skin.path().stem().string())}] = FileBytes(skin.path());
  }
  resources[{"BITMAP", "LOGO"}] = FileBytes(kPayload / "logo.bmp").substr(kBmpFileHeaderSize);
  resources[{"BITMAP", "LOGO2X"}] = FileBytes(kPayload / "logo2x.bmp").substr(kBmpFileHeaderSize);
  resources[{"ICON", "MAINICON"}] = FileBytes(kPayload / "MAINICON.ico");
  return resources;
}

std::string Bytes(const EmbeddedResource& resource) {
  return std::string(reinterpret_cast<const char*>(resource.data), resource.size);
}

const EmbeddedResource& EmbeddedBitmap(const std::string& name) {
  const EmbeddedResource* end = kEmbeddedPack + kEmbeddedPackCount;
  const EmbeddedResource* logo = std::find_if(kEmbeddedPack, end, [&](const EmbeddedResource& r) {
    return std::string(r.type) == "BITMAP" && r.name == name;
  });
  if (logo == end) {
    throw std::runtime_error("no " + name + " bitmap embedded");
  }
  return *logo;
}

std::int32_t LittleEndian32(const unsigned char* bytes) {
  return static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                   static_cast<std::uint32_t>(bytes[3]) << 24);
}

bool IsChecksumTable(const EmbeddedResource& resource) {
  return resource.type == std::string(kChecksumsType) &&
         resource.name == std::string(kChecksumsName);
}

// Beside the table of checksums, which the next test reads.
TEST(EmbeddedPackTest, HoldsEveryFileOfThePayloadOnceByteForByte) {
  const std::map<ResourceKey, std::string> expected = PayloadResources();
  std::map<ResourceKey, std::string> embedded;
  for (std::size_t index = 0; index < kEmbeddedPackCount; ++index) {
    const EmbeddedResource& resource = kEmbeddedPack[index];
    if (IsChecksumTable(resource)) {
      continue;
    }
    const bool isNew =
        embedded.emplace(ResourceKey(resource.type, resource.name), Bytes(resource)).second;
    EXPECT_TRUE(isNew) << resource.type << " " << resource.name << " is embedded twice";
  }
  for (const auto& [key, bytes] : expected) {
    ASSERT_TRUE(embedded.contains(key)) << key.first << " " << key.second << " is missing";
    EXPECT_TRUE(embedded.at(key) == bytes) << key.first << " " << key.second << " differs";
  }
  EXPECT_EQ(embedded.size(), expected.size());
}

// zlib gives the expected CRC-32, apart from the pack tool's own; the pictures are the program's,
// not the pack's, and have none.
TEST(EmbeddedPackTest, ItsOneTableOfChecksumsRecordsTheCrcOfEachFileOfThePack) {
  std::map<ResourceKey, std::uint32_t> expected;
  for (const auto& [key, bytes] : PayloadResources()) {
    if (key.first != "BITMAP" && key.first != "ICON") {
      expected[key] = static_cast<std::uint32_t>(
          crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    }
  }
  const EmbeddedResource* end = kEmbeddedPack + kEmbeddedPackCount;
  const EmbeddedResource* table = std::find_if(kEmbeddedPack, end, IsChecksumTable);
  ASSERT_NE(table, end);
  EXPECT_EQ(std::find_if(table + 1, end, IsChecksumTable), end) << "a second table";
  const std::optional<std::vector<RecordedChecksum>> records =
      DecodeChecksumTable({table->data, table->size});
  ASSERT_TRUE(records);
  std::map<ResourceKey, std::uint32_t> recorded;
  for (const RecordedChecksum& record : *records) {
    EXPECT_TRUE(recorded.emplace(ResourceKey(record.type, record.name), record.crc).second)
        << record.name << " is recorded twice";
  }
  EXPECT_EQ(recorded, expected);
}

TEST(EmbeddedPackTest, StoresEveryResourceInUpperCase) {
  for (std::size_t index = 0; index < kEmbeddedPackCount; ++index) {
    const EmbeddedResource& resource = kEmbeddedPack[index];
    EXPECT_EQ(std::string(resource.name), UpperCase(resource.name));
    EXPECT_EQ(std::string(resource.type), UpperCase(resource.type));
  }
}

// An info header of 40 bytes (size, width, height, planes, bit count ...), then the bottom-up
// rows of 24-bit pixels, each padded to four bytes.
TEST(EmbeddedPackTest, HoldsTheLogosAs24BitDibsOf142By111And284By222) {
  struct Logo {
    const char* name;
    int width, height;
  };
  for (const Logo& expected : {Logo{"LOGO", 142, 111}, Logo{"LOGO2X", 284, 222}}) {
    SCOPED_TRACE(expected.name);
    const EmbeddedResource& logo = EmbeddedBitmap(expected.name);
    ASSERT_GE(logo.size, 40u);
    EXPECT_EQ(LittleEndian32(logo.data), 40);
    EXPECT_EQ(LittleEndian32(logo.data + 4), expected.width);
    EXPECT_EQ(LittleEndian32(logo.data + 8), expected.height);
    EXPECT_EQ(logo.data[14], 24);
    const std::size_t rowSize = (static_cast<std::size_t>(expected.width) * 3 + 3) / 4 * 4;
    EXPECT_EQ(logo.size, 40 + rowSize * static_cast<std::size_t>(expected.height));
  }
}

}  // namespace

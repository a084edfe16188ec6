// The images of an .ico file: bitmap entries with alpha or with the AND mask, PNG entries, the
// program's own icon, and damaged files.
#include "platform/icon_images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using Bytes = std::vector<unsigned char>;

void PutLittle(Bytes& bytes, std::uint32_t value, int size) {
  for (int byte = 0; byte < size; ++byte) {
    bytes.push_back(static_cast<unsigned char>(value >> (8 * byte)));
  }
}

// A bitmap entry of the pixels (ARGB, rows top down): the info header with the height doubled,
// the colour rows bottom up in blue, green, red (and alpha for 32 bits), each padded to 4
// bytes, then the AND mask rows bottom up, 1 for each pixel in `masked`.
Bytes BitmapEntry(int width, int height, int bitCount, const std::vector<std::uint32_t>& argb,
                  const std::vector<bool>& masked) {
  Bytes entry;
  PutLittle(entry, 40, 4);
  PutLittle(entry, static_cast<std::uint32_t>(width), 4);
  PutLittle(entry, static_cast<std::uint32_t>(2 * height), 4);
  PutLittle(entry, 1, 2);
  PutLittle(entry, static_cast<std::uint32_t>(bitCount), 2);
  entry.resize(40, 0);
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t rowStart = entry.size();
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = argb[y * width + x];
      PutLittle(entry, pixel & 0xFFFFFF, 3);
      if (bitCount == 32) {
        entry.push_back(static_cast<unsigned char>(pixel >> 24));
      }
    }
    while ((entry.size() - rowStart) % 4 != 0) {
      entry.push_back(0xEE);
    }
  }
  for (int y = height - 1; y >= 0; --y) {
    Bytes row((width + 31) / 32 * 4, 0);
    for (int x = 0; x < width; ++x) {
      row[x / 8] |= masked[y * width + x] ? 0x80 >> (x % 8) : 0;
    }
    entry.insert(entry.end(), row.begin(), row.end());
  }
  return entry;
}

// A PNG of the pixels (ARGB, rows top down), written by libpng.
Bytes PngEntry(int width, int height, const std::vector<std::uint32_t>& argb) {
  Bytes rgba;
  for (const std::uint32_t pixel : argb) {
    for (const int shift : {16, 8, 0, 24}) {
      rgba.push_back(static_cast<unsigned char>(pixel >> shift));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr));
  Bytes png(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
  png.resize(size);
  return png;
}

// An .ico file of the entries, in this order, after the directory.
Bytes IcoFile(const std::vector<Bytes>& entries) {
  Bytes file;
  PutLittle(file, 0, 2);
  PutLittle(file, 1, 2);
  PutLittle(file, static_cast<std::uint32_t>(entries.size()), 2);
  std::size_t offset = 6 + 16 * entries.size();
  for (const Bytes& entry : entries) {
    PutLittle(file, 0, 4);  // width, height, colours, reserved: the sizes are the image's own
    PutLittle(file, 1, 2);
    PutLittle(file, 32, 2);
    PutLittle(file, static_cast<std::uint32_t>(entry.size()), 4);
    PutLittle(file, static_cast<std::uint32_t>(offset), 4);
    offset += entry.size();
  }
  for (const Bytes& entry : entries) {
    file.insert(file.end(), entry.begin(), entry.end());
  }
  return file;
}

// Three by two, every pixel different, one half transparent and one fully transparent.
const std::vector<std::uint32_t> kPixels{0xFF102030, 0x80405060, 0x00000000,
                                         0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0};

TEST(DecodeIconImagesTest, BitmapWithAlphaKeepsItsAlphaOverTheMask) {
  const std::vector<bool> allMasked(6, true);
  const std::vector<ArgbImage> images =
      DecodeIconImages(IcoFile({BitmapEntry(3, 2, 32, kPixels, allMasked)}));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 3);
  EXPECT_EQ(images[0].height, 2);
  EXPECT_THAT(images[0].pixels, ElementsAreArray(kPixels));
}

// Without alpha (24 bits, or 32 bits whose alpha is zero throughout) a pixel is opaque where the
// mask's bit is clear and transparent where it is set.
TEST(DecodeIconImagesTest, BitmapWithoutAlphaTakesTransparencyFromTheMask) {
  const std::vector<std::uint32_t> colours{0x102030, 0x405060, 0x708090,
                                           0xA0B0C0, 0xD0E0F0, 0x0A0B0C};
  const std::vector<bool> masked{false, true, false, true, false, false};
  for (const int bitCount : {24, 32}) {
    SCOPED_TRACE(bitCount);
    const std::vector<ArgbImage> images =
        DecodeIconImages(IcoFile({BitmapEntry(3, 2, bitCount, colours, masked)}));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_THAT(images[0].pixels, ElementsAre(0xFF102030, 0x00405060, 0xFF708090, 0x00A0B0C0,
                                              0xFFD0E0F0, 0xFF0A0B0C));
  }
}

TEST(DecodeIconImagesTest, PngEntryGivesItsPixels) {
  const std::vector<ArgbImage> images = DecodeIconImages(IcoFile({PngEntry(3, 2, kPixels)}));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 3);
  EXPECT_EQ(images[0].height, 2);
  EXPECT_THAT(images[0].pixels, ElementsAreArray(kPixels));
}

// Each prefix of a file holds the images whose entries and bytes lie wholly inside it; the copy
// is as long as the prefix, so that a read past its end shows under the address sanitizer.
TEST(DecodeIconImagesTest, CutFileGivesTheImagesThatAreWhole) {
  const Bytes png = PngEntry(3, 2, kPixels);
  const Bytes bitmap = BitmapEntry(3, 2, 32, kPixels, std::vector<bool>(6, false));
  const Bytes file = IcoFile({png, bitmap});
  const std::size_t pngEnd = 6 + 2 * 16 + png.size();
  for (std::size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    const std::vector<ArgbImage> images = DecodeIconImages(cut);
    ASSERT_EQ(images.size(), length >= pngEnd ? 1u : 0u);
    if (!images.empty()) {
      EXPECT_THAT(images[0].pixels, ElementsAreArray(kPixels));
    }
  }
}

// An entry cut short, with the directory giving its shorter size, gives no image; only a PNG
// cut after its pixel data (in its end chunk) still gives them whole, as libpng reads it. The
// file ends with the entry and is copied to a buffer as long as it, so that a read past its end
// shows under the address sanitizer.
TEST(DecodeIconImagesTest, EntryCutShortGivesNoImage) {
  const std::vector<bool> unmasked(6, false);
  struct CutEntry {
    Bytes entry;
    bool isPng;
  };
  for (const CutEntry& cut : {CutEntry{BitmapEntry(3, 2, 32, kPixels, unmasked), false},
                              CutEntry{BitmapEntry(3, 2, 24, kPixels, unmasked), false},
                              CutEntry{PngEntry(3, 2, kPixels), true}}) {
    for (std::size_t length = 0; length < cut.entry.size(); ++length) {
      SCOPED_TRACE(length);
      const Bytes file = IcoFile(
          {Bytes(cut.entry.begin(), cut.entry.begin() + static_cast<std::ptrdiff_t>(length))});
      const std::vector<ArgbImage> images = DecodeIconImages(Bytes(file));
      if (!images.empty()) {
        EXPECT_TRUE(cut.isPng);
        EXPECT_THAT(images[0].pixels, ElementsAreArray(kPixels));
      }
    }
  }
}

TEST(DecodeIconImagesTest, DamagedEntriesGiveNoImage) {
  const Bytes good = BitmapEntry(3, 2, 32, kPixels, std::vector<bool>(6, false));
  Bytes tooWide = good;
  tooWide[5] = 0x10;  // 4099 pixels wide
  Bytes oddHeight = good;
  oddHeight[8] = 3;
  Bytes compressed = good;
  compressed[16] = 1;
  Bytes damagedPng = PngEntry(3, 2, kPixels);
  damagedPng[damagedPng.size() / 2] ^= 0xFF;
  Bytes notAnIco = IcoFile({good});
  notAnIco[2] = 2;  // a cursor file
  EXPECT_TRUE(DecodeIconImages(IcoFile({tooWide, oddHeight, compressed, damagedPng})).empty());
  EXPECT_TRUE(DecodeIconImages(notAnIco).empty());
}

Bytes FileBytes(const char* path) {
  std::ifstream stream(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(stream), {});
}

// The centre pixels as ImageMagick reads them from the file.
TEST(DecodeIconImagesTest, ProgramIconHoldsFourSizes) {
  const std::vector<ArgbImage> images =
      DecodeIconImages(FileBytes(SOURCE_DIR "/payload/MAINICON.ico"));
  ASSERT_EQ(images.size(), 4u);
  const int sizes[] = {256, 48, 32, 16};
  const std::uint32_t centres[] = {0xFFE4E4E4, 0xFFE5E5E5, 0xFFE4E4E4, 0xFFD3D3D7};
  for (std::size_t index = 0; index < images.size(); ++index) {
    SCOPED_TRACE(index);
    const ArgbImage& image = images[index];
    ASSERT_EQ(image.width, sizes[index]);
    ASSERT_EQ(image.height, sizes[index]);
    const int centre = sizes[index] / 2;
    EXPECT_EQ(image.pixels[static_cast<std::size_t>(centre * image.width + centre)],
              centres[index]);
  }
}

}  // namespace

// Decodes the images of an .ico file: uncompressed 24- and 32-bit bitmaps with their AND mask,
// and PNG images through libpng.
#include "platform/icon_images.h"

#include <png.h>

#include <bit>
#include <cstddef>
#include <optional>

namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
// An .ico entry stores 256 as 0; no larger image is read.
constexpr int kLargestSide = 256;

std::uint32_t Little16(std::span<const unsigned char> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

std::uint32_t Little32(std::span<const unsigned char> bytes, std::size_t at) {
  return Little16(bytes, at) | Little16(bytes, at + 2) << 16;
}

std::uint32_t Argb(unsigned alpha, unsigned red, unsigned green, unsigned blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

bool IsPng(std::span<const unsigned char> image) {
  return image.size() >= 8 && png_sig_cmp(image.data(), 0, 8) == 0;
}

// libpng writes the pixels straight into the image, in the byte order that makes each pixel's
// bytes the 0xAARRGGBB of this machine.
std::optional<ArgbImage> DecodePng(std::span<const unsigned char> image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, image.data(), image.size())) {
    return std::nullopt;
  }
  if (png.width == 0 || png.height == 0 || png.width > kLargestSide || png.height > kLargestSide) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  ArgbImage decoded{static_cast<int>(png.width), static_cast<int>(png.height),
                    std::vector<std::uint32_t>(std::size_t{png.width} * png.height)};
  if (!png_image_finish_read(&png, nullptr, decoded.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return decoded;
}

// Whether a pixel of the 32-bit rows (blue, green, red, alpha) has alpha other than zero; their
// padding bytes are none, since a row of 4-byte pixels needs none.
bool AnyAlpha(std::span<const unsigned char> rows) {
  for (std::size_t at = 3; at < rows.size(); at += 4) {
    if (rows[at] != 0) {
      return true;
    }
  }
  return false;
}

// A bitmap entry: an info header whose height counts the colour rows and the mask's, then the
// colour rows and the AND mask (a set bit is a transparent pixel), both bottom-up, each row
// padded to 4 bytes. A 32-bit bitmap whose alpha is zero throughout predates alpha and is
// masked like a 24-bit one.
std::optional<ArgbImage> DecodeBitmap(std::span<const unsigned char> image) {
  if (image.size() < kInfoHeaderSize || Little32(image, 0) < kInfoHeaderSize) {
    return std::nullopt;
  }
  const std::uint32_t headerSize = Little32(image, 0);
  const std::int32_t width = static_cast<std::int32_t>(Little32(image, 4));
  const std::int32_t doubledHeight = static_cast<std::int32_t>(Little32(image, 8));
  const std::uint32_t bitCount = Little16(image, 14);
  const std::uint32_t compression = Little32(image, 16);
  if (width <= 0 || width > kLargestSide || doubledHeight <= 0 ||
      doubledHeight > 2 * kLargestSide || doubledHeight % 2 != 0 ||
      (bitCount != 24 && bitCount != 32) || compression != 0) {
    return std::nullopt;
  }
  const int height = doubledHeight / 2;
  const std::size_t bytesPerPixel = bitCount / 8;
  const std::size_t colourStride = (width * bytesPerPixel + 3) / 4 * 4;
  const std::size_t maskStride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
  const std::size_t colourSize = colourStride * height;
  if (headerSize > image.size() || image.size() - headerSize < colourSize + maskStride * height) {
    return std::nullopt;
  }
  const std::span<const unsigned char> colours = image.subspan(headerSize, colourSize);
  const std::span<const unsigned char> mask = image.subspan(headerSize + colourSize);
  const bool hasAlpha = bytesPerPixel == 4 && AnyAlpha(colours);
  ArgbImage decoded{width, height, {}};
  decoded.pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::size_t at = row * colourStride + x * bytesPerPixel;
      const bool masked = (mask[row * maskStride + x / 8] >> (7 - x % 8) & 1) != 0;
      const unsigned alpha = hasAlpha ? colours[at + 3] : masked ? 0 : 255;
      decoded.pixels.push_back(Argb(alpha, colours[at + 2], colours[at + 1], colours[at]));
    }
  }
  return decoded;
}

}  // namespace

// Entries that are damaged, cut off or of a kind not read here are left out.
std::vector<ArgbImage> DecodeIconImages(std::span<const unsigned char> file) {
  std::vector<ArgbImage> images;
  if (file.size() < kDirectorySize || Little16(file, 0) != 0 || Little16(file, 2) != 1) {
    return images;
  }
  const std::size_t count = Little16(file, 4);
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t entry = kDirectorySize + index * kEntrySize;
    if (file.size() < entry + kEntrySize) {
      break;
    }
    const std::size_t size = Little32(file, entry + 8);
    const std::size_t offset = Little32(file, entry + 12);
    if (offset > file.size() || size > file.size() - offset) {
      continue;
    }
    const std::span<const unsigned char> image = file.subspan(offset, size);
    if (std::optional<ArgbImage> decoded = IsPng(image) ? DecodePng(image) : DecodeBitmap(image)) {
      images.push_back(std::move(*decoded));
    }
  }
  return images;
}

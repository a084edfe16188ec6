// The program's bitmaps: decoding of a device-independent bitmap and smooth scaling of a picture.
#include "platform/bitmaps.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

std::uint32_t LittleEndian(std::span<const unsigned char> bytes, std::size_t offset,
                           std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i > 0; --i) {
    value = value << 8 | bytes[offset + i - 1];
  }
  return value;
}

}  // namespace

bool HasNoPixels(const backend::Bitmap24& picture) {
  return picture.width <= 0 || picture.height <= 0;
}

// The info header gives its own size, the width, the height (positive: rows stored bottom-up),
// the bit count and the compression (0: none). Each stored row is padded to 4 bytes.
backend::Bitmap24 DecodeBitmap24(std::span<const unsigned char> dib) {
  constexpr std::size_t kInfoHeaderSize = 40;
  if (dib.size() < kInfoHeaderSize) {
    return {};
  }
  const std::size_t headerSize = LittleEndian(dib, 0, 4);
  const auto width = static_cast<std::int32_t>(LittleEndian(dib, 4, 4));
  const auto height = static_cast<std::int32_t>(LittleEndian(dib, 8, 4));
  const std::uint32_t bitCount = LittleEndian(dib, 14, 2);
  const std::uint32_t compression = LittleEndian(dib, 16, 4);
  if (headerSize < kInfoHeaderSize || width <= 0 || height <= 0 || bitCount != 24 ||
      compression != 0) {
    return {};
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  const std::size_t storedRowBytes = (rowBytes + 3) / 4 * 4;
  if (dib.size() < headerSize + storedRowBytes * static_cast<std::size_t>(height)) {
    return {};
  }
  backend::Bitmap24 picture{width, height, {}};
  picture.bgr.reserve(rowBytes * static_cast<std::size_t>(height));
  for (std::int32_t row = height - 1; row >= 0; --row) {
    const auto stored =
        dib.subspan(headerSize + storedRowBytes * static_cast<std::size_t>(row), rowBytes);
    picture.bgr.insert(picture.bgr.end(), stored.begin(), stored.end());
  }
  return picture;
}

namespace {

// The source pixels that one pixel of a resampled row or column covers, and by how much. Scaled
// by the new size, source pixel i spans [i * newSize, (i + 1) * newSize) and new pixel j spans
// [j * oldSize, (j + 1) * oldSize): the overlaps are whole numbers and add up to oldSize.
struct Coverage {
  int first = 0;
  std::vector<long long> weights;
};

std::vector<Coverage> CoverageOfAxis(int oldSize, int newSize) {
  std::vector<Coverage> axis(static_cast<std::size_t>(newSize));
  for (int j = 0; j < newSize; ++j) {
    const long long start = static_cast<long long>(j) * oldSize;
    const long long end = start + oldSize;
    Coverage& coverage = axis[static_cast<std::size_t>(j)];
    coverage.first = static_cast<int>(start / newSize);
    for (long long i = coverage.first; i * newSize < end; ++i) {
      coverage.weights.push_back(std::min(end, (i + 1) * newSize) - std::max(start, i * newSize));
    }
  }
  return axis;
}

}  // namespace

backend::Bitmap24 ScaleSmoothly(const backend::Bitmap24& picture, int width, int height) {
  if (HasNoPixels(picture) || width <= 0 || height <= 0) {
    return {};
  }
  const std::vector<Coverage> columns = CoverageOfAxis(picture.width, width);
  const std::vector<Coverage> rows = CoverageOfAxis(picture.height, height);
  const long long total = static_cast<long long>(picture.width) * picture.height;
  backend::Bitmap24 scaled{width, height, {}};
  scaled.bgr.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (const Coverage& row : rows) {
    for (const Coverage& column : columns) {
      long long sums[3] = {0, 0, 0};
      for (std::size_t dy = 0; dy < row.weights.size(); ++dy) {
        for (std::size_t dx = 0; dx < column.weights.size(); ++dx) {
          const std::size_t at =
              (static_cast<std::size_t>(row.first + static_cast<int>(dy)) * picture.width +
               static_cast<std::size_t>(column.first) + dx) *
              3;
          const long long weight = row.weights[dy] * column.weights[dx];
          for (std::size_t channel = 0; channel < 3; ++channel) {
            sums[channel] += weight * picture.bgr[at + channel];
          }
        }
      }
      for (const long long sum : sums) {
        scaled.bgr.push_back(static_cast<std::uint8_t>((sum + total / 2) / total));
      }
    }
  }
  return scaled;
}

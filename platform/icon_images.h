// The images of an .ico file as ARGB pixels, for window systems that take an icon as pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// One image: rows from top to bottom, each pixel 0xAARRGGBB with straight (not premultiplied)
// alpha.
struct ArgbImage {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

std::vector<ArgbImage> DecodeIconImages(std::span<const unsigned char> file);

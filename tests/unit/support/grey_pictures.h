// Grey pictures for the tests of bitmaps and images: made from grey levels and read back as them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

// A picture of grey levels, one byte per pixel repeated for blue, green and red.
backend::Bitmap24 Greys(int width, int height, std::vector<std::uint8_t> levels);

// The blue channel of each pixel, which is its grey level in a picture made by Greys.
std::vector<std::uint8_t> LevelsOf(const backend::Bitmap24& picture);

// Grey pictures for the tests of bitmaps and images.
#include "tests/unit/support/grey_pictures.h"

backend::Bitmap24 Greys(int width, int height, std::vector<std::uint8_t> levels) {
  backend::Bitmap24 picture{width, height, {}};
  for (std::uint8_t level : levels) {
    picture.bgr.insert(picture.bgr.end(), {level, level, level});
  }
  return picture;
}

std::vector<std::uint8_t> LevelsOf(const backend::Bitmap24& picture) {
  std::vector<std::uint8_t> levels;
  for (std::size_t at = 0; at < picture.bgr.size(); at += 3) {
    levels.push_back(picture.bgr[at]);
  }
  return levels;
}

// The program's bitmaps: decoding of a 24-bit device-independent bitmap and smooth scaling.
#include "platform/bitmaps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tests/unit/support/grey_pictures.h"

using ::testing::ElementsAre;

namespace {

TEST(DecodeBitmap24Test, TurnsBottomUpPaddedRowsIntoTopDownRows) {
  // 40-byte info header: width 1, height 2, 1 plane, 24 bits, no compression; then the bottom
  // row (blue, green, red and one byte of padding), then the top row.
  std::vector<unsigned char> dib(40, 0);
  dib[0] = 40;
  dib[4] = 1;
  dib[8] = 2;
  dib[12] = 1;
  dib[14] = 24;
  const std::vector<unsigned char> bottom{1, 2, 3, 0xEE}, top{4, 5, 6, 0xEE};
  std::vector<unsigned char> withRows = dib;
  withRows.insert(withRows.end(), bottom.begin(), bottom.end());
  withRows.insert(withRows.end(), top.begin(), top.end());

  const backend::Bitmap24 picture = DecodeBitmap24(withRows);
  EXPECT_EQ(picture.width, 1);
  EXPECT_EQ(picture.height, 2);
  EXPECT_THAT(picture.bgr, ElementsAre(4, 5, 6, 1, 2, 3));

  withRows.pop_back();
  EXPECT_EQ(DecodeBitmap24(withRows).width, 0) << "rows cut short";
  std::vector<unsigned char> eightBit = dib;
  eightBit[14] = 8;
  eightBit.resize(48, 0);
  EXPECT_EQ(DecodeBitmap24(eightBit).width, 0) << "not 24 bits per pixel";
}

TEST(ScaleSmoothlyTest, KeepsEveryPixelAtTheSameSize) {
  backend::Bitmap24 picture{2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
  const backend::Bitmap24 scaled = ScaleSmoothly(picture, 2, 2);
  EXPECT_EQ(scaled.width, 2);
  EXPECT_EQ(scaled.height, 2);
  EXPECT_EQ(scaled.bgr, picture.bgr) << "channels kept apart";
}

TEST(ScaleSmoothlyTest, KeepsAConstantPictureConstantAtAnySize) {
  const backend::Bitmap24 picture = Greys(3, 2, std::vector<std::uint8_t>(6, 77));
  for (const auto& [width, height] : {std::pair{5, 7}, {2, 1}, {3, 5}, {1, 1}, {11, 2}}) {
    const backend::Bitmap24 scaled = ScaleSmoothly(picture, width, height);
    EXPECT_EQ(scaled.width, width);
    EXPECT_EQ(scaled.height, height);
    EXPECT_EQ(LevelsOf(scaled), std::vector<std::uint8_t>(width * height, 77));
  }
}

TEST(ScaleSmoothlyTest, HalfTheSizeAveragesEachTwoByTwoBlockRoundedToTheNearest) {
  // 4 x 2: the blocks hold {0, 8, 4, 4} (mean 4), {1, 0, 0, 0} (0.25) and {1, 1, 0, 0} (0.5).
  const backend::Bitmap24 picture = Greys(4, 2, {0, 8, 1, 0, 4, 4, 0, 0});
  EXPECT_THAT(LevelsOf(ScaleSmoothly(picture, 2, 1)), ElementsAre(4, 0));
  const backend::Bitmap24 halves = Greys(2, 2, {1, 1, 0, 0});
  EXPECT_THAT(LevelsOf(ScaleSmoothly(halves, 1, 1)), ElementsAre(1)) << "0.5 rounds up";
}

TEST(ScaleSmoothlyTest, AWiderPictureMixesTheTwoPixelsThatANewPixelStraddles) {
  // Each new pixel covers 2/3 of an old one: the middle one covers half of each.
  EXPECT_THAT(LevelsOf(ScaleSmoothly(Greys(2, 1, {0, 255}), 3, 1)), ElementsAre(0, 128, 255));
  // 3 -> 2: each new pixel covers one old pixel and half of the middle one.
  EXPECT_THAT(LevelsOf(ScaleSmoothly(Greys(3, 1, {30, 60, 90}), 2, 1)), ElementsAre(40, 80));
}

}  // namespace

// Google Benchmark of the logo's smooth scaling, which every paint at a resolution other than 96
// and 192 pixels per inch runs.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/bitmaps.h"

namespace {

// A picture of the logo's size with varied pixels; the scaler's work depends on sizes only.
backend::Bitmap24 Picture(int width, int height) {
  backend::Bitmap24 picture{width, height, {}};
  picture.bgr.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < picture.bgr.size(); ++i) {
    picture.bgr[i] = static_cast<std::uint8_t>(i * 7);
  }
  return picture;
}

// Arguments: the picture's width and height, then the box's width and height.
void BM_ScaleLogo(benchmark::State& state) {
  const backend::Bitmap24 logo =
      Picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ScaleSmoothly(logo, static_cast<int>(state.range(2)), static_cast<int>(state.range(3))));
  }
}
// LOGO at 120 and 144 pixels per inch, LOGO2X at 240.
BENCHMARK(BM_ScaleLogo)
    ->Args({142, 111, 178, 139})
    ->Args({142, 111, 213, 167})
    ->Args({284, 222, 355, 278})
    ->Unit(benchmark::kMillisecond);

}  // namespace

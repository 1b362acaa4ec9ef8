#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imaging/document.hpp"
#include "imaging/failure.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

using testing::Pixel;
using testing::pixel_at;
using testing::set_pixel;

// 12 x 12, transparent around an opaque red 8 x 8 block at (2, 2) with two transparent holes
// that do not touch the surround, and a faint pixel (alpha 20) in the corner area.
Document shape_with_holes() {
  Image image = testing::block_on_transparent(12, 12, {2, 2, 8, 8});
  for (int y = 2; y < 10; ++y)
    for (int x = 2; x < 10; ++x) set_pixel(image, x, y, {200, 0, 0, 255});
  set_pixel(image, 4, 4, {0, 0, 0, 0});
  set_pixel(image, 7, 6, {90, 90, 90, 0});  // colour under zero alpha means nothing
  set_pixel(image, 11, 0, {255, 255, 255, 20});
  return Document::from_image(std::move(image), false);
}

TEST(MagicWand, TransparentSeedSelectsEveryTransparentPixelIncludingHoles) {
  Document document = shape_with_holes();
  document.select_similar(0, 0, 20, false);
  const Mask& mask = *document.selection();
  EXPECT_EQ(mask.row(4)[4], 255) << "hole not connected to the corner";
  EXPECT_EQ(mask.row(6)[7], 255) << "hole whose hidden colour differs";
  EXPECT_EQ(mask.row(0)[11], 255) << "alpha 20 is within tolerance 20";
  EXPECT_EQ(mask.row(5)[5], 0) << "opaque pixels are not similar";
  document.invert_selection();
  EXPECT_EQ(document.selection()->row(5)[5], 255);
  EXPECT_EQ(document.selection()->row(4)[4], 0);
  EXPECT_EQ(document.selection()->bounds(), (Rect{2, 2, 8, 8}));
}

TEST(MagicWand, ComparesEveryChannelWithinTheTolerance) {
  struct Case {
    Pixel candidate;
    int expected;
  };
  const Case cases[] = {
      {{100, 100, 100, 255}, 255},  // the seed itself
      {{120, 80, 110, 255}, 255},   // every channel within 20, inclusive
      {{121, 100, 100, 255}, 0},    // one channel out
      {{100, 100, 100, 234}, 0},    // alpha is a channel too
      {{100, 100, 100, 0}, 0},      // transparent differs by alpha 255
  };
  for (const Case& c : cases) {
    Image image(2, 1, Rgb{100, 100, 100}, 255);
    set_pixel(image, 1, 0, c.candidate);
    Document document = Document::from_image(std::move(image), false);
    document.select_similar(0, 0, 20, false);
    EXPECT_EQ(document.selection()->row(0)[1], c.expected)
        << c.candidate[0] << "," << c.candidate[1] << "," << c.candidate[2] << "," << c.candidate[3];
  }
}

TEST(MagicWand, AntiAliasingRampsOutBeyondTheTolerance) {
  // Distance d beyond tolerance 20 selects 255 * (60 - 2d) / 20 until d reaches 30.
  const std::pair<int, int> alpha_to_selection[] = {{20, 255}, {21, 230}, {25, 128}, {29, 26}, {30, 0}, {40, 0}};
  for (const auto& [alpha, expected] : alpha_to_selection) {
    Image image(2, 1, Rgb{}, 0);
    set_pixel(image, 1, 0, {255, 255, 255, alpha});
    Document document = Document::from_image(std::move(image), false);
    document.select_similar(0, 0, 20, true);
    EXPECT_EQ(document.selection()->row(0)[1], expected) << "alpha " << alpha;
  }
}

// The selection a transparent seed gives a pixel of this alpha, by the rule stated above.
int selection_for_alpha(int alpha, int tolerance, bool anti_alias) {
  if (alpha <= tolerance) return 255;
  if (anti_alias && 2 * alpha < 3 * tolerance) return int(std::lround(255.0 * (3 * tolerance - 2 * alpha) / tolerance));
  return 0;
}

TEST(MagicWand, TransparentSeedFollowsAlphaAcrossLongRunsAndTheirEnds) {
  // Rows of runs, long and short and at every alignment, each clear, opaque, of one faint
  // alpha or of mixed alphas; the layer sits off the canvas origin so rows start unaligned.
  Image image(83, 7, Rgb{}, 0);
  unsigned state = 5;
  const auto next = [&] { return int((state = state * 1664525u + 1013904223u) >> 8); };
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width();) {
      const int kind = next() % 4, run_alpha = kind == 0 ? 0 : kind == 1 ? 255 : next() % 256;
      for (const int end = std::min(image.width(), x + 1 + next() % 40); x < end; ++x)
        set_pixel(image, x, y, {next() % 256, 7, 9, kind == 3 ? next() % 256 : run_alpha});
    }
  for (const bool anti_alias : {false, true})
    for (const int tolerance : {0, 20, 200}) {
      Document document(90, 9);
      document.add_layer();
      document.paste(std::make_shared<Image>(image.clone()));
      document.translate_layer(2, 3 - document.layer(2).bounds().x, 1 - document.layer(2).bounds().y);
      document.select_similar(0, 0, tolerance, anti_alias);
      const Mask& mask = *document.selection();
      for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
          const bool on_layer = x >= 3 && x < 3 + image.width() && y >= 1 && y < 1 + image.height();
          const int alpha = on_layer ? pixel_at(image, x - 3, y - 1)[3] : 0;
          ASSERT_EQ(mask.row(y)[x], selection_for_alpha(alpha, tolerance, anti_alias))
              << "at " << x << "," << y << " tolerance " << tolerance << " anti-alias " << anti_alias;
        }
    }
}

TEST(MagicWand, SamplesTheActiveLayerWhereverItSits) {
  // The layer moved right by 3: the canvas's left columns are off the layer, hence
  // transparent, and the seed at (0, 0) is such a pixel.
  Document document(6, 2);
  document.add_layer();
  document.paste(std::make_shared<Image>(6, 2, Rgb{0, 255, 0}, 255));
  document.translate_layer(2, 3, 0);
  document.select_similar(0, 0, 0, false);
  const Mask& mask = *document.selection();
  EXPECT_EQ(mask.row(1)[2], 255);
  EXPECT_EQ(mask.row(1)[3], 0);
  EXPECT_THROW(document.select_similar(6, 0, 20, false), Failure) << "seed off the canvas";
  EXPECT_THROW(document.select_similar(0, 0, 256, false), Failure);
}

}  // namespace
}  // namespace imaging

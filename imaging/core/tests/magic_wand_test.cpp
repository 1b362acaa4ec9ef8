#include <gtest/gtest.h>

#include "imaging/document.hpp"
#include "imaging/failure.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

using testing::Pixel;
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

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imaging/document.hpp"
#include "imaging/failure.hpp"
#include "imaging/render.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

using testing::Pixel;
using testing::pixel_at;

constexpr Rgb kMagenta{255, 0, 255};

OuterGlow magenta_glow(int size, double range, double opacity) {
  OuterGlow glow;
  glow.colour = kMagenta;
  glow.size = size;
  glow.range_percent = range;
  glow.opacity_percent = opacity;
  return glow;
}

// An opaque white 32 x 32 square centred on an 84 x 84 transparent canvas, with a glow.
Image glowing_square(const OuterGlow& glow, const BlurKernelForRadius& kernel = gaussian_kernel) {
  Document document = Document::from_image(testing::block_on_transparent(84, 84, {26, 26, 32, 32}), false);
  document.set_outer_glow(0, glow);
  return flatten(document, kernel);
}

struct Profile {
  int size;
  double range, opacity;
  std::vector<int> alpha;  // pixels 0..9 right of the square's edge, along its middle row
};

// Alpha measured on a reference renderer of the same effect.
const Profile kMeasured[] = {
    {6, 50, 75, {152, 89, 41, 16, 1, 0, 0, 0, 0, 0}},
    {6, 100, 75, {76, 43, 20, 4, 0, 0, 0, 0, 0, 0}},
    {10, 50, 75, {166, 124, 83, 55, 31, 16, 4, 1, 0, 0}},
    {10, 100, 75, {82, 61, 41, 26, 14, 4, 1, 0, 0, 0}},
    {10, 50, 100, {221, 165, 111, 73, 42, 22, 5, 1, 0, 0}},
    {10, 100, 100, {109, 81, 55, 35, 19, 5, 1, 0, 0, 0}},
};

TEST(OuterGlow, ReproducesTheMeasuredProfiles) {
  for (const Profile& p : kMeasured) {
    const Image image = glowing_square(magenta_glow(p.size, p.range, p.opacity));
    for (int i = 0; i < 10; ++i) {
      const Pixel right = pixel_at(image, 58 + i, 42);
      EXPECT_EQ(right[3], p.alpha[i]) << "size " << p.size << " range " << p.range << " opacity " << p.opacity
                                      << " pixel " << i;
      // The square is symmetric, so are the other three sides.
      EXPECT_EQ(pixel_at(image, 25 - i, 42)[3], p.alpha[i]);
      EXPECT_EQ(pixel_at(image, 42, 58 + i)[3], p.alpha[i]);
      EXPECT_EQ(pixel_at(image, 41, 25 - i)[3], p.alpha[i]);
      if (right[3] > 0) {
        EXPECT_EQ(right, (Pixel{255, 0, 255, right[3]})) << "exactly the glow colour";
      }
    }
  }
}

TEST(OuterGlow, ReproducesTheMeasuredDiagonal) {
  const Image image = glowing_square(magenta_glow(10, 50, 75));
  const int expected[] = {72, 40, 19, 2, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pixel_at(image, 25 - i, 25 - i)[3], expected[i]) << i;
    EXPECT_EQ(pixel_at(image, 58 + i, 58 + i)[3], expected[i]) << i;
  }
}

TEST(OuterGlow, EndsWithinItsSizeAndLeavesTheLayerUntouched) {
  for (const int size : {1, 4, 10, 20}) {
    const Image image = glowing_square(magenta_glow(size, 50, 75));
    for (int y = 0; y < 84; ++y)
      for (int x = 0; x < 84; ++x) {
        const Pixel p = pixel_at(image, x, y);
        const bool inside = x >= 26 && x < 58 && y >= 26 && y < 58;
        const int distance = std::max({26 - x, x - 57, 26 - y, y - 57});
        if (inside) {
          ASSERT_EQ(p, (Pixel{255, 255, 255, 255})) << "no glow under opaque pixels, size " << size;
        } else if (distance > size) {
          ASSERT_EQ(p[3], 0) << "size " << size << " at " << x << "," << y;
        }
      }
  }
}

TEST(OuterGlow, WideRangeDoesNotWrapAround) {
  // Range 25 multiplies by four; clamping keeps the profile falling away from the edge.
  const Image image = glowing_square(magenta_glow(10, 25, 100));
  for (int i = 1; i < 10; ++i) EXPECT_LE(pixel_at(image, 58 + i, 42)[3], pixel_at(image, 57 + i, 42)[3]) << i;
  EXPECT_EQ(pixel_at(image, 58, 42)[3], 254) << "the edge fade tops out at 254";
}

TEST(OuterGlow, LayerOpacityScalesTheGlowToo) {
  Document document = Document::from_image(testing::block_on_transparent(84, 84, {26, 26, 32, 32}), false);
  document.set_outer_glow(0, magenta_glow(10, 50, 100));
  document.set_layer_opacity(0, 50);
  const Image image = flatten(document);
  // 221 at glow opacity 100 %, times layer opacity 128/255.
  EXPECT_EQ(pixel_at(image, 58, 42)[3], 111);
  EXPECT_EQ(pixel_at(image, 42, 42), (Pixel{255, 255, 255, 128}));
}

TEST(OuterGlow, GlowsFromContentBeyondTheCanvas) {
  // The square pushed half off the left edge keeps its hidden half and glows as a whole.
  Document document = Document::from_image(testing::block_on_transparent(84, 84, {26, 26, 32, 32}), false);
  document.set_outer_glow(0, magenta_glow(6, 50, 75));
  document.translate_layer(0, -42, 0);
  const Image image = flatten(document);
  EXPECT_EQ(pixel_at(image, 16, 42)[3], 152);
  EXPECT_EQ(pixel_at(image, 0, 42), (Pixel{255, 255, 255, 255}));
}

TEST(OuterGlow, DisabledOrReplacedGlows) {
  OuterGlow off = magenta_glow(10, 50, 75);
  off.enabled = false;
  EXPECT_EQ(pixel_at(glowing_square(off), 58, 42)[3], 0);

  Document document = Document::from_image(testing::block_on_transparent(84, 84, {26, 26, 32, 32}), false);
  document.set_outer_glow(0, magenta_glow(10, 50, 75));
  document.set_outer_glow(0, magenta_glow(6, 50, 75));
  ASSERT_TRUE(document.layer(0).outer_glow());
  EXPECT_EQ(document.layer(0).outer_glow()->size, 6);
  EXPECT_EQ(pixel_at(flatten(document), 58, 42)[3], 152);
}

TEST(OuterGlow, KernelIsSwappable) {
  // A kernel that does not spread at all leaves nothing outside the square.
  const auto no_blur = [](int) { return BlurKernel{{1.f}}; };
  EXPECT_EQ(pixel_at(glowing_square(magenta_glow(10, 50, 75), no_blur), 58, 42)[3], 0);
  EXPECT_EQ(gaussian_kernel(10).weights.size(), 25u);  // sigma 3.3: 6 * 4 + 1 taps
  EXPECT_EQ(gaussian_kernel(6).weights.size(), 19u);   // sigma 2.1: 6 * 3 + 1 taps
}

TEST(OuterGlow, SpreadAndPreciseWidenTheGlow) {
  OuterGlow softer = magenta_glow(10, 50, 75);
  OuterGlow spread = softer;
  spread.spread_percent = 50;
  EXPECT_GT(pixel_at(glowing_square(spread), 62, 42)[3], pixel_at(glowing_square(softer), 62, 42)[3]);

  // Precise treats faint coverage as solid before blurring: a half-transparent square glows
  // as strongly as an opaque one.
  Image faint = testing::block_on_transparent(84, 84, {26, 26, 32, 32});
  for (int y = 26; y < 58; ++y)
    for (int x = 26; x < 58; ++x) faint.row(y)[4 * x + 3] = 100;
  OuterGlow precise = softer;
  precise.technique = GlowTechnique::Precise;
  Document document = Document::from_image(std::move(faint), false);
  document.set_outer_glow(0, precise);
  EXPECT_EQ(pixel_at(flatten(document), 60, 42)[3], pixel_at(glowing_square(softer), 60, 42)[3]);
}

TEST(OuterGlow, RefusedWhereTheEditorRefusesIt) {
  Document document(10, 10);
  EXPECT_THROW(document.set_outer_glow(0, OuterGlow{}), Failure) << "Background takes no effects";
  document.add_layer();
  OuterGlow bad;
  bad.size = 251;
  EXPECT_THROW(document.set_outer_glow(1, bad), Failure);
  bad = OuterGlow{};
  bad.range_percent = 0;
  EXPECT_THROW(document.set_outer_glow(1, bad), Failure);
  bad = OuterGlow{};
  bad.noise_percent = 10;
  try {
    document.set_outer_glow(1, bad);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Unsupported);
  }
  EXPECT_FALSE(document.layer(1).outer_glow()) << "a refused glow changes nothing";
}

}  // namespace
}  // namespace imaging

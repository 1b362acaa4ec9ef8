/*
 * Checks Outer Glow rendering on a white square centred on a transparent canvas, against alpha
 * profiles measured outward from each edge and along the diagonals, and checks symmetry, reach
 * within the size, an untouched interior, layer opacity, content pushed past the canvas,
 * replacement, disabling, a swapped blur kernel, spread and the Precise technique. Settings the
 * document refuses must throw and leave the layer unchanged. A second part recomputes glow and
 * composite for every pixel: a two-pass blur of alpha, range scaling, whole-percent levels, an
 * edge fade, knockout under the layer, the glow colour, then the layer over it. Flatten must match
 * it byte for byte on random shapes. Most renders go through glowing_square, which builds the
 * layer, sets the glow and flattens with a chosen kernel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/document.hpp"
#include "imaging/failure.hpp"
#include "imaging/render.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

using testing::Pixel;
using testing::pixel_at;

// Magenta differs from the white square in green, which makes a stray square colour in the glow
// show.
constexpr Rgb kMagenta{255, 0, 255};

// Size is in pixels. Range and opacity are percentages.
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
  // The square spans columns and rows 26..57, so column 58 is the first pixel past its right edge
  // and row 42 lies in its middle.
  Document document = Document::from_image(testing::block_on_transparent(84, 84, {26, 26, 32, 32}), false);
  document.set_outer_glow(0, glow);
  // The kernel defaults to gaussian_kernel. Passing another replaces only the blur.
  return flatten(document, kernel);
}

struct Profile {
  int size;
  double range, opacity;
  // Index i is column 58 + i.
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

// Columns 58 + i and 25 - i mirror each other about the square, since 58 + 25 = 83 = 26 + 57. The
// same holds for the rows below and above.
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
        // Nothing lies under the glow on a transparent canvas, so any visible glow pixel must
        // carry the glow colour exactly.
        EXPECT_EQ(right, (Pixel{255, 0, 255, right[3]})) << "exactly the glow colour";
      }
    }
  }
}

// Outward from the corners (25, 25) and (58, 58) the glow is weaker than straight out from an
// edge.
TEST(OuterGlow, ReproducesTheMeasuredDiagonal) {
  const Image image = glowing_square(magenta_glow(10, 50, 75));
  const int expected[] = {72, 40, 19, 2, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(pixel_at(image, 25 - i, 25 - i)[3], expected[i]) << i;
    EXPECT_EQ(pixel_at(image, 58 + i, 58 + i)[3], expected[i]) << i;
  }
}

// The inside must read back as the opaque white square. Past the size the glow must be gone.
// Pixels within the size are left unchecked.
TEST(OuterGlow, EndsWithinItsSizeAndLeavesTheLayerUntouched) {
  for (const int size : {1, 4, 10, 20}) {
    const Image image = glowing_square(magenta_glow(size, 50, 75));
    for (int y = 0; y < 84; ++y)
      for (int x = 0; x < 84; ++x) {
        const Pixel p = pixel_at(image, x, y);
        const bool inside = x >= 26 && x < 58 && y >= 26 && y < 58;
        // Chebyshev distance past the nearest edge. For example, (60, 42) gives max(-34, 3, -16,
        // -31) = 3, and a corner pixel takes the larger overhang.
        const int distance = std::max({26 - x, x - 57, 26 - y, y - 57});
        if (inside) {
          ASSERT_EQ(p, (Pixel{255, 255, 255, 255})) << "no glow under opaque pixels, size " << size;
        } else if (distance > size) {
          ASSERT_EQ(p[3], 0) << "size " << size << " at " << x << "," << y;
        }
      }
  }
}

// The reference's min(255, ...) shows the clamp. With range 25, a blurred 100 becomes 400 and is
// held at 255 rather than wrapping.
TEST(OuterGlow, WideRangeDoesNotWrapAround) {
  // Range 25 multiplies by four; clamping keeps the profile falling away from the edge.
  const Image image = glowing_square(magenta_glow(10, 25, 100));
  for (int i = 1; i < 10; ++i) EXPECT_LE(pixel_at(image, 58 + i, 42)[3], pixel_at(image, 57 + i, 42)[3]) << i;
  // 255 * 255 >> 8 = 254: a full level under a full fade gives 254.
  EXPECT_EQ(pixel_at(image, 58, 42)[3], 254) << "the edge fade tops out at 254";
}

// 221 * 128 / 255 = 110.96, which rounds to 111. Inside, the white square itself drops to alpha
// 128.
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
  // The square moves to columns -16..15. Column 16 is then the first pixel past its edge and gives
  // the size 6 profile's 152, so the glow is computed from the whole square.
  document.translate_layer(0, -42, 0);
  const Image image = flatten(document);
  EXPECT_EQ(pixel_at(image, 16, 42)[3], 152);
  EXPECT_EQ(pixel_at(image, 0, 42), (Pixel{255, 255, 255, 255}));
}

// A disabled glow leaves the first pixel outside at 0. A second set_outer_glow replaces the first,
// and its size 6 profile shows.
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

// A single tap of weight 1 leaves alpha unblurred. The edge outside the square then stays at 0,
// and so does its glow.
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
  // Column 62 is 5 pixels out, and spread 50 raises the glow there.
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

// The Background at index 0 refuses a glow, and add_layer provides layer 1 for the value checks.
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
  // Noise must be refused as Unsupported, not as a bad value. FAIL() catches a call that does not
  // throw.
  bad.noise_percent = 10;
  try {
    document.set_outer_glow(1, bad);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::Unsupported);
  }
  // None of the three refusals leaves a glow on layer 1.
  EXPECT_FALSE(document.layer(1).outer_glow()) << "a refused glow changes nothing";
}

}  // namespace
}  // namespace imaging

namespace imaging {
namespace {

// The glow and the composite written out plainly, pixel by pixel over the whole canvas, with
// the same float operations in the same order: the renderer skips work wherever it knows
// the result (opaque interiors, transparent surrounds), and must still give these bytes.
std::uint8_t reference_byte(float value) { return static_cast<std::uint8_t>(std::min(255.f, value * 255 + 0.5f)); }

// Treats the layer as the whole canvas, which holds for from_image documents. alpha_at returns 0
// off the layer, so the blur sees zeros past every edge.
Image reference_glowing_layer(const Image& layer, const OuterGlow& glow, std::uint8_t layer_opacity) {
  const int width = layer.width(), height = layer.height();
  const auto alpha_at = [&](int x, int y) {
    return x < 0 || y < 0 || x >= layer.width() || y >= layer.height() ? 0 : int(layer.row(y)[4 * x + 3]);
  };
  const BlurKernel kernel = gaussian_kernel(glow.size);
  const int half = kernel.half_width();
  // The row pass covers canvas rows -half..height+half-1, so the column pass can read half rows
  // past the top and bottom. Buffer row y + half holds canvas row y.
  std::vector<float> rows(std::size_t(width) * (height + 2 * half));  // row pass, from canvas row -half
  for (int y = -half; y < height + half; ++y)
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      // Tap j reads column x - half + j, so the kernel's middle weight falls on x.
      for (int j = 0; j <= 2 * half; ++j) sum += kernel.weights[j] * float(alpha_at(x - half + j, y));
      rows[std::size_t(y + half) * width + x] = sum;
    }
  // Coverage and the two opacities are all bytes: coverage / 255 * opacity / 255 * layer opacity /
  // 255.
  const float glow_scale = opacity_byte(glow.opacity_percent) / 255.f * layer_opacity / (255.f * 255.f);
  const float layer_scale = layer_opacity / (255.f * 255.f);
  const float glow_colour[3] = {glow.colour.red / 255.f, glow.colour.green / 255.f, glow.colour.blue / 255.f};
  Image out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float sum = 0;
      // Buffer row y + i is canvas row y - half + i.
      for (int i = 0; i <= 2 * half; ++i) sum += kernel.weights[i] * rows[std::size_t(y + i) * width + x];
      // The blurred sum is clamped at 255, rounded by the + 0.5, and then truncated to a byte.
      const int blurred = static_cast<std::uint8_t>(std::min(255.f, sum + 0.5f));
      // Range 50 doubles the blurred byte: 100 becomes 200.
      const int r = std::min(255, static_cast<int>(std::floor(blurred * 100 / glow.range_percent)));
      // Snaps r to a whole percent and back to bytes. For example, r = 200 gives floor(78.43) =
      // 78, and 78 * 2.55 + 0.5 rounds to 199.
      const int level = static_cast<int>(std::floor(std::floor(r / 2.55) * 2.55 + 0.5));
      // The fade ramps 11 per level up to 220 at r = 20, then 242, 253 and 255 from r = 23.
      const int fade = r <= 20 ? 11 * r : r == 21 ? 242 : r == 22 ? 253 : 255;
      const int layer_alpha = alpha_at(x, y);
      // The glow is knocked out by the layer's alpha: an opaque layer pixel gets coverage 0. At
      // full fade and level, 255 * 255 >> 8 = 254 before knockout.
      const int coverage = (((fade * level) >> 8) * (255 - layer_alpha) + 127) / 255;

      float colour[3] = {0, 0, 0}, alpha = 0;
      const float a = static_cast<float>(coverage) * glow_scale;
      // Screen over an empty colour. Starting from zero, it leaves a times the glow colour, and
      // the alpha becomes a.
      for (int c = 0; c < 3; ++c) colour[c] += a * glow_colour[c] * (1 - colour[c]);  // Screen
      alpha = a + (1 - a) * alpha;
      // The layer goes Normal over the glow, with its alpha scaled by the layer opacity.
      const float b = static_cast<float>(layer_alpha) * layer_scale, keep = 1 - b;
      for (int c = 0; c < 3; ++c) {
        const int value = layer.row(y)[4 * x + c];
        colour[c] = b * (static_cast<float>(value) * (1 / 255.f)) + keep * colour[c];
      }
      alpha = b + keep * alpha;
      std::uint8_t* p = out.row(y) + 4 * x;
      p[3] = reference_byte(alpha);
      // A transparent result is written as white, as flatten does. Otherwise the colour is divided
      // back out of the alpha.
      for (int c = 0; c < 3; ++c) p[c] = p[3] == 0 ? 255 : reference_byte(colour[c] * (1 / alpha));
    }
  return out;
}

// Shapes with long opaque runs, holes, soft and ragged edges and stray faint pixels.
Image random_shape(unsigned seed, int width, int height) {
  Image image(width, height, Rgb{}, 0);
  // The seed is scrambled before a linear congruential step. The shift drops the step's low bits.
  unsigned state = seed * 2654435761u + 7;
  const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
  // The radius is 25% to 44% of the shorter side.
  const double cx = width / 2.0, cy = height / 2.0, radius = std::min(width, height) * (0.25 + next() % 20 / 100.0);
  // The rim fades over 0.5 to 5.5 pixels.
  const double soft = 0.5 + next() % 6;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.row(y) + 4 * x;
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      double a = std::clamp((radius - d) / soft, 0.0, 1.0);
      // A band of columns within 3 of the centre, on 4 of every 11 rows, cuts holes through the
      // shape.
      if (std::abs(x - int(cx)) < 3 && y % 11 < 4) a = 0;  // holes inside the shape
      // About one pixel in 97 gets a random alpha, whatever lies around it.
      if (next() % 97 == 0) a = (next() % 256) / 255.0;    // stray pixels anywhere
      // Colour bytes are random even under zero alpha. A correct render must still write 255
      // wherever its alpha is 0.
      p[0] = std::uint8_t(next()), p[1] = std::uint8_t(next()), p[2] = std::uint8_t(next());
      p[3] = std::uint8_t(std::lround(a * 255));
    }
  return image;
}

TEST(OuterGlow, MatchesThePlainComputationOverRandomShapes) {
  struct Case {
    int width, height, size;
    double range, glow_opacity, layer_opacity;
  };
  const Case cases[] = {
      {90, 70, 6, 50, 75, 100},  {120, 64, 10, 100, 100, 50}, {64, 96, 3, 25, 40, 100},
      {150, 150, 20, 50, 75, 80}, {48, 48, 1, 70, 100, 100},   {200, 60, 6, 50, 75, 33},
  };
  // The seed runs across all cases, so each of the 18 shapes differs.
  unsigned seed = 1;
  for (const Case& c : cases) {
    for (int repeat = 0; repeat < 3; ++repeat, ++seed) {
      const Image shape = random_shape(seed, c.width, c.height);
      Document document = Document::from_image(shape.clone(), false);
      const OuterGlow glow = magenta_glow(c.size, c.range, c.glow_opacity);
      document.set_outer_glow(0, glow);
      document.set_layer_opacity(0, c.layer_opacity);
      // Reads the layer's opacity byte from the document, so the percent-to-byte conversion is the
      // engine's own.
      const Image expected = reference_glowing_layer(shape, glow, document.layer(0).opacity());
      const Image actual = flatten(document);
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
          ASSERT_EQ(pixel_at(actual, x, y), pixel_at(expected, x, y))
              << "at " << x << "," << y << " size " << c.size << " seed " << seed;
    }
  }
}

}  // namespace
}  // namespace imaging

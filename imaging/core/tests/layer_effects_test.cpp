// Stroke and Drop Shadow pixels on small fixtures. The expected rows were worked out from the
// model in docs/effects-model.md by effects_reference.py, plain arithmetic written apart from
// the engine's code.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "imaging/document.hpp"
#include "imaging/failure.hpp"
#include "imaging/render.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

using testing::Pixel;
using testing::pixel_at;
using testing::set_pixel;

// Flatten writes a fully transparent pixel as white under alpha 0, so expectations compare all
// four bytes against this pattern.
constexpr Pixel kClear{255, 255, 255, 0};
constexpr Pixel kBlue{0, 0, 255, 255};
// The fixtures' opaque red, with the same bytes the reference rows use for the layer's own pixels.
constexpr Pixel kRed{200, 0, 0, 255};
constexpr Rgb kRedColour{200, 0, 0};

// Builds a transparent size x size canvas with an opaque red block. The block must lie inside the
// canvas, because set_pixel writes through row(y) + 4 * x with no bounds check.
Image square(int size, Rect block) {
  Image image(size, size, Rgb{}, 0);
  for (int y = block.y; y < block.bottom(); ++y)
    for (int x = block.x; x < block.right(); ++x) set_pixel(image, x, y, kRed);
  return image;
}

// A disc of radius 3.5 in the middle of a square canvas, its rim anti-aliased by the distance.
Image soft_disc(int size = 14) {
  Image image(size, size, Rgb{}, 0);
  // Integer division runs before the conversion to double, so the centre is 7 for size 14 and 12
  // for size 24.
  const double centre = size / 2;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      // Alpha is the distance to 4, clamped to 0..1 and rounded. A pixel centre at d <= 3 is
      // opaque, one at d >= 4 is empty, and d = 3.5 gives 0.5 * 255 + 0.5 = 128, which is the
      // radius named above.
      const int alpha = int(std::floor(std::clamp(4 - d, 0.0, 1.0) * 255 + 0.5));
      // Pixels with zero alpha keep the canvas's own transparent bytes.
      if (alpha) set_pixel(image, x, y, {200, 0, 0, alpha});
    }
  return image;
}

// An 8 x 8 square at (3, 3) with a 2 x 2 hole at (6, 6).
Image frame(int size) {
  // The square covers columns and rows 3..10. The hole clears 6..7 on both axes, so it stays clear
  // of the outer edge and forms a second, inner contour.
  Image image = square(size, {3, 3, 8, 8});
  for (int y = 6; y < 8; ++y)
    for (int x = 6; x < 8; ++x) set_pixel(image, x, y, {0, 0, 0, 0});
  return image;
}

// Blue matches kBlue, so an opaque band reads back as kBlue. Opacity is a percentage.
Stroke blue_stroke(StrokePosition position, int size, double opacity = 100) {
  Stroke stroke;
  stroke.position = position;
  stroke.size = size;
  stroke.colour = {0, 0, 255};
  stroke.opacity_percent = opacity;
  return stroke;
}

// Takes the picture by value and makes it layer 0 of a new document. Unlike the Background of a
// plain Document(w, h), that layer accepts effects.
Image with_effects(Image picture, const LayerEffects& effects) {
  Document document = Document::from_image(std::move(picture), false);
  document.set_layer_effects(0, effects);
  return flatten(document);
}

// Expected bytes for row y from column 0 onward. A shorter vector leaves the rest of the row
// unchecked.
struct Row {
  int y;
  std::vector<Pixel> pixels;  // from column 0
};

// Uses EXPECT_EQ rather than ASSERT, so every mismatching pixel of every case is reported, tagged
// with the case name and its coordinates.
void expect_rows(const Image& image, const std::vector<Row>& rows, const std::string& what) {
  for (const Row& row : rows)
    for (std::size_t x = 0; x < row.pixels.size(); ++x)
      EXPECT_EQ(pixel_at(image, int(x), row.y), row.pixels[x]) << what << " at (" << x << ", " << row.y << ")";
}

// One named fixture: the picture, the stroke applied to it and the rows it must give.
struct StrokeCase {
  std::string name;
  Image picture;
  Stroke stroke;
  std::vector<Row> rows;
};

// Every square case uses the block at columns and rows 4..7. In "square centre 1" the pixel just
// inside the edge is half blue over red: red 200 * 127 / 255 = 100 and blue 255 * 128 / 255 = 128,
// hence {100, 0, 128, 255}. For "square outside 2", the fractional alphas on rows 2 and 3 round
// the band's corners.
TEST(Stroke, BandsOnTheSquareTheSoftDiscAndTheFrame) {
  // The same bytes as kClear, under a short name so the rows stay readable.
  const Pixel c{255, 255, 255, 0};
  const StrokeCase cases[] = {
      {"square outside 2", square(12, {4, 4, 4, 4}), blue_stroke(StrokePosition::Outside, 2),
       {{5, {c, c, kBlue, kBlue, kRed, kRed, kRed, kRed, kBlue, kBlue, c, c}},
        {3, {c, c, {0, 0, 255, 234}, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, {0, 0, 255, 234}, c, c}},
        {2, {c, c, {0, 0, 255, 97}, {0, 0, 255, 234}, kBlue, kBlue, kBlue, kBlue, {0, 0, 255, 234}, {0, 0, 255, 97}, c, c}},
        {1, {c, c, c, c, c, c, c, c, c, c, c, c}}}},
      {"square inside 1", square(12, {4, 4, 4, 4}), blue_stroke(StrokePosition::Inside, 1),
       {{5, {c, c, c, c, kBlue, kRed, kRed, kBlue, c, c, c, c}}, {3, {c, c, c, c, c, c, c, c, c, c, c, c}}}},
      {"square centre 2", square(12, {4, 4, 4, 4}), blue_stroke(StrokePosition::Centre, 2),
       {{5, {c, c, c, kBlue, kBlue, kRed, kRed, kBlue, kBlue, c, c, c}},
        {3, {c, c, c, {0, 0, 255, 202}, kBlue, kBlue, kBlue, kBlue, {0, 0, 255, 202}, c, c, c}}}},
      {"square centre 1: half a pixel each way", square(12, {4, 4, 4, 4}), blue_stroke(StrokePosition::Centre, 1),
       {{5, {c, c, c, {0, 0, 255, 128}, {100, 0, 128, 255}, kRed, kRed, {100, 0, 128, 255}, {0, 0, 255, 128}, c, c, c}},
        {3, {c, c, c, {0, 0, 255, 75}, {0, 0, 255, 128}, {0, 0, 255, 128}, {0, 0, 255, 128}, {0, 0, 255, 128},
             {0, 0, 255, 75}, c, c, c}}}},
      {"soft disc outside 2 at 50 %", soft_disc(), blue_stroke(StrokePosition::Outside, 2, 50),
       {{7, {c, {0, 0, 255, 59}, {0, 0, 255, 128}, {126, 0, 94, 187}, kRed, kRed, kRed, kRed, kRed, kRed,
             {126, 0, 94, 187}, {0, 0, 255, 128}, {0, 0, 255, 59}, c}},
        {2, {c, c, {0, 0, 255, 23}, {0, 0, 255, 54}, {0, 0, 255, 117}, {0, 0, 255, 128}, {0, 0, 255, 128},
             {0, 0, 255, 128}, {0, 0, 255, 128}, {0, 0, 255, 117}, {0, 0, 255, 54}, {0, 0, 255, 23}, c, c}}}},
      {"soft disc inside 2: the rim keeps its alpha", soft_disc(), blue_stroke(StrokePosition::Inside, 2),
       {{7, {c, c, c, {0, 0, 255, 118}, kBlue, {52, 0, 189, 255}, {159, 0, 52, 255}, {159, 0, 52, 255},
             {52, 0, 189, 255}, kBlue, {0, 0, 255, 118}, c, c, c}}}},
      {"soft disc outside 6: far beyond its soft rim", soft_disc(24), blue_stroke(StrokePosition::Outside, 6),
       {{12, {c, c, {0, 0, 255, 118}, kBlue, kBlue, kBlue, kBlue, kBlue, {93, 0, 137, 255}, kRed, kRed, kRed, kRed, kRed,
              kRed, {93, 0, 137, 255}, kBlue, kBlue, kBlue, kBlue, kBlue, {0, 0, 255, 118}, c, c}},
        {3, {c, c, c, c, c, {0, 0, 255, 7}, {0, 0, 255, 54}, {0, 0, 255, 117}, {0, 0, 255, 204}, {0, 0, 255, 249}, kBlue,
             kBlue, kBlue, kBlue, {0, 0, 255, 249}, {0, 0, 255, 204}, {0, 0, 255, 117}, {0, 0, 255, 54},
             {0, 0, 255, 7}, c, c, c, c, c}}}},
      {"frame inside 1: the hole has an edge too", frame(14), blue_stroke(StrokePosition::Inside, 1),
       {{3, {c, c, c, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, c, c, c}},
        {4, {c, c, c, kBlue, kRed, kRed, kRed, kRed, kRed, kRed, kBlue, c, c, c}},
        {5, {c, c, c, kBlue, kRed, {42, 0, 202, 255}, kBlue, kBlue, {42, 0, 202, 255}, kRed, kBlue, c, c, c}},
        {6, {c, c, c, kBlue, kRed, kBlue, c, c, kBlue, kRed, kBlue, c, c, c}}}},
      {"frame outside 1 fills the hole", frame(14), blue_stroke(StrokePosition::Outside, 1),
       {{6, {c, c, kBlue, kRed, kRed, kRed, kBlue, kBlue, kRed, kRed, kRed, kBlue, c, c}}}},
  };
  // The cases are const and with_effects consumes its image, hence clone(). Braces fill
  // LayerEffects in the order glow, stroke, shadow, the order used in the last test.
  for (const StrokeCase& test : cases)
    expect_rows(with_effects(test.picture.clone(), {{}, test.stroke, {}}), test.rows, test.name);
}

// An enabled outside stroke of 2 paints column 3 of row 5 blue, as the first case shows. Once
// disabled, that pixel must stay clear.
TEST(Stroke, DisabledStrokeAndLayerOpacity) {
  Stroke off = blue_stroke(StrokePosition::Outside, 2);
  off.enabled = false;
  const Image plain = with_effects(square(12, {4, 4, 4, 4}), {{}, off, {}});
  EXPECT_EQ(pixel_at(plain, 3, 5), kClear);

  // Half the layer's opacity halves its band as well as its pixels.
  Document document = Document::from_image(square(12, {4, 4, 4, 4}), false);
  document.set_layer_effects(0, {{}, blue_stroke(StrokePosition::Outside, 2), {}});
  // The percentage is 50, which the expectations see as alpha 128. It scales the stroke band at
  // column 3 as well as the red pixels at column 5.
  document.set_layer_opacity(0, 50);
  const Image half = flatten(document);
  EXPECT_EQ(pixel_at(half, 3, 5), (Pixel{0, 0, 255, 128}));
  EXPECT_EQ(pixel_at(half, 5, 5), (Pixel{200, 0, 0, 128}));
}

// With the light from above and distance 3, the square's rows 4..9 cast onto rows 7..12. Row 13
// below and row 3 above therefore stay clear.
TEST(DropShadow, FallsAwayFromTheLight) {
  DropShadow shadow;
  shadow.colour = {0, 0, 0};
  shadow.opacity_percent = 100;
  shadow.angle_degrees = 90;  // light from above
  shadow.distance = 3;
  shadow.size = 0;
  const Image image = with_effects(square(16, {4, 4, 6, 6}), {{}, {}, shadow});
  // Inside the square, the layer is composited over its own shadow and hides it.
  EXPECT_EQ(pixel_at(image, 7, 7), kRed) << "the layer covers its shadow";
  // 254 at most: the edge fade, in 1/256ths, keeps the full shadow a level under opaque.
  EXPECT_EQ(pixel_at(image, 7, 10), (Pixel{0, 0, 0, 254}));
  EXPECT_EQ(pixel_at(image, 7, 12), (Pixel{0, 0, 0, 251}));
  EXPECT_EQ(pixel_at(image, 7, 13), kClear);
  EXPECT_EQ(pixel_at(image, 7, 3), kClear);
}

// A red shadow at 75 % over an opaque grey layer under the square: Multiply darkens the grey's
// green and blue and keeps its red; Normal paints red over it.
TEST(DropShadow, MultipliesOverTheBackdrop) {
  // Opaque grey backdrop. Multiply keeps its red, because 128 times a full red stays 128, while
  // its green and blue fall.
  const Pixel g{128, 128, 128, 255};
  struct Case {
    BlendMode mode;
    std::vector<Row> rows;
  } cases[] = {
      {BlendMode::Multiply,
       {{9, {g, g, g, g, kRed, kRed, kRed, kRed, kRed, kRed, {128, 36, 36, 255}, {128, 59, 59, 255},
             {128, 102, 102, 255}, {128, 127, 127, 255}, g, g}},
        {12, {g, g, g, g, g, {128, 109, 109, 255}, {128, 78, 78, 255}, {128, 62, 62, 255},
              {128, 59, 59, 255}, {128, 59, 59, 255}, {128, 62, 62, 255}, {128, 78, 78, 255},
              {128, 109, 109, 255}, g, g, g}}}},
      {BlendMode::Normal,
       {{12, {g, g, g, g, g, {147, 109, 109, 255}, {177, 78, 78, 255}, {193, 62, 62, 255}, {196, 59, 59, 255},
              {196, 59, 59, 255}, {193, 62, 62, 255}, {177, 78, 78, 255}, {147, 109, 109, 255}, g, g, g}}}},
  };
  for (const Case& test : cases) {
    // Each mode gets a fresh document, so the first case's pasted layer never carries over. The
    // image from from_image is layer 0.
    Document document = Document::from_image(Image(16, 16, Rgb{128, 128, 128}, 255), false);
    // Pasted without a selection, the square lands centred: where the fixture has it.
    const Image picture = square(16, {4, 4, 6, 6});
    // paste wants a shared image, and the clone gives it its own pixels while picture stays const.
    document.paste(std::make_shared<Image>(picture.clone()));
    DropShadow shadow;
    shadow.mode = test.mode;
    shadow.colour = {255, 0, 0};
    shadow.opacity_percent = 75;
    shadow.angle_degrees = 120;
    shadow.distance = 4;
    shadow.size = 2;
    // Index 1 is the pasted layer. The grey layer 0 has no effects.
    document.set_layer_effects(1, {{}, {}, shadow});
    expect_rows(flatten(document), test.rows, test.mode == BlendMode::Multiply ? "multiply" : "normal");
  }
}

// With the light from the right, the shadow at x comes from the layer at x + 1. At column 6, layer
// column 7 is in the hole, so the pixel is clear. At column 7, layer column 8 is red, so the
// shadow shows through the hole.
TEST(DropShadow, ShowsThroughAHoleAndIsKnockedOutUnderTheLayer) {
  DropShadow shadow;
  shadow.opacity_percent = 100;
  shadow.angle_degrees = 0;  // light from the right
  shadow.distance = 1;
  shadow.size = 0;
  // s is a full shadow at size 0. It stays under 255 by the same edge fade as in the first shadow
  // test.
  const Pixel s{0, 0, 0, 251}, c = kClear;
  const Image image = with_effects(frame(16), {{}, {}, shadow});
  expect_rows(image, {{6, {c, c, s, kRed, kRed, kRed, c, s, kRed, kRed, kRed, c, c, c, c, c}}}, "frame");

  // Under a half-transparent layer the shadow is taken out by the layer's alpha. The veil's
  // own shadow byte is 124 (128 barely blurred, 127, at the contour's whole percent: 125,
  // times the edge fade's 255/256); knocked out it is (124 * (255 - 128) + 127) / 255 = 62.
  Image veil(8, 8, Rgb{}, 0);
  // A white strip at alpha 128 on row 3, columns 2..5.
  for (int x = 2; x < 6; ++x) set_pixel(veil, x, 3, {255, 255, 255, 128});
  // Pixel (3, 3) now holds both the veil and the shadow cast by veil pixel (2, 3).
  shadow.angle_degrees = 180;  // light from the left: the shadow moves right by one
  // White at 128 over black at 62: alpha 128 + 127 * 62 / 255 = 158.9, colour 128 / 158.9.
  EXPECT_EQ(pixel_at(with_effects(veil.clone(), {{}, {}, shadow}), 3, 3), (Pixel{205, 205, 205, 159}));
  // Without knockout, the shadow under the veil keeps its full 124 instead of 62.
  shadow.layer_knocks_out = false;
  // Not knocked out, 124: alpha 128 + 127 * 124 / 255 = 189.8, colour 128 / 189.8.
  EXPECT_EQ(pixel_at(with_effects(std::move(veil), {{}, {}, shadow}), 3, 3), (Pixel{172, 172, 172, 190}));
}

// The block spans columns and rows 8..13. The stroke takes column 7, the glow reaches column 5,
// and the shadow, moved down 6, ends on row 19, beyond the glow's size of 3.
TEST(LayerEffects, AllThreeTogetherAndRefusedValuesChangeNothing) {
  OuterGlow glow;
  glow.size = 3;
  DropShadow shadow;
  shadow.distance = 6;
  shadow.angle_degrees = 90;
  Document document = Document::from_image(square(24, {8, 8, 6, 6}), false);
  document.set_layer_effects(0, {glow, blue_stroke(StrokePosition::Outside, 1), shadow});
  const Image image = flatten(document);
  EXPECT_EQ(pixel_at(image, 7, 10), kBlue) << "stroke beside the square";
  EXPECT_GT(pixel_at(image, 5, 10)[3], 0) << "glow beyond the stroke";
  // The expected pixel borrows the actual alpha, so this line checks only that the colour is
  // black.
  EXPECT_EQ(pixel_at(image, 10, 19), (Pixel{0, 0, 0, pixel_at(image, 10, 19)[3]})) << "shadow below, black";
  EXPECT_GT(pixel_at(image, 10, 19)[3], 100) << "shadow below the glow's reach";

  struct Bad {
    std::string name;
    LayerEffects effects;
  };
  // Each value below must make set_layer_effects throw. Afterwards the stroke and shadow set above
  // must still be on the layer, so a refused call changes nothing.
  Stroke thin = blue_stroke(StrokePosition::Outside, 0);
  // Copies of the accepted shadow, each differing in a single field.
  DropShadow far = shadow, screen = shadow, noisy = shadow, turned = shadow;
  far.distance = 30001;
  screen.mode = BlendMode::Screen;
  noisy.noise_percent = 5;
  turned.angle_degrees = 181;
  const Bad bad[] = {{"stroke size 0", {{}, thin, {}}},
                     {"distance", {{}, {}, far}},
                     {"screen shadow", {{}, {}, screen}},
                     {"noise", {{}, {}, noisy}},
                     {"angle", {{}, {}, turned}}};
  for (const Bad& b : bad) {
    EXPECT_THROW(document.set_layer_effects(0, b.effects), Failure) << b.name;
    EXPECT_TRUE(document.layer(0).stroke() && document.layer(0).drop_shadow()) << b.name;
  }
  // A document built from a size holds only the Background at index 0, and the Background refuses
  // effects.
  Document fresh(4, 4);
  EXPECT_THROW(fresh.set_layer_effects(0, {{}, blue_stroke(StrokePosition::Inside, 1), {}}), Failure)
      << "the Background takes no effects";
}

}  // namespace
}  // namespace imaging

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/document.hpp"
#include "imaging/render.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

using testing::Pixel;
using testing::pixel_at;
using testing::set_pixel;

// A document whose only layer holds `pixel` everywhere.
Document single_layer(Pixel pixel) {
  Image image(2, 2, Rgb{}, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) set_pixel(image, x, y, pixel);
  return Document::from_image(std::move(image), false);
}

TEST(OpacityByte, RoundsHalfUp) {
  EXPECT_EQ(opacity_byte(0), 0);
  EXPECT_EQ(opacity_byte(1), 3);     // 2.55
  EXPECT_EQ(opacity_byte(33), 84);   // 84.15
  EXPECT_EQ(opacity_byte(50), 128);  // 127.5, half up
  EXPECT_EQ(opacity_byte(75), 191);  // 191.25
  EXPECT_EQ(opacity_byte(100), 255);
}

// A white background under a new layer filled with red.
Document red_layer_over_white(double opacity, bool visible, bool painted_before_flattening) {
  Document document(2, 2);
  document.add_layer();
  document.fill_selection({255, 0, 0});
  document.set_layer_opacity(1, opacity);
  document.set_layer_visible(1, visible);
  if (painted_before_flattening) document.layer(1).pixels();
  return document;
}

TEST(Flatten, CompositesLayersInStraightAlpha) {
  const struct {
    const char* what;
    Document document;
    Pixel expected;
  } cases[] = {
      {"a lone layer keeps its straight alpha", single_layer({10, 20, 30, 128}), {10, 20, 30, 128}},
      {"a fully transparent pixel is written white", single_layer({10, 20, 30, 0}), {255, 255, 255, 0}},
      // Byte 128: red share 128/255, white share exactly 127.
      {"layer opacity over the background", red_layer_over_white(50, true, false), {255, 127, 127, 255}},
      {"the same fill once its pixels were read", red_layer_over_white(50, true, true), {255, 127, 127, 255}},
      {"a hidden layer does not show", red_layer_over_white(100, false, false), {255, 255, 255, 255}},
      // Red and blue at alpha 128 each: alpha 128 + 128*127/255 = 191.75; red keeps
      // 63.75/191.75 of the colour, blue 128/191.75.
      {"two half-transparent layers union their alpha",
       [] {
         Document stacked = single_layer({255, 0, 0, 128});
         stacked.paste(std::make_shared<Image>(2, 2, Rgb{0, 0, 255}, 128));
         return stacked;
       }(),
       {85, 0, 170, 192}},
  };
  for (const auto& c : cases) EXPECT_EQ(pixel_at(flatten(c.document), 1, 1), c.expected) << c.what;
}

TEST(Fill, PaintsPartlySelectedPixelsInProportion) {
  // Selection 128 of blue over opaque red, and over half-transparent red.
  for (const auto& [backdrop, expected] : {std::pair{Pixel{255, 0, 0, 255}, Pixel{127, 0, 128, 255}},
                                           std::pair{Pixel{255, 0, 0, 128}, Pixel{85, 0, 170, 192}}}) {
    Document document = single_layer(backdrop);
    const Point left_half_of_column[] = {{0, 0}, {0.5, 0}, {0.5, 2}, {0, 2}};  // covers half of column 0
    document.select_polygon(left_half_of_column);
    ASSERT_EQ(document.selection()->row(0)[0], 128);
    document.fill_selection({0, 0, 255});
    EXPECT_EQ(pixel_at(document.layer(0).pixels(), 0, 0), expected);
    EXPECT_EQ(pixel_at(document.layer(0).pixels(), 1, 0), backdrop) << "unselected pixels stay";
  }
}

TEST(Flatten, ScreenGlowLightensAnOpaqueBackdrop) {
  // Grey backdrop, white block with a red glow at 100 %: red rises by 127 * a, green and blue
  // stay, alpha stays opaque. The glow's alpha a is read from the same glow on transparency.
  const auto render = [](bool grey_backdrop) {
    Document document(40, 40);
    if (grey_backdrop) document.fill_selection({128, 128, 128});
    document.add_layer();
    const Point block[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    document.select_polygon(block);
    document.fill_selection({255, 255, 255});
    OuterGlow glow;
    glow.colour = {255, 0, 0};
    glow.opacity_percent = 100;
    glow.size = 6;
    document.set_outer_glow(1, glow);
    if (!grey_backdrop) document.delete_layer(0);
    return flatten(document);
  };
  const Image on_transparent = render(false);
  const Image on_grey = render(true);
  for (int x = 30; x < 35; ++x) {
    const int a = pixel_at(on_transparent, x, 20)[3];
    ASSERT_GT(a, 0) << x;
    EXPECT_EQ(pixel_at(on_transparent, x, 20), (Pixel{255, 0, 0, a})) << "Screen over nothing is the glow colour";
    EXPECT_EQ(pixel_at(on_grey, x, 20), (Pixel{int(std::lround(128 + 127 * a / 255.0)), 128, 128, 255})) << x;
  }
}

}  // namespace
}  // namespace imaging

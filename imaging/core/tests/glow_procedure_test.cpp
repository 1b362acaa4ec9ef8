#include <gtest/gtest.h>

#include <cstring>

#include "imaging/document.hpp"
#include "imaging/png.hpp"
#include "imaging/render.hpp"
#include "pixels.hpp"

namespace imaging {
namespace {

using testing::Pixel;
using testing::pixel_at;
using testing::set_pixel;

// The glow plug-in's document sequence, step by step, on a 64 x 32 picture: a transparent
// surround, an opaque block at (8, 4)-(56, 28) with a transparent hole at (20, 10)-(24, 14)
// and a half-transparent pixel at its edge.
TEST(GlowProcedure, BuildsTheExpectedDocument) {
  const int w = 64, h = 32;
  Image picture = testing::block_on_transparent(w, h, {8, 4, 48, 24});
  for (int y = 10; y < 14; ++y)
    for (int x = 20; x < 24; ++x) set_pixel(picture, x, y, {0, 0, 0, 0});
  set_pixel(picture, 7, 4, {255, 255, 255, 128});
  Document source = Document::from_image(std::move(picture), false);

  const Point corners[] = {{0, 0}, {0, double(h)}, {double(w), double(h)}, {double(w), 0}};
  source.select_polygon(corners);
  const SharedImage clip = source.copy_selection();
  ASSERT_EQ(clip->width(), w);
  ASSERT_EQ(clip->height(), h);

  Document document(w + 10, h + 10);
  document.add_layer();
  document.delete_layer(0);  // the second from the top: the initial Background
  ASSERT_EQ(document.layer_count(), 1);
  EXPECT_FALSE(document.layer(0).is_background());
  EXPECT_TRUE(document.layer(0).bounds().empty());

  document.select_polygon(corners);
  document.paste(clip);
  ASSERT_EQ(document.layer_count(), 2);
  EXPECT_EQ(document.active_layer(), 1);
  EXPECT_EQ(document.layer(1).bounds(), (Rect{0, 0, w, h}));

  document.translate_layer(1, 5, 5);
  EXPECT_EQ(document.layer(1).bounds(), (Rect{5, 5, w, h}));

  document.select_similar(0, 0, 20, true);
  document.invert_selection();
  const Mask& selection = *document.selection();
  EXPECT_EQ(selection.width, w + 10);
  EXPECT_EQ(selection.bounds(), (Rect{12, 9, 49, 24})) << "the opaque block and its soft pixel";
  EXPECT_EQ(selection.row(16)[26], 0) << "the hole stays unselected";
  EXPECT_EQ(selection.row(20)[30], 255);
  EXPECT_EQ(selection.row(9)[12], 255) << "alpha 128 is far beyond tolerance";

  document.add_layer();
  document.fill_selection({255, 0, 255});
  document.set_layer_opacity(2, 50);
  document.set_active_layer(1);
  OuterGlow glow;
  glow.colour = {255, 0, 255};
  glow.size = 6;
  glow.opacity_percent = 75;
  glow.range_percent = 50;
  document.set_outer_glow(document.active_layer(), glow);

  ASSERT_EQ(document.layer_count(), 3);
  EXPECT_TRUE(document.layer(0).pixels().empty());
  EXPECT_EQ(document.layer(2).opacity(), 128);
  EXPECT_FALSE(document.layer(2).outer_glow());
  EXPECT_TRUE(document.layer(1).outer_glow());
  EXPECT_TRUE(document.selection()) << "the selection of the opaque pixels is still active";

  const Image result = flatten(document);
  EXPECT_EQ(result.width(), w + 10);
  EXPECT_EQ(result.height(), h + 10);
  // Inside the block: white tinted with magenta at 128/255.
  EXPECT_EQ(pixel_at(result, 40, 20), (Pixel{255, 127, 255, 255}));
  // In the hole: neither tint nor picture, only the glow from the hole's rim.
  EXPECT_EQ(pixel_at(result, 27, 17)[0], 255);
  EXPECT_EQ(pixel_at(result, 27, 17)[1], 0);
  // Outside the block's right edge: the glow, exactly as on its own (size 6, range 50, 75 %).
  EXPECT_EQ(pixel_at(result, 61, 20), (Pixel{255, 0, 255, 152}));
  EXPECT_EQ(pixel_at(result, 0, 0), (Pixel{255, 255, 255, 0}));

  // Saved row by row, the file holds the same composite.
  PngEncoder encoder;
  const auto saved = encode_flattened(document, encoder);
  const DecodedPng reopened = decode_png(saved);
  ASSERT_EQ(reopened.image.width(), w + 10);
  for (int y = 0; y < h + 10; ++y)
    ASSERT_EQ(std::memcmp(reopened.image.row(y), result.row(y), std::size_t(w + 10) * 4), 0) << "row " << y;

  // The tint is composited from its coverage until someone reads its pixels; painted, it
  // composites to the same bytes.
  ASSERT_TRUE(document.layer(2).pending_fill());
  EXPECT_EQ(pixel_at(document.layer(2).pixels(), 30 - 12, 20 - 9), (Pixel{255, 0, 255, 255}));
  EXPECT_FALSE(document.layer(2).pending_fill());
  const Image painted = flatten(document);
  for (int y = 0; y < h + 10; ++y)
    ASSERT_EQ(std::memcmp(painted.row(y), result.row(y), std::size_t(w + 10) * 4), 0) << "row " << y;
}

TEST(GlowProcedure, TallThinPictureGetsTheFullTreatment) {
  Image picture(1, 2, Rgb{10, 20, 30}, 255);
  Document source = Document::from_image(std::move(picture), true);
  const Point corners[] = {{0, 0}, {0, 2}, {1, 2}, {1, 0}};
  source.select_polygon(corners);
  const SharedImage clip = source.copy_selection();
  Document document(11, 12);
  document.add_layer();
  document.delete_layer(0);
  document.select_polygon(corners);
  document.paste(clip);
  document.translate_layer(1, 5, 5);
  const Image result = flatten(document);
  EXPECT_EQ(pixel_at(result, 5, 6), (Pixel{10, 20, 30, 255}));
  EXPECT_EQ(pixel_at(result, 4, 6)[3], 0);
}

}  // namespace
}  // namespace imaging

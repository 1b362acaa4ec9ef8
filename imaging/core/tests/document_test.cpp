/*
 * These tests drive a Document through its public editing calls (construction, adding, deleting
 * and activating layers, moving, opacity, polygon, similarity and inverted selections, copy, paste
 * and fill) and check the results through layer bounds, raw layer pixels and the flattened image.
 * Refusals are checked by the kind of Failure thrown, read through kind_of. Several tests apply
 * the same steps to two documents that should be equivalent and demand identical bytes, including
 * colour under zero alpha.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// Only Failure is caught, so any other exception ends the test. If nothing is thrown, the test is
// marked failed and WriteFailed is returned just to give the caller a value.
FailureKind kind_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.kind();
  }
  ADD_FAILURE() << "no Failure thrown";
  return FailureKind::WriteFailed;
}

TEST(Document, NewDocumentIsAnOpaqueWhiteBackground) {
  Document document(3, 2);
  ASSERT_EQ(document.layer_count(), 1);
  EXPECT_TRUE(document.layer(0).is_background());
  EXPECT_EQ(document.layer(0).bounds(), (Rect{0, 0, 3, 2}));
  EXPECT_EQ(pixel_at(flatten(document), 2, 1), (Pixel{255, 255, 255, 255}));
  EXPECT_FALSE(document.selection());
  // A zero side is an invalid argument, while 20000 x 20000 is refused as too large.
  EXPECT_EQ(kind_of([] { Document(0, 5); }), FailureKind::InvalidArgument);
  EXPECT_EQ(kind_of([] { Document(20000, 20000); }), FailureKind::TooLarge);
}

TEST(Document, LayersAreAddedAboveTheActiveOneAndDeletedWithANeighbourTakingOver) {
  Document document(4, 4);
  // add_layer returns the new layer's index, directly above the active one. After activating 1,
  // the new layer takes index 2 and the former layer 2 moves to 3, giving four layers.
  EXPECT_EQ(document.add_layer(), 1);
  EXPECT_EQ(document.add_layer(), 2);
  document.set_active_layer(1);
  EXPECT_EQ(document.add_layer(), 2) << "inserted between, not on top";
  EXPECT_EQ(document.layer_count(), 4);

  // Deleting the active layer 2 hands activity to the layer below it, index 1.
  document.delete_layer(2);  // the active one: the layer below takes over
  EXPECT_EQ(document.active_layer(), 1);
  document.set_active_layer(2);
  // The active layer was at 2; removing index 0 shifts it down to 1, and the old layer 1 becomes
  // layer 0, which is not a Background.
  document.delete_layer(0);  // below the active one: the active layer keeps its identity
  EXPECT_EQ(document.active_layer(), 1);
  EXPECT_FALSE(document.layer(0).is_background());
  // This leaves a single layer (4, then 3, 2, 1), so deleting it again is refused, and index 3 is
  // out of range.
  document.delete_layer(0);
  EXPECT_EQ(kind_of([&] { document.delete_layer(0); }), FailureKind::Unsupported) << "the last layer stays";
  EXPECT_EQ(kind_of([&] { document.delete_layer(3); }), FailureKind::InvalidArgument);
  EXPECT_EQ(kind_of([&] { document.set_active_layer(-1); }), FailureKind::InvalidArgument);
}

TEST(Document, BackgroundRefusesMoveAndOpacity) {
  Document document(4, 4);
  EXPECT_EQ(kind_of([&] { document.translate_layer(0, 1, 0); }), FailureKind::Unsupported);
  EXPECT_EQ(kind_of([&] { document.set_layer_opacity(0, 50); }), FailureKind::Unsupported);
  document.add_layer();
  EXPECT_EQ(kind_of([&] { document.set_layer_opacity(1, 101); }), FailureKind::InvalidArgument);
  EXPECT_EQ(kind_of([&] { document.set_layer_opacity(1, -1); }), FailureKind::InvalidArgument);
  // Both rejected opacities left layer 1 at the full byte 255.
  EXPECT_EQ(document.layer(1).opacity(), 255);
}

TEST(Document, ContentMovedOffTheCanvasIsKept) {
  Image picture(4, 4, Rgb{}, 0);
  set_pixel(picture, 3, 3, {1, 2, 3, 255});
  Document document = Document::from_image(std::move(picture), false);
  // The only opaque pixel moves to (13, -4), off the 4 x 4 canvas; moving back shows that it was
  // stored, not clipped.
  document.translate_layer(0, 10, -7);
  EXPECT_EQ(pixel_at(flatten(document), 3, 3)[3], 0);
  document.translate_layer(0, -10, 7);
  EXPECT_EQ(pixel_at(flatten(document), 3, 3), (Pixel{1, 2, 3, 255}));
}

TEST(Document, CopyTakesTheSelectionBoundsWithAlphaScaledBySelection) {
  Image picture(6, 4, Rgb{}, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) set_pixel(picture, x, y, {x * 10, y * 10, 7, 200});
  Document document = Document::from_image(std::move(picture), false);
  const Point corners[] = {{1.5, 1}, {4, 1}, {4, 3}, {1.5, 3}};
  document.select_polygon(corners);
  const SharedImage clip = document.copy_selection();
  ASSERT_EQ(clip->width(), 3);  // columns 1 to 3, column 1 half selected
  ASSERT_EQ(clip->height(), 2);
  EXPECT_EQ(pixel_at(*clip, 0, 0), (Pixel{10, 10, 7, 100}));  // 200 * 128 / 255 = 100.4
  EXPECT_EQ(pixel_at(*clip, 2, 1), (Pixel{30, 20, 7, 200}));

  // Inverting twice restores the selection. Its bounds {1, 1, 3, 2} match the clip's 3 x 2 size,
  // so centring offsets it by 0 and it lands at its origin.
  document.invert_selection();
  document.invert_selection();
  document.paste(clip);
  EXPECT_EQ(document.layer(1).bounds(), (Rect{1, 1, 3, 2})) << "lands exactly where it was copied from";
  EXPECT_FALSE(document.selection()) << "paste drops the selection";
  EXPECT_EQ(document.active_layer(), 1);
}

TEST(Document, PasteCentresOnTheSelectionRoundingDown) {
  Document document(20, 20);
  const auto clip = std::make_shared<Image>(4, 3, Rgb{0, 0, 255}, 255);
  const Point odd[] = {{3, 2}, {10, 2}, {10, 10}, {3, 10}};  // 7 x 8 at (3, 2)
  document.select_polygon(odd);
  document.paste(clip);
  EXPECT_EQ(document.layer(1).bounds(), (Rect{4, 4, 4, 3}));  // 3 + floor(3/2), 2 + floor(5/2)

  const Point small[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // smaller than the clip: it sticks out
  document.select_polygon(small);
  document.paste(clip);
  // Rounding is down, not toward zero: 0 + floor((1 - 4) / 2) = floor(-1.5) = -2 and 0 + floor((1
  // - 3) / 2) = -1.
  EXPECT_EQ(document.layer(2).bounds(), (Rect{-2, -1, 4, 3}));

  document.paste(clip);  // no selection: centred on the canvas
  // Centred on the 20 x 20 canvas: (20 - 4) / 2 = 8 and floor((20 - 3) / 2) = 8.
  EXPECT_EQ(document.layer(3).bounds(), (Rect{8, 8, 4, 3}));
  EXPECT_EQ(pixel_at(*clip, 0, 0), (Pixel{0, 0, 255, 255})) << "the clipboard is not changed by edits";
}

TEST(Mask, BoundsHoldEveryNonZeroValueWhereverItIs) {
  // Rows of 70: four blocks of 16 and a tail of 6, so values sit at block edges and in the tail.
  const std::vector<std::vector<std::pair<int, int>>> cases = {
      {{0, 0}},   {{69, 4}},          {{15, 2}},           {{16, 2}, {31, 3}}, {{32, 1}, {47, 1}},
      {{63, 0}},  {{64, 3}, {5, 3}},  {{0, 4}, {69, 0}},   {{40, 2}, {41, 2}, {20, 1}},
  };
  for (const auto& points : cases) {
    Mask mask(70, 5);
    int left = 70, top = 5, right = -1, bottom = -1;
    for (const auto& [x, y] : points) {
      // The value 1 + x % 255 is never zero for x below 70, so every listed point counts. The
      // expected bounds are the smallest rectangle holding all points.
      mask.row(y)[x] = static_cast<std::uint8_t>(1 + x % 255);
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
    EXPECT_EQ(mask.bounds(), (Rect{left, top, right - left + 1, bottom - top + 1}))
        << "first point " << points[0].first << "," << points[0].second;
  }
  // A mask of all zeros has empty bounds.
  EXPECT_TRUE(Mask(70, 5).bounds().empty());
}

TEST(Document, EmptySelectionsCopyNothingAndFillNothing) {
  Document document(4, 4);
  document.invert_selection();  // nothing selected -> everything
  EXPECT_EQ(document.selection()->bounds(), (Rect{0, 0, 4, 4}));
  document.invert_selection();  // everything -> nothing
  // The twice-inverted selection exists but selects nothing; copy refuses it, and fill leaves the
  // white background unchanged.
  EXPECT_EQ(kind_of([&] { document.copy_selection(); }), FailureKind::NothingSelected);
  document.fill_selection({0, 0, 0});
  EXPECT_EQ(pixel_at(flatten(document), 1, 1), (Pixel{255, 255, 255, 255}));
}

// Every byte of two images, colour under zero alpha included.
void expect_same_pixels(const Image& a, const Image& b) {
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) ASSERT_EQ(pixel_at(a, x, y), pixel_at(b, x, y)) << x << "," << y;
}

// A picture with every kind of alpha, so that an anti-aliased wand selects in part.
Image varied_picture(int width, int height) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Since 37 and 91 both leave 1 modulo 3, each pixel with x + y divisible by 3 is fully
      // transparent. The others get alphas spread over 0..255. The colour is set under zero alpha
      // too, so expect_same_pixels can see any change there.
      const int alpha = (x * 37 + y * 91) % 3 == 0 ? 0 : (x * 29 + y * 13) % 256;
      set_pixel(image, x, y, {40 * x % 256, 30 * y % 256, 200, alpha});
    }
  return image;
}

TEST(Document, AnUnreadBackgroundBehavesAsAPaintedOne) {
  // The Background is painted only when first read; each operation must see it as painted.
  const Point part[] = {{1.5, 0.25}, {6, 1}, {4.75, 5.5}};
  const std::vector<std::function<void(Document&)>> operations = {
      [](Document&) {},
      [](Document& d) { d.paste(d.copy_selection()); },
      [&](Document& d) {
        d.select_polygon(part);
        d.paste(d.copy_selection());
      },
      [&](Document& d) {
        d.select_polygon(part);
        d.fill_selection({0, 90, 200});
      },
      [](Document& d) {
        d.select_similar(2, 2, 0, false);
        d.add_layer();
        d.fill_selection({200, 0, 0});
        d.set_layer_opacity(1, 40);
      },
  };
  // Each operation runs on a fresh document and on one whose Background was first read. The
  // Background's bounds, its pixels and the flattened image must match.
  for (std::size_t i = 0; i < operations.size(); ++i) {
    SCOPED_TRACE(i);
    Document unread(7, 6), painted(7, 6);
    // Reading the pixels forces the Background to be painted.
    painted.layer(0).pixels();
    operations[i](unread);
    operations[i](painted);
    EXPECT_EQ(unread.layer(0).bounds(), painted.layer(0).bounds());
    expect_same_pixels(unread.layer(0).pixels(), painted.layer(0).pixels());
    expect_same_pixels(flatten(unread), flatten(painted));
  }
}

TEST(Document, FillOnANewLayerMatchesFillOverTransparentPixels) {
  // A new layer is filled in one pass; a layer already holding transparent pixels goes
  // through the general paint. Both must leave the same bytes, for each kind of selection.
  const Point slanted[] = {{0.5, 0.25}, {8.75, 2}, {6.5, 7}, {1.25, 6.5}};
  const std::vector<std::function<void(Document&)>> selections = {
      [](Document&) {},
      [&](Document& d) { d.select_polygon(slanted); },
      [](Document& d) { d.select_similar(3, 1, 40, true); },
      [](Document& d) {
        d.select_similar(0, 0, 10, true);
        d.invert_selection();
      },
  };
  for (std::size_t i = 0; i < selections.size(); ++i) {
    SCOPED_TRACE(i);
    // fresh gets an empty layer from add_layer. transparent gets a pasted fully transparent 10 x 8
    // image; with no selection it is centred on the 10 x 8 canvas at (0, 0).
    Document fresh = Document::from_image(varied_picture(10, 8), false);
    Document transparent = Document::from_image(varied_picture(10, 8), false);
    fresh.add_layer();
    transparent.paste(std::make_shared<Image>(10, 8, Rgb{}, 0));
    // The selection is made while the picture layer 0 is active, then layer 1 is filled.
    for (Document* d : {&fresh, &transparent}) {
      d->set_active_layer(0);
      selections[i](*d);
      d->set_active_layer(1);
      d->fill_selection({30, 160, 250});
    }
    // The fresh layer covers only the filled area, so its local (x, y) matches the canvas-wide
    // transparent layer at (x + filled.x, y + filled.y).
    const Rect filled = fresh.layer(1).bounds();
    ASSERT_FALSE(filled.empty());
    for (int y = 0; y < filled.height; ++y)
      for (int x = 0; x < filled.width; ++x)
        ASSERT_EQ(pixel_at(fresh.layer(1).pixels(), x, y),
                  pixel_at(transparent.layer(1).pixels(), x + filled.x, y + filled.y))
            << x << "," << y;
    expect_same_pixels(flatten(fresh), flatten(transparent));
  }
}

TEST(Document, FillGrowsALayerToTheSelection) {
  Document document(8, 8);
  document.add_layer();
  const Point corners[] = {{2, 3}, {5, 3}, {5, 7}, {2, 7}};
  document.select_polygon(corners);
  // The empty layer grows to the selected 3 x 4 block at (2, 3), and its local (0, 0) is that
  // block's corner.
  document.fill_selection({9, 8, 7});
  EXPECT_EQ(document.layer(1).bounds(), (Rect{2, 3, 3, 4}));
  EXPECT_EQ(pixel_at(document.layer(1).pixels(), 0, 0), (Pixel{9, 8, 7, 255}));
  const Point more[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  document.select_polygon(more);
  // The second fill at (0, 0) widens the bounds to the union {0, 0, 5, 7}. The earlier block now
  // sits at local (2, 3), and (1, 1), filled by neither, stays transparent.
  document.fill_selection({1, 1, 1});
  EXPECT_EQ(document.layer(1).bounds(), (Rect{0, 0, 5, 7}));
  EXPECT_EQ(pixel_at(document.layer(1).pixels(), 2, 3), (Pixel{9, 8, 7, 255}));
  EXPECT_EQ(pixel_at(document.layer(1).pixels(), 1, 1)[3], 0);
}

}  // namespace
}  // namespace imaging

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "imaging/edge_padding.hpp"

namespace imaging {
namespace {

struct Pixel {
  std::uint8_t r, g, b, a;
};

void put(Image& image, int x, int y, Pixel p) {
  std::uint8_t* px = image.row(y) + 4 * x;
  px[0] = p.r, px[1] = p.g, px[2] = p.b, px[3] = p.a;
}

std::string colour_at(const Image& image, int x, int y) {
  const std::uint8_t* px = image.row(y) + 4 * x;
  return std::to_string(px[0]) + "," + std::to_string(px[1]) + "," + std::to_string(px[2]) + "," + std::to_string(px[3]);
}

// Worked out by hand: red at (0,0), blue at (3,2), the rest transparent white. Each pixel's
// squared distances to red and to blue decide it, e.g. (2,1): red 4+1 = 5, blue 1+1 = 2: blue.
TEST(EdgePadding, TransparentPixelsTakeTheNearestVisibleColourWorkedOutByHand) {
  Image image(4, 3, Rgb{255, 255, 255}, 0);
  put(image, 0, 0, {200, 0, 0, 255});
  put(image, 3, 2, {0, 0, 200, 128});
  pad_transparent_edges(image);
  const char* expected[3][4] = {
      {"R", "R", "R", "B"},  // (2,0): red 4, blue 5; (3,0): red 9, blue 4
      {"R", "R", "B", "B"},  // (1,1): red 2, blue 5; (2,1): red 5, blue 2
      {"R", "B", "B", "B"},  // (0,2): red 4, blue 9; (1,2): red 5, blue 4
  };
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const bool red = std::string(expected[y][x]) == "R";
      const bool visible = (x == 0 && y == 0) || (x == 3 && y == 2);
      const std::string alpha = visible ? (red ? "255" : "128") : "0";
      EXPECT_EQ(colour_at(image, x, y), red ? "200,0,0," + alpha : "0,0,200," + alpha);
    }
}

TEST(EdgePadding, EquallyNearPixelsAreDecidedByColumnThenRow) {
  // On one row: the middle pixel is 2 from both ends; the left one wins.
  Image row(5, 1, Rgb{255, 255, 255}, 0);
  put(row, 0, 0, {10, 0, 0, 255});
  put(row, 4, 0, {0, 20, 0, 255});
  pad_transparent_edges(row);
  EXPECT_EQ(colour_at(row, 1, 0), "10,0,0,0");
  EXPECT_EQ(colour_at(row, 2, 0), "10,0,0,0");
  EXPECT_EQ(colour_at(row, 3, 0), "0,20,0,0");

  // In one column: the middle pixel is 1 from both; the upper one wins.
  Image column(1, 3, Rgb{255, 255, 255}, 0);
  put(column, 0, 0, {10, 0, 0, 1});
  put(column, 0, 2, {0, 20, 0, 1});
  pad_transparent_edges(column);
  EXPECT_EQ(colour_at(column, 0, 1), "10,0,0,0");
}

TEST(EdgePadding, APictureWithoutVisiblePixelsStaysAsItIs) {
  Image image(3, 2, Rgb{255, 255, 255}, 0);
  pad_transparent_edges(image);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(colour_at(image, x, y), "255,255,255,0");
  Image empty;
  pad_transparent_edges(empty);
}

// A green square with a half-transparent right edge on transparent ground, saved the usual way:
// every fully transparent pixel white.
Image green_texture() {
  Image image(16, 16, Rgb{255, 255, 255}, 0);
  for (int y = 3; y < 13; ++y)
    for (int x = 3; x < 14; ++x) put(image, x, y, {40, 120, 60, std::uint8_t(x == 13 ? 128 : 255)});
  return image;
}

// One mip level as a game engine makes it from a texture with straight alpha: each pixel the
// plain average of the 2 x 2 above it, colour and alpha alike.
Image halved(const Image& image) {
  Image half(image.width() / 2, image.height() / 2);
  for (int y = 0; y < half.height(); ++y)
    for (int x = 0; x < half.width(); ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) sum += image.row(2 * y + dy)[4 * (2 * x + dx) + c];
        half.row(y)[4 * x + c] = std::uint8_t((sum + 2) / 4);
      }
  return half;
}

// The largest difference from the square's green of any pixel the mip chain shows (alpha > 0).
int largest_halo(Image level) {
  int largest = 0;
  while (level.width() > 1) {
    level = halved(level);
    for (int y = 0; y < level.height(); ++y)
      for (int x = 0; x < level.width(); ++x) {
        const std::uint8_t* px = level.row(y) + 4 * x;
        if (px[3] == 0) continue;
        largest = std::max({largest, std::abs(px[0] - 40), std::abs(px[1] - 120), std::abs(px[2] - 60)});
      }
  }
  return largest;
}

TEST(EdgePadding, RemovesTheLightHaloOfAMipMappedTexture) {
  // Unpadded, the white of the transparent ground bleeds into every edge pixel of the mip levels.
  EXPECT_GT(largest_halo(green_texture()), 60);
  Image padded = green_texture();
  pad_transparent_edges(padded);
  EXPECT_EQ(largest_halo(std::move(padded)), 0);
}

// Against a search of every visible pixel, on scattered pictures.
TEST(EdgePadding, AgreesWithASearchOverEveryVisiblePixel) {
  std::mt19937 random(7);
  for (const auto& [width, height, visible_in] : {std::tuple{17, 9, 6}, std::tuple{32, 32, 40}, std::tuple{1, 25, 3}, std::tuple{40, 3, 2}}) {
    Image image(width, height, Rgb{255, 255, 255}, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (random() % 100 < static_cast<unsigned>(visible_in))
          put(image, x, y, {std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(random()), std::uint8_t(1 + random() % 255)});
    Image padded = image.clone();
    pad_transparent_edges(padded);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (image.row(y)[4 * x + 3] != 0) {
          EXPECT_EQ(colour_at(padded, x, y), colour_at(image, x, y));
          continue;
        }
        long best = -1;
        std::string colours;  // every colour at the nearest distance
        for (int sy = 0; sy < height; ++sy)
          for (int sx = 0; sx < width; ++sx) {
            if (image.row(sy)[4 * sx + 3] == 0) continue;
            const long d = long(sx - x) * (sx - x) + long(sy - y) * (sy - y);
            const std::uint8_t* p = image.row(sy) + 4 * sx;
            const std::string c = std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ",0";
            if (best < 0 || d < best) best = d, colours = "|" + c + "|";
            else if (d == best) colours += c + "|";
          }
        if (best < 0) continue;
        EXPECT_NE(colours.find("|" + colour_at(padded, x, y) + "|"), std::string::npos)
            << width << "x" << height << " at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace imaging

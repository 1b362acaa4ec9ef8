#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imaging/document.hpp"
#include "imaging/failure.hpp"

namespace imaging {
namespace {

Mask select(int width, int height, std::vector<Point> corners) {
  Document document(width, height);
  document.select_polygon(corners);
  return *document.selection();
}

TEST(PolygonSelection, IntegerRectanglesAreExactInEitherWindingAndClosing) {
  const std::vector<std::vector<Point>> forms = {
      {{2, 1}, {7, 1}, {7, 4}, {2, 4}},          // clockwise on screen
      {{2, 1}, {2, 4}, {7, 4}, {7, 1}},          // the other way
      {{2, 1}, {7, 1}, {7, 4}, {2, 4}, {2, 1}},  // closed explicitly
  };
  for (const auto& corners : forms) {
    const Mask mask = select(10, 6, corners);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
        ASSERT_EQ(mask.row(y)[x], inside ? 255 : 0) << x << "," << y;
      }
  }
}

TEST(PolygonSelection, WholeCanvasAndBeyond) {
  const Mask canvas = select(5, 3, {{0, 0}, {0, 3}, {5, 3}, {5, 0}});
  const Mask beyond = select(5, 3, {{-10, -10}, {-10, 30}, {50, 30}, {50, -10}});
  for (const Mask* mask : {&canvas, &beyond})
    for (const std::uint8_t v : mask->values) ASSERT_EQ(v, 255);
}

TEST(PolygonSelection, FractionalEdgesCoverByArea) {
  const Mask mask = select(4, 4, {{0.5, 0}, {3.25, 0}, {3.25, 4}, {0.5, 4}});
  EXPECT_EQ(mask.row(2)[0], 128);  // half of the pixel, 127.5 rounded up
  EXPECT_EQ(mask.row(2)[1], 255);
  EXPECT_EQ(mask.row(2)[3], 64);   // a quarter: 63.75
}

// Coverage of pixel (x, y) by the triangle, estimated by sampling a fine grid.
double sampled_coverage(const std::vector<Point>& tri, int x, int y) {
  const auto side = [](Point a, Point b, double px, double py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
  };
  constexpr int kSteps = 64;
  int inside = 0;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      const double px = x + (i + 0.5) / kSteps, py = y + (j + 0.5) / kSteps;
      const double s0 = side(tri[0], tri[1], px, py), s1 = side(tri[1], tri[2], px, py), s2 = side(tri[2], tri[0], px, py);
      inside += (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    }
  return double(inside) / (kSteps * kSteps);
}

TEST(PolygonSelection, SlantedEdgesMatchTheAreaTheyCover) {
  // A triangle that pokes off the left and top of the canvas, with edges of many slopes.
  const std::vector<Point> triangle = {{-3.3, -1.7}, {11.6, 4.2}, {2.1, 9.9}};
  const Mask mask = select(12, 10, triangle);
  double total = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      EXPECT_NEAR(mask.row(y)[x], 255 * sampled_coverage(triangle, x, y), 2.0) << x << "," << y;
      total += mask.row(y)[x];
    }
  EXPECT_GT(total, 0);
}

TEST(PolygonSelection, EdgeClippedAtTheLeftBorderStaysOnTheCanvas) {
  // The edge from (-5.1, 5) is cut at x = 0; rounding once put points interpolated along the
  // cut part a hair left of column 0, and coverage was added before the start of the row
  // (AddressSanitizer builds show it).
  const std::vector<Point> triangle = {{5.7, 2.9}, {-5.1, 5}, {4.5, 6.5}};
  const Mask mask = select(12, 10, triangle);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_NEAR(mask.row(y)[x], 255 * sampled_coverage(triangle, x, y), 2.0) << x << "," << y;
}

TEST(PolygonSelection, RejectsDegenerateInput) {
  Document document(4, 4);
  EXPECT_THROW(document.select_polygon(std::vector<Point>{{0, 0}, {4, 4}}), Failure);
  EXPECT_THROW(document.select_polygon(std::vector<Point>{{0, 0}, {NAN, 4}, {4, 0}}), Failure);
  EXPECT_FALSE(document.selection());
}

}  // namespace
}  // namespace imaging

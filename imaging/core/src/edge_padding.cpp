#include "imaging/edge_padding.hpp"

#include <cstdint>
#include <limits>
#include <vector>

namespace imaging {

namespace {

constexpr std::int32_t kNone = -1;

}  // namespace

// An exact Euclidean feature transform in two separable passes (the lower envelope of
// parabolas per row, after the nearest visible pixel per column), linear in the pixel count.
void pad_transparent_edges(Image& image) {
  const int width = image.width(), height = image.height();
  if (width == 0 || height == 0) return;

  // Pass 1: for each pixel, the row of the nearest visible pixel in its column.
  std::vector<std::int32_t> nearest_row(static_cast<std::size_t>(width) * height, kNone);
  const auto at = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
  bool any_visible = false;
  for (int x = 0; x < width; ++x) {
    std::int32_t last = kNone;
    for (int y = 0; y < height; ++y) {
      if (image.row(y)[4 * x + 3] != 0) last = y;
      nearest_row[at(x, y)] = last;
    }
    last = kNone;
    for (int y = height - 1; y >= 0; --y) {
      if (image.row(y)[4 * x + 3] != 0) {
        last = y;
        any_visible = true;
      }
      const std::int32_t above = nearest_row[at(x, y)];
      // Of two equally near, the one above (the lower row) stays.
      if (last != kNone && (above == kNone || last - y < y - above)) nearest_row[at(x, y)] = last;
    }
  }
  if (!any_visible) return;

  // Pass 2: per row, the column whose column-nearest pixel is nearest overall.
  std::vector<std::int64_t> cost(width);   // squared vertical distance of each column's site
  std::vector<int> hull(width);            // columns on the lower envelope
  std::vector<double> starts(width + 1);   // where each one's stretch begins
  std::vector<std::int32_t> site_column(width);
  for (int y = 0; y < height; ++y) {
    int count = 0;
    for (int x = 0; x < width; ++x) {
      const std::int32_t r = nearest_row[at(x, y)];
      if (r == kNone) continue;
      cost[x] = static_cast<std::int64_t>(r - y) * (r - y);
      // Where the parabola of column x falls below that of the envelope's last column.
      while (count > 0) {
        const int q = hull[count - 1];
        const double s = (static_cast<double>(cost[x] + std::int64_t(x) * x) - static_cast<double>(cost[q] + std::int64_t(q) * q)) /
                         (2.0 * (x - q));
        // At an exact tie the earlier column keeps the point.
        if (s <= starts[count - 1]) {
          --count;
        } else {
          starts[count] = s;
          break;
        }
      }
      if (count == 0) starts[0] = -std::numeric_limits<double>::infinity();
      hull[count++] = x;
    }
    for (int x = 0, k = 0; x < width; ++x) {
      while (k + 1 < count && starts[k + 1] < x) ++k;
      site_column[x] = hull[k];
    }
    std::uint8_t* row = image.row(y);
    for (int x = 0; x < width; ++x) {
      if (row[4 * x + 3] != 0) continue;
      const int sx = site_column[x];
      const std::uint8_t* site = image.row(nearest_row[at(sx, y)]) + 4 * sx;
      row[4 * x] = site[0];
      row[4 * x + 1] = site[1];
      row[4 * x + 2] = site[2];
    }
  }
}

}  // namespace imaging

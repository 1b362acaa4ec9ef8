#include <algorithm>
#include <cmath>
#include <vector>

#include "selection_masks.hpp"

namespace imaging {
namespace {

// A polygon edge with y0 < y1; direction is +1 for edges going down, -1 going up.
struct Segment {
  double x0, y0, x1, y1;
  int direction;
};

// Splits an edge where it crosses x = 0 and x = width and pins the parts beyond the canvas
// onto its border: area left of the canvas then counts as coverage of column 0 onwards,
// exactly as the unclipped edge would, and area right of it counts nowhere.
void add_edge(std::vector<Segment>& out, double xa, double ya, double xb, double yb, double width) {
  if (ya == yb) return;
  for (const double border : {0.0, width}) {
    if ((xa - border) * (xb - border) < 0) {
      const double y = ya + (yb - ya) * (border - xa) / (xb - xa);
      add_edge(out, xa, ya, border, y, width);
      add_edge(out, border, y, xb, yb, width);
      return;
    }
  }
  xa = std::clamp(xa, 0.0, width);
  xb = std::clamp(xb, 0.0, width);
  if (ya < yb)
    out.push_back({xa, ya, xb, yb, 1});
  else
    out.push_back({xb, yb, xa, ya, -1});
}

// Columns [begin, end) of the row's coverage differences that a segment changed.
struct Columns {
  int begin, end;
};

// Adds the part of a segment inside one pixel row to the row's coverage differences: the
// difference at column i is how much coverage changes from column i-1 to i, so the running
// sum along the row is the signed area of each pixel right of the segment.
Columns accumulate(std::vector<double>& delta, double xa, double xb, double signed_height) {
  const double left = std::min(xa, xb), right = std::max(xa, xb);
  const double left_floor = std::floor(left);
  const int first = static_cast<int>(left_floor);
  const int last = static_cast<int>(std::ceil(right));  // one past the last touched column
  if (last <= first + 1) {
    // Within one column: the part of the pixel right of the segment's mean x is covered.
    const double mid = 0.5 * (xa + xb) - left_floor;
    delta[first] += signed_height * (1 - mid);
    delta[first + 1] += signed_height * mid;
    return {first, first + 2};
  }
  // Across several columns the covered area grows quadratically in the first and the last
  // column and linearly in between.
  const double slope = 1 / (right - left);
  const double head = left - left_floor;
  const double first_area = 0.5 * slope * (1 - head) * (1 - head);
  const double tail = right - (last - 1);
  const double last_area = 0.5 * slope * tail * tail;
  delta[first] += signed_height * first_area;
  double covered = first_area;
  for (int column = first + 1; column < last - 1; ++column) {
    const double area = column == first + 1 ? slope * (1.5 - head) - first_area : slope;
    delta[column] += signed_height * area;
    covered += area;
  }
  delta[last - 1] += signed_height * (1 - covered - last_area);
  delta[last] += signed_height * last_area;
  return {first, last + 1};
}

}  // namespace

Mask polygon_coverage(int width, int height, std::span<const Point> corners) {
  Mask mask(width, height);
  std::vector<Segment> segments;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % corners.size()];  // closes the polygon itself
    add_edge(segments, a.x, a.y, b.x, b.y, width);
  }
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.y0 < b.y0; });

  // Kept zero between rows: only the columns a row's segments touch are read and reset, and
  // the runs between them are filled in one go.
  std::vector<double> delta(static_cast<std::size_t>(width) + 2);
  std::vector<Columns> touched;
  std::size_t started = 0;  // segments[0, started) begin above the current row's bottom
  for (int y = 0; y < height; ++y) {
    while (started < segments.size() && segments[started].y0 < y + 1) ++started;
    touched.clear();
    for (std::size_t i = 0; i < started; ++i) {
      const Segment& s = segments[i];
      if (s.y1 <= y) continue;
      const double top = std::max(s.y0, double(y)), bottom = std::min(s.y1, double(y + 1));
      const double dxdy = (s.x1 - s.x0) / (s.y1 - s.y0);
      // Rounding can put a point interpolated along an edge on the canvas border a hair
      // outside the canvas, and so one column before the first.
      const auto x_at = [&](double y_at) { return std::clamp(s.x0 + (y_at - s.y0) * dxdy, 0.0, double(width)); };
      touched.push_back(accumulate(delta, x_at(top), x_at(bottom), (bottom - top) * s.direction));
    }
    if (touched.empty()) continue;
    std::sort(touched.begin(), touched.end(), [](const Columns& a, const Columns& b) { return a.begin < b.begin; });
    std::uint8_t* out = mask.row(y);
    double coverage = 0;
    std::uint8_t value = 0;
    int x = 0;  // out[0, x) is written
    for (const Columns& columns : touched) {
      if (columns.end <= x) continue;
      const int begin = std::max(columns.begin, x);
      std::fill(out + std::min(x, width), out + std::min(begin, width), value);
      for (int column = begin; column < columns.end; ++column) {
        if (delta[column] != 0) {  // coverage only changes where an edge passes
          coverage += delta[column];
          value = static_cast<std::uint8_t>(std::min(1.0, std::fabs(coverage)) * 255 + 0.5);
          delta[column] = 0;
        }
        if (column < width) out[column] = value;
      }
      x = columns.end;
    }
    if (x < width) std::fill(out + x, out + width, value);
  }
  return mask;
}

}  // namespace imaging

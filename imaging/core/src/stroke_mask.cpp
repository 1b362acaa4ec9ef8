#include "stroke_mask.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace imaging {
namespace {

// Bytes over `area`, rows packed.
struct Grid {
  Rect area;
  std::vector<std::uint8_t> values;

  std::uint8_t at(int x, int y) const { return values[std::size_t(y - area.y) * std::size_t(area.width) + std::size_t(x - area.x)]; }
};

// The layer's alpha over `area`, zero beyond the layer; inverted, its uncovered part:
// 255 - alpha, and 255 beyond the layer.
Grid alpha_grid(const Layer& layer, const Rect& area, bool inverted) {
  Grid grid{area, std::vector<std::uint8_t>(std::size_t(area.width) * std::size_t(area.height), inverted ? 255 : 0)};
  const Rect bounds = layer.bounds();
  const Rect inside = area.intersected(bounds);
  const Image& pixels = layer.pixels();
  for (int y = inside.y; y < inside.bottom(); ++y) {
    const std::uint8_t* pixel = pixels.row(y - bounds.y) + 4 * (inside.x - bounds.x);
    std::uint8_t* out = &grid.values[std::size_t(y - area.y) * std::size_t(area.width) + std::size_t(inside.x - area.x)];
    for (int i = 0; i < inside.width; ++i) out[i] = inverted ? std::uint8_t(255 - pixel[4 * i + 3]) : pixel[4 * i + 3];
  }
  return grid;
}

// How far growing by `radius` reaches, in whole pixels.
int reach_of(double radius) { return static_cast<int>(std::ceil(radius + 1)) - 1; }

struct Tap {
  int dx, dy;
  double weight;
};

// The weights of growing by `radius`, heaviest first, so that a search may stop once the best
// value found is at least the next weight.
std::vector<Tap> grow_taps(double radius) {
  const int reach = reach_of(radius);
  std::vector<Tap> taps;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const double ex = std::max(std::abs(dx) - 0.5, 0.0), ey = std::max(std::abs(dy) - 0.5, 0.0);
      const double weight = std::clamp(radius + 0.5 - std::hypot(ex, ey), 0.0, 1.0);
      if (weight > 0) taps.push_back({dx, dy, weight});
    }
  std::stable_sort(taps.begin(), taps.end(), [](const Tap& a, const Tap& b) { return a.weight > b.weight; });
  return taps;
}

// One row or column of a squared distance transform: d[i] = min over j of (i - j)^2 + f[j]
// (the lower envelope of parabolas, in linear time).
void squared_distances(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v,
                       std::vector<double>& z) {
  const int n = static_cast<int>(f.size());
  constexpr double kFar = 1e20;
  int k = 0;
  v[0] = 0;
  z[0] = -kFar;
  z[1] = kFar;
  for (int q = 1; q < n; ++q) {
    const auto meet = [&](int p) { return ((f[std::size_t(q)] + q * q) - (f[std::size_t(p)] + p * p)) / (2.0 * q - 2.0 * p); };
    double s = meet(v[std::size_t(k)]);
    while (s <= z[std::size_t(k)]) s = meet(v[std::size_t(--k)]);
    ++k;
    v[std::size_t(k)] = q;
    z[std::size_t(k)] = s;
    z[std::size_t(k) + 1] = kFar;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[std::size_t(k) + 1] < q) ++k;
    const int p = v[std::size_t(k)];
    d[std::size_t(q)] = (q - p) * (q - p) + f[std::size_t(p)];
  }
}

// Squared distance from each pixel centre of the grid to the nearest one holding at least
// `least`, huge where there is none. Single precision is exact as far as the distances are
// compared (a few hundred pixels) and halves the memory.
std::vector<float> squared_distance_to(const Grid& grid, std::uint8_t least) {
  const int width = grid.area.width, height = grid.area.height;
  const std::size_t longest = std::size_t(std::max(width, height));
  std::vector<float> out(grid.values.size());
  std::vector<double> f(longest), d(longest), z(longest + 1);
  std::vector<int> v(longest);
  f.resize(std::size_t(height)), d.resize(std::size_t(height));
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y)
      f[std::size_t(y)] = grid.values[std::size_t(y) * std::size_t(width) + std::size_t(x)] >= least ? 0 : 1e20;
    squared_distances(f, d, v, z);
    for (int y = 0; y < height; ++y)
      out[std::size_t(y) * std::size_t(width) + std::size_t(x)] = static_cast<float>(d[std::size_t(y)]);
  }
  f.resize(std::size_t(width)), d.resize(std::size_t(width));
  for (int y = 0; y < height; ++y) {
    float* row = out.data() + std::size_t(y) * std::size_t(width);
    std::copy(row, row + width, f.begin());
    squared_distances(f, d, v, z);
    std::transform(d.begin(), d.end(), row, [](double value) { return static_cast<float>(value); });
  }
  return out;
}

// What growing the grid by `radius` gives without a search. A pixel's centre lies between
// d - 0.71 and d - 0.5 from the square of a pixel whose centre is d away, so growing gives 1
// within the radius of a full pixel and nothing farther than radius + 1.21 from any non-zero
// one; only the pixels between are searched.
enum Settled : std::uint8_t { kSearch, kFull, kNothing };

std::vector<std::uint8_t> settled(const Grid& grid, double radius) {
  std::vector<std::uint8_t> out(grid.values.size(), kSearch);
  const float beyond = static_cast<float>((radius + 1.21) * (radius + 1.21)), within = static_cast<float>(radius * radius);
  {
    const std::vector<float> to_any = squared_distance_to(grid, 1);
    for (std::size_t i = 0; i < out.size(); ++i)
      if (to_any[i] >= beyond) out[i] = kNothing;
  }
  const std::vector<float> to_full = squared_distance_to(grid, 255);
  for (std::size_t i = 0; i < out.size(); ++i)
    if (to_full[i] <= within) out[i] = kFull;
  return out;
}

// The grid grown at (x, y), 0..1; the grid covers every pixel the taps reach from there.
double grown_at(const Grid& grid, const std::vector<Tap>& taps, int x, int y) {
  double best = 0;
  for (const Tap& tap : taps) {
    if (best >= tap.weight) break;
    best = std::max(best, grid.at(x + tap.dx, y + tap.dy) / 255.0 * tap.weight);
  }
  return best;
}

std::uint8_t to_byte(double share) { return static_cast<std::uint8_t>(std::floor(std::clamp(share, 0.0, 1.0) * 255 + 0.5)); }

GlowCoverage behind_band(const Layer& layer, double radius, const Rect& canvas) {
  GlowCoverage band;
  const int reach = reach_of(radius);
  band.area = layer.bounds().grown(reach).intersected(canvas);
  if (band.area.empty()) return band;
  const Grid alpha = alpha_grid(layer, band.area.grown(reach), false);
  const std::vector<std::uint8_t> known = settled(alpha, radius);
  const std::vector<Tap> taps = grow_taps(radius);
  band.values = Mask(band.area.width, band.area.height);
  band.spans.resize(std::size_t(band.area.height));
  for (int y = band.area.y; y < band.area.bottom(); ++y) {
    std::uint8_t* row = band.values.row(y - band.area.y);
    Span& span = band.spans[std::size_t(y - band.area.y)];
    span = {band.area.width, 0};
    for (int x = band.area.x; x < band.area.right(); ++x) {
      const std::uint8_t own = alpha.at(x, y);
      const std::size_t at = std::size_t(y - alpha.area.y) * std::size_t(alpha.area.width) + std::size_t(x - alpha.area.x);
      if (own == 255 || known[at] == kNothing) continue;
      const double a = own / 255.0;
      const double grown = known[at] == kFull ? 1.0 : grown_at(alpha, taps, x, y);
      const std::uint8_t value = to_byte((grown - a) / (1 - a));
      row[x - band.area.x] = value;
      if (value) span = {std::min(span.begin, x - band.area.x), x - band.area.x + 1};
    }
    if (span.begin >= span.end) span = {};
  }
  return band;
}

void recolour_band(const Layer& layer, double radius, const Rect& canvas, StrokeCoverage& out) {
  const int reach = reach_of(radius);
  out.recolour_area = layer.bounds().intersected(canvas);
  if (out.recolour_area.empty()) return;
  const Rect& area = out.recolour_area;
  const Grid uncovered = alpha_grid(layer, area.grown(reach), true);
  const std::vector<std::uint8_t> known = settled(uncovered, radius);
  const std::vector<Tap> taps = grow_taps(radius);
  out.recolour = Mask(area.width, area.height);
  for (int y = area.y; y < area.bottom(); ++y) {
    std::uint8_t* row = out.recolour.row(y - area.y);
    for (int x = area.x; x < area.right(); ++x) {
      const int own = 255 - uncovered.at(x, y);
      const std::size_t at =
          std::size_t(y - uncovered.area.y) * std::size_t(uncovered.area.width) + std::size_t(x - uncovered.area.x);
      if (own == 0 || known[at] == kNothing) continue;
      const double a = own / 255.0;
      const double shrunk = known[at] == kFull ? 0.0 : 1 - grown_at(uncovered, taps, x, y);
      row[x - area.x] = to_byte((a - shrunk) / a);
    }
  }
}

}  // namespace

StrokeCoverage stroke_coverage(const Layer& layer, const Stroke& stroke, const Rect& canvas) {
  StrokeCoverage coverage;
  if (layer.bounds().empty()) return coverage;
  const double size = stroke.size;
  switch (stroke.position) {
  case StrokePosition::Outside: coverage.behind = behind_band(layer, size, canvas); break;
  case StrokePosition::Inside: recolour_band(layer, size, canvas, coverage); break;
  case StrokePosition::Centre:
    coverage.behind = behind_band(layer, size / 2, canvas);
    recolour_band(layer, size / 2, canvas, coverage);
    break;
  }
  return coverage;
}

}  // namespace imaging

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "byte_scan.hpp"
#include "selection_masks.hpp"

namespace imaging {
namespace {

// Distance between a pixel and the seed: the largest difference over R, G, B and A, so that
// every channel must lie within the tolerance. The colour of a fully transparent pixel means
// nothing (the editor does not keep it), so when either pixel has alpha 0 only alpha counts.
int distance(const std::uint8_t* p, const std::uint8_t* seed) {
  const int alpha = std::abs(p[3] - seed[3]);
  if (p[3] == 0 || seed[3] == 0) return alpha;
  return std::max({std::abs(p[0] - seed[0]), std::abs(p[1] - seed[1]), std::abs(p[2] - seed[2]), alpha});
}

// Selection value for each distance. Without anti-aliasing: in when distance <= tolerance.
// With it, pixels a little beyond the tolerance are partly selected, falling linearly from
// fully in at the tolerance to out at 1.5 times it. The ramp follows the picture's own
// gradients (a soft alpha edge gives a soft selection edge) and keeps a hard edge between
// flat, clearly different colours, where there is nothing to smooth.
std::array<std::uint8_t, 256> selection_by_distance(int tolerance, bool anti_alias) {
  std::array<std::uint8_t, 256> table{};
  for (int d = 0; d < 256; ++d) {
    if (d <= tolerance)
      table[d] = 255;
    else if (anti_alias && 2 * d < 3 * tolerance)
      table[d] = static_cast<std::uint8_t>(std::lround(255.0 * (3 * tolerance - 2 * d) / tolerance));
  }
  return table;
}

}  // namespace

Mask similar_pixels(const Layer& layer, int width, int height, int seed_x, int seed_y, int tolerance,
                    bool anti_alias) {
  const Rect bounds = layer.bounds();
  const Image& pixels = layer.pixels();
  static constexpr std::uint8_t kTransparent[4] = {0, 0, 0, 0};
  std::uint8_t seed[4];
  const int lx = seed_x - bounds.x, ly = seed_y - bounds.y;
  const bool seed_on_layer = lx >= 0 && ly >= 0 && lx < bounds.width && ly < bounds.height;
  std::memcpy(seed, seed_on_layer ? pixels.row(ly) + 4 * lx : kTransparent, 4);

  const auto table = selection_by_distance(tolerance, anti_alias);
  // Off the layer every pixel is transparent, so one value serves the whole surround.
  Mask mask(width, height, table[distance(kTransparent, seed)]);
  const Rect area = bounds.intersected({0, 0, width, height});
  for (int y = area.y; y < area.bottom(); ++y) {
    const std::uint8_t* in = pixels.row(y - bounds.y) + 4 * (area.x - bounds.x);
    std::uint8_t* out = mask.row(y) + area.x;
    if (seed[3] == 0) {
      // Only alpha counts. A texture is mostly clear or opaque, so sixteen pixels of one
      // alpha, found at once, take one fill instead of sixteen lookups.
      int x = 0;
      for (; x + 16 <= area.width; x += 16) {
        const std::uint8_t* alpha = in + 4 * x + 3;
        if (equal_bits(alpha, 4, alpha[0]) == 0xFFFF)
          std::memset(out + x, table[alpha[0]], 16);
        else
          for (int i = 0; i < 16; ++i) out[x + i] = table[alpha[4 * i]];
      }
      for (; x < area.width; ++x) out[x] = table[in[4 * x + 3]];
    } else {
      for (int x = 0; x < area.width; ++x) out[x] = table[distance(in + 4 * x, seed)];
    }
  }
  return mask;
}

}  // namespace imaging

/*
 * Computes a drop shadow's whole-pixel offset from its angle and distance, and its coverage by
 * reusing the outer glow. The glow is computed at the layer's own position, over the canvas
 * shifted back by the offset, and the resulting area is then moved forward. When the shadow is
 * knocked out, the layer's alpha is taken out of it.
 */
#include "drop_shadow_mask.hpp"

#include <cmath>
#include <numbers>

namespace imaging {

ShadowOffset drop_shadow_offset(const DropShadow& shadow) {
  // Angle 90 with distance 5 gives dx = -round(5 * cos) = 0 and dy = 5, so the shadow falls
  // straight down.
  const double radians = shadow.angle_degrees * std::numbers::pi / 180;
  // The angle points at the light, counter-clockwise with y up; canvas rows run down.
  return {static_cast<int>(-std::lround(shadow.distance * std::cos(radians))),
          static_cast<int>(std::lround(shadow.distance * std::sin(radians)))};
}

GlowCoverage drop_shadow_coverage(const Layer& layer, const DropShadow& shadow, const Rect& canvas,
                                  const BlurKernelForRadius& kernel_for_radius) {
  OuterGlow blur;
  blur.spread_percent = shadow.spread_percent;
  blur.size = shadow.size;
  blur.contour_anti_alias = shadow.contour_anti_alias;
  blur.contour = shadow.contour;
  // At range 100 the glow curve reads the blurred value unscaled.
  blur.range_percent = 100;
  const ShadowOffset offset = drop_shadow_offset(shadow);
  // Computed where the layer is, over the part of it that lands on the canvas, then moved.
  const Rect source_canvas{canvas.x - offset.dx, canvas.y - offset.dy, canvas.width, canvas.height};
  // The glow's own knock-out stays off, because it would act at the layer's position before the
  // move.
  GlowCoverage coverage =
      outer_glow_coverage(layer, blur, source_canvas, kernel_for_radius, CoverageShaping{true, false});
  coverage.area.x += offset.dx;
  coverage.area.y += offset.dy;
  if (!shadow.layer_knocks_out || coverage.area.empty()) return coverage;

  const Rect bounds = layer.bounds();
  const Rect under = coverage.area.intersected(bounds);
  const Image& pixels = layer.pixels();
  for (int y = under.y; y < under.bottom(); ++y) {
    // under lies inside coverage.area, so both offsets are non-negative.
    std::uint8_t* row = coverage.values.row(y - coverage.area.y) + (under.x - coverage.area.x);
    const std::uint8_t* pixel = pixels.row(y - bounds.y) + 4 * (under.x - bounds.x);
    // Rounded scaling by 255 - alpha: for coverage 200 under alpha 128, (200 * 127 + 127) / 255
    // gives 100.
    for (int i = 0; i < under.width; ++i)
      row[i] = static_cast<std::uint8_t>((row[i] * (255 - pixel[4 * i + 3]) + 127) / 255);
  }
  return coverage;
}

}  // namespace imaging

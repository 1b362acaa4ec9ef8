#include "imaging/render.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "outer_glow_mask.hpp"

namespace imaging {
namespace {

// One canvas row of the composite so far: premultiplied colour and alpha, 0..1, in float so
// that each output pixel is rounded only once, at the end.
struct RowAccumulator {
  std::vector<float> red, green, blue, alpha;
  explicit RowAccumulator(int width) : red(width), green(width), blue(width), alpha(width) {}

  void clear() {
    for (auto* channel : {&red, &green, &blue, &alpha}) std::fill(channel->begin(), channel->end(), 0.f);
  }
};

struct PreparedGlow {
  GlowCoverage coverage;
  float red, green, blue;
  float scale;  // coverage byte to alpha: glow opacity times layer opacity
  BlendMode mode;
};

std::uint8_t to_byte(float value) { return static_cast<std::uint8_t>(std::min(255.f, value * 255 + 0.5f)); }

// The loops below have no per-pixel branches so that they vectorise: zero coverage leaves
// the accumulator exactly as it was, so there is nothing to gain by skipping it.
void composite_glow(RowAccumulator& row, const PreparedGlow& glow, int y) {
  const Rect& area = glow.coverage.area;
  if (y < area.y || y >= area.bottom()) return;
  const std::uint8_t* values = glow.coverage.values.row(y - area.y);
  float* red = row.red.data() + area.x;
  float* green = row.green.data() + area.x;
  float* blue = row.blue.data() + area.x;
  float* alpha = row.alpha.data() + area.x;
  const float r = glow.red, g = glow.green, b = glow.blue, scale = glow.scale;
  if (glow.mode == BlendMode::Screen) {
    // Screen through the general compositing formula: the blend counts as much as the
    // backdrop is opaque, so over a transparent backdrop it is plain source-over. With
    // premultiplied colour P that comes to P + a*C*(1 - P).
    for (int i = 0; i < area.width; ++i) {
      const float a = values[i] * scale;
      red[i] += a * r * (1 - red[i]);
      green[i] += a * g * (1 - green[i]);
      blue[i] += a * b * (1 - blue[i]);
      alpha[i] = a + (1 - a) * alpha[i];
    }
  } else {
    for (int i = 0; i < area.width; ++i) {
      const float a = values[i] * scale, keep = 1 - a;
      red[i] = a * r + keep * red[i];
      green[i] = a * g + keep * green[i];
      blue[i] = a * b + keep * blue[i];
      alpha[i] = a + keep * alpha[i];
    }
  }
}

void composite_pixels(RowAccumulator& row, const Layer& layer, int y, int canvas_width) {
  const Rect bounds = layer.bounds();
  if (y < bounds.y || y >= bounds.bottom()) return;
  const Rect span = Rect{0, y, canvas_width, 1}.intersected(bounds);
  const std::uint8_t* in = layer.pixels().row(y - bounds.y) + 4 * (span.x - bounds.x);
  float* red = row.red.data() + span.x;
  float* green = row.green.data() + span.x;
  float* blue = row.blue.data() + span.x;
  float* alpha = row.alpha.data() + span.x;
  const float scale = layer.opacity() / (255.f * 255.f);
  constexpr float kUnit = 1 / 255.f;
  for (int i = 0; i < span.width; ++i) {
    const float a = in[4 * i + 3] * scale, keep = 1 - a;
    red[i] = a * (in[4 * i] * kUnit) + keep * red[i];
    green[i] = a * (in[4 * i + 1] * kUnit) + keep * green[i];
    blue[i] = a * (in[4 * i + 2] * kUnit) + keep * blue[i];
    alpha[i] = a + keep * alpha[i];
  }
}

}  // namespace

Image flatten(const Document& document, const BlurKernelForRadius& glow_kernel) {
  const int width = document.width(), height = document.height();
  const Rect canvas{0, 0, width, height};

  std::vector<std::optional<PreparedGlow>> glows(document.layer_count());
  for (int i = 0; i < document.layer_count(); ++i) {
    const Layer& layer = document.layer(i);
    const auto& glow = layer.outer_glow();
    if (!layer.visible() || !glow || !glow->enabled) continue;
    // Layer opacity scales the glow too, each on its own (not the layer and glow as a group).
    const float scale = opacity_byte(glow->opacity_percent) / 255.f * layer.opacity() / (255.f * 255.f);
    glows[i] = PreparedGlow{outer_glow_coverage(layer, *glow, canvas, glow_kernel), glow->colour.red / 255.f,
                            glow->colour.green / 255.f, glow->colour.blue / 255.f, scale, glow->mode};
  }

  Image result(width, height);
  RowAccumulator row(width);
  for (int y = 0; y < height; ++y) {
    row.clear();
    for (int i = 0; i < document.layer_count(); ++i) {
      const Layer& layer = document.layer(i);
      if (!layer.visible()) continue;
      // The glow goes onto the backdrop before the layer itself, so a half-transparent edge
      // pixel of the layer shows the glow through it rather than being tinted on top.
      if (glows[i]) composite_glow(row, *glows[i], y);
      composite_pixels(row, layer, y, width);
    }
    // Colour under zero alpha carries no information; the editor saves such pixels as white,
    // so files written from here match its output byte for byte there.
    std::uint8_t* out = result.row(y);
    for (int x = 0; x < width; ++x, out += 4) {
      const float alpha = row.alpha[x];
      out[3] = to_byte(alpha);
      if (out[3] == 0) {
        out[0] = out[1] = out[2] = 255;
        continue;
      }
      const float unpremultiply = 1 / alpha;
      out[0] = to_byte(row.red[x] * unpremultiply);
      out[1] = to_byte(row.green[x] * unpremultiply);
      out[2] = to_byte(row.blue[x] * unpremultiply);
    }
  }
  return result;
}

}  // namespace imaging

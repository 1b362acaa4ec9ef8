#include "imaging/render.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "byte_scan.hpp"
#include "drop_shadow_mask.hpp"
#include "outer_glow_mask.hpp"
#include "stroke_mask.hpp"

namespace imaging {
namespace {

// One canvas row of the composite so far: premultiplied colour and alpha, 0..1, in float so
// that each output pixel is rounded only once, at the end.
struct RowAccumulator {
  std::vector<float> red, green, blue, alpha;
  explicit RowAccumulator(int width) : red(width), green(width), blue(width), alpha(width) {}

  void clear(Span span) {
    for (auto* channel : {&red, &green, &blue, &alpha})
      std::fill(channel->begin() + span.begin, channel->begin() + span.end, 0.f);
  }
};

// A colour over coverage composited on the backdrop before the layer: an Outer Glow, a Drop
// Shadow or the outside part of a Stroke.
struct PreparedGlow {
  GlowCoverage coverage;
  float red, green, blue;
  float scale;  // coverage byte to alpha: the effect's opacity times layer opacity
  BlendMode mode;
};

// The inside part of a Stroke: the layer's own pixels take its colour by this share.
struct PreparedRecolour {
  Rect area;
  Mask share;  // 0..255 over area
  float red, green, blue;
  float scale;  // share byte to 0..1, times the stroke's opacity
};

PreparedGlow prepared(GlowCoverage coverage, Rgb colour, double opacity_percent, const Layer& layer, BlendMode mode) {
  // Layer opacity scales each effect on its own (not the layer and its effects as a group).
  const float scale = opacity_byte(opacity_percent) / 255.f * layer.opacity() / (255.f * 255.f);
  return {std::move(coverage), colour.red / 255.f, colour.green / 255.f, colour.blue / 255.f, scale, mode};
}

// Pixels are read and written as whole words and split or assembled by shifts, which
// vectorises better than four byte accesses; the shifts follow the byte order in memory.
constexpr bool kLittle = std::endian::native == std::endian::little;
constexpr int kRed = kLittle ? 0 : 24, kGreen = kLittle ? 8 : 16, kBlue = kLittle ? 16 : 8, kAlpha = kLittle ? 24 : 0;

// Marks a function whose loops are also built for AVX2 and chosen at run time where the
// processor has it: twice the lanes for the same arithmetic, so the same bytes. Not FMA: a
// fused multiply-add rounds once where the plain code rounds twice, which would change pixels.
#if defined(__x86_64__) && defined(__GNUC__)
#define WIDE_LOOPS __attribute__((target_clones("avx2", "default")))
#else
#define WIDE_LOOPS
#endif

// 0..1 to 0..255, rounded; as a word, for the shifts above.
std::uint32_t to_byte(float value) { return std::uint32_t(std::int32_t(std::min(255.f, value * 255 + 0.5f))); }

// The loops below have no per-pixel branches so that they vectorise: zero coverage leaves
// the accumulator exactly as it was, so there is nothing to gain by skipping it.
// Canvas columns of row y where the glow's coverage may be non-zero.
Span glow_columns(const PreparedGlow& glow, int y) {
  const Rect& area = glow.coverage.area;
  if (y < area.y || y >= area.bottom()) return {};
  const Span span = glow.coverage.spans[y - area.y];
  return {area.x + span.begin, area.x + span.end};
}

WIDE_LOOPS void composite_glow(RowAccumulator& row, const PreparedGlow& glow, int y, Span columns) {
  const Rect& area = glow.coverage.area;
  const int count = columns.end - columns.begin;
  if (count <= 0) return;
  const std::uint8_t* values = glow.coverage.values.row(y - area.y) + (columns.begin - area.x);
  float* red = row.red.data() + columns.begin;
  float* green = row.green.data() + columns.begin;
  float* blue = row.blue.data() + columns.begin;
  float* alpha = row.alpha.data() + columns.begin;
  const float r = glow.red, g = glow.green, b = glow.blue, scale = glow.scale;
  if (glow.mode == BlendMode::Screen) {
    // Screen through the general compositing formula: the blend counts as much as the
    // backdrop is opaque, so over a transparent backdrop it is plain source-over. With
    // premultiplied colour P that comes to P + a*C*(1 - P).
    for (int i = 0; i < count; ++i) {
      const float a = values[i] * scale;
      red[i] += a * r * (1 - red[i]);
      green[i] += a * g * (1 - green[i]);
      blue[i] += a * b * (1 - blue[i]);
      alpha[i] = a + (1 - a) * alpha[i];
    }
  } else if (glow.mode == BlendMode::Multiply) {
    // Multiply through the same formula: over premultiplied P with alpha A it comes to
    // a*C*(1 - A + P) + (1 - a)*P, which over a transparent backdrop is plain source-over.
    for (int i = 0; i < count; ++i) {
      const float a = values[i] * scale, keep = 1 - a, under = 1 - alpha[i];
      red[i] = a * r * (under + red[i]) + keep * red[i];
      green[i] = a * g * (under + green[i]) + keep * green[i];
      blue[i] = a * b * (under + blue[i]) + keep * blue[i];
      alpha[i] = a + keep * alpha[i];
    }
  } else {
    for (int i = 0; i < count; ++i) {
      const float a = values[i] * scale, keep = 1 - a;
      red[i] = a * r + keep * red[i];
      green[i] = a * g + keep * green[i];
      blue[i] = a * b + keep * blue[i];
      alpha[i] = a + keep * alpha[i];
    }
  }
}

// Canvas columns of row y from the layer's first to its last pixel with non-zero alpha:
// the others leave the composite exactly as it was.
Span layer_columns(const Layer& layer, int y, int canvas_width) {
  const Rect bounds = layer.bounds();
  if (y < bounds.y || y >= bounds.bottom()) return {};
  const Rect span = Rect{0, y, canvas_width, 1}.intersected(bounds);
  if (span.empty()) return {};
  const Layer::Fill* fill = layer.pending_fill();
  const std::uint8_t* alpha = fill ? fill->coverage.row(y - bounds.y) + (span.x - bounds.x)
                                   : layer.pixels().row(y - bounds.y) + 4 * (span.x - bounds.x) + 3;
  const int step = fill ? 1 : 4;
  const int begin = find_first(alpha, step, 0, span.width, 0, false);
  const int end = find_last(alpha, step, begin, span.width, 0, false) + 1;
  return {span.x + begin, span.x + end};
}

WIDE_LOOPS void composite_pixels(RowAccumulator& row, const Layer& layer, int y, Span columns) {
  const Rect bounds = layer.bounds();
  const int count = columns.end - columns.begin;
  if (count <= 0) return;
  const std::uint8_t* in = layer.pixels().row(y - bounds.y) + 4 * (columns.begin - bounds.x);
  float* red = row.red.data() + columns.begin;
  float* green = row.green.data() + columns.begin;
  float* blue = row.blue.data() + columns.begin;
  float* alpha = row.alpha.data() + columns.begin;
  const float scale = layer.opacity() / (255.f * 255.f);
  constexpr float kUnit = 1 / 255.f;
  for (int i = 0; i < count; ++i) {
    std::uint32_t pixel;
    std::memcpy(&pixel, in + 4 * i, 4);
    const float a = float((pixel >> kAlpha) & 255) * scale, keep = 1 - a;
    red[i] = a * (float((pixel >> kRed) & 255) * kUnit) + keep * red[i];
    green[i] = a * (float((pixel >> kGreen) & 255) * kUnit) + keep * green[i];
    blue[i] = a * (float((pixel >> kBlue) & 255) * kUnit) + keep * blue[i];
    alpha[i] = a + keep * alpha[i];
  }
}

// A pending fill composited as its painted pixels would be, with the same arithmetic: its
// colour at the coverage's alpha.
WIDE_LOOPS void composite_fill(RowAccumulator& row, const Layer& layer, int y, Span columns) {
  const Rect bounds = layer.bounds();
  const int count = columns.end - columns.begin;
  if (count <= 0) return;
  const Layer::Fill& fill = *layer.pending_fill();
  const std::uint8_t* in = fill.coverage.row(y - bounds.y) + (columns.begin - bounds.x);
  float* red = row.red.data() + columns.begin;
  float* green = row.green.data() + columns.begin;
  float* blue = row.blue.data() + columns.begin;
  float* alpha = row.alpha.data() + columns.begin;
  const float scale = layer.opacity() / (255.f * 255.f);
  constexpr float kUnit = 1 / 255.f;
  const float r = float(fill.colour.red) * kUnit, g = float(fill.colour.green) * kUnit,
              b = float(fill.colour.blue) * kUnit;
  for (int i = 0; i < count; ++i) {
    const float a = float(in[i]) * scale, keep = 1 - a;
    red[i] = a * r + keep * red[i];
    green[i] = a * g + keep * green[i];
    blue[i] = a * b + keep * blue[i];
    alpha[i] = a + keep * alpha[i];
  }
}

// The layer's pixels with the inside of its Stroke painted over them, alpha unchanged. Not
// vectorised: only layers with such a stroke come here.
void composite_recoloured(RowAccumulator& row, const Layer& layer, const PreparedRecolour& recolour, int y,
                          Span columns) {
  const Rect bounds = layer.bounds();
  const Image& pixels = layer.pixels();
  const float scale = layer.opacity() / (255.f * 255.f);
  const bool in_rows = y >= recolour.area.y && y < recolour.area.bottom();
  for (int x = columns.begin; x < columns.end; ++x) {
    const std::uint8_t* in = pixels.row(y - bounds.y) + 4 * (x - bounds.x);
    const bool inside = in_rows && x >= recolour.area.x && x < recolour.area.right();
    const float t = inside ? recolour.share.row(y - recolour.area.y)[x - recolour.area.x] * recolour.scale : 0.f;
    const float a = float(in[3]) * scale, keep = 1 - a;
    const float r = in[0] / 255.f, g = in[1] / 255.f, b = in[2] / 255.f;
    row.red[std::size_t(x)] = a * (r + (recolour.red - r) * t) + keep * row.red[std::size_t(x)];
    row.green[std::size_t(x)] = a * (g + (recolour.green - g) * t) + keep * row.green[std::size_t(x)];
    row.blue[std::size_t(x)] = a * (b + (recolour.blue - b) * t) + keep * row.blue[std::size_t(x)];
    row.alpha[std::size_t(x)] = a + keep * row.alpha[std::size_t(x)];
  }
}

void composite_layer(RowAccumulator& row, const Layer& layer, int y, Span columns) {
  if (layer.pending_fill())
    composite_fill(row, layer, y, columns);
  else
    composite_pixels(row, layer, y, columns);
}

// Colour under zero alpha carries no information; the editor saves such pixels as white,
// so files written from here match its output byte for byte there.
void write_clear(std::uint8_t* out, int count) {
  for (int x = 0; x < count; ++x, out += 4) out[0] = out[1] = out[2] = 255, out[3] = 0;
}

// Unpremultiplies and rounds the composite's columns [begin, end) into out (the row's first
// pixel). No branch in the loop, so that it vectorises: an alpha that rounds to 0 is below
// 0.002, so raising a divisor under 0.001 by 0.001 never changes a pixel that is kept, and
// only keeps the discarded ones finite. (A conditional divisor stops the vectoriser.)
// The channels are read through plain pointers: the byte stores could alias a vector's own
// pointer, which then would be reloaded for every pixel and stop the vectoriser too.
WIDE_LOOPS void write_pixels(const RowAccumulator& row, Span columns, std::uint8_t* out) {
  constexpr float kSmallestKept = 1e-3f;
  const float *red = row.red.data(), *green = row.green.data(), *blue = row.blue.data(), *alphas = row.alpha.data();
  for (int x = columns.begin; x < columns.end; ++x) {
    const float alpha = alphas[x];
    const std::uint32_t a = to_byte(alpha);
    const float unpremultiply = 1 / (alpha + float(alpha < kSmallestKept) * kSmallestKept);
    constexpr std::uint32_t kWhite = 255u << kRed | 255u << kGreen | 255u << kBlue;
    const std::uint32_t pixel = to_byte(red[x] * unpremultiply) << kRed |
                                to_byte(green[x] * unpremultiply) << kGreen |
                                to_byte(blue[x] * unpremultiply) << kBlue | a << kAlpha |
                                (kWhite & -std::uint32_t(a == 0));
    std::memcpy(out + 4 * x, &pixel, 4);
  }
}

// The composite one row at a time, so that a caller may consume it without a canvas-sized
// image: the glows are prepared once, each row is composited into a row buffer of its own.
class Flattener {
 public:
  Flattener(const Document& document, const BlurKernelForRadius& glow_kernel)
      : document_(document),
        glows_(std::size_t(document.layer_count())),
        shadows_(std::size_t(document.layer_count())),
        stroke_bands_(std::size_t(document.layer_count())),
        recolours_(std::size_t(document.layer_count())),
        row_(document.width()),
        glow_spans_(std::size_t(document.layer_count())),
        layer_spans_(std::size_t(document.layer_count())),
        shadow_spans_(std::size_t(document.layer_count())),
        band_spans_(std::size_t(document.layer_count())) {
    const Rect canvas{0, 0, document.width(), document.height()};
    for (int i = 0; i < document.layer_count(); ++i) {
      const Layer& layer = document.layer(i);
      if (!layer.visible()) continue;
      if (const auto& glow = layer.outer_glow(); glow && glow->enabled)
        glows_[i] = prepared(outer_glow_coverage(layer, *glow, canvas, glow_kernel), glow->colour,
                             glow->opacity_percent, layer, glow->mode);
      if (const auto& shadow = layer.drop_shadow(); shadow && shadow->enabled)
        shadows_[i] = prepared(drop_shadow_coverage(layer, *shadow, canvas, glow_kernel), shadow->colour,
                               shadow->opacity_percent, layer, shadow->mode);
      if (const auto& stroke = layer.stroke(); stroke && stroke->enabled) {
        StrokeCoverage coverage = stroke_coverage(layer, *stroke, canvas);
        if (!coverage.behind.area.empty())
          stroke_bands_[i] =
              prepared(std::move(coverage.behind), stroke->colour, stroke->opacity_percent, layer, BlendMode::Normal);
        if (!coverage.recolour_area.empty())
          recolours_[i] = PreparedRecolour{coverage.recolour_area, std::move(coverage.recolour),
                                           stroke->colour.red / 255.f, stroke->colour.green / 255.f,
                                           stroke->colour.blue / 255.f, opacity_byte(stroke->opacity_percent) / (255.f * 255.f)};
      }
    }
  }

  // Writes canvas row y, straight alpha, into out.
  void row(int y, std::uint8_t* out) {
    const int width = document_.width(), layers = document_.layer_count();
    // Only the columns some layer or glow reaches are composited; the rest stay clear.
    Span live{width, 0};
    for (int i = 0; i < layers; ++i) {
      const Layer& layer = document_.layer(i);
      glow_spans_[i] = layer.visible() && glows_[i] ? glow_columns(*glows_[i], y) : Span{};
      shadow_spans_[i] = layer.visible() && shadows_[i] ? glow_columns(*shadows_[i], y) : Span{};
      band_spans_[i] = layer.visible() && stroke_bands_[i] ? glow_columns(*stroke_bands_[i], y) : Span{};
      layer_spans_[i] = layer.visible() ? layer_columns(layer, y, width) : Span{};
      for (const Span& s : {glow_spans_[i], shadow_spans_[i], band_spans_[i], layer_spans_[i]})
        if (s.begin < s.end) live = {std::min(live.begin, s.begin), std::max(live.end, s.end)};
    }
    if (live.begin >= live.end) {
      write_clear(out, width);
      return;
    }
    row_.clear(live);
    // The glow goes onto the backdrop before the layer itself, so a half-transparent edge
    // pixel of the layer shows the glow through it rather than being tinted on top.
    // The effects behind the layer go on bottom first: shadow, glow, the stroke's outside band.
    for (int i = 0; i < layers; ++i) {
      if (shadows_[i]) composite_glow(row_, *shadows_[i], y, shadow_spans_[i]);
      if (glows_[i]) composite_glow(row_, *glows_[i], y, glow_spans_[i]);
      if (stroke_bands_[i]) composite_glow(row_, *stroke_bands_[i], y, band_spans_[i]);
      if (recolours_[i])
        composite_recoloured(row_, document_.layer(i), *recolours_[i], y, layer_spans_[i]);
      else
        composite_layer(row_, document_.layer(i), y, layer_spans_[i]);
    }
    write_clear(out, live.begin);
    write_pixels(row_, live, out);
    write_clear(out + 4 * live.end, width - live.end);
  }

 private:
  const Document& document_;
  std::vector<std::optional<PreparedGlow>> glows_, shadows_, stroke_bands_;
  std::vector<std::optional<PreparedRecolour>> recolours_;
  RowAccumulator row_;
  std::vector<Span> glow_spans_, layer_spans_, shadow_spans_, band_spans_;
};

}  // namespace

Image flatten(const Document& document, const BlurKernelForRadius& glow_kernel) {
  Flattener flattener(document, glow_kernel);
  Image result(document.width(), document.height());
  for (int y = 0; y < document.height(); ++y) flattener.row(y, result.row(y));
  return result;
}

std::span<const std::uint8_t> encode_flattened(const Document& document, PngEncoder& encoder) {
  Flattener flattener(document, gaussian_kernel);
  std::vector<std::uint8_t> row(std::size_t(document.width()) * 4);
  return encoder.encode(document.width(), document.height(), [&](int y) {
    flattener.row(y, row.data());
    return row.data();
  });
}

}  // namespace imaging

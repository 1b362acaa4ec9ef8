#include "outer_glow_mask.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "byte_scan.hpp"

namespace imaging {
namespace {

// Bytes of a rectangle of the canvas, `step` apart within a row: 1 for a mask, 4 for the
// alpha of RGBA pixels.
struct ByteView {
  const std::uint8_t* data;
  std::size_t row_stride;
  int step;
  Rect area;

  const std::uint8_t& at(int x, int y) const {
    return data[std::size_t(y - area.y) * row_stride + std::size_t(x - area.x) * step];
  }
};

ByteView view_of(const Mask& mask, const Rect& area) { return {mask.values.data(), std::size_t(mask.width), 1, area}; }

// Rows shorter than this between the parts worth skipping are computed anyway: finding
// and bookkeeping a short run costs more than the arithmetic it saves.
constexpr int kShortestSkip = 16;

// Splits the columns [span.begin, span.end) of row y into the parts to compute, leaving out
// those whose view pixels from x - pad to x + pad are all 255. Column x is view column
// view_x + x.
void split_off_opaque_runs(const ByteView& view, int view_x, int y, Span span, int pad, std::vector<Span>& parts) {
  parts.clear();
  const int first = std::max(span.begin, view.area.x - view_x);
  const int last = std::min(span.end, view.area.right() - view_x);
  if (y < view.area.y || y >= view.area.bottom() || last - first < kShortestSkip + 2 * pad) {
    if (span.begin < span.end) parts.push_back(span);
    return;
  }
  // Positions in the view row are counted from column `first`.
  const std::uint8_t* bytes = &view.at(view_x + first, y);
  const int count = last - first;
  int begin = span.begin;
  for (int run = find_first(bytes, view.step, 0, count, 255, true); run < count;) {
    const int run_end = find_first(bytes, view.step, run + 1, count, 255, false);
    const int x = first + run, x_end = first + run_end;
    if (x_end - x - 2 * pad >= kShortestSkip) {
      if (begin < x + pad) parts.push_back({begin, x + pad});
      begin = x_end - pad;
    }
    run = find_first(bytes, view.step, run_end, count, 255, true);
  }
  if (begin < span.end) parts.push_back({begin, span.end});
}

struct BlurredMask {
  Mask values;
  std::vector<Span> spans;  // one per row
};

// Four float lanes (SSE2 on x86-64), in the compiler's portable vector syntax.
using Floats4 = float __attribute__((vector_size(16)));

Floats4 load4(const float* p) {
  Floats4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// out[x] = the sum of weights[i] * inputs[i][x] over the taps i, for x in [begin, end), added
// in the order of i as a loop over the taps adds them. Sixteen (then four) columns at a time
// stay in registers through all the taps instead of going through memory once per tap.
void weighted_sum(const float* const* inputs, const float* weights, int taps, int begin, int end, float* out) {
  int x = begin;
  for (; x + 16 <= end; x += 16) {
    Floats4 a = {}, b = {}, c = {}, d = {};
    for (int i = 0; i < taps; ++i) {
      const float w = weights[i];
      const float* in = inputs[i] + x;
      a += w * load4(in);
      b += w * load4(in + 4);
      c += w * load4(in + 8);
      d += w * load4(in + 12);
    }
    std::memcpy(out + x, &a, sizeof a);
    std::memcpy(out + x + 4, &b, sizeof b);
    std::memcpy(out + x + 8, &c, sizeof c);
    std::memcpy(out + x + 12, &d, sizeof d);
  }
  for (; x + 4 <= end; x += 4) {
    Floats4 a = {};
    for (int i = 0; i < taps; ++i) a += weights[i] * load4(inputs[i] + x);
    std::memcpy(out + x, &a, sizeof a);
  }
  for (; x < end; ++x) {
    float acc = 0;
    for (int i = 0; i < taps; ++i) acc += weights[i] * inputs[i][x];
    out[x] = acc;
  }
}

// out[i] = bytes[i * step] for i in [0, count), step 1 or 4; each in a loop of its own with
// the step a constant, so that both vectorise.
void to_floats(const std::uint8_t* bytes, int step, int count, float* out) {
  if (step == 4)
    for (int i = 0; i < count; ++i) out[i] = bytes[4 * i];
  else
    for (int i = 0; i < count; ++i) out[i] = bytes[i];
}

// Blurred layer alpha to glow coverage: the glow curve, then knock-out by the layer's alpha,
// which zeroes the glow where the layer is opaque. The curve keeps zero at zero.
struct GlowShaping {
  std::array<std::uint8_t, 256> curve;
  ByteView alpha;  // of the layer's RGBA pixels
};

// Shapes columns part of row y of a blurred mask whose column 0 is canvas x area_x.
void shape_glow(const GlowShaping& shaping, int area_x, int y, Span part, std::uint8_t* row) {
  for (int x = part.begin; x < part.end; ++x) row[x] = shaping.curve[row[x]];
  const ByteView& alpha = shaping.alpha;
  if (y < alpha.area.y || y >= alpha.area.bottom()) return;
  const int begin = std::max(part.begin, alpha.area.x - area_x), end = std::min(part.end, alpha.area.right() - area_x);
  if (begin >= end) return;
  std::uint8_t* m = row + begin;
  const std::uint8_t* a = &alpha.at(area_x + begin, y);
  for (int i = 0; i < end - begin; ++i) m[i] = static_cast<std::uint8_t>((m[i] * (255 - a[4 * i]) + 127) / 255);
}

// Separable blur of src (zero outside its area) over out_area, rounded once to 8 bits.
// Only the columns a row's non-zero pixels can reach are computed: the transparent
// surround of a texture costs nothing. Where the kernel covers nothing but 255 the row pass
// writes the one value such a window sums to, computed the same way. With `shaping`, rows
// come out as glow coverage, and pixels where the layer is opaque are left zero: knock-out
// zeroes the glow there whatever the blur is.
BlurredMask blur(const ByteView& src, const BlurKernel& kernel, const Rect& out_area, const GlowShaping* shaping) {
  const int half = kernel.half_width(), taps = 2 * half + 1, width = out_area.width;
  const float* weights = kernel.weights.data();
  BlurredMask out{Mask(width, out_area.height), std::vector<Span>(std::size_t(out_area.height))};
  std::vector<float> padded(std::size_t(width) + 2 * half);
  // Row results, source row r in slot r mod taps; zero outside the slot's span, so that the
  // column pass may add a whole window of rows without looking at their spans.
  std::vector<float> ring(std::size_t(taps) * width);
  std::vector<Span> spans(taps);
  std::vector<float> sum(width);
  std::vector<Span> parts;
  std::vector<const float*> inputs(taps);
  std::vector<const float*> shifted(taps);  // output x of the row pass reads padded[x + j]
  for (int j = 0; j < taps; ++j) shifted[j] = padded.data() + j;

  float full_window = 0;  // what the row pass sums over a window of 255s
  for (int j = 0; j < taps; ++j) full_window += weights[j] * 255.f;

  const auto slot_of = [taps](int y) { return ((y % taps) + taps) % taps; };
  const int left = out_area.x - half;  // canvas x of padded[0]
  // Columns [begin, end) of row y's source with a non-zero byte between the first and last.
  const auto source_columns = [&](int y) -> Span {
    if (y < src.area.y || y >= src.area.bottom()) return {};
    const int p_begin = std::max(0, src.area.x - left);
    const int p_end = std::min(width + 2 * half, src.area.right() - left);
    if (p_begin >= p_end) return {};
    const std::uint8_t* bytes = &src.at(left + p_begin, y);
    const int first = find_first(bytes, src.step, 0, p_end - p_begin, 0, false);
    if (first == p_end - p_begin) return {};
    return {p_begin + first, p_begin + find_last(bytes, src.step, first, p_end - p_begin, 0, false) + 1};
  };
  const auto horizontal = [&](int y) {
    Span& span = spans[slot_of(y)];
    float* dst = ring.data() + std::size_t(slot_of(y)) * width;
    const Span stale = span;
    const Span source = source_columns(y);
    span = source.begin < source.end ? Span{std::max(0, source.begin - 2 * half), std::min(width, source.end)} : Span{};
    const auto zero = [dst](int begin, int end) { std::fill(dst + begin, dst + std::max(begin, end), 0.f); };
    zero(stale.begin, std::min(stale.end, span.begin));
    zero(std::max(stale.begin, span.end), stale.end);
    if (span.begin >= span.end) return;
    std::fill(padded.begin() + span.begin, padded.begin() + source.begin, 0.f);
    to_floats(&src.at(left + source.begin, y), src.step, source.end - source.begin, padded.data() + source.begin);
    std::fill(padded.begin() + source.end, padded.begin() + span.end + 2 * half, 0.f);
    // Output x reads the source from x - half to x + half.
    split_off_opaque_runs(src, out_area.x, y, span, half, parts);
    int done = span.begin;
    for (const Span& part : parts) {
      std::fill(dst + done, dst + part.begin, full_window);
      weighted_sum(shifted.data(), weights, taps, part.begin, part.end, dst);
      done = part.end;
    }
    std::fill(dst + done, dst + span.end, full_window);
  };

  for (int y = out_area.y - half; y < out_area.y + half; ++y) horizontal(y);
  for (int y = out_area.y; y < out_area.bottom(); ++y) {
    horizontal(y + half);
    Span all{width, 0};
    for (int i = 0; i < taps; ++i) {
      const int slot = slot_of(y - half + i);
      const Span& s = spans[slot];
      if (s.begin < s.end) all = {std::min(all.begin, s.begin), std::max(all.end, s.end)};
      inputs[i] = ring.data() + std::size_t(slot) * width;
    }
    if (all.begin >= all.end) continue;
    out.spans[y - out_area.y] = all;
    if (shaping)
      split_off_opaque_runs(shaping->alpha, out_area.x, y, all, 0, parts);
    else
      parts.assign(1, all);
    std::uint8_t* row = out.values.row(y - out_area.y);
    // The part by value, so that the byte stores cannot change its bounds as far as the
    // vectoriser knows.
    for (const Span part : parts) {
      weighted_sum(inputs.data(), weights, taps, part.begin, part.end, sum.data());
      for (int x = part.begin; x < part.end; ++x) row[x] = static_cast<std::uint8_t>(std::min(255.f, sum[x] + 0.5f));
      if (shaping) shape_glow(*shaping, out_area.x, y, part, row);
    }
  }
  return out;
}

// The steep ramp that turns a soft mask into a nearly hard one (Precise edges and spread).
std::uint8_t harden(std::uint8_t m) { return m < 24 ? std::uint8_t(10 * m) : 255; }

Mask hardened(const ByteView& src, const Rect& area) {
  Mask out(area.width, area.height);
  for (int y = area.y; y < area.bottom(); ++y)
    for (int x = area.x; x < area.right(); ++x) out.row(y - area.y)[x - area.x] = harden(src.at(x, y));
  return out;
}

// Fades the faint tail of the blur so the glow ends near its size.
int edge_fade(int m) { return m <= 20 ? 11 * m : m == 21 ? 242 : m == 22 ? 253 : 255; }

std::array<int, 256> contour_table(const std::vector<CurvePoint>& points) {
  std::array<int, 256> table{};
  for (int i = 0; i < 256; ++i) {
    std::size_t next = 0;
    while (next < points.size() && points[next].input < i) ++next;
    double value;
    if (next == 0)
      value = points.front().output;
    else if (next == points.size())
      value = points.back().output;
    else {
      const CurvePoint& a = points[next - 1];
      const CurvePoint& b = points[next];
      value = a.output + (b.output - a.output) * (i - a.input) / (b.input - a.input);
    }
    table[i] = static_cast<int>(std::lround(value));
  }
  return table;
}

// Blurred coverage to glow coverage: range (clamped, never wrapped), then the contour, which
// without anti-aliasing is looked up at whole percent steps only, times the edge fade.
std::array<std::uint8_t, 256> glow_curve(const OuterGlow& glow, bool with_edge_fade) {
  const auto contour = contour_table(glow.contour);
  std::array<std::uint8_t, 256> curve{};
  for (int m = 0; m < 256; ++m) {
    const int r = std::min(255, static_cast<int>(std::floor(m * 100 / glow.range_percent)));
    const int level = glow.contour_anti_alias ? r : static_cast<int>(std::floor(std::floor(r / 2.55) * 2.55 + 0.5));
    curve[m] = static_cast<std::uint8_t>(with_edge_fade ? (edge_fade(r) * contour[level]) >> 8 : contour[level]);
  }
  return curve;
}

}  // namespace

GlowCoverage outer_glow_coverage(const Layer& layer, const OuterGlow& glow, const Rect& canvas,
                                 const BlurKernelForRadius& kernel_for_radius, CoverageShaping options) {
  GlowCoverage result;
  const Rect bounds = layer.bounds();
  if (bounds.empty()) return result;
  const int spread_px = static_cast<int>(std::floor((glow.spread_percent * glow.size + 50) / 100));
  const BlurKernel blur_kernel = kernel_for_radius(glow.size - spread_px);
  std::optional<BlurKernel> spread_kernel;
  if (spread_px > 0) spread_kernel = kernel_for_radius(spread_px);
  const int spread_reach = spread_kernel ? spread_kernel->half_width() : 0;
  result.area = bounds.grown(spread_reach + blur_kernel.half_width()).intersected(canvas);
  if (result.area.empty()) return result;

  const Image& pixels = layer.pixels();
  const ByteView alpha{pixels.data() + 3, pixels.stride(), 4, bounds};
  ByteView source = alpha;
  Mask shaped;  // the mask after the Precise edge and the spread, when either applies
  if (glow.technique == GlowTechnique::Precise || spread_kernel) {
    const Rect needed = result.area.grown(blur_kernel.half_width()).intersected(bounds.grown(spread_reach));
    if (glow.technique == GlowTechnique::Precise) {
      // Hardened wherever the next blur reads; outside the layer it stays zero.
      const Rect read = spread_kernel ? needed.grown(spread_reach) : needed;
      const Rect edge_area = read.intersected(bounds);
      shaped = hardened(alpha, edge_area);
      source = view_of(shaped, edge_area);
    }
    if (spread_kernel) {
      shaped = blur(source, *spread_kernel, needed, nullptr).values;
      for (std::uint8_t& m : shaped.values) m = harden(m);
      source = view_of(shaped, needed);
    }
  }
  // The glow shows only outside the layer's own coverage (knock-out), whatever the source of
  // the blur is.
  // Without knock-out the alpha view covers no row, so no pixel is taken out.
  const GlowShaping shaping{glow_curve(glow, options.edge_fade),
                            options.knock_out ? alpha : ByteView{alpha.data, alpha.row_stride, 4, Rect{}}};
  BlurredMask blurred = blur(source, blur_kernel, result.area, &shaping);
  result.values = std::move(blurred.values);
  result.spans = std::move(blurred.spans);
  return result;
}

}  // namespace imaging

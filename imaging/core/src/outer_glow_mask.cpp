#include "outer_glow_mask.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace imaging {
namespace {

// Bytes of a rectangle of the canvas, `step` apart within a row (4 reads the alpha of RGBA).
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
  int begin = span.begin;
  for (int x = first; x < last;) {
    if (view.at(view_x + x, y) != 255) {
      ++x;
      continue;
    }
    int run_end = x + 1;
    while (run_end < last && view.at(view_x + run_end, y) == 255) ++run_end;
    if (run_end - x - 2 * pad >= kShortestSkip) {
      if (begin < x + pad) parts.push_back({begin, x + pad});
      begin = run_end - pad;
    }
    x = run_end;
  }
  if (begin < span.end) parts.push_back({begin, span.end});
}

struct BlurredMask {
  Mask values;
  std::vector<Span> spans;  // one per row
};

// Separable blur of src (zero outside its area) over out_area, rounded once to 8 bits.
// Only the columns a row's non-zero pixels can reach are computed: the transparent
// surround of a texture costs nothing. Where the kernel covers nothing but 255 the row pass
// writes the one value such a window sums to, computed the same way. Pixels where
// `dont_care` is 255 are left zero: the caller knocks the glow out there whatever it is.
BlurredMask blur(const ByteView& src, const BlurKernel& kernel, const Rect& out_area, const ByteView* dont_care) {
  const int half = kernel.half_width(), taps = 2 * half + 1, width = out_area.width;
  const float* weights = kernel.weights.data();
  BlurredMask out{Mask(width, out_area.height), std::vector<Span>(std::size_t(out_area.height))};
  std::vector<float> padded(std::size_t(width) + 2 * half);
  std::vector<float> ring(std::size_t(taps) * width);  // row results, source row r in slot r mod taps
  std::vector<Span> spans(taps);
  std::vector<float> sum(width);
  std::vector<Span> parts;

  float full_window = 0;  // what the row pass sums over a window of 255s
  for (int j = 0; j < taps; ++j) full_window += weights[j] * 255.f;

  const auto slot_of = [taps](int y) { return ((y % taps) + taps) % taps; };
  const int left = out_area.x - half;  // canvas x of padded[0]
  const auto horizontal = [&](int y) {
    Span& span = spans[slot_of(y)];
    span = {};
    if (y < src.area.y || y >= src.area.bottom()) return;
    const int p_begin = std::max(0, src.area.x - left);
    const int p_end = std::min(width + 2 * half, src.area.right() - left);
    int first = p_begin, last = p_end - 1;
    while (first <= last && src.at(left + first, y) == 0) ++first;
    if (first > last) return;
    while (src.at(left + last, y) == 0) --last;
    span = {std::max(0, first - 2 * half), std::min(width, last + 1)};
    std::fill(padded.begin() + span.begin, padded.begin() + first, 0.f);
    for (int p = first; p <= last; ++p) padded[p] = src.at(left + p, y);
    std::fill(padded.begin() + last + 1, padded.begin() + span.end + 2 * half, 0.f);
    float* dst = ring.data() + std::size_t(slot_of(y)) * width;
    // Output x reads the source from x - half to x + half.
    split_off_opaque_runs(src, out_area.x, y, span, half, parts);
    int done = span.begin;
    for (const Span& part : parts) {
      std::fill(dst + done, dst + part.begin, full_window);
      std::fill(dst + part.begin, dst + part.end, 0.f);
      for (int j = 0; j < taps; ++j) {
        const float w = weights[j];
        const float* in = padded.data() + j;
        for (int x = part.begin; x < part.end; ++x) dst[x] += w * in[x];
      }
      done = part.end;
    }
    std::fill(dst + done, dst + span.end, full_window);
  };

  for (int y = out_area.y - half; y < out_area.y + half; ++y) horizontal(y);
  for (int y = out_area.y; y < out_area.bottom(); ++y) {
    horizontal(y + half);
    Span all{width, 0};
    for (int i = 0; i < taps; ++i) {
      const Span& s = spans[slot_of(y - half + i)];
      if (s.begin < s.end) all = {std::min(all.begin, s.begin), std::max(all.end, s.end)};
    }
    if (all.begin >= all.end) continue;
    out.spans[y - out_area.y] = all;
    if (dont_care)
      split_off_opaque_runs(*dont_care, out_area.x, y, all, 0, parts);
    else
      parts.assign(1, all);
    std::uint8_t* row = out.values.row(y - out_area.y);
    for (const Span& part : parts) {
      std::fill(sum.begin() + part.begin, sum.begin() + part.end, 0.f);
      for (int i = 0; i < taps; ++i) {
        const int slot = slot_of(y - half + i);
        const Span& s = spans[slot];
        const float w = weights[i];
        const float* in = ring.data() + std::size_t(slot) * width;
        const int begin = std::max(s.begin, part.begin), end = std::min(s.end, part.end);
        for (int x = begin; x < end; ++x) sum[x] += w * in[x];
      }
      for (int x = part.begin; x < part.end; ++x) row[x] = static_cast<std::uint8_t>(std::min(255.f, sum[x] + 0.5f));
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
std::array<std::uint8_t, 256> glow_curve(const OuterGlow& glow) {
  const auto contour = contour_table(glow.contour);
  std::array<std::uint8_t, 256> curve{};
  for (int m = 0; m < 256; ++m) {
    const int r = std::min(255, static_cast<int>(std::floor(m * 100 / glow.range_percent)));
    const int level = glow.contour_anti_alias ? r : static_cast<int>(std::floor(std::floor(r / 2.55) * 2.55 + 0.5));
    curve[m] = static_cast<std::uint8_t>((edge_fade(r) * contour[level]) >> 8);
  }
  return curve;
}

}  // namespace

GlowCoverage outer_glow_coverage(const Layer& layer, const OuterGlow& glow, const Rect& canvas,
                                 const BlurKernelForRadius& kernel_for_radius) {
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
  // Only the layer's opaque pixels are left out of the blur: knock-out zeroes the glow there.
  // That holds at full layer alpha whatever the source of the blur is.
  BlurredMask blurred = blur(source, blur_kernel, result.area, &alpha);
  result.values = std::move(blurred.values);
  result.spans = std::move(blurred.spans);

  // The glow shows only outside the layer's own coverage (knock-out). The curve keeps zero at
  // zero, so a row's zero surround stays as it is.
  const auto curve = glow_curve(glow);
  for (int y = result.area.y; y < result.area.bottom(); ++y) {
    const Span span = result.spans[y - result.area.y];
    std::uint8_t* row = result.values.row(y - result.area.y);
    for (int x = span.begin; x < span.end; ++x) row[x] = curve[row[x]];
    if (y < bounds.y || y >= bounds.bottom()) continue;
    const Rect covered = Rect{result.area.x + span.begin, y, span.end - span.begin, 1}.intersected(bounds);
    if (covered.empty()) continue;
    std::uint8_t* m = row + (covered.x - result.area.x);
    const std::uint8_t* a = &alpha.at(covered.x, y);
    for (int i = 0; i < covered.width; ++i) m[i] = static_cast<std::uint8_t>((m[i] * (255 - a[4 * i]) + 127) / 255);
  }
  return result;
}

}  // namespace imaging

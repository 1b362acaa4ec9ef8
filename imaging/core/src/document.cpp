/*
 * Validates and applies the document's edits: canvas size, the layer list, moves, opacity, layer
 * effects and the selection, reporting bad requests as a Failure before the state is touched. A
 * layer holds its pixels in one of three forms: a solid colour, a colour over a coverage mask, or
 * a shared image. pixels() turns the first two into the third on first read, so code that needs
 * only bounds never pays for painting. Pixel images are shared with the clipboard: copy_selection
 * may hand out a layer's own buffer, and editable_pixels takes a private copy before any change.
 * The active layer index chooses the layer that selecting, copying, pasting and filling work on.
 */
#include "imaging/document.hpp"

#include <cmath>
#include <cstring>
#include <string>

#include "imaging/failure.hpp"
#include "selection_masks.hpp"

namespace imaging {
namespace {

[[noreturn]] void fail(FailureKind kind, const std::string& message) { throw Failure(kind, message); }

// Sizes below 1 are invalid, and sizes past kMaxCanvasSide (the picture limit plus its margin) are
// too large, so canvases up to 16394 pixels a side pass.
void check_size(int width, int height) {
  if (width < 1 || height < 1)
    fail(FailureKind::InvalidArgument, "画布尺寸无效：" + std::to_string(width) + "×" + std::to_string(height));
  if (width > kMaxCanvasSide || height > kMaxCanvasSide)
    fail(FailureKind::TooLarge, "画布过大：" + std::to_string(width) + "×" + std::to_string(height) + " 像素，超过 " +
                                    std::to_string(kMaxCanvasSide) + "×" + std::to_string(kMaxCanvasSide) + " 像素的上限");
}

// The negated form also rejects NaN, which fails every comparison.
void check_percent(double value, double low, const char* what) {
  if (!(value >= low && value <= 100))
    fail(FailureKind::InvalidArgument, std::string(what) + "必须在 " + std::to_string(int(low)) + "% 到 100% 之间");
}

// Corner points of an effect's contour: inputs strictly rising, everything within 0..255.
void check_contour(const std::vector<CurvePoint>& contour, const std::string& effect) {
  // -1 lets a first point at input 0 pass the strictly rising test.
  double previous = -1;
  for (const CurvePoint& point : contour) {
    if (!(point.input > previous && point.input <= 255 && point.output >= 0 && point.output <= 255))
      fail(FailureKind::InvalidArgument, effect + "等高线的点无效");
    previous = point.input;
  }
  // Checked after the loop, so a bad point is reported before a contour that is too short; an
  // empty contour reaches only this message.
  if (contour.size() < 2) fail(FailureKind::InvalidArgument, effect + "等高线至少需要两个点");
}

// Rounds value / 2 toward negative infinity, where C++ division truncates: 5 gives 2, -5 gives -3,
// -4 gives -2.
int floor_half(int value) { return value >= 0 ? value / 2 : -((1 - value) / 2); }

// Normal-mode paint of colour with coverage `amount` (0..255) over a straight-alpha pixel,
// in floating point and rounded once.
void paint_over(std::uint8_t* pixel, Rgb colour, std::uint8_t amount) {
  // With full coverage or a transparent backdrop the result is just the paint, and the division
  // below is skipped; over transparency the alpha becomes the coverage itself.
  if (amount == 255 || pixel[3] == 0) {
    pixel[0] = colour.red, pixel[1] = colour.green, pixel[2] = colour.blue, pixel[3] = amount;
    return;
  }
  // Source-over in straight alpha: the backdrop counts with its alpha reduced by the paint's
  // coverage, and each channel is the weighted mean of both. For example, amount 128 over alpha
  // 255 gives source ≈ 0.502, backdrop ≈ 0.498 and alpha 1, so each channel lands about halfway
  // between the paint and the old colour.
  const double source = amount / 255.0, backdrop = pixel[3] / 255.0 * (1 - source);
  const double alpha = source + backdrop;
  const std::uint8_t channels[3] = {colour.red, colour.green, colour.blue};
  for (int c = 0; c < 3; ++c)
    pixel[c] = static_cast<std::uint8_t>(std::lround((source * channels[c] + backdrop * pixel[c]) / alpha));
  // alpha * 255 cannot exceed 255, because source + backdrop is at most 1.
  pixel[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
}

// A fill's pixels: the colour at the coverage, what paint_over gives over transparency, and
// clear pixels where there is none; written in one pass.
Image painted(const Layer::Fill& fill) {
  const Mask& coverage = fill.coverage;
  // Every byte is written below, so an uninitialised image is enough.
  Image pixels(coverage.width, coverage.height);
  // Whole pixels as words, byte order as in memory, so that the loop vectorises.
  const std::uint8_t opaque[4] = {fill.colour.red, fill.colour.green, fill.colour.blue, 255}, alpha_only[4] = {0, 0, 0, 255};
  std::uint32_t colour_word, alpha_word;
  std::memcpy(&colour_word, opaque, 4);
  std::memcpy(&alpha_word, alpha_only, 4);
  for (int y = 0; y < coverage.height; ++y) {
    std::uint8_t* out = pixels.row(y);
    const std::uint8_t* amounts = coverage.row(y);
    for (int x = 0, width = coverage.width; x < width; ++x) {
      const std::uint32_t amount = amounts[x] * 0x01010101u;  // the byte in every lane
      // The colour's RGB bytes are kept only where the coverage is non-zero, because the negated
      // bool is either all ones or zero. The alpha byte comes from the coverage: coverage 0 gives
      // a word of zeros, and coverage 200 gives the colour with alpha 200.
      const std::uint32_t pixel = (colour_word & ~alpha_word & -std::uint32_t(amounts[x] != 0)) | (amount & alpha_word);
      std::memcpy(out + 4 * x, &pixel, 4);
    }
  }
  return pixels;
}

}  // namespace

// Maps 0..100 percent onto 0..255, rounding halves up: 50% gives floor(127.5 + 0.5) = 128, and
// 100% gives 255.
std::uint8_t opacity_byte(double percent) { return static_cast<std::uint8_t>(std::floor(percent * 255 / 100 + 0.5)); }

// Paints a pending solid or fill into a shared image on first read and drops the pending form, so
// later calls and bounds() go through pixels_.
const Image& Layer::pixels() const {
  if (solid_) {
    pixels_ = std::make_shared<Image>(solid_->width, solid_->height, solid_->colour, 255);
    solid_.reset();
  }
  if (fill_) {
    pixels_ = std::make_shared<Image>(painted(*fill_));
    fill_.reset();
  }
  return *pixels_;
}

bool Layer::has_enabled_effects() const {
  return (outer_glow_ && outer_glow_->enabled) || (stroke_ && stroke_->enabled) || (drop_shadow_ && drop_shadow_->enabled);
}

// Answers from the pending form when there is one, so asking for bounds never paints.
Rect Layer::bounds() const {
  if (solid_) return {x_, y_, solid_->width, solid_->height};
  if (fill_) return {x_, y_, fill_->coverage.width, fill_->coverage.height};
  return {x_, y_, pixels_->width(), pixels_->height()};
}

// Images in layers are always created non-const, so the one owner may change them in place.
Image& Layer::editable_pixels() {
  pixels();
  // Copies when the clipboard or another layer still holds the same image, so a change never shows
  // through a shared clip.
  if (pixels_.use_count() != 1) pixels_ = std::make_shared<Image>(pixels_->clone());
  return const_cast<Image&>(*pixels_);
}

// A new document has one white, opaque background layer covering the canvas, kept as a solid
// colour until its pixels are read.
Document::Document(int width, int height) {
  check_size(width, height);
  width_ = width;
  height_ = height;
  Layer background;
  background.solid_ = Layer::Solid{width, height, Rgb{255, 255, 255}};
  background.background_ = true;
  layers_.push_back(std::move(background));
}

// The picture becomes the only layer, and the canvas takes its size; the pixels move into the
// layer instead of being copied.
Document Document::from_image(Image picture, bool as_background) {
  check_size(picture.width(), picture.height());
  Document document;
  document.width_ = picture.width();
  document.height_ = picture.height();
  Layer layer;
  layer.pixels_ = std::make_shared<Image>(std::move(picture));
  layer.background_ = as_background;
  document.layers_.push_back(std::move(layer));
  return document;
}

// Reuses the checked lookup through a const_cast; that path only reads here.
const Layer& Document::layer(int index) const { return const_cast<Document*>(this)->checked_layer(index); }

Layer& Document::checked_layer(int index) {
  if (index < 0 || index >= layer_count()) fail(FailureKind::InvalidArgument, "图层编号无效：" + std::to_string(index));
  return layers_[index];
}

void Document::set_active_layer(int index) {
  checked_layer(index);
  active_ = index;
}

// Inserts an empty layer just above the active one and makes it active, so the old active layer
// keeps its index.
int Document::add_layer() {
  layers_.insert(layers_.begin() + active_ + 1, Layer{});
  return ++active_;
}

// For example, with layers 0..3 and layer 2 active, deleting 1 makes index 1 active (the same
// layer), deleting 2 makes 1 active, and deleting 3 keeps 2 active; a sole remaining layer is
// refused.
void Document::delete_layer(int index) {
  checked_layer(index);
  if (layer_count() == 1) fail(FailureKind::Unsupported, "文档至少要保留一个图层");
  layers_.erase(layers_.begin() + index);
  // Like the editor: losing the active layer activates the one below it (or the new bottom).
  if (index < active_ || (index == active_ && active_ > 0)) --active_;
}

void Document::translate_layer(int index, int dx, int dy) {
  Layer& layer = checked_layer(index);
  if (layer.background_) fail(FailureKind::Unsupported, "背景图层不能移动");
  constexpr long long kLimit = 1 << 30;  // far off any canvas, and safe from int overflow
  // The sums are taken in 64 bits, so even a dx near INT_MAX cannot wrap before the check.
  const long long x = (long long)layer.x_ + dx, y = (long long)layer.y_ + dy;
  if (x < -kLimit || x > kLimit || y < -kLimit || y > kLimit) fail(FailureKind::InvalidArgument, "图层移动距离过大");
  layer.x_ = int(x);
  layer.y_ = int(y);
}

void Document::set_layer_opacity(int index, double percent) {
  Layer& layer = checked_layer(index);
  if (layer.background_) fail(FailureKind::Unsupported, "背景图层不能更改不透明度");
  check_percent(percent, 0, "不透明度");
  layer.opacity_ = opacity_byte(percent);
}

void Document::set_layer_visible(int index, bool visible) { checked_layer(index).visible_ = visible; }

// Replaces every effect: the stroke and the drop shadow are cleared, not kept.
void Document::set_outer_glow(int index, const OuterGlow& glow) { set_layer_effects(index, LayerEffects{glow, {}, {}}); }

// Every value is checked before the layer changes, so a rejected call leaves all three effects as
// they were; an effect left empty in the argument is removed.
void Document::set_layer_effects(int index, const LayerEffects& effects) {
  Layer& layer = checked_layer(index);
  if (layer.background_) fail(FailureKind::Unsupported, "背景图层不能添加图层样式");
  if (const auto& glow = effects.outer_glow) {
    if (glow->size < 0 || glow->size > 250) fail(FailureKind::InvalidArgument, "外发光大小必须在 0 到 250 像素之间");
    check_percent(glow->opacity_percent, 0, "外发光不透明度");
    check_percent(glow->spread_percent, 0, "外发光扩展");
    check_percent(glow->range_percent, 1, "外发光范围");
    check_percent(glow->noise_percent, 0, "外发光杂色");
    check_percent(glow->jitter_percent, 0, "外发光抖动");
    if (glow->noise_percent > 0) fail(FailureKind::Unsupported, "不支持带杂色的外发光");
    check_contour(glow->contour, "外发光");
  }
  if (const auto& stroke = effects.stroke) {
    if (stroke->size < 1 || stroke->size > 250) fail(FailureKind::InvalidArgument, "描边大小必须在 1 到 250 像素之间");
    check_percent(stroke->opacity_percent, 0, "描边不透明度");
  }
  if (const auto& shadow = effects.drop_shadow) {
    if (shadow->mode == BlendMode::Screen) fail(FailureKind::Unsupported, "投影不支持滤色模式");
    check_percent(shadow->opacity_percent, 0, "投影不透明度");
    if (!(shadow->angle_degrees >= -180 && shadow->angle_degrees <= 180))
      fail(FailureKind::InvalidArgument, "投影角度必须在 -180° 到 180° 之间");
    if (shadow->distance < 0 || shadow->distance > 30000)
      fail(FailureKind::InvalidArgument, "投影距离必须在 0 到 30000 像素之间");
    check_percent(shadow->spread_percent, 0, "投影扩展");
    if (shadow->size < 0 || shadow->size > 250) fail(FailureKind::InvalidArgument, "投影大小必须在 0 到 250 像素之间");
    check_percent(shadow->noise_percent, 0, "投影杂色");
    if (shadow->noise_percent > 0) fail(FailureKind::Unsupported, "不支持带杂色的投影");
    check_contour(shadow->contour, "投影");
  }
  layer.outer_glow_ = effects.outer_glow;
  layer.stroke_ = effects.stroke;
  layer.drop_shadow_ = effects.drop_shadow;
}

// Only the corner count and finiteness are checked here; polygon_coverage builds the mask at
// canvas size.
void Document::select_polygon(std::span<const Point> corners) {
  if (corners.size() < 3) fail(FailureKind::InvalidArgument, "选区至少需要三个角点");
  for (const Point& p : corners)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) fail(FailureKind::InvalidArgument, "选区角点坐标无效");
  selection_ = polygon_coverage(width_, height_, corners);
}

// The sample point must lie on the canvas, but the pixels compared come from the active layer
// only.
void Document::select_similar(int x, int y, int tolerance, bool anti_alias) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) fail(FailureKind::InvalidArgument, "取样点不在画布内");
  if (tolerance < 0 || tolerance > 255) fail(FailureKind::InvalidArgument, "容差必须在 0 到 255 之间");
  selection_ = similar_pixels(layers_[active_], width_, height_, x, y, tolerance, anti_alias);
}

void Document::invert_selection() {
  // No selection means nothing is selected, so its inverse is everything.
  if (!selection_) {
    selection_ = Mask(width_, height_, 255);
    return;
  }
  // Inverting keeps a soft edge soft: a value of 64 becomes 191.
  for (std::uint8_t& value : selection_->values) value = static_cast<std::uint8_t>(255 - value);
}

// Without a selection the whole canvas counts as selected; with one, an all-zero mask gives an
// empty rectangle.
Rect Document::selection_bounds() const {
  return selection_ ? selection_->bounds() : Rect{0, 0, width_, height_};
}

SharedImage Document::copy_selection() const {
  const Rect area = selection_bounds();
  if (area.empty()) fail(FailureKind::NothingSelected, "没有选中任何像素，无法拷贝");
  const Layer& source = layers_[active_];
  // The layer's own rectangle in canvas coordinates; it may lie partly or wholly outside the
  // selection.
  const Rect bounds = source.bounds();

  bool whole = true;  // every selected value 255: the layer's pixels go over unchanged
  // With no selection, whole stays true and the loop never runs.
  for (int y = area.y; selection_ && whole && y < area.bottom(); ++y) {
    // A whole row at a time, without an early exit, so that the loop vectorises.
    std::uint8_t all = 255;
    const std::uint8_t* selected = selection_->row(y);
    for (int x = area.x, end = area.right(); x < end; ++x) all &= selected[x];
    whole = all == 255;
  }
  // When every selected value is 255 and the selection's box equals the layer's rectangle, the
  // clip is the layer's own buffer, shared without a copy; a later edit of the layer copies first
  // in editable_pixels.
  if (whole && area == bounds) {
    source.pixels();  // paints a solid layer, so the clip shares real pixels
    return source.pixels_;
  }

  // Otherwise the clip covers the selection box and starts transparent, so parts of the box
  // outside the layer stay clear.
  auto clip = std::make_shared<Image>(area.width, area.height, Rgb{}, 0);
  // Only the part inside both rectangles is copied; source rows are indexed from the layer's
  // origin and clip rows from the box's.
  const Rect overlap = area.intersected(bounds);
  for (int y = overlap.y; y < overlap.bottom(); ++y) {
    const std::uint8_t* in = source.pixels().row(y - bounds.y) + 4 * (overlap.x - bounds.x);
    std::uint8_t* out = clip->row(y - area.y) + 4 * (overlap.x - area.x);
    std::memcpy(out, in, 4 * std::size_t(overlap.width));
    if (whole) continue;
    const std::uint8_t* selected = selection_->row(y) + overlap.x;
    // Alpha is scaled by the selection value with rounding, and the colour is kept: alpha 255
    // under value 128 gives (32640 + 127) / 255 = 128.
    for (int x = 0; x < overlap.width; ++x) out[4 * x + 3] = std::uint8_t((out[4 * x + 3] * selected[x] + 127) / 255);
  }
  return clip;
}

// An empty selection, or none, centres the clip on the canvas; otherwise it is centred on the
// selection box. For example, a box 100 wide at x 10 and a clip 31 wide put the layer at 10 +
// floor_half(69) = 44.
int Document::paste(SharedImage clip) {
  if (!clip || clip->empty()) fail(FailureKind::NothingSelected, "剪贴板中没有图像");
  const Rect area = selection_bounds();
  const Rect target = area.empty() ? Rect{0, 0, width_, height_} : area;
  Layer layer;
  layer.x_ = target.x + floor_half(target.width - clip->width());
  layer.y_ = target.y + floor_half(target.height - clip->height());
  // The layer takes the shared clip without a copy; an edit goes through editable_pixels, which
  // copies while the clipboard still holds it.
  layer.pixels_ = std::move(clip);
  layers_.insert(layers_.begin() + active_ + 1, std::move(layer));
  // The selection is dropped, and the new layer, just above the previously active one, becomes
  // active.
  selection_.reset();
  return ++active_;
}

void Document::fill_selection(Rgb colour) {
  // With no selection the whole canvas is filled.
  const Rect area = selection_bounds();
  if (area.empty()) return;  // nothing selected, nothing painted
  Layer& layer = layers_[active_];
  const Rect old_bounds = layer.bounds();
  if (old_bounds.empty()) {
    // Painting over a layer with no pixels yet (a new one, as the Glow procedure fills) leaves
    // the colour at the selection's coverage: kept as that until someone reads the pixels.
    Mask coverage;
    if (selection_) {
      // The selection's rows over the area, each byte written once.
      coverage.width = area.width;
      coverage.height = area.height;
      coverage.values.reserve(std::size_t(area.width) * std::size_t(area.height));
      for (int y = area.y; y < area.bottom(); ++y) {
        const std::uint8_t* selected = selection_->row(y) + area.x;
        coverage.values.insert(coverage.values.end(), selected, selected + area.width);
      }
    } else {
      coverage = Mask(area.width, area.height, 255);
    }
    // The layer is placed at the area's corner and gets no pixel memory yet; pixels() later paints
    // it through painted().
    layer.fill_ = Layer::Fill{colour, std::move(coverage)};
    layer.x_ = area.x;
    layer.y_ = area.y;
    return;
  }
  // A layer that has pixels grows to the union of its rectangle and the area, so paint beyond its
  // old edge is kept.
  const Rect new_bounds = old_bounds.united(area);
  if (new_bounds != old_bounds) {
    // Grow the layer to take the painted area; the new surround is transparent.
    auto grown = std::make_shared<Image>(new_bounds.width, new_bounds.height, Rgb{}, 0);
    // Old rows go to their offset inside the grown rectangle; reading pixels() here also paints a
    // pending solid or fill first.
    for (int y = 0; y < old_bounds.height; ++y)
      std::memcpy(grown->row(y + old_bounds.y - new_bounds.y) + 4 * (old_bounds.x - new_bounds.x),
                  layer.pixels().row(y), 4 * std::size_t(old_bounds.width));
    // The grown image has one owner, so editable_pixels below does not copy it.
    layer.pixels_ = std::move(grown);
    layer.x_ = new_bounds.x;
    layer.y_ = new_bounds.y;
  }
  Image& pixels = layer.editable_pixels();
  // Rows are addressed relative to the layer's possibly new origin. Coverage 0 leaves a pixel
  // untouched, and partial coverage blends over it through paint_over.
  for (int y = area.y; y < area.bottom(); ++y) {
    std::uint8_t* out = pixels.row(y - layer.y_) + 4 * (area.x - layer.x_);
    const std::uint8_t* selected = selection_ ? selection_->row(y) + area.x : nullptr;
    for (int x = 0; x < area.width; ++x) {
      const std::uint8_t amount = selected ? selected[x] : 255;
      if (amount) paint_over(out + 4 * x, colour, amount);
    }
  }
}

}  // namespace imaging

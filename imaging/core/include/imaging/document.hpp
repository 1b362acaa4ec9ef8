#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/export.hpp"
#include "imaging/image.hpp"

namespace imaging {

enum class BlendMode { Normal, Screen, Multiply };
enum class GlowTechnique { Softer, Precise };

struct CurvePoint {
  double input = 0, output = 0;  // both 0..255
};

// The Outer Glow layer effect, in the units the editor's descriptor uses.
struct OuterGlow {
  bool enabled = true;
  BlendMode mode = BlendMode::Screen;
  Rgb colour{255, 255, 190};
  double opacity_percent = 75;
  GlowTechnique technique = GlowTechnique::Softer;
  double spread_percent = 0;
  int size = 5;                 // pixels, 0..250
  double noise_percent = 0;     // only 0 is rendered
  double jitter_percent = 0;    // affects gradient glows only, so it never changes a solid colour
  bool contour_anti_alias = false;
  std::vector<CurvePoint> contour{{0, 0}, {255, 255}};  // corner points, sorted by input
  double range_percent = 50;    // 1..100
};

// The Stroke layer effect: a solid band of `size` pixels along the edge of the layer's
// coverage, outside it, inside it or centred on it; Normal mode.
enum class StrokePosition { Outside, Inside, Centre };
struct Stroke {
  bool enabled = true;
  StrokePosition position = StrokePosition::Outside;
  int size = 3;  // pixels, 1..250
  Rgb colour{0, 0, 0};
  double opacity_percent = 100;
};

// The Drop Shadow layer effect: the layer's coverage, spread and blurred as an Outer Glow's
// is, moved `distance` pixels away from the light at `angle_degrees` (counter-clockwise from
// the positive x axis, so 90 is light from above and the shadow falls down).
struct DropShadow {
  bool enabled = true;
  BlendMode mode = BlendMode::Multiply;
  Rgb colour{0, 0, 0};
  double opacity_percent = 75;
  double angle_degrees = 120;  // -180..180
  int distance = 5;            // pixels, 0..30000
  double spread_percent = 0;
  int size = 5;                // pixels, 0..250
  double noise_percent = 0;    // only 0 is rendered
  bool contour_anti_alias = false;
  std::vector<CurvePoint> contour{{0, 0}, {255, 255}};
  bool layer_knocks_out = true;  // no shadow under the layer's own coverage
};

// A layer's whole effect set, as one "setd" of its effects replaces it.
struct LayerEffects {
  std::optional<OuterGlow> outer_glow;
  std::optional<Stroke> stroke;
  std::optional<DropShadow> drop_shadow;
};

struct Point {
  double x = 0, y = 0;
};

class IMAGING_API Layer {
 public:
  // A solid layer's pixels are painted on the first call, so a layer shared between threads
  // must have been read once before.
  const Image& pixels() const;
  // Where the pixels sit on the canvas. Layers are not clipped to the canvas.
  Rect bounds() const;
  std::uint8_t opacity() const { return opacity_; }  // 0..255
  bool visible() const { return visible_; }
  bool is_background() const { return background_; }
  const std::optional<OuterGlow>& outer_glow() const { return outer_glow_; }
  const std::optional<Stroke>& stroke() const { return stroke_; }
  const std::optional<DropShadow>& drop_shadow() const { return drop_shadow_; }
  // True when some effect of the layer is enabled, so its composite differs from its pixels.
  bool has_enabled_effects() const;

  // A colour at a mask's coverage, not painted as pixels yet: a new layer filled through a
  // selection (the Glow procedure's tint), at a quarter of its pixels' memory. Compositing
  // reads it as it is; pixels() paints it. Null once painted.
  struct Fill {
    Rgb colour;
    Mask coverage;  // the layer's bounds in size
  };
  const Fill* pending_fill() const { return fill_ ? &*fill_ : nullptr; }

 private:
  friend class Document;
  Image& editable_pixels();

  // An opaque solid colour of this size not painted yet: a new document's Background, which
  // the Glow procedure deletes unread. Reset once pixels_ holds the painted pixels, as fill_ is.
  struct Solid {
    int width, height;
    Rgb colour;
  };
  mutable std::optional<Solid> solid_;
  mutable std::optional<Fill> fill_;
  mutable SharedImage pixels_ = std::make_shared<const Image>();
  int x_ = 0, y_ = 0;
  std::uint8_t opacity_ = 255;
  bool visible_ = true;
  bool background_ = false;
  std::optional<OuterGlow> outer_glow_;
  std::optional<Stroke> stroke_;
  std::optional<DropShadow> drop_shadow_;
};

// One open image: a canvas, a stack of layers (index 0 is the bottom), the active layer and
// the selection. Every operation either completes or throws Failure and changes nothing.
class IMAGING_API Document {
 public:
  // A new document as the editor makes one: the canvas filled by an opaque white Background.
  Document(int width, int height);
  // An opened picture: one layer holding it; an opaque picture opens as the Background.
  static Document from_image(Image picture, bool as_background);

  int width() const { return width_; }
  int height() const { return height_; }

  int layer_count() const { return static_cast<int>(layers_.size()); }
  const Layer& layer(int index) const;
  int active_layer() const { return active_; }
  void set_active_layer(int index);

  int add_layer();  // an empty layer above the active one, which it becomes
  void delete_layer(int index);
  void translate_layer(int index, int dx, int dy);
  void set_layer_opacity(int index, double percent);
  void set_layer_visible(int index, bool visible);
  void set_outer_glow(int index, const OuterGlow& glow);  // replaces the layer's effects
  void set_layer_effects(int index, const LayerEffects& effects);  // replaces them all

  // Selection over the canvas; empty optional = no selection.
  const std::optional<Mask>& selection() const { return selection_; }
  void deselect() { selection_.reset(); }
  void select_polygon(std::span<const Point> corners);
  void select_similar(int x, int y, int tolerance, bool anti_alias);
  void invert_selection();

  // The active layer's pixels inside the selection (the whole canvas without one), as big as
  // the selection's bounds, alpha scaled by the selection.
  SharedImage copy_selection() const;
  // A new layer above the active one holding clip, centred on the selection's bounds (on the
  // canvas without one); it becomes active and the selection is dropped.
  int paste(SharedImage clip);
  // Paints colour into the selection on the active layer: Normal mode, 100 %.
  void fill_selection(Rgb colour);

 private:
  Document() = default;
  Layer& checked_layer(int index);
  Rect selection_bounds() const;

  int width_ = 0, height_ = 0;
  std::vector<Layer> layers_;
  int active_ = 0;
  std::optional<Mask> selection_;
};

// Percent 0..100 to the byte the editor stores: p*255/100 rounded half up.
IMAGING_API std::uint8_t opacity_byte(double percent);

}  // namespace imaging

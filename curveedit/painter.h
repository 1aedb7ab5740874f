// What the curve editor draws with: a small painter over the views' windows.
//
// Coordinates are window pixels (x right, y down, integers at pixel
// centres), the pixels model_to_pixel gives. What a view's paint draws is
// normal; the pictures of a curve and the fixed point marker are also kept
// under keys, so that feedback can take them away and put them back without
// a repaint: a transient picture drawn under a key that shows a picture
// removes it, else shows it (as drawing twice in exclusive-or would).
//
// The application paints through the view's GL overlay (gl_painter.h); tests
// and the bench record what would be drawn (RecordingPainter).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "curveedit/editor_state.h"

struct PaintPoint {
  float x = 0.0f, y = 0.0f;
  bool operator==(const PaintPoint&) const = default;
};

// Keyed pictures: the pictures of a curve in a view, the fixed point marker
// of a view, and the guides and band of the active view's window. Kinds of
// one curve in the order they are painted.
enum class PictureKind : uint8_t {
  spline = 1,
  control_polygon,
  curve_points,
  knots,
  fixed_point,
  horizontal_guide,
  vertical_guide,
  angle_guide,
  band,
};

struct PictureKey {
  PictureKind kind{};
  int32_t view = 0;
  int32_t curve = -1;
  bool operator==(const PictureKey&) const = default;
  // Curve pictures below the fixed point below guides and band; by view,
  // curve and kind within.
  uint64_t packed() const {
    const uint64_t layer = kind < PictureKind::fixed_point ? 0 : kind == PictureKind::fixed_point ? 1 : 2;
    return layer << 60 | (uint64_t{static_cast<uint32_t>(view)} & 0xFFF) << 48 |
           uint64_t{static_cast<uint32_t>(curve + 1)} << 8 | static_cast<uint8_t>(kind);
  }
  auto operator<=>(const PictureKey& o) const { return packed() <=> o.packed(); }
  static PictureKey from_packed(uint64_t p) {
    return {static_cast<PictureKind>(p & 0xFF), static_cast<int32_t>((p >> 48) & 0xFFF),
            static_cast<int32_t>(static_cast<uint32_t>(p >> 8)) - 1};
  }
};

// How a keyed picture is drawn: normal (part of the painted view, in place
// of what the key showed), transient (removes the picture when the key is
// shown, else shows it), amend (added to the picture the key shows; drawn
// into the view when it shows none).
enum class PictureMode : uint8_t { normal, transient, amend };

// What a paint of the view forgets: its curve pictures, also those a drag
// drew, and its fixed point unless a drag drew it.
inline bool forgotten_by_paint(const PictureKey& key, int view, bool normal) {
  if (key.view != view) return false;
  return key.kind < PictureKind::fixed_point || (key.kind == PictureKind::fixed_point && normal);
}

// The fixed point marker: 21 x 21 RGBA, top row first.
constexpr int kFixedMarkerSize = 21;
const uint8_t* fixed_point_marker_image();

class EditorPainter {
 public:
  virtual ~EditorPainter() = default;
  // Painting over view v (clipped to its rectangle) begins and ends; the
  // colour is white, the width 1, no stipple. end() shows what changed.
  virtual void begin(int view) = 0;
  virtual void end() = 0;
  // Drawing goes on over another view (its clip) without ending.
  virtual void set_view(int view) = 0;
  // A keyed picture: what is drawn up to end_picture.
  virtual void begin_picture(PictureKey key, PictureMode mode) = 0;
  virtual void end_picture() = 0;
  // A paint of the view starts: the pictures it paints again are forgotten
  // (forgotten_by_paint).
  virtual void clear_view(int view) = 0;
  // The editor paints no view from first on any more: their keyed pictures go.
  virtual void forget_views_from(int first) = 0;

  virtual void colour(float red, float green, float blue) = 0;
  virtual void width(float w) = 0;
  // Dashed lines: factor 4, pattern 0xAAAA.
  virtual void stipple(bool on) = 0;
  virtual bool stippled() const = 0;
  // Separate lines: ends in pairs.
  virtual void lines(std::span<const PaintPoint> ends) = 0;
  // One connected line through the points.
  virtual void strip(std::span<const PaintPoint> points) = 0;
  // The pixels x0..x1, y0..y1 filled (corners in any order).
  virtual void fill_box(float x0, float y0, float x1, float y1) = 0;
  // The fixed point marker with its centre at the pixel.
  virtual void marker(float x, float y) = 0;

  // Window services: repaint (erasing the background or not), and paint
  // what is pending now.
  virtual void invalidate(EditorWindow window, int erase) = 0;
  virtual void update(EditorWindow window) = 0;
};

// The editor's painter; a painter that draws nothing until one is set.
EditorPainter& ce_painter();
// null puts back the painter that draws nothing.
void set_ce_painter(EditorPainter* painter);

// Begin (1) / end (0) of drawing over view v; an end without a begin does
// nothing.
void overlay_drawing(int begin, int v);
// The view drawn over now; -1 outside overlay_drawing.
int overlay_view();
// Drawing between begin and end goes on over view v.
void overlay_switch_view(int v);

// Records every call, and which keyed pictures are shown.
class RecordingPainter : public EditorPainter {
 public:
  enum class Op : uint8_t { begin, end, colour, width, stipple, lines, strip, fill_box, marker, invalidate, update };
  struct Call {
    Op op{};
    int view = -1;
    // Colour, width, stipple flag (1/0) or box corners.
    std::vector<float> values;
    std::vector<PaintPoint> points;
    EditorWindow window = nullptr;
    // Set for calls inside a keyed picture.
    bool keyed = false;
    PictureMode mode{};
    PictureKey key{};
  };
  struct Shown {
    bool normal = false;
    std::vector<Call> calls;
  };
  std::vector<Call> calls;
  // Keyed pictures shown now, with the calls that drew them.
  std::map<PictureKey, Shown> shown;
  // Transient pictures shown (added) and removed.
  int transient_added = 0;
  int transient_removed = 0;
  // Whether the key shows a picture now.
  bool showing(PictureKey key) const { return shown.count(key) != 0; }

  void clear();
  // The calls of one kind.
  std::vector<Call> of(Op op) const;
  int count(Op op) const;

  void begin(int view) override;
  void end() override;
  void set_view(int view) override { view_ = view; }
  void begin_picture(PictureKey key, PictureMode mode) override;
  void end_picture() override;
  void clear_view(int view) override;
  void forget_views_from(int first) override;
  void colour(float red, float green, float blue) override;
  void width(float w) override;
  void stipple(bool on) override;
  bool stippled() const override { return stipple_; }
  void lines(std::span<const PaintPoint> ends) override;
  void strip(std::span<const PaintPoint> points) override;
  void fill_box(float x0, float y0, float x1, float y1) override;
  void marker(float x, float y) override;
  void invalidate(EditorWindow window, int erase) override;
  void update(EditorWindow window) override;

 private:
  void add(Op op, std::vector<float> values = {}, std::vector<PaintPoint> points = {},
           EditorWindow window = nullptr);
  int view_ = -1;
  bool stipple_ = false;
  bool in_picture_ = false;
  PictureMode mode_{};
  PictureKey key_{};
  std::vector<Call> picture_;
};

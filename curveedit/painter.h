// What the curve editor draws with: a small painter over the views' windows.
//
// Coordinates are window pixels (x right, y down, integers at pixel
// centres), the pixels model_to_pixel gives. A picture is normal (part of the
// painted view) or transient: a transient picture is drawn under a key, and
// drawing a picture under a key that is shown removes it again, so feedback
// disappears without repainting the view.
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

// Transient pictures, one of each kind per view (guides and band: per
// window of the active view) and per curve.
enum class PictureKind : uint8_t {
  horizontal_guide = 1,
  vertical_guide,
  angle_guide,
  band,
  curve_points,
  control_polygon,
  spline,
  knots,
  fixed_point,
};

struct PictureKey {
  PictureKind kind{};
  int32_t view = 0;
  int32_t curve = -1;
  auto operator<=>(const PictureKey&) const = default;
  // One number of the key (for the view's overlay).
  uint64_t packed() const {
    return uint64_t{static_cast<uint8_t>(kind)} << 56 | uint64_t{static_cast<uint16_t>(view)} << 40 |
           uint64_t{static_cast<uint32_t>(curve)};
  }
};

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
  // A transient picture under the key: what is drawn up to end_transient.
  // When the key is shown already, the picture is removed instead.
  virtual void begin_transient(PictureKey key) = 0;
  virtual void end_transient() = 0;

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

// Records every call, and which transient pictures are shown.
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
    // Set for calls inside a transient picture.
    bool transient = false;
    PictureKey key{};
  };
  std::vector<Call> calls;
  // Transient pictures shown now, with the calls that drew them.
  std::map<PictureKey, std::vector<Call>> shown;
  // Transient pictures drawn (added) and removed.
  int transient_added = 0;
  int transient_removed = 0;

  void clear();
  // The calls of one kind.
  std::vector<Call> of(Op op) const;
  int count(Op op) const;

  void begin(int view) override;
  void end() override;
  void begin_transient(PictureKey key) override;
  void end_transient() override;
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
  bool in_transient_ = false;
  PictureKey key_{};
  std::vector<Call> picture_;
};

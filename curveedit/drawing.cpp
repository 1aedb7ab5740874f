#include "curveedit/drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/editor_view.h"
#include "curveedit/painter.h"

int32_t highlight_curve = -1;
int32_t highlight_point = 0;
EditorWindow band_window = nullptr;

namespace {

// What each guide line record remembers of the screen.
struct GuideRecord {
  EditorWindow window = nullptr;
  int shown = 0;
  int x = 0, y = 0;
  float angle = 0.0f;
  bool operator==(const GuideRecord&) const = default;
};

GuideRecord g_horizontal, g_vertical, g_angle;

constexpr int kDragFixedPoint = 9;

bool valid_view(int v) { return v >= 0 && v < view_count(); }
bool valid_curve(int32_t c) { return c >= 0 && c < curve_count(); }
const EditorView& view_at(int v) { return ce_block().views[static_cast<std::size_t>(v)]; }

PaintPoint pixel_of(int v, const float* p) {
  BandPixel px{};
  model_to_pixel(v, ModelPoint{p[0], p[1], p[2]}, &px);
  return {static_cast<float>(px.x), static_cast<float>(px.y)};
}

PaintPoint pixel_of(int v, const EditorPoint& p) {
  const float xyz[3] = {p.x, p.y, p.z};
  return pixel_of(v, xyz);
}

// A keyed picture around what is drawn while it lives: transient for flag
// 0, normal for 1.
class Picture {
 public:
  Picture(int flag, PictureKey key) : Picture(flag == 0 ? PictureMode::transient : PictureMode::normal, key) {}
  Picture(PictureMode mode, PictureKey key) { ce_painter().begin_picture(key, mode); }
  ~Picture() { ce_painter().end_picture(); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
};

// Drawing over view v: the overlay begun on v when none is, else switched
// to v and back afterwards.
class ViewScope {
 public:
  explicit ViewScope(int v) : view_(v), before_(overlay_view()) {
    if (before_ < 0)
      overlay_drawing(1, v);
    else
      overlay_switch_view(v);
  }
  ~ViewScope() {
    if (before_ < 0)
      overlay_drawing(0, view_);
    else
      overlay_switch_view(before_);
  }
  ViewScope(const ViewScope&) = delete;
  ViewScope& operator=(const ViewScope&) = delete;

 private:
  int view_, before_;
};

// The stipple switched for a picture and put back afterwards.
class StippleScope {
 public:
  explicit StippleScope(bool on) : was_(ce_painter().stippled()) { ce_painter().stipple(on); }
  ~StippleScope() { ce_painter().stipple(was_); }
  StippleScope(const StippleScope&) = delete;
  StippleScope& operator=(const StippleScope&) = delete;

 private:
  bool was_;
};

bool small_by_flags(const EditorCurve& c) { return c.flags == 2 || c.flags == 3; }

// Drawn small: a curve that can be locked but not edited, or a point of a
// derived repeat.
bool small_point(const EditorCurve& c, int index) {
  if (small_by_flags(c)) return true;
  return c.repeat != 0 && index > c.repeat_length - (c.closed == 1 ? 1 : 0);
}

// Selected points are white on dark curves, black on light ones.
void fill_colour(const EditorCurve& c, bool selected, float rgb[3]) {
  if (!selected) {
    rgb[0] = c.red, rgb[1] = c.green, rgb[2] = c.blue;
    return;
  }
  const float v = c.red + c.green + c.blue < 1.5f ? 1.0f : 0.0f;
  rgb[0] = rgb[1] = rgb[2] = v;
}

// The window's size as its views cover it.
void window_extent(EditorWindow window, int& w, int& h) {
  w = h = 0;
  for (const EditorView& v : ce_block().views)
    if (v.window == window) {
      w = std::max(w, v.right);
      h = std::max(h, v.bottom);
    }
}

bool active_window_is(EditorWindow window) {
  const int a = ce_block().active_view;
  return valid_view(a) && view_at(a).window == window;
}

void show_guide(GuideRecord& record, const GuideRecord& wanted, int kind) {
  if (wanted == record) return;
  if (record.shown) DrawLock(record.window, kind, record.x, record.y, record.angle);
  record = GuideRecord{nullptr, 0, wanted.x, wanted.y, wanted.angle};
  if (!wanted.shown) return;
  record = wanted;
  DrawLock(wanted.window, kind, wanted.x, wanted.y, wanted.angle);
}

// Grid lines of one direction: the lines origin + n step axis whose pixel
// coordinate lies strictly between lo and hi; majors where n is a multiple
// of 5. False when a step moves the lines less than 2 pixels.
bool grid_lines(int v, const std::array<float, 3>& axis, float step, int coord, int lo, int hi,
                std::vector<int>& minor, std::vector<int>& major) {
  const ModelPoint origin{0.0f, 0.0f, 0.0f};
  const ModelPoint next{step * axis[0], step * axis[1], step * axis[2]};
  float ox = 0, oy = 0, nx = 0, ny = 0;
  model_to_screen_xy(v, origin, &ox, &oy);
  model_to_screen_xy(v, next, &nx, &ny);
  const double o = coord == 0 ? ox : oy;
  const double d = (coord == 0 ? nx : ny) - o;
  if (!(std::fabs(d) >= 2.0) || !std::isfinite(o)) return false;
  const double a = (lo - o) / d, b = (hi - o) / d;
  const double first = std::floor(std::min(a, b)) - 1, last = std::ceil(std::max(a, b)) + 1;
  if (!(first >= -4e18 && last <= 4e18)) return false;
  for (auto n = static_cast<int64_t>(first); n <= static_cast<int64_t>(last); ++n) {
    const double c = o + static_cast<double>(n) * d + 0.5;
    const int p = truncate_to_int(static_cast<float>(c));
    if (p <= lo || p >= hi) continue;
    (n % 5 == 0 ? major : minor).push_back(p);
  }
  return true;
}

}  // namespace

int redraw_views(int erase) {
  const auto& views = ce_block().views;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const bool seen = std::any_of(views.begin(), views.begin() + static_cast<std::ptrdiff_t>(i),
                                  [&](const EditorView& w) { return w.window == views[i].window; });
    if (!seen) ce_painter().invalidate(views[i].window, erase);
  }
  return view_count();
}

void draw_view_frame(int v) {
  if (!valid_view(v)) return;
  const ViewScope scope(v);
  const EditorView& w = view_at(v);
  EditorPainter& p = ce_painter();
  if (v == ce_block().active_view)
    p.colour(1.0f, 0.0f, 0.0f);
  else
    p.colour(1.0f, 1.0f, 1.0f);
  const auto l = static_cast<float>(w.left), t = static_cast<float>(w.top);
  const auto r = static_cast<float>(w.right - 1), b = static_cast<float>(w.bottom - 1);
  const PaintPoint frame[5] = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  p.strip(frame);
}

void DrawLock(EditorWindow window, int kind, int x, int y, float angle) {
  if (view_count() == 0 || !active_window_is(window)) {
    ce_message("Topwindow error in DrawLock");
    return;
  }
  int w = 0, h = 0;
  window_extent(window, w, h);
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  PaintPoint ends[2];
  PictureKind picture = PictureKind::angle_guide;
  if (kind == 1) {
    picture = PictureKind::horizontal_guide;
    ends[0] = {0.0f, fy}, ends[1] = {static_cast<float>(w), fy};
  } else if (kind == 2) {
    picture = PictureKind::vertical_guide;
    ends[0] = {fx, 0.0f}, ends[1] = {fx, static_cast<float>(h)};
  } else {
    const float l = static_cast<float>(std::max(w, h));
    const float c = std::cos(angle) * l, s = std::sin(angle) * l;
    ends[0] = {fx - c, fy - s}, ends[1] = {fx + c, fy + s};
  }
  const ViewScope scope(ce_block().active_view);
  const Picture pic(0, PictureKey{picture, 0, -1});
  const StippleScope dashed(true);
  ce_painter().lines(ends);
}

void show_horizontal_guide(EditorWindow window, int y, int shown) {
  show_guide(g_horizontal, GuideRecord{window, shown, 0, y, 0.0f}, 1);
}

void show_vertical_guide(EditorWindow window, int x, int shown) {
  show_guide(g_vertical, GuideRecord{window, shown, x, 0, 0.0f}, 2);
}

void show_angle_guide(EditorWindow window, int x, int y, float angle, int shown) {
  show_guide(g_angle, GuideRecord{window, shown, x, y, angle}, 0);
}

void hide_guides() {
  show_horizontal_guide(nullptr, 0, 0);
  show_vertical_guide(nullptr, 0, 0);
  show_angle_guide(nullptr, 0, 0, 0.0f, 0);
}

int DoBand(EditorWindow window) {
  EditorState& s = ce_state();
  if (s.band_state < 0) {
    s.band_state = -s.band_state;
    return 0;
  }
  if (!window) window = band_window;
  if (!window || view_count() == 0) return 0;
  if (!active_window_is(window)) {
    ce_message("Topwindow error in DoBand");
    return 0;
  }
  const int active = ce_block().active_view;
  if (window != band_window && s.band_state == 1) {
    const auto& a = s.band_anchor;
    model_to_pixel(active, ModelPoint{a[0], a[1], a[2]}, &s.band_points[0]);
  }
  band_window = window;
  if (s.band_state <= 0) return 0;
  const ViewScope scope(active);
  const Picture pic(0, PictureKey{PictureKind::band, 0, -1});
  EditorPainter& p = ce_painter();
  {
    const StippleScope dashed(true);
    std::vector<PaintPoint> strip;
    const int last = std::min(s.band_state, static_cast<int32_t>(s.band_points.size()) - 1);
    for (int i = 0; i <= last; ++i)
      strip.push_back({static_cast<float>(s.band_points[static_cast<std::size_t>(i)].x),
                       static_cast<float>(s.band_points[static_cast<std::size_t>(i)].y)});
    p.strip(strip);
  }
  if (s.band_state == 1) {
    const auto ex = static_cast<float>(s.band_points[1].x), ey = static_cast<float>(s.band_points[1].y);
    p.fill_box(ex - 2.0f, ey - 2.0f, ex + 2.0f, ey + 2.0f);
  }
  return 0;
}

void draw_fixed_point_marker(int v, int flag) {
  if (!valid_view(v)) return;
  const PaintPoint at = pixel_of(v, ce_block().fixed_point.data());
  const ViewScope scope(v);
  const Picture pic(flag, PictureKey{PictureKind::fixed_point, v, -1});
  ce_painter().marker(at.x, at.y);
}

void draw_grid(int v) {
  if (!valid_view(v)) return;
  const ViewScope scope(v);
  const EditorBlock& b = ce_block();
  const EditorView& w = view_at(v);
  if (w.axis_view == 0 && (view_count() > 1 || !b.GridOblique)) return;
  const float step = b.grid_step;
  if (!(step > 0.0f)) return;
  std::vector<int> rows_minor, rows_major, cols_minor, cols_major;
  if (!grid_lines(v, w.axes[1], step, 1, w.top, w.bottom, rows_minor, rows_major)) return;
  if (!grid_lines(v, w.axes[0], step, 0, w.left, w.right, cols_minor, cols_major)) return;
  float minor[3], major[3];
  shade_colour(b.editor_colour, 50, &minor[0], &minor[1], &minor[2]);
  shade_colour(b.editor_colour, 80, &major[0], &major[1], &major[2]);
  const auto l = static_cast<float>(w.left), r = static_cast<float>(w.right);
  const auto t = static_cast<float>(w.top), btm = static_cast<float>(w.bottom);
  auto draw = [&](const std::vector<int>& rows, const std::vector<int>& cols, const float* rgb) {
    if (rows.empty() && cols.empty()) return;
    std::vector<PaintPoint> ends;
    ends.reserve(2 * (rows.size() + cols.size()));
    for (int y : rows) ends.insert(ends.end(), {{l, static_cast<float>(y)}, {r, static_cast<float>(y)}});
    for (int x : cols) ends.insert(ends.end(), {{static_cast<float>(x), t}, {static_cast<float>(x), btm}});
    ce_painter().colour(rgb[0], rgb[1], rgb[2]);
    ce_painter().lines(ends);
  };
  draw(rows_minor, cols_minor, minor);
  draw(rows_major, cols_major, major);
}

void draw_marker_box(int x, int y, int fill, float fill_red, float fill_green, float fill_blue, int outline,
                     int line_width, float red, float green, float blue) {
  EditorPainter& p = ce_painter();
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  if (fill > 0) {
    const auto f = static_cast<float>(fill);
    p.colour(fill_red, fill_green, fill_blue);
    p.fill_box(fx - f, fy - f, fx + f, fy + f);
  }
  if (outline > 0) {
    const auto o = static_cast<float>(outline);
    p.colour(red, green, blue);
    p.width(line_width < 2 ? 1.0f : static_cast<float>(line_width));
    const PaintPoint box[5] = {{fx - o, fy - o}, {fx - o, fy + o}, {fx + o, fy + o}, {fx + o, fy - o}, {fx - o, fy - o}};
    p.strip(box);
    p.width(1.0f);
  }
}

void draw_point_marker(EditorWindow window, int32_t v, int32_t curve, int32_t index) {
  if (!valid_view(v) || view_at(v).window != window || !valid_curve(curve)) return;
  const EditorCurve& c = curve_at(curve);
  if (index < 0 || index >= c.count()) return;
  const bool s = small_by_flags(c), t = small_point(c, index);
  float fill[3];
  fill_colour(c, is_point_selected(curve, index) != 0, fill);
  const PaintPoint at = pixel_of(v, c.points[static_cast<std::size_t>(index)]);
  const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
  const ViewScope scope(v);
  const Picture pic(PictureMode::amend, PictureKey{PictureKind::curve_points, v, curve});
  if (index == 0)
    draw_marker_box(x, y, s ? 2 : 3, fill[0], fill[1], fill[2], s ? 3 : 4, 1, c.red, c.green, c.blue);
  draw_marker_box(x, y, t ? 1 : 2, fill[0], fill[1], fill[2], t ? 2 : 3, 1, c.red, c.green, c.blue);
}

void draw_highlight_marker(int v, int32_t curve, int index) {
  if (!valid_view(v) || !valid_curve(curve)) return;
  const ViewScope scope(v);
  const EditorCurve& c = curve_at(curve);
  if (index < 0 || index >= c.count()) return;
  const PaintPoint at = pixel_of(v, c.points[static_cast<std::size_t>(index)]);
  draw_marker_box(static_cast<int>(at.x), static_cast<int>(at.y), 0, 0, 0, 0, 4, 3, c.red, c.green, c.blue);
}

void draw_curve_points(int v, int32_t curve, int flag) {
  if (!valid_view(v) || !valid_curve(curve) || curve_at(curve).count() == 0) return;
  const ViewScope scope(v);
  const EditorCurve& c = curve_at(curve);
  std::vector<char> selected(static_cast<std::size_t>(c.count()), 0);
  for (const SelectedPoint& sp : ce_state().point_selection)
    if (sp.curve == curve && sp.entry >= 0 && sp.entry < c.count()) selected[static_cast<std::size_t>(sp.entry)] = 1;
  const Picture pic(flag, PictureKey{PictureKind::curve_points, v, curve});
  const int limit = distinct_limit(c);
  for (int i = 0; i < limit; i += run_length(c, i)) {
    const bool small = small_point(c, i);
    float fill[3];
    fill_colour(c, selected[static_cast<std::size_t>(i)] != 0, fill);
    const PaintPoint at = pixel_of(v, c.points[static_cast<std::size_t>(i)]);
    draw_marker_box(static_cast<int>(at.x), static_cast<int>(at.y), small ? 1 : 2, fill[0], fill[1], fill[2],
                    small ? 2 : 3, 1, c.red, c.green, c.blue);
  }
  const PaintPoint start = pixel_of(v, c.points[0]);
  draw_marker_box(static_cast<int>(start.x), static_cast<int>(start.y), 0, 0, 0, 0, small_by_flags(c) ? 3 : 4, 1,
                  1.0f, 1.0f, 1.0f);
}

void draw_control_polygon(int v, int32_t curve, int flag) {
  if (!valid_view(v) || !valid_curve(curve) || curve_at(curve).count() == 0) return;
  const ViewScope scope(v);
  const EditorCurve& c = curve_at(curve);
  const Picture pic(flag, PictureKey{PictureKind::control_polygon, v, curve});
  EditorPainter& p = ce_painter();
  p.stipple(c.spline());
  p.colour(c.red, c.green, c.blue);
  std::vector<PaintPoint> strip{pixel_of(v, c.points[0])};
  const int limit = c.spline() ? c.count() - 2 : c.count();
  for (int i = run_length(c, 0); i < limit; i += run_length(c, i)) strip.push_back(pixel_of(v, c.points[static_cast<std::size_t>(i)]));
  if (!c.spline() && c.closed == 1) strip.push_back(strip.front());
  p.strip(strip);
  p.stipple(false);
}

void draw_spline(int v, int32_t curve, int flag) {
  if (!valid_view(v) || !valid_curve(curve) || curve_at(curve).count() == 0) return;
  if (!alloc_span_cache(curve)) return;
  fill_span_cache(curve);
  const EditorCurve& c = curve_at(curve);
  const ViewScope scope(v);
  const Picture pic(flag, PictureKey{PictureKind::spline, v, curve});
  ce_painter().colour(c.red, c.green, c.blue);
  std::vector<PaintPoint> strip;
  const int spans = std::min(c.count() - 3, static_cast<int>(c.span_cache.size()));
  strip.reserve(static_cast<std::size_t>(std::max(spans, 0)) * 10 + 1);
  for (int i = 0; i < spans; ++i) {
    const auto& slot = c.span_cache[static_cast<std::size_t>(i)];
    if (!slot) break;
    for (int j = i == 0 ? 0 : 1; j < 11; ++j) strip.push_back(pixel_of(v, (*slot)[static_cast<std::size_t>(j)].data()));
  }
  if (!strip.empty()) ce_painter().strip(strip);
}

void draw_knots(int v, int32_t curve, int flag) {
  if (!valid_view(v) || !valid_curve(curve) || curve_at(curve).count() == 0) return;
  const ViewScope scope(v);
  const EditorCurve& c = curve_at(curve);
  const Picture pic(flag, PictureKey{PictureKind::knots, v, curve});
  const int spans = std::min(c.count() - 3, static_cast<int>(c.span_cache.size()));
  for (int i = c.closed == 1 ? 0 : 1; i < spans; ++i) {
    const auto& slot = c.span_cache[static_cast<std::size_t>(i)];
    if (!slot) continue;
    const PaintPoint at = pixel_of(v, (*slot)[0].data());
    draw_marker_box(static_cast<int>(at.x), static_cast<int>(at.y), 0, 0, 0, 0, 3, 1, c.red, c.green, c.blue);
  }
}

void draw_curvature_comb(int v, int32_t curve) {
  if (!valid_view(v) || !valid_curve(curve) || curve_at(curve).count() == 0) return;
  if (!alloc_span_cache(curve)) return;
  const EditorCurve& c = curve_at(curve);
  const bool closed = c.closed == 1;
  const int end = closed ? c.count() - 3 : c.count() - 4;
  std::vector<PaintPoint> ends;
  for (int i = closed ? 0 : 1; i < end; ++i) {
    if (!c.span_cache[static_cast<std::size_t>(i)] && !evaluate_span(curve, i)) continue;
    const auto& samples = *c.span_cache[static_cast<std::size_t>(i)];
    for (int j = 0; j < 10; ++j) {
      float dx = 0, dy = 0;
      curvature_vector(curve, static_cast<float>(i) + static_cast<float>(j) / 10.0f, &dx, &dy);
      const PaintPoint p = pixel_of(v, samples[static_cast<std::size_t>(j)].data());
      ends.push_back(p);
      ends.push_back({p.x + dx, p.y + dy});
    }
  }
  if (ends.empty()) return;
  const ViewScope scope(v);
  ce_painter().colour(c.red, c.green, c.blue);
  ce_painter().lines(ends);
}

void paint_view(int v) {
  if (!valid_view(v)) return;
  const EditorBlock& b = ce_block();
  overlay_drawing(1, v);
  ce_painter().clear_view(v);
  if (b.GridOn) draw_grid(v);
  for (int32_t i = 0; i < curve_count(); ++i) {
    const EditorCurve& c = curve_at(i);
    if (c.count() == 0) continue;
    const bool shown = (c.flags & (kCurveLockable | kCurveEditable)) != 0;
    if (c.spline()) draw_spline(v, i, 1);
    if ((b.PolyVis && shown) || c.type == 0) draw_control_polygon(v, i, 1);
    if (b.PointVis && shown) draw_curve_points(v, i, 1);
    if (b.KnotVis && c.spline()) draw_knots(v, i, 1);
    if (b.RadVis && c.spline()) draw_curvature_comb(v, i);
  }
  if (highlight_curve >= 0) draw_highlight_marker(v, highlight_curve, highlight_point);
  if (b.OrigVis && curve_count() > 0 && b.edit_state != kDragFixedPoint) draw_fixed_point_marker(v, 1);
  draw_view_frame(v);
  overlay_drawing(0, v);
}

int paint_window(EditorWindow window) {
  for (int v = 0; v < view_count(); ++v)
    if (view_at(v).window == window) paint_view(v);
  return 1;
}

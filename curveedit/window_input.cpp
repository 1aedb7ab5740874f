#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "curveedit/context_menus.h"
#include "curveedit/curve_core.h"
#include "curveedit/drawing.h"
#include "curveedit/editor_input.h"
#include "curveedit/painter.h"
#include "curveedit/snap_aids.h"
#include "curveedit/tool_window.h"

namespace {

constexpr int kPickTolerance = 5;
constexpr int kSegmentPickTolerance = 10;
constexpr const char* kDragHint = "[CTRL] scale [SHIFT] rotate [ALT] disables locks";

EditorInputState g_input;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

bool ctrl_held() { return editor_keys() & kEditorCtrl; }
bool shift_held() { return editor_keys() & kEditorShift; }
bool alt_held() { return editor_keys() & kEditorAlt; }

void set_cursor(int cursor) {
  if (editor_input_host().set_cursor) editor_input_host().set_cursor(cursor);
}
void capture_mouse(EditorWindow w) {
  if (editor_input_host().capture_mouse) editor_input_host().capture_mouse(w);
}
void release_mouse(EditorWindow w) {
  if (editor_input_host().release_mouse) editor_input_host().release_mouse(w);
}
void warp_pointer(EditorWindow w, BandPixel p) {
  if (editor_input_host().warp_pointer) editor_input_host().warp_pointer(w, p.x, p.y);
}

EditorState& state() { return ce_state(); }
EditorBlock& block() { return ce_state().block; }
int active_view() { return block().active_view; }
bool valid_view(int v) { return v >= 0 && v < view_count(); }
const EditorView& view(int v) { return block().views[at(v)]; }

bool draw_state(int s) { return s == kStateDrawPick || s == kStateDrawPrepend || s == kStateDrawAppend; }

bool outside_rectangle(const EditorView& w, BandPixel p) {
  return p.x < w.left || p.x > w.right || p.y < w.top || p.y > w.bottom;
}

ModelPoint position(int32_t c, int i) { return ::position(curve_at(c), i); }

BandPixel pixel_of(const ModelPoint& m) {
  BandPixel p{};
  model_to_pixel(active_view(), m, &p);
  return p;
}

ModelPoint model_of(BandPixel p) {
  ModelPoint m{};
  pixel_to_model(active_view(), p, &m);
  return m;
}

// Last distinct point of a curve (its last group start).
int last_point(const EditorCurve& c) { return previous_point_index(c, c.count()); }

// Entries past the last distinct point a pick reads (a closed spline's wrap
// entries copy its first three).
int pick_limit(const EditorCurve& c) { return c.spline() && c.closed == 1 ? c.count() - 3 : c.count(); }

// "%.4f" (or places) in the C locale.
std::string number_text(float v, int places = 4) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
  return std::string(buf, r.ptr);
}

std::string xyz_text(const char* prefix, const ModelPoint& m) {
  return std::string(prefix) + "x=" + number_text(m[0]) + " y=" + number_text(m[1]) + " z=" + number_text(m[2]);
}

struct Overlay {
  int v;
  explicit Overlay(int view_index) : v(view_index) { overlay_drawing(1, v); }
  ~Overlay() { overlay_drawing(0, v); }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;
};

void erase_band(EditorWindow w) {
  if (state().band_state > 0) DoBand(w);
}

void reset_drag_matrix() { matrix_identity(g_input.drag_matrix); }

// The drag of the new point n of curve c begins.
void begin_point_drag(EditorWindow w, int32_t c, int n) {
  EditorState& s = state();
  reset_drag_matrix();
  s.drag_origin = position(c, n);
  s.drag_screen = pixel_of(s.drag_origin);
  s.drag_selection_index = find_selected_point(c, n);
  warp_pointer(w, s.drag_screen);
  capture_mouse(w);
  curveedit_status_text(kDragHint);
  snap_buckets_start_drag();
}

// align_pixel_y, align_pixel_x, then the grid with the lock type they leave
// (3 when y aligned, else 4 when x did, else 0); the type.
int align_and_snap(BandPixel& p, int use_fixed, int32_t curve, int entry, ModelPoint* model = nullptr) {
  const int ay = align_pixel_y(p, use_fixed, curve, entry, model);
  const int ax = align_pixel_x(p, use_fixed, curve, entry, model);
  const int type = ay ? kSnapAlongX : ax ? kSnapAlongY : kSnapFree;
  snap_pixel_to_grid(p, type, model);
  return type;
}

// ---- Presses ---------------------------------------------------------------------------

int handle_select_press(EditorWindow w, BandPixel p) {
  EditorState& s = state();
  EditorBlock& b = block();
  const int v = active_view();
  const BandPixel fixed = pixel_of(b.fixed_point);
  if (b.OrigVis && pixel_distance(p, fixed) < kPickTolerance) {
    clear_point_selection();
    curveedit_push_undo();
    b.edit_state = kStateDragFixedPoint;
    s.drag_screen = fixed;
    s.drag_origin = b.fixed_point;
    warp_pointer(w, fixed);
    capture_mouse(w);
    ce_painter().invalidate(w, 1);
    ce_painter().update(w);
    {
      Overlay o(v);
      draw_fixed_point_marker(v, 0);
    }
    snap_buckets_start_drag();
    return 1;
  }
  // Hit test: the selected points, then every editable curve's points.
  int32_t hit_curve = -1;
  int hit_entry = -1;
  for (const SelectedPoint& sp : s.point_selection) {
    if (sp.curve < 0 || sp.curve >= curve_count() || sp.entry < 0 || sp.entry >= curve_at(sp.curve).count()) continue;
    if (pixel_distance(p, pixel_of(position(sp.curve, sp.entry))) < kPickTolerance) {
      hit_curve = sp.curve;
      hit_entry = sp.entry;
      break;
    }
  }
  if (hit_curve < 0 && b.PointVis) {
    for (int32_t c = 0; c < curve_count() && hit_curve < 0; ++c) {
      const EditorCurve& k = curve_at(c);
      if (!(k.flags & kCurveEditable)) continue;
      for (int h = 0; h < pick_limit(k); h += run_length(k, h))
        if (pixel_distance(p, pixel_of(position(c, h))) < kPickTolerance) {
          hit_curve = c;
          hit_entry = h;
          break;
        }
    }
  }
  const bool ctrl = ctrl_held(), shift = shift_held();
  if (hit_curve < 0) {
    if (shift && !ctrl) return 0;
    if (!ctrl) clear_point_selection();
    s.band_points.fill(p);
    s.band_state = 4;
    capture_mouse(w);
    return 1;
  }
  const bool selected = is_point_selected(hit_curve, hit_entry);
  if (!(selected && !ctrl)) {
    if (shift) {
      if (!s.point_selection.empty() && s.point_selection.back().curve == hit_curve) {
        const int last = s.point_selection.back().entry;
        const EditorCurve& k = curve_at(hit_curve);
        const int from = std::min(hit_entry, last), to = std::max(hit_entry, last);
        for (int h = from; h <= to && h < k.count(); h += run_length(k, h))
          if (h != last && !is_point_selected(hit_curve, h)) toggle_point_selection(hit_curve, h);
      }
    } else {
      if (!ctrl) clear_point_selection();
      toggle_point_selection(hit_curve, hit_entry);
    }
    if (s.point_selection.empty() || !is_point_selected(hit_curve, hit_entry)) return 2;
  }
  curveedit_push_undo();
  b.edit_state = kStateDragPoints;
  begin_point_drag(w, hit_curve, hit_entry);
  return 1;
}

// The left press in draw_pick: extend a curve end, insert into a segment or
// start an empty curve.
int draw_pick_press(EditorWindow w, BandPixel p) {
  EditorState& s = state();
  EditorBlock& b = block();
  const int v = active_view();
  Overlay o(v);
  clear_point_selection();
  align_and_snap(p, 1, -1, -1);
  hide_guides();
  enum Kind { kNone, kStart, kEnd, kInsert, kEmpty };
  Kind kind = kNone;
  int32_t curve = -1;
  int index = 0;
  int best = INT_MAX;
  for (int32_t c = 0; c < curve_count(); ++c) {
    const EditorCurve& k = curve_at(c);
    if (!(k.flags & kCurveEditable)) continue;
    if (k.count() == 0) {
      if (best > kPickTolerance) {
        best = kSegmentPickTolerance;
        kind = kEmpty, curve = c, index = 0;
      }
      continue;
    }
    if (k.flags & kCurveLocked) continue;
    if (k.closed == 0) {
      const int ends[2] = {0, k.spline() ? k.count() - 3 : k.count() - 1};
      for (int e = 0; e < 2; ++e) {
        if (ends[e] < 0) continue;
        const int d = pixel_distance(p, pixel_of(position(c, ends[e])));
        if (d < best) {
          best = d;
          kind = e == 0 ? kStart : kEnd, curve = c, index = ends[e];
        }
      }
    }
    if (k.count() < 2) continue;
    const int end = k.spline() && k.closed == 1 ? k.count() - 2 : k.count();
    auto segment = [&](int g, int n, int insert_at) {
      BandPixel foot{};
      const float t = segment_foot_parameter(pixel_of(position(c, g)), pixel_of(position(c, n)), p, &foot);
      const int d = pixel_distance(foot, p);
      if (t >= 0.0f && t <= 1.0f && d < kSegmentPickTolerance && d < best) {
        best = d;
        kind = kInsert, curve = c, index = t > 0.0f ? insert_at : g;
      }
    };
    for (int g = 0;;) {
      const int n = g + run_length(k, g);
      if (n >= end || (k.repeat && n > k.repeat_length)) break;
      segment(g, n, n);
      g = n;
    }
    if (!k.spline() && k.closed == 1 && !k.repeat) segment(k.count() - 1, 0, k.count());
  }
  if (kind == kNone) return 1;
  s.current_curve = curve;
  if (kind == kStart || kind == kEnd) {
    b.edit_state = kind == kStart ? kStateDrawPrepend : kStateDrawAppend;
    s.band_anchor = position(curve, index);
    s.band_points[0] = s.band_points[1] = pixel_of(s.band_anchor);
    s.band_state = -1;
    return 1;
  }
  curveedit_push_undo();
  b.edit_state = kind == kInsert ? kStateDragInserted : kStateDragAppended;
  const EditorCurve& k = curve_at(curve);
  const int weight = k.type == 2 || (kind == kEmpty && k.type == 1 && k.closed == 0) ? 3 : 1;
  insert_point_at_pixel(curve, v, p.x, p.y, index, weight);
  move_point(curve, -1, 0.0f, 0.0f, 0.0f);
  ce_painter().invalidate(w, 1);
  ce_painter().update(w);
  if (!is_point_selected(curve, index)) toggle_point_selection(curve, index);
  begin_point_drag(w, curve, index);
  return 1;
}

// The left press while drawing: close the curve at its other end or add a
// point before the first or after the last.
int handle_draw_press(EditorWindow w, BandPixel p) {
  EditorState& s = state();
  EditorBlock& b = block();
  const int v = active_view();
  const int32_t c = s.current_curve;
  if (c < 0 || c >= curve_count()) {
    b.edit_state = kStateSelect;
    return 1;
  }
  const bool prepend = b.edit_state == kStateDrawPrepend;
  const int insert_at = prepend ? 0 : curve_at(c).count();
  {
    Overlay o(v);
    align_and_snap(p, 1, c, insert_at);
    hide_guides();
  }
  curveedit_push_undo();
  ce_painter().invalidate(w, 1);
  const EditorCurve& k = curve_at(c);
  if (k.count() > 0) {
    const int other = prepend ? last_point(k) : 0;
    if (pixel_distance(p, pixel_of(position(c, other))) < kPickTolerance) {
      toggle_curve_closed(c);
      set_cursor(kCursorArrow);
      b.edit_state = kStateSelect;
      {
        Overlay o(v);
        erase_band(nullptr);
      }
      s.band_state = 0;
      ce_painter().update(w);
      refresh_tool_buttons();
      return 1;
    }
  }
  const bool spline = k.spline();
  const int type = k.type;
  insert_point_at_pixel(c, v, p.x, p.y, insert_at, spline ? 3 : 1);
  int n = 0;
  if (prepend) {
    b.edit_state = kStateDragPrepended;
    if (type == 1) set_point_weight(c, 3, 1);
  } else {
    b.edit_state = kStateDragAppended;
    if (type == 1 && curve_at(c).count() > 6) set_point_weight(c, curve_at(c).count() - 6, 1);
    n = spline ? curve_at(c).count() - 3 : curve_at(c).count() - 1;
  }
  if (!is_point_selected(c, n)) toggle_point_selection(c, n);
  ce_painter().update(w);
  begin_point_drag(w, c, n);
  return 1;
}

int navigation_fallback() {
  if (ctrl_held() || shift_held()) {
    g_input.saved_edit_state = block().edit_state;
    block().edit_state = kStateHostNavigation;
    return 2;
  }
  return 0;
}

int left_press(const EditorEvent& e) {
  EditorBlock& b = block();
  g_input.stepping = 0;
  if (complete_pick(e.window, e.x, e.y)) return 1;
  const BandPixel p{e.x, e.y};
  const int v = view_at_pixel(e.window, p.x, p.y);
  if (v != b.active_view) {
    const int old = b.active_view;
    b.active_view = v;
    for (int f : {old, v}) {
      if (!valid_view(f)) continue;
      Overlay o(f);
      draw_view_frame(f);
    }
  }
  if (!valid_view(b.active_view) || outside_rectangle(view(b.active_view), p)) {
    b.edit_state = kStateSelect;
    return 1;
  }
  switch (b.edit_state) {
    case kStateSelect: {
      const int r = handle_select_press(e.window, p);
      return r != 0 ? 1 : navigation_fallback();
    }
    case kStateDrawPrepend:
    case kStateDrawAppend: return handle_draw_press(e.window, p);
    case kStateDrawPick: return draw_pick_press(e.window, p);
    default: return navigation_fallback();
  }
}

// ---- Drag steps ------------------------------------------------------------------------

// The pictures of the curves that own selected points, as transient ones.
void draw_dragged_pictures(int v) {
  const EditorBlock& b = block();
  std::vector<char> done(at(curve_count()), 0);
  for (const SelectedPoint& sp : state().point_selection) {
    if (sp.curve < 0 || sp.curve >= curve_count() || done[at(sp.curve)]) continue;
    done[at(sp.curve)] = 1;
    const EditorCurve& k = curve_at(sp.curve);
    const bool shown_flags = (k.flags & (kCurveLockable | kCurveEditable)) != 0;
    if (b.PointVis && shown_flags) draw_curve_points(v, sp.curve, 0);
    if ((b.PolyVis && shown_flags) || !k.spline()) draw_control_polygon(v, sp.curve, 0);
    if (k.spline()) draw_spline(v, sp.curve, 0);
  }
}

// Every view: the old pictures go, the points move by the increment, the new
// pictures show.
void apply_drag(const CeMatrix& total, const CeMatrix& inverse) {
  CeMatrix increment = g_input.drag_matrix;
  matrix_multiply(increment, total);
  for (int v = 0; v < view_count(); ++v) {
    Overlay o(v);
    draw_dragged_pictures(v);
  }
  const std::vector<SelectedPoint> selection = state().point_selection;
  for (const SelectedPoint& sp : selection) {
    if (sp.curve < 0 || sp.curve >= curve_count() || sp.entry < 0 || sp.entry >= curve_at(sp.curve).count()) continue;
    ModelPoint m = position(sp.curve, sp.entry);
    transform_point(increment, m);
    move_point(sp.curve, sp.entry, m[0], m[1], m[2]);
  }
  for (int v = 0; v < view_count(); ++v) {
    Overlay o(v);
    draw_dragged_pictures(v);
  }
  g_input.drag_matrix = inverse;
  snap_buckets_points_moved();
}

// The extension snap through the grabbed point's neighbour (next when
// forward, else previous), correcting the model point when given.
int neighbour_extension(int32_t c, int g, bool forward, BandPixel& p, ModelPoint* model) {
  const EditorCurve& k = curve_at(c);
  const int n = k.count();
  int q = -1;
  if (forward) {
    q = g + run_length(k, g);
    if (q >= pick_limit(k)) q = k.closed == 1 ? 0 : -1;
  } else if (g > 0) {
    q = previous_point_index(k, g);
  } else if (k.closed == 1) {
    q = previous_point_index(k, k.spline() ? n - 3 : n);
  }
  if (q < 0 || q >= n || q == g || is_point_selected(c, q)) return 0;
  if (k.repeat && q >= k.repeat_length) return 0;
  return snap_to_extension(state().drag_screen, pixel_of(position(c, q)), p, kSnapFree, model);
}

// Tangent continuity at an open spline's end shared with another curve.
int tangent_snap(int32_t c, int g, BandPixel& p, bool aligned) {
  const EditorCurve& k = curve_at(c);
  if (!k.spline() || k.closed != 0 || k.count() < 4) return 0;
  int e = -1;
  if (g == 3) e = 0;
  else if (g == previous_point_index(k, k.count() - 3)) e = k.count() - 3;
  if (e < 0) return 0;
  const ModelPoint ep = position(c, e);
  const BandPixel epx = pixel_of(ep);
  for (int32_t o = 0; o < curve_count(); ++o) {
    if (o == c) continue;
    const EditorCurve& other = curve_at(o);
    if (other.count() <= 5 || other.closed == 1) continue;
    int h = -1;
    if (model_distance(position(o, 0), ep) < 0.001f) h = 3;
    else if (model_distance(position(o, other.count() - 3), ep) < 0.001f) h = previous_point_index(other, other.count() - 3);
    if (h < 0 || pixel_distance(epx, p) <= 5) continue;
    const BandPixel hpx = pixel_of(position(o, h));
    if (!snap_to_extension(epx, hpx, p, kSnapFree)) continue;
    if (!aligned && std::abs(pixel_distance(epx, hpx) - pixel_distance(epx, p)) < 5)
      p = {2 * epx.x - hpx.x, 2 * epx.y - hpx.y};
    return 1;
  }
  return 0;
}

int drag_step(BandPixel p) {
  EditorState& s = state();
  EditorBlock& b = block();
  const int v = active_view();
  if (s.drag_selection_index < 0 || at(s.drag_selection_index) >= s.point_selection.size()) return 0;
  const SelectedPoint grabbed = s.point_selection[at(s.drag_selection_index)];
  if (grabbed.curve < 0 || grabbed.curve >= curve_count()) return 0;
  const BandPixel f = pixel_of(b.fixed_point);
  const ModelPoint fp = b.fixed_point;
  ModelPoint depth{};
  if (view_count() > 0) depth = b.views[0].axes[2];
  const ModelPoint axis_end{fp[0] + depth[0], fp[1] + depth[1], fp[2] + depth[2]};
  CeMatrix total, inverse;
  matrix_identity(total);
  matrix_identity(inverse);
  std::string status;
  const bool alt = alt_held(), ctrl = ctrl_held(), shift = shift_held();
  ++g_input.drag_steps;
  if (!alt && shift && !ctrl) {
    set_cursor(kCursorRotate);
    Overlay o(v);
    show_vertical_guide(nullptr, 0, 0);
    show_horizontal_guide(nullptr, 0, 0);
    snap_to_angle(s.drag_screen, p);
    const float a = std::atan2(static_cast<float>(p.y - f.y), static_cast<float>(p.x - f.x)) -
                    std::atan2(static_cast<float>(s.drag_screen.y - f.y), static_cast<float>(s.drag_screen.x - f.x));
    // a turns clockwise on the screen (y down): against the right-handed
    // turn about the depth axis, which points at the viewer.
    matrix_rotate_about(total, -a, &fp, &axis_end);
    matrix_rotate_about(inverse, a, &fp, &axis_end);
    status = "Angle = " + number_text(a * 180.0f / 3.1415927f, 2);
    tool_window_state().drag_angle_or_scale = a * 180.0f / 3.1415927f;
  } else if (!alt && ctrl) {
    set_cursor(kCursorScale);
    Overlay o(v);
    snap_pixel_to_grid(p, kSnapFree);
    const int ay = align_pixel_y(p, 1, grabbed.curve, grabbed.entry);
    const int ax = align_pixel_x(p, 1, grabbed.curve, grabbed.entry);
    if (ay || ax) ++g_input.aligned;
    if (!ay && !ax)
      snap_to_extension(f, s.drag_screen, p, kSnapFree);
    else
      show_angle_guide(nullptr, 0, 0, 0.0f, 0);
    auto factor = [](int now, int start, int centre) {
      if (start == centre) return 1.0f;
      float k = static_cast<float>(now - centre) / static_cast<float>(start - centre);
      if (std::fabs(k) < 0.001f) k = 0.001f;
      return k;
    };
    const float sx = factor(p.x, s.drag_screen.x, f.x), sy = factor(p.y, s.drag_screen.y, f.y);
    matrix_scale_about(total, sx, sy, 1.0f, &fp, &axis_end);
    matrix_scale_about(inverse, 1.0f / sx, 1.0f / sy, 1.0f, &fp, &axis_end);
    status = "Scale  x=" + number_text(sx, 3) + " y=" + number_text(sy, 3);
    tool_window_state().drag_angle_or_scale = sx;
    tool_window_state().drag_vertical_scale = sy;
  } else {
    set_cursor(kCursorMove);
    Overlay o(v);
    const int ay = align_pixel_y(p, 1, grabbed.curve, grabbed.entry);
    const int ax = align_pixel_x(p, 1, grabbed.curve, grabbed.entry);
    if (ay || ax) ++g_input.aligned;
    const int type = ay ? kSnapAlongX : ax ? kSnapAlongY : kSnapFree;
    if (snap_to_curves(p, type)) ++g_input.curve_snaps;
    int extended = 0;
    const EditorCurve& k = curve_at(grabbed.curve);
    if (!(ay && ax) && (k.flags & kCurveLockable)) {
      extended = tangent_snap(grabbed.curve, grabbed.entry, p, ay || ax);
      if (!extended && k.repeat)
        extended = snap_to_extension(s.drag_screen, pixel_of({0.0f, 0.0f, 0.0f}), p, kSnapFree);
      if (!extended) extended = neighbour_extension(grabbed.curve, grabbed.entry, true, p, nullptr);
      if (!extended) extended = neighbour_extension(grabbed.curve, grabbed.entry, false, p, nullptr);
    }
    if (!(ay && ax)) snap_pixel_to_grid(p, type);
    if (!extended) show_angle_guide(nullptr, 0, 0, 0.0f, 0);
    const ModelPoint to = model_of(p), from = model_of(s.drag_screen);
    const ModelPoint d{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    matrix_translate(total, d[0], d[1], d[2]);
    matrix_translate(inverse, -d[0], -d[1], -d[2]);
    status = xyz_text("Move ", d);
    tool_window_state().drag_move = d;
  }
  apply_drag(total, inverse);
  if (s.point_selection.size() == 1) {
    const SelectedPoint& only = s.point_selection[0];
    if (only.curve >= 0 && only.curve < curve_count() && only.entry < curve_at(only.curve).count())
      status = xyz_text("", position(only.curve, only.entry));
  }
  curveedit_status_text(status.c_str());
  refresh_tool_fields();
  return 0;
}

int fixed_point_step(BandPixel p) {
  EditorBlock& b = block();
  const int v = active_view();
  {
    Overlay o(v);
    align_and_snap(p, 0, -1, -1);
  }
  for (int w = 0; w < view_count(); ++w) {
    Overlay o(w);
    draw_fixed_point_marker(w, 0);
  }
  b.fixed_point = model_of(p);
  for (int w = 0; w < view_count(); ++w) {
    Overlay o(w);
    draw_fixed_point_marker(w, 0);
  }
  const std::string status = xyz_text("", b.fixed_point);
  curveedit_status_text(status.c_str());
  refresh_tool_fields();
  return 1;
}

int mouse_move(const EditorEvent& e) {
  EditorState& s = state();
  EditorBlock& b = block();
  BandPixel p{e.x, e.y};
  const int v = active_view();
  if (!valid_view(v)) return 0;
  if (draw_state(b.edit_state)) {
    if (outside_rectangle(view(v), p)) {
      set_cursor(kCursorArrow);
      Overlay o(v);
      erase_band(e.window);
      s.band_state = -std::abs(s.band_state);
      hide_guides();
      return 1;
    }
    set_cursor(kCursorCross);
  }
  if (b.edit_state == kStateHostNavigation) return 2;
  std::string status;
  const int under = view_at_pixel(e.window, p.x, p.y);
  if (valid_view(under)) {
    const ModelPoint m = model_of(p);
    switch (view(under).axis_view) {
      case 1: status = "y=" + number_text(m[1]) + " z=" + number_text(m[2]); break;
      case 2: status = "x=" + number_text(m[0]) + " z=" + number_text(m[2]); break;
      case 3: status = "x=" + number_text(m[0]) + " y=" + number_text(m[1]); break;
      default: break;
    }
  }
  if (point_drag_state(b.edit_state)) return drag_step(p);
  if (b.edit_state == kStateDragFixedPoint) return fixed_point_step(p);
  if (b.edit_state == kStateDrawPick || (b.edit_state == kStateDrawAppend && s.band_state == 0)) {
    Overlay o(v);
    if (b.edit_state == kStateDrawPick) {
      bool any_empty = false;
      for (int32_t c = 0; c < curve_count() && !any_empty; ++c) any_empty = curve_at(c).count() == 0;
      if (!any_empty) return 1;
    }
    align_and_snap(p, 1, -1, -1);
  } else if (s.band_state != 0) {
    Overlay o(v);
    erase_band(e.window);
    s.band_state = std::abs(s.band_state);
    if (s.band_state == 4) {
      const BandPixel p0 = s.band_points[0];
      s.band_points[1] = {p.x, p0.y};
      s.band_points[2] = p;
      s.band_points[3] = {p0.x, p.y};
    } else if (s.band_state == 1) {
      const bool drawing = b.edit_state == kStateDrawPrepend || b.edit_state == kStateDrawAppend;
      const int32_t c = drawing ? s.current_curve : -1;
      const int index = !drawing || c < 0 || c >= curve_count() ? -1
                        : b.edit_state == kStateDrawPrepend ? 0
                                                           : curve_at(c).count();
      align_and_snap(p, 1, c, index);
      s.band_points[1] = p;
      status = xyz_text("", model_of(p));
    }
    DoBand(e.window);
  }
  curveedit_status_text(status.c_str());
  return 0;
}

// ---- Releases --------------------------------------------------------------------------

int band_release(EditorWindow w) {
  EditorState& s = state();
  const EditorBlock& b = block();
  {
    Overlay o(active_view());
    erase_band(w);
  }
  s.band_state = 0;
  const int x0 = std::min(s.band_points[0].x, s.band_points[2].x), x1 = std::max(s.band_points[0].x, s.band_points[2].x);
  const int y0 = std::min(s.band_points[0].y, s.band_points[2].y), y1 = std::max(s.band_points[0].y, s.band_points[2].y);
  if (b.PointVis) {
    for (int32_t c = 0; c < curve_count(); ++c) {
      const EditorCurve& k = curve_at(c);
      if (!(k.flags & kCurveEditable)) continue;
      for (int h = 0; h < pick_limit(curve_at(c)); h += run_length(curve_at(c), h)) {
        const BandPixel q = pixel_of(position(c, h));
        if (q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1) toggle_point_selection(c, h);
      }
    }
  }
  refresh_tool_buttons();
  ce_painter().invalidate(w, 1);
  return 1;
}

int point_drag_release(EditorWindow w, BandPixel p) {
  EditorState& s = state();
  EditorBlock& b = block();
  const int v = active_view();
  if (s.drag_selection_index < 0 || at(s.drag_selection_index) >= s.point_selection.size()) {
    b.edit_state = kStateSelect;
    snap_buckets_end_drag();
    return 1;
  }
  const SelectedPoint grabbed = s.point_selection[at(s.drag_selection_index)];
  const ModelPoint p0 = position(grabbed.curve, grabbed.entry);
  ModelPoint q = p0;
  {
    Overlay o(v);
    if (shift_held()) {
      snap_to_angle(s.drag_screen, p);
    } else if (ctrl_held()) {
      snap_pixel_to_grid(p, kSnapFree, &q);
      const int ay = align_pixel_y(p, 0, grabbed.curve, grabbed.entry, &q);
      const int ax = align_pixel_x(p, 0, grabbed.curve, grabbed.entry, &q);
      if (!ay && !ax) snap_to_extension(pixel_of(b.fixed_point), s.drag_screen, p, kSnapFree, &q);
    } else {
      const int ay = align_pixel_y(p, 1, grabbed.curve, grabbed.entry, &q);
      const int ax = align_pixel_x(p, 1, grabbed.curve, grabbed.entry, &q);
      const int type = ay ? kSnapAlongX : ax ? kSnapAlongY : kSnapFree;
      snap_to_curves(p, type);
      if (!(ay && ax)) {
        if (!neighbour_extension(grabbed.curve, grabbed.entry, true, p, &q))
          neighbour_extension(grabbed.curve, grabbed.entry, false, p, &q);
        snap_pixel_to_grid(p, type, &q);
      }
    }
    const ModelPoint d{q[0] - p0[0], q[1] - p0[1], q[2] - p0[2]};
    if (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f) {
      const std::vector<SelectedPoint> selection = s.point_selection;
      for (const SelectedPoint& sp : selection) {
        if (sp.curve < 0 || sp.curve >= curve_count() || sp.entry >= curve_at(sp.curve).count()) continue;
        const ModelPoint m = position(sp.curve, sp.entry);
        move_point(sp.curve, sp.entry, m[0] + d[0], m[1] + d[1], m[2] + d[2]);
      }
    }
    free_span_cache(grabbed.curve);
    switch (b.edit_state) {
      case kStateDragPrepended:
      case kStateDragAppended:
        s.band_anchor = q;
        s.band_points[0] = s.band_points[1] = pixel_of(q);
        s.band_state = -1;
        b.edit_state = b.edit_state == kStateDragPrepended ? kStateDrawPrepend : kStateDrawAppend;
        clear_point_selection();
        break;
      case kStateDragInserted:
        b.edit_state = kStateDrawPick;
        clear_point_selection();
        break;
      default: b.edit_state = kStateSelect; break;
    }
    hide_guides();
  }
  snap_buckets_end_drag();
  curveedit_status_text("");
  redraw_views(1);
  ce_painter().update(w);
  refresh_tool_buttons();
  return 1;
}

int left_release(const EditorEvent& e) {
  EditorState& s = state();
  EditorBlock& b = block();
  release_mouse(e.window);
  BandPixel p{e.x, e.y};
  switch (b.edit_state) {
    case kStateHostNavigation: b.edit_state = g_input.saved_edit_state; return 2;
    case kStateSelect: return s.band_state != 0 ? band_release(e.window) : 0;
    case kStateDragFixedPoint: {
      {
        Overlay o(active_view());
        align_and_snap(p, 0, -1, -1, &b.fixed_point);
        hide_guides();
        b.edit_state = kStateSelect;
      }
      snap_buckets_end_drag();
      redraw_views(1);
      refresh_tool_buttons();
      return 1;
    }
    case kStateDragPoints:
    case kStateDragInserted:
    case kStateDragPrepended:
    case kStateDragAppended: return point_drag_release(e.window, p);
    case kStatePickReference: b.edit_state = kStateSelect; return 0;
    default: return 0;
  }
}

// ---- Right button ------------------------------------------------------------------------

int handle_context_press(EditorWindow w, BandPixel p) {
  EditorState& s = state();
  EditorBlock& b = block();
  const int v = active_view();
  if (draw_state(b.edit_state) && valid_view(v) && outside_rectangle(view(v), p)) {
    set_cursor(kCursorCross);
    b.edit_state = kStateSelect;
    refresh_tool_buttons();
    return 1;
  }
  if (left_drag_state(b.edit_state)) return 1;
  if (ctrl_held() || shift_held()) {
    g_input.saved_edit_state = b.edit_state;
    b.edit_state = kStateHostNavigation;
    return 2;
  }
  overlay_drawing(1, v);
  erase_band(nullptr);
  s.band_state = 0;
  if (b.edit_state == kStateSelect && show_context_menu(w, p)) {
    overlay_drawing(0, v);
    return 1;
  }
  clear_point_selection();
  if (valid_view(v) && w == view(v).window) {
    const EditorView& av = view(v);
    if (av.left < p.x && p.x < av.right && av.top < p.y && p.y < av.bottom) {
      if (b.edit_state != kStateSelect) {
        b.edit_state = kStateSelect;
        set_cursor(kCursorArrow);
      } else {
        bool all_locked = true;
        for (int32_t c = 0; c < curve_count() && all_locked; ++c) all_locked = (curve_at(c).flags & kCurveLocked) != 0;
        if (all_locked) {
          overlay_drawing(0, v);
          return 0;
        }
        if (curve_count() == 1 && curve_at(0).count() == 0) {
          b.edit_state = kStateDrawAppend;
          s.current_curve = 0;
        } else {
          b.edit_state = kStateDrawPick;
        }
        set_cursor(kCursorCross);
      }
      refresh_tool_buttons();
    }
  }
  overlay_drawing(0, v);
  return 0;
}

int right_press(const EditorEvent& e) {
  EditorBlock& b = block();
  g_input.stepping = 0;
  if (cancel_pick()) return 1;
  if (b.HideTools || (b.EscUndoes && draw_state(b.edit_state))) {
    int32_t first = -1;
    for (int32_t c = 0; c < curve_count() && first < 0; ++c)
      if (curve_at(c).flags & kCurveEditable) first = c;
    if (first >= 0) {
      // Closed through the core, so that a spline gets its wrap entries.
      if (b.CloseOnSave && curve_at(first).closed != 1) toggle_curve_closed(first);
      g_input.right_finish_latch = 1;
      return 1;
    }
  }
  return handle_context_press(e.window, {e.x, e.y});
}

void handle_press_release(EditorWindow w) {
  release_mouse(w);
  if (block().edit_state == kStateHostNavigation) {
    block().edit_state = g_input.saved_edit_state;
    return;
  }
  Overlay o(active_view());
  hide_guides();
}

int right_release(const EditorEvent& e) {
  if (g_input.right_finish_latch) {
    g_input.right_finish_latch = 0;
    if (state().document_callback) state().document_callback(1);
    return 1;
  }
  // The left drag keeps the capture until its own release.
  if (left_drag_state(block().edit_state)) return 1;
  handle_press_release(e.window);
  return 0;
}

// The next point, or the first point of the next editable curve with points
// (cyclically, ending with the curve itself).
void select_next_point() {
  auto& sel = state().point_selection;
  if (sel.size() >= 2) {
    clear_point_selection();
    return;
  }
  int32_t c = curve_count() - 1;
  if (sel.size() == 1) {
    const SelectedPoint s = sel[0];
    c = s.curve;
    const EditorCurve& k = curve_at(c);
    const int n = s.entry + run_length(k, s.entry);
    const int limit = k.spline() && k.closed == 1 ? k.count() - 3 : k.count();
    if (n < limit && (!k.repeat || n < k.repeat_length)) {
      clear_point_selection();
      toggle_point_selection(c, n);
      return;
    }
  }
  clear_point_selection();
  for (int step = 1; step <= curve_count(); ++step) {
    const int32_t k = (c + step) % curve_count();
    if (curve_at(k).count() > 0 && (curve_at(k).flags & kCurveEditable)) {
      toggle_point_selection(k, 0);
      return;
    }
  }
}

// The last distinct point of a curve as the stepping takes it.
int stepping_last_point(const EditorCurve& k) {
  if (k.repeat) return std::max(k.repeat_length - 1, 0);
  if (!k.spline()) return k.count() - 1;
  return k.closed == 1 ? k.count() - 4 : k.count() - 3;
}

void select_previous_point() {
  auto& sel = state().point_selection;
  if (sel.size() >= 2) {
    clear_point_selection();
    return;
  }
  int32_t c = -1;
  int p = -1;
  if (sel.size() == 1) {
    c = sel[0].curve;
    if (sel[0].entry > 0) p = previous_point_index(curve_at(c), sel[0].entry);
  } else {
    for (int32_t k = curve_count() - 1; k >= 0 && c < 0; --k)
      if (curve_at(k).count() > 0) c = k;
    if (c >= 0) p = stepping_last_point(curve_at(c));
  }
  if (c >= 0 && p < 0) {
    for (int step = 1; step <= curve_count(); ++step) {
      const int32_t k = ((c - step) % curve_count() + curve_count()) % curve_count();
      if (curve_at(k).count() > 0 && (curve_at(k).flags & kCurveEditable)) {
        c = k;
        p = stepping_last_point(curve_at(k));
        break;
      }
    }
  }
  clear_point_selection();
  if (c >= 0 && p >= 0) toggle_point_selection(c, p);
}

// Ctrl+Q's stepping: keypad plus and minus while Ctrl is held grow and
// shrink the selection along the curve of its last point.
void step_selection(bool forward) {
  auto& sel = state().point_selection;
  if (sel.empty()) return;
  const SelectedPoint last = sel.back();
  const EditorCurve& k = curve_at(last.curve);
  if (forward) {
    const int n = last.entry + run_length(k, last.entry);
    if (is_point_selected(last.curve, n))
      deselect_point(last.curve, last.entry);
    else if (n < distinct_limit(k))
      toggle_point_selection(last.curve, n);
  } else if (last.entry > 0) {
    const int p = previous_point_index(k, last.entry);
    if (is_point_selected(last.curve, p))
      deselect_point(last.curve, last.entry);
    else
      toggle_point_selection(last.curve, p);
  }
  refresh_tool_buttons();
}

int char_command(const EditorEvent& e) {
  EditorState& s = state();
  EditorBlock& b = block();
  int ch = e.code;
  if (g_input.stepping) {
    if (ctrl_held() && (ch == '+' || ch == '-')) {
      step_selection(ch == '+');
      return 1;
    }
    g_input.stepping = 0;
  }
  if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
  switch (ch) {
    case 8:
    case '.': press_tool_button(5020); break;
    case 17:
      if (!s.point_selection.empty()) g_input.stepping = 1;
      break;
    case 27:
      if (cancel_pick()) break;
      if (b.EscUndoes)
        undo_step();
      else if (s.document_callback)
        s.document_callback(1);
      break;
    case 32: handle_context_press(e.window, {e.x, e.y}); break;
    case '%': warp_pointer(e.window, {e.x - 1, e.y}); break;
    case '&': warp_pointer(e.window, {e.x, e.y - 1}); break;
    case '\'': warp_pointer(e.window, {e.x + 1, e.y}); break;
    case '(': warp_pointer(e.window, {e.x, e.y + 1}); break;
    case '+':
      select_next_point();
      refresh_tool_buttons();
      break;
    case '-':
      select_previous_point();
      refresh_tool_buttons();
      break;
    case 'K':
      b.HideTools = b.HideTools ? 0 : 1;
      if (tool_window_host().show) tool_window_host().show(b.HideTools == 0);
      break;
    case 'U':
    case 'Z': undo_step(); break;
    case 'Y': redo_step(); break;
    default: {
      struct Key {
        int ch, button;
      };
      static constexpr Key kButtons[] = {{'A', 5018}, {'B', 5030}, {'C', 5153}, {'D', 5021}, {'E', 5033},
                                         {'H', 5017}, {'I', 5022}, {'L', 5023}, {'M', 5192}, {'Q', 5036},
                                         {'R', 5027}, {'S', 5029}, {'T', 5031}, {'V', 5019}, {'W', 5032},
                                         {'X', 5035}};
      for (const Key& k : kButtons)
        if (k.ch == ch) press_tool_button(k.button);
      break;
    }
  }
  return 1;
}

int key_event(const EditorEvent& e) {
  if (e.kind == EditorEventKind::KeyUp) {
    if (e.code == kKeyControl) g_input.stepping = 0;
    if (e.code == 32) handle_press_release(e.window);
    return 1;
  }
  return char_command(e);
}

}  // namespace

EditorInputState& editor_input_state() { return g_input; }

int curveedit_window_proc(const EditorEvent& e) {
  if (view_count() == 0) {
    if (e.kind == EditorEventKind::LeftUp || e.kind == EditorEventKind::RightUp) release_mouse(e.window);
    return 0;
  }
  const EditorEventScope scope(e);
  set_cursor(draw_state(block().edit_state) ? kCursorCross : kCursorArrow);
  if (e.kind != EditorEventKind::Move) snap_buckets_invalidate();
  switch (e.kind) {
    case EditorEventKind::Paint: paint_window(e.window); return 1;
    case EditorEventKind::KeyUp:
    case EditorEventKind::Char: return key_event(e);
    case EditorEventKind::Move: return mouse_move(e);
    case EditorEventKind::LeftDown: return left_press(e);
    case EditorEventKind::LeftUp: return left_release(e);
    case EditorEventKind::RightDown: return right_press(e);
    case EditorEventKind::RightUp: return right_release(e);
    default: return 0;
  }
}

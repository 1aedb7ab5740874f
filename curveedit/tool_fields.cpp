// The tool window's six number fields: what they show for the editor state
// now and what a typed value does.
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <cmath>
#include <vector>

#include "curveedit/curve_core.h"
#include "curveedit/editor_input.h"
#include "curveedit/edit_dialogs.h"
#include "curveedit/editor_view.h"
#include "curveedit/expression.h"
#include "curveedit/tool_window.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831854f;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

EditorState& state() { return ce_state(); }
EditorBlock& block() { return ce_state().block; }
ToolWindowLook& look() { return tool_window_state().look; }

std::string fixed_text(float v, int places) { return ce_fixed_text(v, places); }

bool valid_view(int v) { return v >= 0 && v < view_count(); }

// ---- Points of a curve ------------------------------------------------------------

int distinct_count(const EditorCurve& c) {
  int n = 0;
  for (int i = 0; i < distinct_limit(c); i += run_length(c, i)) ++n;
  return n;
}

int last_point(const EditorCurve& c) {
  if (c.count() == 0) return 0;
  return previous_point_index(c, c.spline() && c.closed == 1 ? c.count() - 3 : c.count());
}

// The point after the one starting at i (the first after the last on a
// closed curve).
int next_point(const EditorCurve& c, int i) {
  const int n = i + run_length(c, i);
  return n >= distinct_limit(c) && c.closed == 1 ? 0 : std::min(n, c.count() - 1);
}

// The point before i; on a closed curve the last point before the first.
int point_before(const EditorCurve& c, int i) {
  if (i == 0 && c.closed == 1) return last_point(c);
  return previous_point_index(c, i);
}

// Where a single point lies on its curve.
enum class Place { End, Start, Inner, Lone };

Place place_of(const EditorCurve& c, int i) {
  const bool open_many = c.closed != 1 && distinct_count(c) >= 2;
  if (open_many && i == last_point(c)) return Place::End;
  if (open_many && i == 0) return Place::Start;
  if (c.closed == 1 || (i > 0 && i < last_point(c))) return Place::Inner;
  return Place::Lone;
}

// The neighbour an end's angle and length are measured from.
int end_neighbour(const EditorCurve& c, int i, Place p) {
  return p == Place::End ? previous_point_index(c, i) : next_point(c, i);
}

float screen_angle(const ModelPoint& from, const ModelPoint& to) {
  const int v = block().active_view;
  float bx = 0, by = 0, px = 0, py = 0;
  model_to_screen_xy(v, from, &bx, &by);
  model_to_screen_xy(v, to, &px, &py);
  return std::atan2(py - by, px - bx) * (-180.0f / kPi);
}

// N, B relative to P in the active view's frame.
struct AngleFrame {
  CeMatrix f, b;
  AngleFrame() {
    matrix_identity(f);
    matrix_identity(b);
    if (valid_view(block().active_view)) view_frame(block().active_view, f, &b);
  }
  ModelPoint rel(const ModelPoint& q, const ModelPoint& p) const {
    ModelPoint a = q, o = p;
    transform_point(f, a);
    transform_point(f, o);
    return {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
  }
};

float included_angle(const ModelPoint& n, const ModelPoint& b) {
  float t = std::fabs(std::atan2(b[1], b[0]) - std::atan2(n[1], n[0]));
  if (t > kPi) t = kTwoPi - t;
  return t;
}

float included_angle_at(const EditorCurve& c, int i) {
  const AngleFrame fr;
  const ModelPoint p = position(c, i);
  return included_angle(fr.rel(position(c, next_point(c, i)), p), fr.rel(position(c, point_before(c, i)), p));
}

// ---- The state the fields follow ---------------------------------------------------

bool held_move_keys() {
  const uint32_t k = editor_keys();
  return (k & kEditorAlt) || !(k & (kEditorCtrl | kEditorShift));
}

// The curve being drawn with points, or -1.
int drawn_curve() {
  const int s = block().edit_state;
  const int c = state().current_curve;
  if ((s != kStateDrawPrepend && s != kStateDrawAppend) || c < 0 || c >= curve_count()) return -1;
  return curve_at(c).count() > 0 ? c : -1;
}

// The drawn point (entry 0 or the last point) and its neighbour.
int drawn_point(const EditorCurve& c) { return block().edit_state == kStateDrawPrepend ? 0 : last_point(c); }
int drawn_neighbour(const EditorCurve& c, int i) {
  return block().edit_state == kStateDrawPrepend ? next_point(c, i) : previous_point_index(c, i);
}

bool single_select() {
  const int s = block().edit_state;
  return state().point_selection.size() == 1 &&
         (s == kStateSelect || (point_drag_state(s) && held_move_keys()));
}

void set_xyz(const ModelPoint& p) {
  look().field_text[kFieldX] = fixed_text(p[0], 3);
  look().field_text[kFieldY] = fixed_text(p[1], 3);
  look().field_text[kFieldZ] = fixed_text(p[2], 3);
}

void enable(std::initializer_list<ToolField> on) {
  for (bool& e : look().field_enabled) e = false;
  for (ToolField f : on) look().field_enabled[at(f)] = true;
}

void set_ids(int x, int y, int z, int a, int l, int w) {
  look().field_text_id = {a, l, z, y, x, w};
}

void field_ids() {
  const EditorState& s = state();
  const int es = block().edit_state;
  set_ids(5228, 5227, 5226, 5224, 5225, 5229);
  if (const int c = drawn_curve(); c >= 0) {
    const bool one = distinct_count(curve_at(c)) < 2;
    set_ids(5213, 5212, 5211, one ? 5209 : 5208, one ? 5209 : 5210, 5209);
  } else if (!selection_is_valid()) {
    set_ids(5195, 5194, 5193, 5209, 5209, 5209);
  } else if (es == kStateSelect && s.point_selection.size() == 1) {
    const SelectedPoint& p = s.point_selection[0];
    const EditorCurve& k = curve_at(p.curve);
    const Place pl = place_of(k, p.entry);
    if (pl == Place::End || pl == Place::Start)
      set_ids(5207, 5206, 5205, 5203, 5204, 5202);
    else if (pl == Place::Inner)
      set_ids(5207, 5206, 5205, 5201, 5209, 5202);
    else
      set_ids(5207, 5206, 5205, 5224, 5225, 5229);
  } else if (es == kStateSelect && s.point_selection.size() >= 2) {
    set_ids(5200, 5199, 5198, 5197, 5196, 5202);
  } else {
    set_ids(5195, 5194, 5193, 5209, 5209, 5209);
  }
}

// ---- Moving points --------------------------------------------------------------------

void band_follows(int32_t curve, int i) {
  EditorState& s = state();
  s.band_anchor = position(curve_at(curve), i);
  model_to_pixel(block().active_view, s.band_anchor, &s.band_points[0]);
  s.band_points[1] = s.band_points[0];
  s.band_state = -1;
}

void move_to(int32_t curve, int i, const ModelPoint& p) { move_point(curve, i, p[0], p[1], p[2]); }

void changed() {
  redraw_views(1);
  refresh_tool_fields();
}

// Each curve holding a selected point, once, in the order of the selection.
void update_touched_curves() {
  std::vector<int32_t> done;
  for (const SelectedPoint& p : state().point_selection) {
    if (std::find(done.begin(), done.end(), p.curve) != done.end()) continue;
    done.push_back(p.curve);
    move_point(p.curve, -1, 0.0f, 0.0f, 0.0f);
  }
}

// Applies the matrix to every selected point, then updates their curves.
void transform_selection(const CeMatrix& m) {
  for (const SelectedPoint& p : std::vector<SelectedPoint>(state().point_selection)) {
    ModelPoint q = position(curve_at(p.curve), p.entry);
    transform_point(m, q);
    move_to(p.curve, p.entry, q);
  }
  update_touched_curves();
}

float typed(ToolField f) { return evaluate(look().field_text[at(f)]).value_or(0.0f); }

// Takes the field's edit marker; false when the field was not edited.
bool take_edited(ToolField f) {
  int32_t& e = tool_window_state().edited_field;
  if (e != kFieldIds[at(f)]) return false;
  e = 0;
  return true;
}

void apply_coordinate(ToolField f, int k) {
  const float v = typed(f);
  EditorState& s = state();
  const int es = block().edit_state;
  const std::size_t n = s.point_selection.size();
  if (const int c = drawn_curve(); c >= 0) {
    const int i = drawn_point(curve_at(c));
    ModelPoint p = position(curve_at(c), i);
    if (std::fabs(v - p[at(k)]) < 0.01f) return;
    p[at(k)] = v;
    move_to(c, i, p);
    band_follows(c, drawn_point(curve_at(c)));
  } else if (es == kStateSelect && n == 1) {
    const SelectedPoint sp = s.point_selection[0];
    ModelPoint p = position(curve_at(sp.curve), sp.entry);
    if (std::fabs(v - p[at(k)]) < 0.01f) return;
    curveedit_push_undo();
    p[at(k)] = v;
    move_to(sp.curve, sp.entry, p);
  } else if (es == kStateSelect && n >= 2) {
    if (v == 0.0f) return;
    curveedit_push_undo();
    CeMatrix m;
    matrix_identity(m);
    matrix_translate(m, k == 0 ? v : 0.0f, k == 1 ? v : 0.0f, k == 2 ? v : 0.0f);
    transform_selection(m);
  } else {
    float& c = block().fixed_point[at(k)];
    if (std::fabs(v - c) < 0.01f) return;
    curveedit_push_undo();
    c = v;
  }
  changed();
}

// l along the active view's screen right turned by a degrees counter-clockwise.
ModelPoint screen_offset(float a, float l) {
  ModelPoint right{1, 0, 0}, normal{0, 0, 1};
  if (valid_view(block().active_view)) {
    right = block().views[at(block().active_view)].axes[0];
    normal = block().views[at(block().active_view)].axes[2];
  }
  const ModelPoint origin{0, 0, 0};
  CeMatrix m;
  matrix_identity(m);
  matrix_rotate_about(m, a * kPi / 180.0f, &origin, &normal);
  transform_point(m, right);
  return {right[0] * l, right[1] * l, right[2] * l};
}

ModelPoint plus(const ModelPoint& p, const ModelPoint& d) { return {p[0] + d[0], p[1] + d[1], p[2] + d[2]}; }

float sgn(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

void turn_z(ModelPoint& p, float a) {
  const float c = std::cos(a), s = std::sin(a);
  const float x = p[0] * c - p[1] * s, y = p[0] * s + p[1] * c;
  p[0] = x, p[1] = y;
}

// The position of P for the included angle a (degrees) between its
// neighbours; false when none is found (nothing moves then).
bool included_angle_position(const EditorCurve& c, int i, float a, ModelPoint& out) {
  const float alpha = a * kPi / 180.0f;
  if (!(std::fabs(a) > 0.0f && std::fabs(a) < 180.0f)) return false;
  const AngleFrame fr;
  const ModelPoint p = position(c, i);
  const ModelPoint nm = position(c, next_point(c, i)), bm = position(c, point_before(c, i));
  ModelPoint n = fr.rel(nm, p), b = fr.rel(bm, p);
  const ModelPoint m{(n[0] + b[0]) / 2.0f, (n[1] + b[1]) / 2.0f, (n[2] + b[2]) / 2.0f};
  const float phi = std::atan2(m[1], m[0]);
  turn_z(n, -phi);
  turn_z(b, -phi);
  float h = -n[1] / std::tan(alpha / 2.0f);
  if (sgn(n[0]) * sgn(alpha) == sgn(h)) h = -h;
  const float d = std::fabs(n[0] - b[0]);
  float step = 0.0f, previous = 0.0f;
  bool met = false;
  for (int pass = 0; pass < 10000; ++pass) {
    float t = std::atan2(b[1], h - d / 2.0f) - std::atan2(n[1], h + d / 2.0f);
    if (t > kPi) t -= kTwoPi;
    if (t < -kPi) t += kTwoPi;
    const float e = std::fabs(alpha) - std::fabs(t);
    if (pass == 0) step = previous = sgn(e);
    if (std::fabs(e) <= 0.0001f) {
      met = true;
      break;
    }
    if (sgn(e) != previous) step = step / -10.0f;
    h += step;
    previous = sgn(e);
  }
  if (!met || !std::isfinite(h)) return false;
  if (alpha < 0.0f) h = -h;
  ModelPoint off{h, 0.0f, 0.0f};
  turn_z(off, phi);
  // Back to model directions.
  CeMatrix back = fr.b;
  back.m[3] = back.m[7] = back.m[11] = 0.0f;
  transform_point(back, off);
  out = {(nm[0] + bm[0]) / 2.0f + off[0], (nm[1] + bm[1]) / 2.0f + off[1], (nm[2] + bm[2]) / 2.0f + off[2]};
  return true;
}

void apply_angle() {
  const float a = typed(kFieldA);
  const float l = typed(kFieldL);
  EditorState& s = state();
  const int es = block().edit_state;
  const std::size_t n = s.point_selection.size();
  if (const int c = drawn_curve(); c >= 0) {
    const EditorCurve& k = curve_at(c);
    if (distinct_count(k) < 2) return;
    const int i = drawn_point(k);
    move_to(c, i, plus(position(k, drawn_neighbour(k, i)), screen_offset(a, l)));
    band_follows(c, drawn_point(curve_at(c)));
  } else if (es == kStateSelect && n == 1) {
    const SelectedPoint sp = s.point_selection[0];
    const EditorCurve& k = curve_at(sp.curve);
    const Place pl = place_of(k, sp.entry);
    if (pl == Place::End || pl == Place::Start) {
      const ModelPoint from = position(k, end_neighbour(k, sp.entry, pl));
      curveedit_push_undo();
      move_to(sp.curve, sp.entry, plus(from, screen_offset(a, l)));
    } else if (pl == Place::Inner) {
      if (std::fabs(a * kPi / 180.0f - included_angle_at(k, sp.entry)) <= 0.001f) return;
      ModelPoint to{};
      if (!included_angle_position(k, sp.entry, a, to)) return;
      curveedit_push_undo();
      move_to(sp.curve, sp.entry, to);
    } else {
      return;
    }
  } else if (es == kStateSelect && n >= 2) {
    curveedit_push_undo();
    const ModelPoint fp = block().fixed_point;
    ModelPoint normal{0, 0, 1};
    if (valid_view(block().active_view)) normal = block().views[at(block().active_view)].axes[2];
    const ModelPoint end = plus(fp, normal);
    CeMatrix m;
    matrix_identity(m);
    matrix_rotate_about(m, a * kPi / 180.0f, &fp, &end);
    transform_selection(m);
  } else {
    return;
  }
  changed();
}

// p moved along from its neighbour q to length l; false for a length too
// small to scale.
bool at_length(const ModelPoint& q, const ModelPoint& p, float l, ModelPoint& out) {
  const float c = model_distance(q, p);
  if (c < 1e-6f || std::fabs(l - c) <= 0.01f) return false;
  out = {q[0] + (p[0] - q[0]) * l / c, q[1] + (p[1] - q[1]) * l / c, q[2] + (p[2] - q[2]) * l / c};
  return true;
}

void apply_length() {
  const float l = typed(kFieldL);
  EditorState& s = state();
  const int es = block().edit_state;
  const std::size_t n = s.point_selection.size();
  ModelPoint to{};
  if (const int c = drawn_curve(); c >= 0) {
    const EditorCurve& k = curve_at(c);
    if (distinct_count(k) < 2) return;
    const int i = drawn_point(k);
    if (!at_length(position(k, drawn_neighbour(k, i)), position(k, i), l, to)) return;
    move_to(c, i, to);
    band_follows(c, drawn_point(curve_at(c)));
  } else if (es == kStateSelect && n == 1) {
    const SelectedPoint sp = s.point_selection[0];
    const EditorCurve& k = curve_at(sp.curve);
    const Place pl = place_of(k, sp.entry);
    if (pl != Place::End && pl != Place::Start) return;
    if (!at_length(position(k, end_neighbour(k, sp.entry, pl)), position(k, sp.entry), l, to)) return;
    curveedit_push_undo();
    move_to(sp.curve, sp.entry, to);
  } else if (es == kStateSelect && n >= 2) {
    if (std::fabs(l - 1.0f) <= 0.001f) return;
    curveedit_push_undo();
    const ModelPoint fp = block().fixed_point;
    CeMatrix m;
    matrix_identity(m);
    matrix_translate(m, -fp[0], -fp[1], -fp[2]);
    matrix_scale(m, l, l, l);
    matrix_translate(m, fp[0], fp[1], fp[2]);
    transform_selection(m);
  } else {
    return;
  }
  changed();
}

// Gives the selected points weight k (1..3); one checkpoint before the first change.
void set_selected_weights(int k) {
  EditorState& s = state();
  if (block().edit_state != kStateSelect || s.point_selection.empty()) return;
  auto& sel = s.point_selection;
  for (SelectedPoint& p : sel) p.entry = point_ordinal(p.curve, p.entry);
  bool differed = false;
  for (const SelectedPoint& p : sel) {
    const int i = point_index_of_ordinal(p.curve, p.entry);
    if (curve_at(p.curve).points[at(i)].weight == k) continue;
    if (!differed) curveedit_push_undo();
    differed = true;
    set_point_weight(p.curve, i, k);
  }
  for (SelectedPoint& p : sel) p.entry = point_index_of_ordinal(p.curve, p.entry);
  if (differed) changed();
}

int clamp_weight(int k) { return k <= 0 ? 1 : k > 3 ? 3 : k; }

int rounded(float v) { return truncate_to_int(v + 0.5f); }

struct TextRow {
  int id;
  const char* text;
};

constexpr TextRow kFieldTexts[] = {
    {5193, "Z coordinate\nZ coordinate of origin marker"},
    {5194, "Y coordinate\nY coordinate of origin marker"},
    {5195, "X coordinate\nX coordinate of origin marker"},
    {5197, "Angle\nAngle from previous point"},
    {5198, "Z move\nZ movement of selected points"},
    {5199, "Y move\nY movement of selected points"},
    {5200, "X move\nX movement of selected points"},
    {5201, "Included Angle\nincluded angle between previous points"},
    {5202, "Weight\nWeight of selected points"},
    {5203, "Angle\nAngle from previous point"},
    {5205, "Z coordinate\nZ coordinate of selected point"},
    {5206, "Y coordinate\nY coordinate of selected point"},
    {5207, "X coordinate\nX coordinate of selected point"},
    {5208, "Angle\nAngle from previous point"},
    {5210, "Length\nLength from previous point"},
    {5211, "Z coordinate\nZ coordinate of  last point created"},
    {5212, "Y coordinate\nY coordinate of  last point created"},
    {5213, "X coordinate\nX coordinate of  last point created"},
};

}  // namespace

void refresh_tool_fields() {
  ToolWindowLook& lk = look();
  const ToolWindowState& tw = tool_window_state();
  EditorState& s = state();
  const int es = block().edit_state;
  const std::size_t n = selection_is_valid() ? s.point_selection.size() : 0;
  auto& text = lk.field_text;
  lk.label_a = "A";
  lk.label_l = "L";
  text[kFieldA].clear();
  text[kFieldL].clear();
  if (const int c = drawn_curve(); c >= 0) {
    const EditorCurve& k = curve_at(c);
    const int i = drawn_point(k);
    set_xyz(position(k, i));
    if (distinct_count(k) >= 2) {
      const ModelPoint q = position(k, drawn_neighbour(k, i)), p = position(k, i);
      text[kFieldA] = fixed_text(screen_angle(q, p), 3);
      text[kFieldL] = fixed_text(model_distance(q, p), 3);
      enable({kFieldX, kFieldY, kFieldZ, kFieldA, kFieldL});
    }
  } else if (n == 1 && single_select()) {
    const SelectedPoint sp = s.point_selection[0];
    const EditorCurve& k = curve_at(sp.curve);
    const ModelPoint p = position(k, sp.entry);
    set_xyz(p);
    const Place pl = place_of(k, sp.entry);
    if (pl == Place::End || pl == Place::Start) {
      const ModelPoint q = position(k, end_neighbour(k, sp.entry, pl));
      text[kFieldA] = fixed_text(screen_angle(q, p), 3);
      text[kFieldL] = fixed_text(model_distance(q, p), 3);
      enable({kFieldX, kFieldY, kFieldZ, kFieldA, kFieldL});
    } else if (pl == Place::Inner) {
      text[kFieldA] = fixed_text(included_angle_at(k, sp.entry) * 180.0f / kPi, 3);
      text[kFieldW] = std::to_string(k.points[at(sp.entry)].weight);
      enable({kFieldX, kFieldY, kFieldZ, kFieldA, kFieldW});
    }
  } else if (es == kStateSelect && n >= 2) {
    for (ToolField f : {kFieldX, kFieldY, kFieldZ, kFieldA}) text[at(f)] = "0.000";
    text[kFieldL] = "1.000";
    lk.label_l = "S";
    int common = -1;
    bool differ = false;
    for (const SelectedPoint& p : s.point_selection) {
      const int w = curve_at(p.curve).points[at(p.entry)].weight;
      if (common >= 0 && w != common) differ = true;
      common = w;
    }
    text[kFieldW] = differ ? "*" : std::to_string(common);
    enable({kFieldX, kFieldY, kFieldZ, kFieldA, kFieldL, kFieldW});
  } else if (point_drag_state(es) && n >= 2 && held_move_keys()) {
    set_xyz({tw.drag_move[0], tw.drag_move[1], tw.drag_move[2]});
    text[kFieldW].clear();
    enable({kFieldX, kFieldY, kFieldZ});
  } else if (point_drag_state(es) && (editor_keys() & kEditorCtrl)) {
    for (ToolField f : {kFieldX, kFieldY, kFieldZ}) text[at(f)].clear();
    text[kFieldA] = fixed_text(tw.drag_angle_or_scale, 4);
    text[kFieldL] = fixed_text(tw.drag_vertical_scale, 4);
    lk.label_a = "Sh";
    lk.label_l = "Sv";
    enable({kFieldA, kFieldL});
  } else if (point_drag_state(es) && (editor_keys() & kEditorShift)) {
    for (ToolField f : {kFieldX, kFieldY, kFieldZ}) text[at(f)].clear();
    text[kFieldA] = fixed_text(tw.drag_angle_or_scale, 2);
    enable({kFieldA});
  } else {
    set_xyz(block().fixed_point);
    text[kFieldW].clear();
    enable({kFieldX, kFieldY, kFieldZ});
  }
  field_ids();
  if (tool_window_exists() && tool_window_host().update) tool_window_host().update();
}

void apply_tool_field(ToolField field) {
  if (!selection_is_valid()) return;
  switch (field) {
    case kFieldX:
    case kFieldY:
    case kFieldZ:
      if (take_edited(field)) apply_coordinate(field, field == kFieldX ? 0 : field == kFieldY ? 1 : 2);
      break;
    case kFieldA:
      if (take_edited(field)) apply_angle();
      break;
    case kFieldL:
      if (take_edited(field)) apply_length();
      break;
    case kFieldW: set_selected_weights(clamp_weight(rounded(typed(kFieldW)))); break;
    default: break;
  }
}

void step_tool_weight(int d) {
  const EditorState& s = state();
  if (!selection_is_valid()) return;
  int start = 1;
  if (!look().field_text[kFieldW].empty() && look().field_text[kFieldW][0] == '*') {
    for (const SelectedPoint& p : s.point_selection) {
      const EditorCurve& k = curve_at(p.curve);
      if (k.closed != 1 && (p.entry == 0 || p.entry == last_point(k))) continue;
      start = k.points[at(p.entry)].weight;
      break;
    }
  } else {
    start = rounded(typed(kFieldW));
  }
  set_selected_weights(clamp_weight(start - d));
}

ToolField enter_in_tool_field(ToolField focused) {
  apply_tool_field(focused);
  return focused == kFieldX ? kFieldY : focused;
}

std::string tool_text(int id, bool tooltip) {
  const char* t = nullptr;
  for (const TextRow& r : kFieldTexts)
    if (r.id == id) t = r.text;
  if (const int row = tool_button_row(id); row >= 0) t = kToolButtons[at(row)].text;
  if (!t) return {};
  const std::string all = t;
  const std::size_t br = all.find('\n');
  if (br == std::string::npos) return tooltip ? std::string() : all;
  return tooltip ? all.substr(br + 1) : all.substr(0, br);
}

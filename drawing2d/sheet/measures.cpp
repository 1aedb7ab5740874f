#include "drawing2d/sheet/measures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/geometry.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/sheet/sheet_hooks.h"

namespace {

constexpr int32_t kTextWord = 6;
constexpr float kEmptyBox = 1e15f;

struct MeasuresState {
  PickState picks;
  // Distances.
  float dimension_start[2] = {0.0f, 0.0f};
  float dimension_end[2] = {0.0f, 0.0f};
  float extension_target_1[2] = {0.0f, 0.0f};
  float extension_target_2[2] = {0.0f, 0.0f};
  // Extents: the line's ends at its start (x1, y1, x2, y2) and its value;
  // [0] horizontal, [1] vertical.
  float extent_line[2][4] = {};
  float extent_value[2] = {0.0f, 0.0f};
  // The picked text group's box in its view's record coordinates.
  float picked_box[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
MeasuresState g_m;

bool valid_entry(int i) { return i >= 0 && i < drawing_count(); }

DrawingEntry& entry_at(int i) { return drawing_table().entries[static_cast<std::size_t>(i)]; }

// (x, y) turned by the angle (degrees) and moved to (tx, ty).
void turn_and_move(float x, float y, float angle_degrees, float tx, float ty, float out[2]) {
  const double a = deg_to_rad(angle_degrees);
  const double c = std::cos(a), s = std::sin(a);
  out[0] = static_cast<float>(x * c - y * s + tx);
  out[1] = static_cast<float>(x * s + y * c + ty);
}

std::vector<int32_t> point_record(int32_t listtype, const std::vector<float>& xy) {
  const auto h = static_cast<std::size_t>(get_header_length_for_subtype(PDATA));
  std::vector<int32_t> r(h, 0);
  init_record(r.data(), listtype, PDATA);
  r[W_DATALEN] = 0;
  for (float v : xy) r.push_back(float_word(v));
  r[W_DATALEN] = static_cast<int32_t>(xy.size());
  return r;
}

void append_scratch(const std::vector<int32_t>& rec) { append_to_measure_scratch(rec.data()); }

// The work list's children.
std::vector<int32_t*> scratch_children() { return rec_children(measure_scratch()); }

// Index of the n-th (from 1) TEXT record among the children, or -1.
std::ptrdiff_t nth_text(const std::vector<int32_t*>& children, int n) {
  for (std::size_t i = 0; i < children.size(); ++i)
    if (rec_subtype(children[i]) == TEXT && --n == 0) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

// Replaces the text group that starts at the work list's text record number
// `first` (1-based, counting both TEXT records of every group) by the text at
// the anchor, in the same place; appends it when there is no such group.
void replace_scratch_text_group(int first, const float anchor[2], const std::string& text) {
  if (!measure_scratch()) reset_measure_scratch();
  int32_t* list = measure_scratch();
  std::vector<int32_t*> children = rec_children(list);
  const std::ptrdiff_t a = nth_text(children, first), b = nth_text(children, first + 1);
  std::vector<int32_t> tail;
  if (a >= 0 && b >= 0) {
    int32_t* from = children[static_cast<std::size_t>(a)];
    int32_t* after = rec_end(children[static_cast<std::size_t>(b)]);
    tail.assign(after, rec_end(list));
    remove_record_words(from, list, list, static_cast<int32_t>(rec_end(list) - from));
  }
  add_drawing_text(anchor, 0.0f, text.c_str(), 0);
  std::size_t at = 0;
  while (at + 4 <= tail.size()) {
    const int32_t* r = tail.data() + at;
    append_to_measure_scratch(r);
    at += static_cast<std::size_t>(rec_totlen(r));
  }
}

// Replaces the work list's child number `index` (from 0) by rec; appends it
// when there is no such child.
void replace_scratch_child(std::size_t index, const std::vector<int32_t>& rec) {
  if (!measure_scratch()) reset_measure_scratch();
  int32_t* list = measure_scratch();
  const std::vector<int32_t*> children = rec_children(list);
  if (index >= children.size()) {
    append_scratch(rec);
    return;
  }
  const std::ptrdiff_t offset = children[index] - list;
  const std::size_t need = static_cast<std::size_t>(rec_totlen(list)) + rec.size();
  if (need >= measure_scratch_capacity()) grow_measure_scratch(2 * need);
  list = measure_scratch();
  replace_record(list + offset, list, rec.data());
}

// The current entry's index, or -1.
int current_index() {
  return current_drawing_entry() ? drawing_table().current_drawing : -1;
}

// ---- Measure groups in a view's measures ----------------------------------------------

// A view's measures record with a DRAWING list as its first child, made when
// missing; the block grows (to twice what it must hold) so that `room` more
// words fit.
int32_t* measures_with_room(DrawingEntry& e, std::size_t room) {
  auto& block = e.records[static_cast<std::size_t>(DrawingSlot::kMeasures)];
  if (block.empty()) {
    const auto gh = static_cast<std::size_t>(get_header_length_for_subtype(GROUP));
    const auto lh = static_cast<std::size_t>(get_header_length_for_subtype(DRAWING));
    block.assign(std::max(kMeasureBlockWords, 2 * (gh + lh + room)), 0);
    init_record(block.data(), NODE, GROUP);
    block[W_DATALEN] = 0;
  }
  int32_t* m = block.data();
  const int32_t* first = rec_datalen(m) > 0 ? m + rec_headlen(m) : nullptr;
  const bool has_list = first && rec_listtype(first) == NODE;
  const std::size_t list_words =
      has_list ? 0 : static_cast<std::size_t>(get_header_length_for_subtype(DRAWING));
  const std::size_t need = static_cast<std::size_t>(rec_totlen(m)) + list_words + room;
  if (need >= block.size()) {
    block.resize(2 * need, 0);
    m = block.data();
  }
  if (!has_list) {
    std::vector<int32_t> list(static_cast<std::size_t>(get_header_length_for_subtype(DRAWING)), 0);
    init_record(list.data(), NODE, DRAWING);
    list[W_DATALEN] = 0;
    firstinsert(m, m, list.data());
  }
  return m;
}

// The run of one measure group inside a list of a measures record.
struct GroupSpan {
  int32_t* list = nullptr;
  int32_t* from = nullptr;     // the group's first record
  int32_t* opening = nullptr;  // its opening TEXT record
  int32_t* end = nullptr;      // just past its closing TEXT record
};

// The picked TEXT record inside the picked view's measures, or null when the
// pick no longer names one.
int32_t* picked_text_record(int32_t** measures_out) {
  const DrawingTable& t = drawing_table();
  if (t.picked_measure_text < 0 || !valid_entry(t.picked_measure_view)) return nullptr;
  int32_t* m = entry_at(t.picked_measure_view).measures();
  if (!m) return nullptr;
  const std::ptrdiff_t off = t.picked_measure_text, total = rec_totlen(m);
  if (off <= 0 || off + 4 > total) return nullptr;
  int32_t* r = m + off;
  if (rec_headlen(r) < kTextWord || rec_datalen(r) < 0 || off + rec_totlen(r) > total ||
      rec_subtype(r) != TEXT)
    return nullptr;
  if (measures_out) *measures_out = m;
  return r;
}

// The group of the picked TEXT record; false when it is not found.
bool find_picked_group(GroupSpan* g) {
  int32_t* m = nullptr;
  int32_t* picked = picked_text_record(&m);
  if (!picked) return false;
  int32_t* list = find_parent_record(picked, m);
  if (!list) return false;
  int32_t* start = list + rec_headlen(list);
  int32_t* opening = nullptr;
  bool found = false;
  rec_for_each_child(list, [&](int32_t* c) {
    if (rec_subtype(c) != TEXT) return true;
    if (!opening) {
      opening = c;
      return true;
    }
    if (opening == picked) {
      *g = GroupSpan{list, start, opening, rec_end(c)};
      found = true;
      return false;
    }
    opening = nullptr;
    start = rec_end(c);
    return true;
  });
  return found;
}

void clear_picked() {
  drawing_table().picked_measure_text = -1;
}

}  // namespace

// ---- Pick state ----------------------------------------------------------------------------

PickState& pick_state() { return g_m.picks; }

float* pick_point(int n) {
  if (n == 2) return g_m.picks.pick_point_2;
  if (n == 3) return g_m.picks.pick_point_3;
  return g_m.picks.pick_point_1;
}

PickMark& pick_mark(int n) {
  if (n == 2) return g_m.picks.pick_mark_2;
  if (n == 3) return g_m.picks.pick_mark_3;
  return g_m.picks.pick_mark_1;
}

bool pick_mark_position(const PickMark& mark, float out[2]) {
  if (mark.kind == PickMark::Kind::kPickPoint) {
    if (mark.point < 1 || mark.point > 3) return false;
    copy_point2d(out, pick_point(mark.point));
    return true;
  }
  if (mark.kind != PickMark::Kind::kVertex || !valid_entry(mark.entry)) return false;
  const int32_t* d = entry_at(mark.entry).drawing();
  if (!d) return false;
  const std::ptrdiff_t total = rec_totlen(d), off = mark.record_offset;
  if (off < 0 || off + 4 > total) return false;
  const int32_t* r = d + off;
  if (rec_headlen(r) < 4 || rec_datalen(r) < 0 || off + rec_totlen(r) > total ||
      rec_listtype(r) == NODE)
    return false;
  if (mark.point < 1 || mark.point > get_point2d_count(r)) return false;
  copy_point2d(out, get_point2d(r, mark.point));
  return true;
}

void clear_pick_marks() {
  g_m.picks.pick_mark_1 = PickMark{};
  g_m.picks.pick_mark_2 = PickMark{};
  g_m.picks.pick_mark_3 = PickMark{};
}

bool window_to_record(int x_px, int y_px, float out[2]) {
  double x = 0.0, y = 0.0;
  if (!current_drawing_entry() || !sheet_hooks().window_to_sheet(x_px, y_px, &x, &y)) return false;
  double rx = 0.0, ry = 0.0;
  sheet_to_record(x, y, &rx, &ry);
  out[0] = static_cast<float>(rx);
  out[1] = static_cast<float>(ry);
  return true;
}

bool snap_to_view_point(const float p[2], PickMark* mark_out, float vertex_out[2]) {
  const int index = current_index();
  if (index < 0) return false;
  const int32_t* d = entry_at(index).drawing();
  if (!d || rec_listtype(d) != NODE || rec_datalen(d) <= 0) return false;
  const int32_t* list = d + rec_headlen(d);
  if (rec_headlen(list) < 4 || rec_totlen(list) > rec_datalen(d)) return false;
  float best = 1e30f;
  PickMark found;
  auto search = [&](const int32_t* r) {
    if (rec_listtype(r) == NODE || get_point2d_count(r) < 2) return true;
    int n = 0;
    find_nearest_point2d(p, r, &n);
    if (n < 1) return true;
    float q[2];
    copy_point2d(q, get_point2d(r, n));
    const float dist = distance2d(p, q);
    if (dist < best) {
      best = dist;
      found = PickMark::vertex(index, r - d, n);
    }
    return true;
  };
  if (rec_listtype(list) == NODE)
    rec_for_each_child(list, search);
  else
    search(list);
  if (found.kind == PickMark::Kind::kNone) return false;
  if (mark_out) *mark_out = found;
  if (vertex_out) pick_mark_position(found, vertex_out);
  return true;
}

void pick_drag_start(int x_px, int y_px) {
  float p[2];
  if (window_to_record(x_px, y_px, p)) pick_drag_start_at(p);
}

void pick_drag_start_at(const float p[2]) { copy_point2d(g_m.picks.pick_point_1, p); }

bool pick_snapped_point(int i, int x_px, int y_px) {
  float p[2];
  return window_to_record(x_px, y_px, p) && pick_snapped_point_at(i, p);
}

bool pick_snapped_point_at(int i, const float p[2]) {
  if (i < 0 || i > 2) return false;
  PickMark mark;
  float v[2];
  if (!snap_to_view_point(p, &mark, v)) return false;
  pick_mark(i + 1) = mark;
  copy_point2d(pick_point(i + 1), v);
  return true;
}

// ---- Work list -----------------------------------------------------------------------------

int commit_measure() { return commit_measure_to(current_index()); }

int commit_measure_to(int entry) {
  int32_t* list = measure_scratch();
  if (!valid_entry(entry) || !list) return 0;
  DrawingEntry& e = entry_at(entry);
  int32_t* m = measures_with_room(e, static_cast<std::size_t>(rec_totlen(list)));
  int32_t* target = m + rec_headlen(m);
  rec_for_each_child(list, [&](const int32_t* c) {
    lastinsert_in_child(target, m, c);
    return true;
  });
  list[W_DATALEN] = 0;
  return 1;
}

void cancel_measure() {
  clear_pick_marks();
  free_measure_scratch();
}

// ---- Values and builders ---------------------------------------------------------------------

std::string format_measure_value(double value, const std::string& suffix) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  return " " + std::string(buf, r.ptr) + suffix;
}

std::string format_prefixed_value(const std::string& prefix, double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 3);
  return " " + prefix + std::string(buf, r.ptr);
}

void push_point_away(float p[2], const float q[2], float d) {
  float v[2] = {p[0] - q[0], p[1] - q[1]};
  const float dist = distance2d(p, q);
  const float amount = dist < d ? dist / 2.0f : d;
  normalize2d(v);
  p[0] += v[0] * amount;
  p[1] += v[1] * amount;
}

float direction_degrees(const float a[2], const float b[2]) {
  return rad_to_deg(std::atan2(b[1] - a[1], b[0] - a[0]));
}

std::vector<int32_t> polygon_record(const std::vector<float>& xy) { return point_record(POLYG2, xy); }

std::vector<int32_t> build_line(const float a[2], const float b[2]) {
  return polygon_record({a[0], a[1], b[0], b[1]});
}

std::vector<int32_t> build_dimension_line(const float a[2], const float b[2]) {
  const float s = static_cast<float>(get_drawing_scale());
  const bool outside = distance2d(a, b) < 2.0f * kArrowLength / s;
  const float turn = outside ? 360.0f : 180.0f;
  std::vector<float> xy;
  arrowhead_points(a[0], a[1], direction_degrees(a, b) + turn, xy);
  xy.push_back(b[0]);
  xy.push_back(b[1]);
  arrowhead_points(b[0], b[1], direction_degrees(b, a) + turn, xy);
  return polygon_record(xy);
}

std::vector<int32_t> build_extent_line(int vertical, float x1, float y1, float x2, float y2) {
  const float s = static_cast<float>(get_drawing_scale());
  const float w = kArrowHalfWidth / s, l = kArrowLength / s;
  if (vertical)
    return polygon_record({x1, y1, x1 + w, y1 + l, x1 - w, y1 + l, x1, y1,
                           x2, y2, x2 + w, y2 - l, x2 - w, y2 - l, x2, y2});
  return polygon_record({x1, y1, x1 + l, y1 + w, x1 + l, y1 - w, x1, y1,
                         x2, y2, x2 - l, y2 + w, x2 - l, y2 - w, x2, y2});
}

void arrowhead_points(float tip_x, float tip_y, float angle_degrees, std::vector<float>& xy) {
  const float s = static_cast<float>(get_drawing_scale());
  const float l = kArrowLength / s, w = kArrowHalfWidth / s;
  const float pts[4][2] = {{0.0f, 0.0f}, {-l, w}, {-l, -w}, {0.0f, 0.0f}};
  for (const auto& p : pts) {
    float q[2];
    turn_and_move(p[0], p[1], angle_degrees, tip_x, tip_y, q);
    xy.push_back(q[0]);
    xy.push_back(q[1]);
  }
}

void add_arrowhead(float tip_x, float tip_y, float angle_degrees) {
  std::vector<float> xy;
  arrowhead_points(tip_x, tip_y, angle_degrees, xy);
  xy.resize(6);  // the triangle; the polygon closes itself
  append_scratch(polygon_record(xy));
}

// ---- Extents -------------------------------------------------------------------------------

namespace {

// The extent line (vertical or horizontal) at its stored place moved by
// (dx, dy), into the work list, with its text group.
void place_extent(int vertical, float dx, float dy) {
  const float* e = g_m.extent_line[vertical ? 1 : 0];
  const float x1 = e[0] + dx, y1 = e[1] + dy, x2 = e[2] + dx, y2 = e[3] + dy;
  const std::string text = format_measure_value(g_m.extent_value[vertical ? 1 : 0], "");
  if (vertical) {
    replace_scratch_child(0, build_extent_line(1, x1, y1, x2, y2));
    const float anchor[2] = {x1 + 1.0f, (y1 + y2) / 2.0f};
    replace_scratch_text_group(1, anchor, text);
    return;
  }
  const std::vector<int32_t*> children = scratch_children();
  const std::ptrdiff_t second = nth_text(children, 2);
  const std::size_t at = second < 0 ? children.size() : static_cast<std::size_t>(second) + 1;
  replace_scratch_child(at, build_extent_line(0, x1, y1, x2, y2));
  const float anchor[2] = {(x1 + x2) / 2.0f, y1 + 1.0f};
  replace_scratch_text_group(3, anchor, text);
}

}  // namespace

int start_extent_measure(int vertical) {
  double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
  if (!get_current_drawing_extent(&x0, &x1, &y0, &y1)) return 0;
  const auto fx0 = static_cast<float>(x0), fx1 = static_cast<float>(x1);
  const auto fy0 = static_cast<float>(y0), fy1 = static_cast<float>(y1);
  if (vertical) {
    reset_measure_scratch();
    const float x = fx0 - kExtentOffset;
    float* e = g_m.extent_line[1];
    e[0] = x, e[1] = fy0, e[2] = x, e[3] = fy1;
    g_m.extent_value[1] = fy1 - fy0;
  } else {
    if (!measure_scratch()) reset_measure_scratch();
    const float y = fy0 - kExtentOffset;
    float* e = g_m.extent_line[0];
    e[0] = fx0, e[1] = y, e[2] = fx1, e[3] = y;
    g_m.extent_value[0] = fx1 - fx0;
  }
  place_extent(vertical, 0.0f, 0.0f);
  return 1;
}

int move_extent_measure(int commit, int vertical, int x_px, int y_px) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return move_extent_measure_at(commit, vertical, p);
}

int move_extent_measure_at(int commit, int vertical, const float p[2]) {
  if (!measure_scratch() || !current_drawing_entry()) return 0;
  const float* start = g_m.picks.pick_point_1;
  if (vertical)
    place_extent(1, p[0] - start[0], 0.0f);
  else
    place_extent(0, 0.0f, p[1] - start[1]);
  return commit ? commit_measure() : 1;
}

// ---- Distances -----------------------------------------------------------------------------

namespace {

// The distance measure from the stored ends and targets into the work list.
void build_distance(int kind) {
  reset_measure_scratch();
  float* s = g_m.dimension_start;
  float* e = g_m.dimension_end;
  append_scratch(build_dimension_line(s, e));
  float p[2];
  copy_point2d(p, s);
  push_point_away(p, g_m.extension_target_1, kExtensionOvershoot);
  append_scratch(build_line(p, g_m.extension_target_1));
  copy_point2d(p, e);
  push_point_away(p, g_m.extension_target_2, kExtensionOvershoot);
  append_scratch(build_line(p, g_m.extension_target_2));
  float value = 0.0f;
  float anchor[2] = {(s[0] + e[0]) / 2.0f, (s[1] + e[1]) / 2.0f};
  if (kind == kDistanceHorizontal) {
    value = e[0] - s[0];
    anchor[1] = s[1] + 1.0f;
  } else if (kind == kDistanceVertical) {
    value = e[1] - s[1];
    anchor[0] = s[0] + 1.0f;
  } else {
    value = distance2d(s, e);
  }
  add_drawing_text(anchor, 0.0f, format_measure_value(value, "").c_str(), 0);
}

}  // namespace

int pick_distance_point(int i, int x_px, int y_px, int kind) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return pick_distance_point_at(i, p, kind);
}

int pick_distance_point_at(int i, const float p[2], int kind) {
  if (i != 0 && i != 1) return 0;
  if (!pick_snapped_point_at(i, p)) return 0;
  if (i == 1) {
    float* p1 = g_m.picks.pick_point_1;
    float* p2 = g_m.picks.pick_point_2;
    if (kind == kDistanceHorizontal) p2[1] = p1[1];
    if (kind == kDistanceVertical) p2[0] = p1[0];
  }
  return 1;
}

int start_distance_measure(int kind) {
  if (!current_drawing_entry()) return 0;
  PickState& ps = g_m.picks;
  if (!pick_mark_position(ps.pick_mark_1, g_m.extension_target_1))
    copy_point2d(g_m.extension_target_1, ps.pick_point_1);
  if (!pick_mark_position(ps.pick_mark_2, g_m.extension_target_2))
    copy_point2d(g_m.extension_target_2, ps.pick_point_2);
  copy_point2d(g_m.dimension_start, ps.pick_point_1);
  copy_point2d(g_m.dimension_end, ps.pick_point_2);
  const int axis = kind == kDistanceVertical ? 1 : 0;
  if (g_m.extension_target_1[axis] > g_m.extension_target_2[axis]) {
    std::swap(g_m.dimension_start, g_m.dimension_end);
    std::swap(g_m.extension_target_1, g_m.extension_target_2);
  }
  build_distance(kind);
  return 1;
}

int move_distance_measure(int commit, int x_px, int y_px, int kind) {
  float p[2];
  if (!window_to_record(x_px, y_px, p)) return 0;
  return move_distance_measure_at(commit, p, kind);
}

int move_distance_measure_at(int commit, const float m[2], int kind) {
  if (!current_drawing_entry()) return 0;
  float* p1 = g_m.picks.pick_point_1;
  float* s = g_m.dimension_start;
  float* e = g_m.dimension_end;
  float move[2] = {0.0f, 0.0f};
  if (kind == kDistanceHorizontal) {
    move[1] = m[1] - p1[1];
  } else if (kind == kDistanceVertical) {
    move[0] = m[0] - p1[0];
  } else {
    float n[2] = {e[1] - s[1], s[0] - e[0]};
    normalize2d(n);
    float amount = 0.0f;
    if (std::fabs(n[1]) < std::fabs(n[0])) {
      amount = p1[0] - m[0];
      if (e[1] < s[1]) amount = -amount;
    } else {
      amount = m[1] - p1[1];
    }
    move[0] = -n[0] * amount;
    move[1] = -n[1] * amount;
  }
  for (float* q : {s, e}) {
    q[0] += move[0];
    q[1] += move[1];
  }
  copy_point2d(p1, m);
  build_distance(kind);
  return commit ? commit_measure() : 1;
}

// ---- Picking and editing measures ----------------------------------------------------------

bool pick_measure_text(int x_px, int y_px) {
  double x = 0.0, y = 0.0;
  if (!sheet_hooks().window_to_sheet(x_px, y_px, &x, &y)) return false;
  return pick_measure_text_at_sheet(x, y);
}

bool pick_measure_text_at_sheet(double x, double y) {
  DrawingTable& t = drawing_table();
  bool hit_any = false;
  for (int i = 0; i < drawing_count(); ++i) {
    DrawingEntry& e = entry_at(i);
    int32_t* m = e.measures();
    if (e.view_kind == kViewHeader || !m) continue;
    double rx = 0.0, ry = 0.0;
    entry_sheet_to_record(i, x, y, &rx, &ry);
    rec_for_each_child(m, [&](int32_t* list) {
      float box[4] = {kEmptyBox, kEmptyBox, -kEmptyBox, -kEmptyBox};
      int32_t* opening = nullptr;
      rec_for_each_child(list, [&](int32_t* r) {
        if (rec_subtype(r) == TEXT && opening) {
          if (rx > box[0] && rx < box[2] && ry > box[1] && ry < box[3]) {
            t.picked_measure_text = opening - m;
            t.picked_measure_view = i;
            t.current_drawing = i;
            std::copy(box, box + 4, g_m.picked_box);
            hit_any = true;
            return false;
          }
          opening = nullptr;
          return true;
        }
        if (rec_subtype(r) == TEXT) {
          opening = r;
          box[0] = box[1] = kEmptyBox;
          box[2] = box[3] = -kEmptyBox;
        }
        if (!opening) return true;
        float b[4];
        if (get_record_bbox2d(r, b)) {
          box[0] = std::min(box[0], b[0]);
          box[1] = std::min(box[1], b[1]);
          box[2] = std::max(box[2], b[2]);
          box[3] = std::max(box[3], b[3]);
        }
        return true;
      });
      return true;
    });
  }
  return hit_any;
}

int has_picked_measure_text() { return picked_text_record(nullptr) ? 1 : 0; }

std::optional<std::string> get_picked_text() {
  const int32_t* r = picked_text_record(nullptr);
  if (!r) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(r + kTextWord);
  const auto room = static_cast<std::size_t>(rec_headlen(r) - kTextWord) * 4;
  return std::string(bytes, strnlen(bytes, room));
}

int get_picked_text_box(double* x0, double* x1, double* y0, double* y1) {
  if (!picked_text_record(nullptr)) return 0;
  const int v = drawing_table().picked_measure_view;
  const float* b = g_m.picked_box;
  entry_record_to_sheet(v, b[0], b[1], x0, y0);
  entry_record_to_sheet(v, b[2], b[3], x1, y1);
  return 1;
}

int replace_measure_text(const char* text) {
  if (!text || !picked_text_record(nullptr)) return 0;
  GroupSpan g;
  if (!find_picked_group(&g)) return 0;
  const int view = drawing_table().picked_measure_view;
  int32_t* m = entry_at(view).measures();
  // The group's geometry, the new text at the old anchor.
  const std::size_t geometry = static_cast<std::size_t>(g.opening - g.from);
  reset_measure_scratch();
  const std::size_t need =
      static_cast<std::size_t>(rec_totlen(measure_scratch())) + geometry;
  if (need >= measure_scratch_capacity()) grow_measure_scratch(2 * need);
  for (const int32_t* r = g.from; r < g.opening; r += rec_totlen(r)) append_to_measure_scratch(r);
  float anchor[2] = {0.0f, 0.0f};
  if (rec_datalen(g.opening) >= 2) copy_point2d(anchor, get_point2d(g.opening, 1));
  add_drawing_text(anchor, 0.0f, text, 0);
  remove_record_words(g.from, g.list, m, static_cast<int32_t>(g.end - g.from));
  clear_picked();
  return commit_measure_to(view);
}

int delete_picked_measure() {
  DrawingTable& t = drawing_table();
  if (t.picked_measure_text < 0 || !valid_entry(t.picked_measure_view) ||
      !entry_at(t.picked_measure_view).measures())
    return 0;
  GroupSpan g;
  if (find_picked_group(&g)) {
    int32_t* m = entry_at(t.picked_measure_view).measures();
    remove_record_words(g.from, g.list, m, static_cast<int32_t>(g.end - g.from));
  }
  clear_picked();
  return 1;
}

void measures_reset() { g_m = MeasuresState{}; }

#include "view/trimcrved.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "surfaces/arc_chains.h"
#include "surfaces/bspline_interpolation.h"

namespace {

TrimEditState g;
TrimEditHooks g_hooks;

bool is_trim_curve(const int32_t* r) {
  return r && (rec_listtype(r) == POLYL2 || rec_listtype(r) == POLYG2) && rec_subtype(r) == INTER;
}
bool is_interset2(const int32_t* r) { return r && rec_subtype(r) == INTERSET2; }
bool is_surface(const int32_t* r) {
  return r && (get_record_maintype(r) == SURFACE || rec_subtype(r) == POLYHD || rec_subtype(r) == ICSURF);
}

int32_t* source() { return g.source >= 0 ? model_record_at(g.source) : nullptr; }

// ---- Points of the working copy (1-based) ----
int count() { return g.work.empty() ? 0 : rec_datalen(g.work.data()) / 2; }
float* point(int i) { return reinterpret_cast<float*>(rec_data(g.work.data()) + 2 * (i - 1)); }
bool closed() { return !g.work.empty() && rec_listtype(g.work.data()) == POLYG2; }

int clamp_index(int i) { return std::clamp(i, 1, std::max(1, count())); }
void clamp_indices() {
  g.current = clamp_index(g.current);
  g.range_end = clamp_index(g.range_end);
}

// The selected points: the current one, or the range from it to its end.
template <class Fn>
void for_selected(Fn&& fn) {
  if (count() == 0) return;
  clamp_indices();
  const int last = g.range ? g.range_end : g.current;
  for (int i = g.current; i <= last; ++i) fn(point(i), i);
}

bool uv_at(int x, int y, float uv[2]) { return g_hooks.pixel_to_uv && g_hooks.pixel_to_uv(x, y, uv); }

// The point nearest to the pixel's (u, v); 0 when there is none.
int nearest(int x, int y) {
  float uv[2];
  if (count() == 0 || !uv_at(x, y, uv)) return 0;
  int n = 0;
  find_nearest_point2d(uv, g.work.data(), &n);
  return n;
}

// Inserts points after point `after` (0: in front), growing both copies as
// an edit needs. false when memory runs out (nothing changed).
bool insert_points(int after, const std::vector<float>& uv) {
  try {
    const std::size_t at = static_cast<std::size_t>(rec_headlen(g.work.data()) + 2 * after);
    std::vector<int32_t> words;
    for (float f : uv) words.push_back(float_word(f));
    g.work.insert(g.work.begin() + static_cast<std::ptrdiff_t>(at), words.begin(), words.end());
    g.work[W_DATALEN] += static_cast<int32_t>(words.size());
    g.undo.reserve(g.work.size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void erase_points(int first, int last) {
  const std::size_t at = static_cast<std::size_t>(rec_headlen(g.work.data()) + 2 * (first - 1));
  const std::size_t n = static_cast<std::size_t>(2 * (last - first + 1));
  const auto first_word = g.work.begin() + static_cast<std::ptrdiff_t>(at);
  g.work.erase(first_word, first_word + static_cast<std::ptrdiff_t>(n));
  g.work[W_DATALEN] -= static_cast<int32_t>(n);
}

void fixpoint(float f[2]) {
  float v[3] = {0, 0, 0};
  if (!g.work.empty()) get_record_vector23(g.work.data(), v, 3);
  f[0] = v[0], f[1] = v[1];
}

void project_onto(float p[2], const float a[2], const float b[2]) {
  const double dx = double{b[0]} - a[0], dy = double{b[1]} - a[1], l2 = dx * dx + dy * dy;
  if (l2 <= 0) return;
  const double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / l2;
  p[0] = static_cast<float>(a[0] + t * dx);
  p[1] = static_cast<float>(a[1] + t * dy);
}

void project_selected() {
  for_selected([](float* p, int) { project_onto(p, g.line[0], g.line[1]); });
}

// The (u, v) difference between two pixels; false when either has none.
bool uv_delta(int x1, int y1, int x2, int y2, float d[2]) {
  float a[2], b[2];
  if (!uv_at(x1, y1, a) || !uv_at(x2, y2, b)) return false;
  d[0] = b[0] - a[0], d[1] = b[1] - a[1];
  return true;
}

// ---- Arcs ----

constexpr int kArcPoints = 9;  // 8 segments

// Room for an edit that needs `words`: copies below count * 2 + 116 words
// grow to (count + 50) * 2 + 100. false when memory runs out.
bool grow_copies(std::size_t words) {
  const std::size_t n = static_cast<std::size_t>(count());
  std::size_t room = g.work.capacity();
  if (room < n * 2 + 116) room = (n + 50) * 2 + 100;
  try {
    g.work.reserve(std::max(room, words));
    g.undo.reserve(std::max(room, words));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Moves lo down and hi up over up to two neighbours each that coincide with
// them.
void widen(int* lo, int* hi) {
  const float* a = point(*lo);
  for (int k = 0; k < 2 && *lo > 1 && points2d_equal(point(*lo - 1), a); ++k) --*lo;
  const float* b = point(*hi);
  for (int k = 0; k < 2 && *hi < count() && points2d_equal(point(*hi + 1), b); ++k) ++*hi;
}

// Replaces the points strictly between lo and hi by the open curve through
// the arc's points (all its control points but the first two and the last
// two), or removes them when there is no arc; the current index becomes
// lo + 1. Nothing changes when memory runs out.
void put_arc(int lo, int hi, const std::vector<int32_t>* arc) {
  std::vector<float> uv;
  if (arc) {
    std::vector<int32_t> curve(static_cast<std::size_t>(rec_headlen(arc->data()) + rec_datalen(arc->data()) + 12));
    if (!interpolate_bspline_curve_2d(arc->data(), curve.data(), kInterpolateOpen)) return;
    const float* c = reinterpret_cast<const float*>(rec_data(curve.data()));
    const int m = rec_datalen(curve.data()) / 2;
    uv.assign(c + 4, c + 2 * (m - 2));
  }
  if (!grow_copies(g.work.size() + uv.size())) return;
  if (hi - lo > 1) erase_points(lo + 1, hi - 1);
  insert_points(lo, uv);
  g.current = lo + 1;
  g.range = 0;
}

// Pick i (0-based) set to the point nearest to the pixel; its index, or 0.
int set_pick(int i, int x, int y) {
  const int n = nearest(x, y);
  if (n) g.pick[i] = n;
  return n;
}

bool valid_pick(int i) { return g.pick[i] >= 1 && g.pick[i] <= count(); }

// The surface a trim curve belongs to (the surface-like record before the
// intersection sets holding it), with the trim's 1-based number.
int32_t* owning_surface(int32_t* curve, int* number) {
  int32_t* set = find_parent_record(curve, model_buffer);
  int32_t* parent = set ? find_parent_record(set, model_buffer) : nullptr;
  if (!is_interset2(set) || !parent) return nullptr;
  int32_t* surface = nullptr;
  int n = 0;
  bool found = false, in_sets = false;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (is_surface(c)) {
      surface = c, n = 0, in_sets = true;
      return true;
    }
    if (!is_interset2(c) || !in_sets) {
      in_sets = false;
      return true;
    }
    rec_for_each_child(c, [&](int32_t* t) {
      if (rec_subtype(t) == INTER) ++n;
      if (t == curve) found = true;
      return !found;
    });
    return !found;
  });
  if (!found || !surface) return nullptr;
  if (number) *number = n;
  return surface;
}

// The first INTERSET2 group right after the surface, or null.
int32_t* interset_after(int32_t* surface) {
  int32_t* parent = find_parent_record(surface, model_buffer);
  if (!parent) return nullptr;
  int32_t* out = nullptr;
  bool next = false;
  rec_for_each_child(parent, [&](int32_t* c) {
    if (next) {
      if (is_interset2(c)) out = c;
      return false;
    }
    next = c == surface;
    return true;
  });
  return out;
}

// The surface being edited: the current node's, or the current trim's owner.
int32_t* edited_surface() {
  int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  if (is_trim_curve(rec)) return owning_surface(rec, nullptr);
  return is_surface(rec) ? rec : nullptr;
}

}  // namespace

TrimEditState& trim_edit_state() { return g; }
void trim_edit_state_reset() {
  g = TrimEditState{};
  g_hooks = TrimEditHooks{};
}
TrimEditHooks& trim_edit_hooks() { return g_hooks; }

int trimcrved_begin_edit() {
  int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  if (!rec) return 0;
  int32_t* curve = nullptr;
  int number = 0;
  if (is_trim_curve(rec)) {
    if (owning_surface(rec, &number)) curve = rec;
  } else if (is_surface(rec)) {
    if (int32_t* set = interset_after(rec))
      rec_for_each_child(set, [&](int32_t* t) {
        if (rec_subtype(t) == INTER) curve = t, number = 1;
        return curve == nullptr;
      });
  }
  if (!is_trim_curve(curve)) return 0;
  try {
    std::vector<int32_t> work(curve, curve + rec_totlen(curve));
    work.reserve(work.size() * 2 + 100);
    std::vector<int32_t> undo = work;
    undo.reserve(work.capacity());
    trimcrved_end_edit();
    g.work = std::move(work);
    g.undo = std::move(undo);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  g.source = model_offset_of(curve);
  g.trim_number = number;
  g.active = 1;
  return 1;
}

void trimcrved_end_edit() {
  g.work.clear();
  g.work.shrink_to_fit();
  g.undo.clear();
  g.undo.shrink_to_fit();
  g.source = -1;
  g.trim_number = 0;
  g.current = g.saved_current = 1;
  g.range = 0;
  g.range_end = 1;
  g.pick[0] = g.pick[1] = g.pick[2] = 0;
  g.active = 0;
}

int trimcrved_apply_edit() {
  int32_t* src = source();
  if (!src || g.work.empty()) return 0;
  const std::ptrdiff_t grow = static_cast<std::ptrdiff_t>(g.work.size()) - rec_totlen(src);
  if (!replace_record(src, model_buffer, g.work.data())) return 0;
  // The nodes of the records behind the edited one move with them.
  if (grow != 0) model_nodes_shift_pointers(model_list_head, model_buffer + g.source + 1, grow);
  return 1;
}

int trimcrved_is_editing() { return g.active; }

int trimcrved_is_edited_trim(const int32_t* rec) { return is_trim_curve(rec) && rec == source() ? 1 : 0; }

const int32_t* trimcrved_working_copy() { return g.work.empty() ? nullptr : g.work.data(); }

int trimcrved_refresh_surface() {
  int32_t* src = source();
  int32_t* surface = src ? owning_surface(src, nullptr) : nullptr;
  ModelNode* node = surface ? model_node_find(surface) : nullptr;
  if (!node) return 0;
  stamp_record_modified(surface, 0);
  if (g_hooks.node_update_display) g_hooks.node_update_display(node);
  return 1;
}

int trimcrved_current_index() { return g.active ? g.current : 0; }
int trimcrved_has_range() { return g.range; }

void trimcrved_next_point() {
  if (count() == 0) return;
  g.current = clamp_index(g.current + 1);
  g.range = 0;
}

void trimcrved_prev_point() {
  if (count() == 0) return;
  g.current = clamp_index(g.current - 1);
  g.range = 0;
}

void trimcrved_get_current_point(float* u, float* v) {
  *u = *v = 0;
  if (!g.active || count() == 0) return;
  clamp_indices();
  *u = point(g.current)[0], *v = point(g.current)[1];
}

void trimcrved_set_current_point(float u, float v) {
  if (count() == 0) return;
  clamp_indices();
  point(g.current)[0] = u, point(g.current)[1] = v;
  g.range = 0;
}

void trimcrved_select_point(int x, int y) {
  if (const int n = nearest(x, y)) {
    g.current = n;
    g.range = 0;
  }
}

void trimcrved_select_range_end(int x, int y) {
  if (const int n = nearest(x, y)) {
    g.range_end = n;
    g.range = 1;
  }
}

void trimcrved_set_first_point() {
  const int n = count();
  if (n == 0 || !closed()) return;
  clamp_indices();
  float* first = point(1);
  std::rotate(first, first + 2 * (g.current - 1), first + 2 * n);
  g.current = 1;
  g.range = 0;
}

void trimcrved_open_curve() {
  if (!g.work.empty()) g.work[W_LISTTYPE] = POLYL2;
}
void trimcrved_close_curve() {
  if (!g.work.empty()) g.work[W_LISTTYPE] = POLYG2;
}

void trimcrved_trim_info(int* trim_number, int* n, int* is_closed) {
  *trim_number = g.active ? g.trim_number : 0;
  *n = g.active ? count() : 0;
  *is_closed = g.active && closed() ? 1 : 0;
}

void trimcrved_insert_point(int x, int y) {
  float uv[2];
  if (g.work.empty() || !uv_at(x, y, uv)) return;
  const int after = count() ? clamp_index(g.current) : 0;
  if (insert_points(after, {uv[0], uv[1]})) g.range = 0;
}

void trimcrved_duplicate_point() {
  if (count() == 0) return;
  clamp_indices();
  const float* p = point(g.current);
  if (insert_points(g.current, {p[0], p[1]})) g.range = 0;
}

void trimcrved_delete_points() {
  if (count() == 0) return;
  clamp_indices();
  const int last = g.range ? g.range_end : g.current;
  if (last >= g.current) erase_points(g.current, last);
  g.current = clamp_index(g.current - 1);
  g.range = 0;
}

void trimcrved_add_midpoints() {
  const int n = count();
  if (n == 0) return;
  clamp_indices();
  const int c = g.current;
  const auto mid = [](const float* a, const float* b) {
    return std::vector<float>{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
  };
  const int next = c < n ? c + 1 : closed() ? 1 : 0;
  const int prev = c > 1 ? c - 1 : closed() ? n : 0;
  if (next && next != c && !insert_points(c, mid(point(c), point(next)))) return;
  // The previous point's index is unchanged by an insertion after c, unless
  // it is the last point of a closed curve.
  const int prev_now = prev == n && next ? n + 1 : prev;
  if (prev && prev != c && insert_points(c - 1, mid(point(prev_now), point(c)))) ++g.current;
  g.range = 0;
}

void trimcrved_double_points() {
  const int n = count();
  if (n == 0) return;
  std::vector<float> out;
  try {
    for (int i = 1; i <= n; ++i) {
      const float* p = point(i);
      out.push_back(p[0]);
      out.push_back(p[1]);
      const int next = i < n ? i + 1 : closed() ? 1 : 0;
      if (next) {
        out.push_back((p[0] + point(next)[0]) / 2);
        out.push_back((p[1] + point(next)[1]) / 2);
      }
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  erase_points(1, n);
  if (!insert_points(0, out)) return;
  g.current = 1;
  g.range = 0;
}

void trimcrved_offset_points(double du, double dv) {
  for_selected([du, dv](float* p, int) {
    p[0] += static_cast<float>(du);
    p[1] += static_cast<float>(dv);
  });
}

void trimcrved_move_points(int x1, int y1, int x2, int y2) {
  float d[2];
  if (uv_delta(x1, y1, x2, y2, d)) trimcrved_offset_points(d[0], d[1]);
}

void trimcrved_move_points_axis(int x1, int y1, int x2, int y2) {
  float d[2];
  if (!uv_delta(x1, y1, x2, y2, d)) return;
  if (g.move_axis == 1) trimcrved_offset_points(d[0], 0);
  if (g.move_axis == 2) trimcrved_offset_points(0, d[1]);
}

void trimcrved_set_move_axis(int axis) {
  if (axis == 1 || axis == 2) g.move_axis = axis;
}

void trimcrved_move_polar(int, int, int x2, int y2) {
  float to[2], f[2];
  if (count() == 0 || !uv_at(x2, y2, to)) return;
  fixpoint(f);
  const double r = std::hypot(double{to[0]} - f[0], double{to[1]} - f[1]);
  for_selected([&](float* p, int) {
    const double dx = double{p[0]} - f[0], dy = double{p[1]} - f[1], l = std::hypot(dx, dy);
    if (l <= 0) return;  // no ray through the fix point itself
    p[0] = static_cast<float>(f[0] + dx / l * r);
    p[1] = static_cast<float>(f[1] + dy / l * r);
  });
}

void trimcrved_move_to_grid(int, int, int x2, int y2) {
  float to[2];
  if (count() == 0 || g.grid_step <= 0 || !uv_at(x2, y2, to)) return;
  clamp_indices();
  const float step = static_cast<float>(g.grid_step);
  for (int k = 0; k < 2; ++k) point(g.current)[k] = static_cast<float>(round_to_int(to[k] / step)) * step;
  g.range = 0;
}

void trimcrved_level_points(int x, int y) {
  const int n = nearest(x, y);
  if (!n) return;
  clamp_indices();
  const float ref[2] = {point(n)[0], point(n)[1]};
  const float* c = point(g.current);
  const int k = std::fabs(ref[0] - c[0]) > std::fabs(ref[1] - c[1]) ? 1 : 0;
  for_selected([&](float* p, int) { p[k] = ref[k]; });
}

void trimcrved_mirror_points(int x, int y) {
  const int n = nearest(x, y);
  if (!n) return;
  g.pick[0] = n;
  clamp_indices();
  float f[2];
  fixpoint(f);
  const float* ref = point(n);
  const float* c = point(g.current);
  // The selected points take the reference's mirror image about the fix
  // point in the coordinate it differs most in from the current point.
  const int k = std::fabs(ref[0] - c[0]) > std::fabs(ref[1] - c[1]) ? 0 : 1;
  const float to = 2 * f[k] - ref[k];
  for_selected([&](float* p, int) { p[k] = to; });
}

void trimcrved_twist(int x1, int y1, int x2, int y2) {
  float a[2], b[2], f[2];
  if (count() == 0 || !uv_at(x1, y1, a) || !uv_at(x2, y2, b)) return;
  fixpoint(f);
  double d1[2] = {double{a[0]} - f[0], double{a[1]} - f[1]}, d2[2] = {double{b[0]} - f[0], double{b[1]} - f[1]};
  const double l1 = std::hypot(d1[0], d1[1]), l2 = std::hypot(d2[0], d2[1]);
  if (l1 <= 0 || l2 <= 0) return;
  const double cosine = std::clamp((d1[0] * d2[0] + d1[1] * d2[1]) / (l1 * l2), -1.0, 1.0);
  double angle = std::acos(cosine);
  if (d1[0] * d2[1] - d1[1] * d2[0] < 0) angle = -angle;
  const double cs = std::cos(angle), sn = std::sin(angle);
  const int undo_count = g.undo.empty() ? 0 : rec_datalen(g.undo.data()) / 2;
  const float* from =
      g.undo.empty() ? nullptr : reinterpret_cast<const float*>(g.undo.data() + rec_headlen(g.undo.data()));
  for_selected([&](float* p, int i) {
    const float* q = i <= undo_count ? from + 2 * (i - 1) : p;
    const double dx = double{q[0]} - f[0], dy = double{q[1]} - f[1];
    p[0] = static_cast<float>(f[0] + cs * dx - sn * dy);
    p[1] = static_cast<float>(f[1] + sn * dx + cs * dy);
  });
}

void trimcrved_project_setup() {
  const int n = count();
  if (n == 0) return;
  clamp_indices();
  const int before = g.current > 1 ? g.current - 1 : n;
  const int end = g.range ? g.range_end : g.current;
  const int after = end < n ? end + 1 : 1;
  if (points2d_equal(point(before), point(after))) return;
  for (int k = 0; k < 2; ++k) g.line[0][k] = point(before)[k], g.line[1][k] = point(after)[k];
  project_selected();
}

void trimcrved_project_pick_start(int x, int y) { set_pick(0, x, y); }

void trimcrved_project_pick_end(int x, int y) {
  if (!set_pick(1, x, y)) return;
  if (g.pick[0] < 1 || g.pick[0] > count() || g.pick[0] == g.pick[1]) return;
  for (int k = 0; k < 2; ++k) g.line[0][k] = point(g.pick[0])[k], g.line[1][k] = point(g.pick[1])[k];
  project_selected();
}

void trimcrved_project_move(int x1, int y1, int x2, int y2) {
  float d[2];
  if (!uv_delta(x1, y1, x2, y2, d)) return;
  trimcrved_offset_points(d[0], d[1]);
  project_selected();
}

void trimcrved_arc2_pick_start(int x, int y) { set_pick(0, x, y); }
void trimcrved_arc2_pick_end(int x, int y) { set_pick(1, x, y); }

void trimcrved_arc2_centre(int x, int y) {
  float centre[2];
  if (!valid_pick(0) || !valid_pick(1) || g.pick[0] == g.pick[1] || !uv_at(x, y, centre)) return;
  const float* p = point(g.pick[0]);
  const float* q = point(g.pick[1]);
  const double half = std::hypot(double{q[0]} - p[0], double{q[1]} - p[1]) / 2;
  double r = std::max(std::hypot(double{centre[0]} - p[0], double{centre[1]} - p[1]),
                      std::hypot(double{centre[0]} - q[0], double{centre[1]} - q[1]));
  if (r < half - 0.001) return;
  int lo = std::min(g.pick[0], g.pick[1]), hi = std::max(g.pick[0], g.pick[1]);
  widen(&lo, &hi);
  // At least half the chord between the widened ends, which the arc joins.
  const float* a = point(lo);
  const float* b = point(hi);
  r = std::max(r, std::hypot(double{b[0]} - a[0], double{b[1]} - a[1]) / 2 + 1e-6);
  std::vector<int32_t> arc(arc_chain_words(kArcPoints));
  if (arc_center_from_radius(point(lo), point(hi), static_cast<float>(r), kArcPoints, arc.data(), centre, 1))
    put_arc(lo, hi, &arc);
}

void trimcrved_arc3_pick_start(int x, int y) { set_pick(0, x, y); }
void trimcrved_arc3_pick_middle(int x, int y) { set_pick(1, x, y); }

void trimcrved_arc3_pick_end(int x, int y) {
  if (!set_pick(2, x, y) || !valid_pick(0) || !valid_pick(1)) return;
  const int first = g.pick[0], middle = g.pick[1], last = g.pick[2];
  if (first == middle || first == last || middle == last) return;
  int lo = std::min(first, last), hi = std::max(first, last);
  widen(&lo, &hi);
  float mid[2] = {point(middle)[0], point(middle)[1]};
  // A middle point on an end moves 0.01 into the arc, along the curve's
  // direction through that end (from the point outside it); with no point
  // outside it there is no arc.
  int outside = -1, end = 0;
  if (points2d_equal(mid, point(lo))) {
    end = lo, outside = lo - 1;
  } else if (points2d_equal(mid, point(hi))) {
    end = hi, outside = hi < count() ? hi + 1 : 0;
  }
  if (outside == 0) {
    put_arc(lo, hi, nullptr);
    return;
  }
  if (end) {
    const float* e = point(end);
    const float* o = point(outside);
    const double dx = double{e[0]} - o[0], dy = double{e[1]} - o[1], l = std::hypot(dx, dy);
    if (l > 0) {
      mid[0] = static_cast<float>(mid[0] + 0.01 * dx / l);
      mid[1] = static_cast<float>(mid[1] + 0.01 * dy / l);
    }
  }
  std::vector<int32_t> arc(arc_chain_words(kArcPoints));
  if (circle_through_3_points(point(lo), mid, point(hi), kArcPoints, arc.data(), 1)) put_arc(lo, hi, &arc);
}

void trimcrved_save_undo() {
  if (g.work.empty()) return;
  g.undo.assign(g.work.begin(), g.work.end());
  g.saved_current = g.current;
}

void trimcrved_undo() {
  if (g.undo.empty()) return;
  g.work.assign(g.undo.begin(), g.undo.end());
  g.current = g.saved_current;
  g.range = 0;
}

void trimcrved_get_fixpoint(float* u, float* v) {
  float f[2];
  fixpoint(f);
  *u = f[0], *v = f[1];
}

void trimcrved_set_fixpoint(int x, int y) {
  float uv[2];
  if (!g.work.empty() && uv_at(x, y, uv)) set_record_vector23(g.work.data(), uv[0], uv[1], 0);
}

void trimcrved_set_grid_step(double step) { g.grid_step = step; }
double trimcrved_get_grid_step() { return g.grid_step; }
void trimcrved_set_show_knots(int on) { g.show_knots = on; }
void trimcrved_set_show_fixpoint(int on) { g.show_fixpoint = on; }
void trimcrved_set_show_grid(int on) { g.show_grid = on; }
int trimcrved_get_show_knots() { return g.show_knots; }
int trimcrved_get_show_fixpoint() { return g.show_fixpoint; }
int trimcrved_get_show_grid() { return g.show_grid; }
void trimcrved_toggle_knots() { g.show_knots = !g.show_knots; }
void trimcrved_toggle_fixpoint() { g.show_fixpoint = !g.show_fixpoint; }
void trimcrved_toggle_grid() { g.show_grid = !g.show_grid; }

void trimcrved_set_colours(const double colour[3], const double selected[3]) {
  std::copy(colour, colour + 3, g.trim_colour);
  std::copy(selected, selected + 3, g.selected_colour);
}

int trimcrved_domain_box(float* umin, float* umax, float* vmin, float* vmax) {
  int32_t* s = edited_surface();
  if (!s) return 0;
  *umin = *vmin = 0;
  *umax = *vmax = 0;
  int rows = 0;
  int32_t* first = nullptr;
  rec_for_each_child(s, [&](int32_t* c) {
    if (!first) first = c;
    ++rows;
    return true;
  });
  if (get_record_maintype(s) == SURFACE && first) {
    const int n = rec_datalen(first) / 3;
    if (get_record_curve_form(s) == BEZIER) {
      *umax = static_cast<float>(n / 4), *vmax = static_cast<float>(rows / 4);
    } else {
      *umax = static_cast<float>(n - 3), *vmax = static_cast<float>(rows - 3);
    }
  } else if (rec_subtype(s) == POLYHD && first) {
    *umax = static_cast<float>(rows - 1);
    *vmax = static_cast<float>(rec_datalen(first) / 2 - 1);
  }
  return 1;
}

int trimcrved_all_box(float* umin, float* umax, float* vmin, float* vmax) {
  if (!trimcrved_domain_box(umin, umax, vmin, vmax)) return 0;
  int32_t* set = trimcrved_surface_set();
  int found = 0;
  if (set)
    rec_for_each_child(set, [&](int32_t* t) {
      if (rec_subtype(t) != FRAME || rec_datalen(t) < 6) return true;
      const float* p = reinterpret_cast<const float*>(get_record_data(t));
      *umin = std::min(*umin, p[0]), *vmin = std::min(*vmin, p[1]);
      *umax = std::max(*umax, p[4]), *vmax = std::max(*vmax, p[5]);
      found = 1;
      return true;
    });
  return found;
}

int32_t* trimcrved_surface_set() { return interset_after(edited_surface()); }

int trimcrved_object_box(float* umin, float* umax, float* vmin, float* vmax) {
  int32_t* rec = current_node ? model_node_entity(current_node) : nullptr;
  if (is_trim_curve(rec)) {
    float box[4];
    if (!get_record_bbox2d(rec, box)) return 0;
    *umin = box[0], *vmin = box[1], *umax = box[2], *vmax = box[3];
    return 1;
  }
  return is_surface(rec) ? trimcrved_domain_box(umin, umax, vmin, vmax) : 0;
}

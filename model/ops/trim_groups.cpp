#include "model/ops/trim_groups.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/bezier_surface_shape.h"
#include "curves/grid_surface_eval.h"
#include "curves/polygon_plane.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/trim_domain_clip.h"
#include "surfaces/trim_regions.h"

namespace {

SurfaceTrimContext g_context;

// "Trouble deciding cut part of surface"
constexpr int kStrTroubleDecidingCut = 40370;

std::size_t model_used() { return model_buffer ? static_cast<std::size_t>(rec_totlen(model_buffer)) : 0; }

bool room_for(std::size_t n) { return model_buffer && model_buffer_room(model_used() + n + 16) != 0; }

bool is_node_of(const int32_t* r, int32_t subtype) { return rec_listtype(r) == NODE && rec_subtype(r) == subtype; }
bool is_trim_record(const int32_t* r) { return is_node_of(r, INTERSET2) || is_node_of(r, INTERTMP); }

void stamp_and_reset(ModelOff surface) {
  stamp_record_modified(model_record_at(surface), 9999);
  entity_reset_list_ids(model_record_at(surface));
}

// The point (u, v) of a surface in this Part's terms (u along a row).
void surface_point(const int32_t* surface, double u, double v, float out[3]) {
  eval_surface_point(surface, static_cast<float>(v), static_cast<float>(u), out);
}

bool surface_closed_u(const int32_t* surface) {
  return get_record_curve_form(surface) == BSPLINE ? bspline_surface_closed_u(surface) == 2
                                                   : bezier_surface_closed_u(surface) == 2;
}
bool surface_closed_v(const int32_t* surface) {
  return get_record_curve_form(surface) == BSPLINE ? bspline_surface_closed_v(surface) == 2
                                                   : bezier_surface_closed_v(surface) == 2;
}

float pget(const int32_t* loop, int k, int c) { return word_float(loop[rec_headlen(loop) + 2 * (k - 1) + c]); }
void pset(int32_t* loop, int k, int c, float x) { loop[rec_headlen(loop) + 2 * (k - 1) + c] = float_word(x); }

bool points_within(const int32_t* loop, int a, int b, double tol) {
  return std::fabs(pget(loop, a, 0) - pget(loop, b, 0)) < tol && std::fabs(pget(loop, a, 1) - pget(loop, b, 1)) < tol;
}

// Point k projected orthogonally onto the line from point `from` towards `to`.
void project_point(int32_t* loop, int k, int from, int to) {
  float p[2] = {pget(loop, k, 0), pget(loop, k, 1)};
  const float o[2] = {pget(loop, from, 0), pget(loop, from, 1)};
  const float t[2] = {pget(loop, to, 0), pget(loop, to, 1)};
  constrain_point_on_line(p, o, t, 0);
  pset(loop, k, 0, p[0]);
  pset(loop, k, 1, p[1]);
}

void copy_point(int32_t* loop, int from, int to) {
  pset(loop, to, 0, pget(loop, from, 0));
  pset(loop, to, 1, pget(loop, from, 1));
}

bool on_some_edge(float u, float v, double du, double dv) {
  return std::fabs(u) < 0.001 || std::fabs(v) < 0.001 || std::fabs(u - du) < 0.001 || std::fabs(v - dv) < 0.001;
}

// Moves loop point k onto the nearest domain edge within 1.01; the edge code.
int snap_to_edge(int32_t* loop, int k, double du, double dv) {
  const UVPoint p{pget(loop, k, 0), pget(loop, k, 1)};
  const int edge = nearest_domain_edge(p, du, dv);
  switch (edge) {
    case 1: pset(loop, k, 0, 0.0f); break;
    case 3: pset(loop, k, 0, static_cast<float>(du)); break;
    case 2: pset(loop, k, 1, 0.0f); break;
    case 4: pset(loop, k, 1, static_cast<float>(dv)); break;
    default: break;
  }
  return edge;
}

}  // namespace

// ---- Context -------------------------------------------------------------------

SurfaceTrimContext& surface_trim_context() { return g_context; }
void surface_trim_context_reset() { g_context = SurfaceTrimContext{}; }

void set_combine_settings(float tolerance, int force_closed, int second, int restore_bspline, int fifth) {
  CombineSettings& c = g_context.combine;
  c.trim_tolerance = tolerance;
  c.force_closed_intersections = force_closed;
  c.second = second;
  c.restore_bspline_form = restore_bspline;
  c.fifth = fifth;
  c.fifth_companion = fifth ? 0 : 1;
}

void get_combine_settings(float* tolerance, int* force_closed, int* second, int* restore_bspline, int* fifth) {
  const CombineSettings& c = g_context.combine;
  if (tolerance) *tolerance = static_cast<float>(c.trim_tolerance);
  if (force_closed) *force_closed = c.force_closed_intersections;
  if (second) *second = c.second;
  if (restore_bspline) *restore_bspline = c.restore_bspline_form;
  if (fifth) *fifth = c.fifth;
}

// ---- Model offsets -------------------------------------------------------------

Words record_words(const int32_t* rec) { return Words(rec, rec + rec_totlen(rec)); }

ModelOff next_sibling(ModelOff rec) {
  int32_t* r = model_record_at(rec);
  if (!r || r == model_buffer) return -1;
  int32_t* parent = find_parent_record(r, model_buffer);
  if (!parent) return -1;
  int32_t* next = rec_end(r);
  const int32_t* end = rec_end(parent);
  if (end - next < 4) return -1;
  const int64_t len = int64_t{next[W_HEADLEN]} + next[W_DATALEN];
  if (next[W_HEADLEN] < 4 || next[W_DATALEN] < 0 || len > end - next) return -1;
  return model_offset_of(next);
}

bool model_insert_next(ModelOff rec, const int32_t* src, ModelOff* inserted) {
  if (!src || !room_for(static_cast<std::size_t>(rec_totlen(src)))) return false;
  int32_t* c = nextinsert(model_record_at(rec), model_buffer, src);
  if (inserted) *inserted = c ? model_offset_of(c) : -1;
  return c != nullptr;
}

bool model_insert_first(ModelOff list, const int32_t* src) {
  if (!src || !room_for(static_cast<std::size_t>(rec_totlen(src)))) return false;
  return firstinsert(model_record_at(list), model_buffer, src) != nullptr;
}

bool model_insert_last(ModelOff list, const int32_t* src) {
  if (!src || !room_for(static_cast<std::size_t>(rec_totlen(src)))) return false;
  return lastinsert(model_record_at(list), model_buffer, src) != nullptr;
}

bool model_delete(ModelOff rec) { return model_record_at(rec) && delete_record(model_record_at(rec), model_buffer) != 0; }

bool model_replace(ModelOff rec, const int32_t* src) {
  if (!src || !model_record_at(rec)) return false;
  const std::ptrdiff_t grow = std::ptrdiff_t{rec_totlen(src)} - rec_totlen(model_record_at(rec));
  if (grow > 0 && !room_for(static_cast<std::size_t>(grow))) return false;
  return replace_record(model_record_at(rec), model_buffer, src) != 0;
}

Words words_of(const std::vector<ModelOff>& recs) {
  Words w;
  for (ModelOff r : recs) {
    const int32_t* p = model_record_at(r);
    w.insert(w.end(), p, p + rec_totlen(p));
  }
  return w;
}

ModelOff top_group_of(ModelOff rec) {
  int32_t* r = model_record_at(rec);
  for (int32_t* p = find_parent_record(r, model_buffer); p; p = find_parent_record(r, model_buffer)) {
    if (p == model_buffer) return model_offset_of(r);
    r = p;
  }
  return -1;
}

void track_change(ModelOff* tracked, ModelOff at, std::ptrdiff_t change) {
  if (tracked && *tracked > at) *tracked += change;
}

// ---- Trim groups -----------------------------------------------------------------

bool is_object_surface_record(const int32_t* rec) {
  return rec && get_record_maintype(rec) == SURFACE && get_record_listdepth(rec) == LEVEL_OBJECT;
}

ModelOff trim_group_of(ModelOff surface) {
  const ModelOff n = next_sibling(surface);
  return n >= 0 && is_node_of(model_record_at(n), INTERSET2) ? n : -1;
}

void surface_domain(const int32_t* surface, double* u, double* v) {
  int rows = 0, cols = 0;
  surface_patch_counts(surface, &rows, &cols);
  *u = cols;
  *v = rows;
}

bool is_domain_boundary_loop(const int32_t* rec) {
  return rec && rec_listtype(rec) == POLYG2 && rec_datalen(rec) == 8 &&
         word_float(rec[rec_headlen(rec)]) <= 0 && word_float(rec[rec_headlen(rec) + 1]) <= 0;
}

Words domain_boundary_loop(double u, double v) {
  const float lo = -1.0f, hu = static_cast<float>(u + 1), hv = static_cast<float>(v + 1);
  return point_list_record(POLYG2, FRAME, {lo, lo, hu, lo, hu, hv, lo, hv});
}

Words empty_node(int32_t subtype) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), NODE, subtype);
  return w;
}

void toggle_trim_inversion(ModelOff surface, ModelOff* tracked, int enable) {
  if (!enable) return;
  const ModelOff t = trim_group_of(surface);
  if (t < 0) return;
  const std::size_t before = model_used();
  const ModelOff alt = next_sibling(t);
  if (alt >= 0 && is_node_of(model_record_at(alt), INTERTMP)) {
    model_delete(t);
    set_record_subtype(model_record_at(t), INTERSET2);
    // The group the alternative was made from; never a record of another kind.
    const ModelOff behind = next_sibling(t);
    if (behind >= 0 && is_trim_record(model_record_at(behind))) model_delete(behind);
  } else {
    std::vector<int32_t*> kids = rec_children(model_record_at(t));
    if (kids.size() >= 2 && is_domain_boundary_loop(kids[1])) {
      // Two boundary loops: dropping the first gives back the group as it
      // was before it was inverted.
      model_delete(model_offset_of(is_domain_boundary_loop(kids[0]) ? kids[0] : kids[1]));
    } else {
      double u = 0, v = 0;
      surface_domain(model_record_at(surface), &u, &v);
      const Words loop = domain_boundary_loop(u, v);
      model_insert_first(t, loop.data());
    }
  }
  track_change(tracked, surface, static_cast<std::ptrdiff_t>(model_used()) - static_cast<std::ptrdiff_t>(before));
  stamp_and_reset(surface);
}

void drop_scratch_intersets(ModelOff surface, ModelOff* tracked) {
  ModelOff r = next_sibling(surface);
  if (r < 0 || !is_trim_record(model_record_at(r))) return;
  r = next_sibling(r);
  while (r >= 0 && is_trim_record(model_record_at(r))) {
    const int32_t* rec = model_record_at(r);
    if (rec_subtype(rec) == INTERTMP || get_record_name(rec)[0] == '\0') {
      const std::ptrdiff_t len = rec_totlen(rec);
      if (!model_delete(r)) return;
      track_change(tracked, r, -len);
      // The next record now stands at r.
      const int32_t* parent = find_parent_record(model_record_at(surface), model_buffer);
      if (!parent || model_record_at(r) >= rec_end(parent) || !is_trim_record(model_record_at(r))) return;
      continue;
    }
    r = next_sibling(r);
  }
}

void drop_scratch_intersets_pair(ModelOff* first, ModelOff* second) {
  drop_scratch_intersets(*first, second);
  if (second && *second > 0) drop_scratch_intersets(*second, first);
}

bool attach_intersection_trims(ModelOff surface, ModelOff* tracked, const int32_t* curves, int append) {
  if (!curves) return false;
  const std::size_t before = model_used();
  const ModelOff t = trim_group_of(surface);
  if (append && t >= 0) {
    Words src = record_words(curves);
    std::vector<int32_t*> kids = rec_children(src.data());
    for (std::size_t i = 1; i < kids.size(); ++i)
      if (!model_insert_last(t, kids[i])) return false;
  } else {
    Words group = record_words(curves);
    const char* name = "";
    if (tracked && *tracked >= 0) {
      int32_t* p = model_record_at(*tracked);
      while (p && get_record_maintype(p) != GROUP) p = p == model_buffer ? nullptr : find_parent_record(p, model_buffer);
      if (p) name = get_record_name(p);
    }
    const std::string keep = name;
    set_record_name(group.data(), keep.c_str());
    set_interset_word21(group.data(), 0);
    if (!model_insert_next(surface, group.data())) return false;
  }
  track_change(tracked, surface, static_cast<std::ptrdiff_t>(model_used()) - static_cast<std::ptrdiff_t>(before));
  return true;
}

void restore_saved_surface(const int32_t* saved, ModelOff surface, ModelOff* tracked) {
  if (!saved || !model_record_at(surface)) return;
  const std::ptrdiff_t change = std::ptrdiff_t{rec_totlen(saved)} - rec_totlen(model_record_at(surface));
  if (model_replace(surface, saved)) track_change(tracked, surface, change);
}

bool has_inner_trim_polygon(ModelOff surface) {
  const ModelOff t = trim_group_of(surface);
  if (t < 0) return false;
  std::vector<int32_t*> kids = rec_children(model_record_at(t));
  return std::any_of(kids.begin() + std::min<std::size_t>(1, kids.size()), kids.end(),
                     [](const int32_t* c) { return rec_listtype(c) == POLYG2; });
}

bool point_in_trim_loops(ModelOff surface, double v, double u) {
  if (!has_inner_trim_polygon(surface)) return false;
  return count_loops_containing_point(static_cast<float>(v), static_cast<float>(u),
                                      model_record_at(trim_group_of(surface))) != 0;
}

int decide_cut_side(ModelOff surface, const double* curve, int count, ModelOff other, const double* other_curve,
                    int orientation) {
  if (!has_inner_trim_polygon(surface) || !curve || count < 2 || !other_curve) return 0;
  const int32_t* s = model_record_at(surface);
  const int32_t* o = model_record_at(other);
  // Normal of the other surface at its curve's first point.
  double a = other_curve[0], b = other_curve[1];
  if (a < 0.11) a += 0.11;
  if (b < 0.11) b += 0.11;
  float p0[3], pa[3], pb[3];
  surface_point(o, a, b, p0);
  surface_point(o, a - 0.1, b, pa);
  surface_point(o, a, b - 0.1, pb);
  const double da[3] = {double{pa[0]} - p0[0], double{pa[1]} - p0[1], double{pa[2]} - p0[2]};
  const double db[3] = {double{pb[0]} - p0[0], double{pb[1]} - p0[1], double{pb[2]} - p0[2]};
  const double* x = orientation == 1 ? db : da;
  const double* y = orientation == 1 ? da : db;
  double n[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (nl > 0)
    for (double& c : n) c /= nl;

  // A pair of neighbouring curve points (6 doubles a point, u and v first).
  auto pt = [&](int k, int c) { return curve[6 * k + c]; };
  int k = count > 2 ? 1 : 0;
  for (; k + 1 < count; ++k) {
    const double d = std::hypot(pt(k + 1, 0) - pt(k, 0), pt(k + 1, 1) - pt(k, 1));
    if (d > 1e-6 && d < 1) break;
  }
  if (k + 1 >= count) k = count - 2;
  const double mu = (pt(k, 0) + pt(k + 1, 0)) / 2, mv = (pt(k, 1) + pt(k + 1, 1)) / 2;
  double tu = pt(k + 1, 0) - pt(k, 0), tv = pt(k + 1, 1) - pt(k, 1);
  const double tl = std::hypot(tu, tv);
  if (tl > 0) tu /= tl, tv /= tl;
  double du = 0, dv = 0;
  surface_domain(s, &du, &dv);
  const int32_t* group = model_record_at(trim_group_of(surface));
  double off = 0.1;
  bool found = false;
  double inner[2] = {0, 0};
  for (int tries = 0; tries < 20 && !found; ++tries) {
    const double s1[2] = {mu - tv * off, mv + tu * off}, s2[2] = {mu + tv * off, mv - tu * off};
    auto outside = [&](const double* q) { return q[0] < 0 || q[1] < 0 || q[0] > du || q[1] > dv; };
    int c1 = 0, c2 = 0;
    if (!outside(s1) && !outside(s2)) {
      c1 = count_loops_containing_point(static_cast<float>(s1[1]), static_cast<float>(s1[0]), group);
      c2 = count_loops_containing_point(static_cast<float>(s2[1]), static_cast<float>(s2[0]), group);
    }
    if (c1 == c2) {
      off /= 2;
      continue;
    }
    const double* q = c2 != 0 ? s2 : s1;
    inner[0] = q[0];
    inner[1] = q[1];
    found = true;
  }
  if (!found) {
    SetStatusText(GetLangTextOr(kStrTroubleDecidingCut, "Trouble deciding cut part of surface").c_str());
    return 0;
  }
  float pi[3], pc[3];
  surface_point(s, inner[0], inner[1], pi);
  surface_point(s, pt(k + 1, 0), pt(k + 1, 1), pc);
  double dir[3] = {double{pi[0]} - pc[0], double{pi[1]} - pc[1], double{pi[2]} - pc[2]};
  const double dl = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (dl > 0)
    for (double& c : dir) c /= dl;
  return dir[0] * n[0] + dir[1] * n[1] + dir[2] * n[2] < 0 ? 1 : 0;
}

Words save_trim_groups(ModelOff surface) {
  ModelOff r = next_sibling(surface);
  if (r < 0 || !is_trim_record(model_record_at(r))) return {};
  Words saved = empty_node(GROUP);
  bool any = false;
  for (; r >= 0 && is_trim_record(model_record_at(r)); r = next_sibling(r)) {
    const int32_t* rec = model_record_at(r);
    if (rec_subtype(rec) != INTERSET2) continue;
    saved.insert(saved.end(), rec, rec + rec_totlen(rec));
    saved[W_DATALEN] += rec_totlen(rec);
    any = true;
  }
  return any ? saved : Words{};
}

void restore_trim_groups(ModelOff surface, ModelOff* tracked, const Words& saved) {
  for (ModelOff r = next_sibling(surface); r >= 0 && is_trim_record(model_record_at(r)); r = next_sibling(surface)) {
    const std::ptrdiff_t len = rec_totlen(model_record_at(r));
    if (!model_delete(r)) break;
    track_change(tracked, r, -len);
  }
  if (saved.empty()) return;
  Words copy = saved;
  std::vector<int32_t*> kids = rec_children(copy.data());
  ModelOff after = surface;
  for (const int32_t* k : kids) {
    ModelOff at = -1;
    if (!model_insert_next(after, k, &at)) break;
    track_change(tracked, after, rec_totlen(k));
    after = at;
  }
}

void report_kernel_error(int code) {
  switch (code) {
    case 1: case 8: case 9: case 10: case 16: show_message(kMsgKernelNoSolution); break;
    case 2: show_message(kMsgKernelMemory); break;
    default: show_message(kMsgKernelFailed); break;
  }
}

int fix_trim_loop_ends(int32_t* loop, const int32_t* surface) {
  const int n = rec_datalen(loop) / 2;
  if (n < 4) return 0;
  // 1. Joints made tangent-continuous.
  for (int k = 4; k + 4 <= n && k + 2 <= n; k += 4) {
    project_point(loop, k - 1, k, k + 2);
    copy_point(loop, k, k + 1);
    if (points_within(loop, k, k - 1, 1e-6) || points_within(loop, k, k + 2, 1e-6))
      set_status_message(kMsgTrimTangentMoved);
  }
  // 2. A closed loop.
  if (points_within(loop, 1, n, 0.001)) {
    project_point(loop, 2, 1, n - 1);
    copy_point(loop, 1, n);
    return 1;
  }
  // 3. Ends on the seam of a closed surface.
  double du = 0, dv = 0;
  surface_domain(surface, &du, &dv);
  const bool cu = surface_closed_u(surface), cv = surface_closed_v(surface);
  auto well_inside_u = [&](int k) { return pget(loop, k, 0) > 0.1 && pget(loop, k, 0) < du - 0.1; };
  auto well_inside_v = [&](int k) { return pget(loop, k, 1) > 0.1 && pget(loop, k, 1) < dv - 0.1; };
  const bool fix_u = cu && !(well_inside_u(1) || well_inside_u(n));
  const bool fix_v = cv && !(well_inside_v(1) || well_inside_v(n));
  if (!fix_u && !fix_v) return 0;
  // 4. Ends onto the edges.
  for (int k : {1, n})
    if (!on_some_edge(pget(loop, k, 0), pget(loop, k, 1), du, dv)) set_status_message(kMsgTrimEndMoved);
  const int e1 = snap_to_edge(loop, 1, du, dv);
  const int en = snap_to_edge(loop, n, du, dv);
  // 5. Across the seam.
  const bool across_u = (e1 == 1 && en == 3) || (e1 == 3 && en == 1);
  const bool across_v = (e1 == 2 && en == 4) || (e1 == 4 && en == 2);
  if (!across_u && !across_v) return 1;
  const int keep = across_u ? 1 : 0;   // the coordinate averaged
  const int along = across_u ? 0 : 1;  // the coordinate kept by point 2
  const float old1 = pget(loop, 1, keep);
  const float mean = (pget(loop, 1, keep) + pget(loop, n, keep)) / 2;
  pset(loop, 1, keep, mean);
  pset(loop, n, keep, mean);
  const double shift = across_u ? (e1 == 1 ? -du : du) : (e1 == 2 ? -dv : dv);
  float o[2] = {pget(loop, 1, 0), pget(loop, 1, 1)};
  float t[2] = {pget(loop, n - 1, 0), pget(loop, n - 1, 1)};
  t[along] = static_cast<float>(t[along] + shift);
  float p2[2] = {pget(loop, 2, 0), pget(loop, 2, 1)};
  const float before[2] = {p2[0], p2[1]};
  constrain_point_on_line(p2, o, t, across_u ? 2 : 1);
  pset(loop, 2, 0, p2[0]);
  pset(loop, 2, 1, p2[1]);
  if (old1 != mean) set_status_message(kMsgTrimEndMoved);
  if (before[0] != p2[0] || before[1] != p2[1]) set_status_message(kMsgTrimTangentMoved);
  return 1;
}

int trim_loops_to_blend_arrays(ModelOff surface, int which) {
  const ModelOff t = trim_group_of(surface);
  if (t < 0) return 0;
  BlendBoundaryBlock& block = g_context.blend[which == 1 ? 0 : 1];
  int taken = 0;
  std::vector<int32_t*> kids = rec_children(model_record_at(t));
  for (int32_t* child : kids) {
    if (get_record_curve_form(child) == LINEAR) continue;
    if (taken == 2) return show_message(kMsgTooManyBlendLoops);
    set_record_word7_flag(child, 1);
    if (taken == 0) {
      block.segment_count = 0;
      block.offsets[0] = 0;
    }
    Words loop;
    if (get_record_curve_form(child) == BSPLINE) {
      const int pts = rec_datalen(child) / 2;
      loop.assign(static_cast<std::size_t>(rec_headlen(child) + 8 * std::max(pts - 3, 0)) + 8, 0);
      if (!bspline_curve_to_bezier_2d(child, loop.data())) continue;
      loop.resize(static_cast<std::size_t>(rec_totlen(loop.data())));
    } else {
      loop = record_words(child);
    }
    if (fix_trim_loop_ends(loop.data(), model_record_at(surface))) g_context.adjusted_loop_ends = 1;
    const int c = rec_datalen(loop.data());
    block.segment_count += c / 8;
    const int even = c & ~1;
    const int start = block.offsets[taken];
    if (start + even > kBlendBlockValues) return show_message(kMsgTooManyBlendLoops);
    for (int i = 0; i < even; ++i) block.values[start + i] = word_float(loop[static_cast<std::size_t>(rec_headlen(loop.data()) + i)]);
    block.offsets[taken + 1] = start + even;
    block.loop_count = ++taken;
  }
  return taken;
}

bool combine_trim_pair(ModelOff surface, ModelOff* tracked) {
  bool ok = true;
  const ModelOff t1 = trim_group_of(surface);
  const ModelOff t2 = t1 >= 0 ? next_sibling(t1) : -1;
  if (t1 >= 0 && t2 >= 0 && is_node_of(model_record_at(t2), INTERSET2)) {
    const Words a = record_words(model_record_at(t1)), b = record_words(model_record_at(t2));
    const Words s = record_words(model_record_at(surface));
    // The first set without its first child.
    Words a_rest(a.begin(), a.begin() + rec_headlen(a.data()));
    a_rest[W_DATALEN] = 0;
    bool first = true;
    rec_for_each_child(a.data(), [&](const int32_t* c) {
      if (!first) {
        a_rest.insert(a_rest.end(), c, c + rec_totlen(c));
        a_rest[W_DATALEN] += rec_totlen(c);
      }
      first = false;
      return true;
    });
    Words combined, alternative;
    intersect_trim_regions(s.data(), b.data(), a.data(), &combined);
    intersect_trim_regions(s.data(), b.data(), a_rest.data(), &alternative);
    set_record_subtype(alternative.data(), INTERTMP);
    for (Words* w : {&combined, &alternative}) {
      set_record_name(w->data(), "");
      set_interset_word21(w->data(), 0);
    }
    const std::size_t before = model_used();
    ModelOff at = -1;
    ok = model_insert_next(surface, combined.data(), &at) && model_insert_next(at, alternative.data());
    track_change(tracked, surface, static_cast<std::ptrdiff_t>(model_used()) - static_cast<std::ptrdiff_t>(before));
  }
  stamp_and_reset(surface);
  return ok;
}

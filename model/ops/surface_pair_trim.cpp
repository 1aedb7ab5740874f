#include "model/ops/surface_pair_trim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/entity.h"
#include "core/finders.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/msgout.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "core/visible_surfaces.h"
#include "curves/curve_join.h"
#include "curves/grid_surface_eval.h"
#include "curves/surface_marks.h"
#include "formats/trim_loops.h"
#include "model/entity_kinds.h"
#include "model/ops/surface_blends.h"
#include "model/ops/surface_trim_dialogs.h"
#include "model/ops/trim_groups.h"
#include "surfaces/kernel/blend_core.h"
#include "surfaces/kernel/center_curve.h"
#include "surfaces/kernel/curve_match.h"
#include "surfaces/kernel/pab_blend.h"
#include "surfaces/kernel/intersection.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/vrb_blend.h"
#include "surfaces/kernel_bridge.h"
#include "surfaces/result_curve_records.h"
#include "surfaces/section_placement.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_domain_clip.h"

namespace {

constexpr int kIdsNotASurface = 40067;
constexpr const char* kNotASurface = "Please select a surface model.";
constexpr const char* kSurfacesEqual = "The surfaces are equal.";       // IDS_SURFACES_EQUAL
constexpr const char* kNoSurface = "No surface found.";                 // IDS_NO_SURFACE
constexpr const char* kNoPart = "No such shell found.";                 // IDS_NO_PART
constexpr const char* kNoIntersection = "No intersection";              // IDS_NO_INTERSECTION
constexpr int32_t kMsgNoClosedTrim = 3714;

void warn_not_a_surface() { MsgBoxWarn(GetLangTextOr(kIdsNotASurface, kNotASurface).c_str()); }

void end_temp_curves() {
  if (surface_trim_view_hooks().temp_curve_set_clear) surface_trim_view_hooks().temp_curve_set_clear();
}
void tree_refresh(ModelOff rec) {
  if (surface_trim_view_hooks().changes_to_model_tree && model_record_at(rec))
    surface_trim_view_hooks().changes_to_model_tree(model_record_at(rec));
}
int set_single_coloured(int on) {
  return surface_trim_view_hooks().set_single_colored_objects ? surface_trim_view_hooks().set_single_colored_objects(on)
                                                              : 0;
}
void mark_changed(ModelOff rec) {
  int32_t* p = model_record_at(rec);
  if (p) mark_surfaces_changed(&p);
}

// Puts a B-spline surface into Bezier form in the model; the other offset
// follows. False when it could not be converted.
bool to_bezier(ModelOff surface, ModelOff* other) {
  if (get_record_curve_form(model_record_at(surface)) != BSPLINE) return true;
  RecordBuffer out;
  bool ok = bspline_surface_to_bezier(model_record_at(surface), &out, 0) != 0;
  if (ok) {
    const Words bez = record_words(out.root);
    const std::ptrdiff_t change = std::ptrdiff_t{rec_totlen(bez.data())} - rec_totlen(model_record_at(surface));
    ok = model_replace(surface, bez.data());
    if (ok) track_change(other, surface, change);
  }
  free_record_buffer(&out);
  return ok;
}

// The surface's trim group snapped to its domain when it lies inside it.
void snap_trim_group(ModelOff surface, ModelOff* other) {
  const ModelOff t = trim_group_of(surface);
  if (t < 0) return;
  float box[4];
  if (!get_record_bbox2d(model_record_at(t), box) || !(box[0] > -1e-6f)) return;
  double d = 0, e = 0;
  surface_domain(model_record_at(surface), &d, &e);
  std::vector<TrimLoop> loops;
  Words rest;
  rec_for_each_child(model_record_at(t), [&](const int32_t* c) {
    if (rec_listtype(c) == POLYG2)
      loops.push_back(trim_loop_of_record(c));
    else
      rest.insert(rest.end(), c, c + rec_totlen(c));
    return true;
  });
  snap_trim_loops_to_domain(&loops, d, e);
  const int32_t* g = model_record_at(t);
  Words out(g, g + rec_headlen(g));
  out[W_DATALEN] = 0;
  append_loop_records(out, loops);
  out.insert(out.end(), rest.begin(), rest.end());
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(g);
  const std::ptrdiff_t change = std::ptrdiff_t{rec_totlen(out.data())} - rec_totlen(model_record_at(t));
  if (model_replace(t, out.data())) track_change(other, t, change);
}

// The kernel's result as a trim group (side 1 or 2) or 3D curves (side 3).
Words result_group(KernelResultList* list, int side, int option) {
  RecordBuffer b;
  Words out;
  if (result_curves_to_model(list, side, &b, option) && b.root) out = record_words(b.root);
  free_record_buffer(&b);
  return out;
}

// The next shown surface after `after` (-1: from the start) that is not
// `skip`; -1 when none.
ModelOff next_partner(ModelOff after, ModelOff skip) {
  const int32_t* from = after < 0 ? model_buffer : model_record_at(after);
  const int32_t* excluded = skip < 0 ? nullptr : model_record_at(skip);
  int32_t* s = next_visible_surface(from, excluded, model_buffer);
  while (s && !is_object_surface_record(s)) s = next_visible_surface(s, excluded, model_buffer);
  return s ? model_offset_of(s) : -1;
}

struct Highlight {
  int single = 0;
  float colour[2][3] = {};
};

Highlight highlight_pair(ModelOff first, ModelOff second, bool single_coloured = true) {
  Highlight h;
  h.single = set_single_coloured(0);
  entity_get_color(model_record_at(first), h.colour[0]);
  entity_get_color(model_record_at(second), h.colour[1]);
  const SurfaceTrimContext& ctx = surface_trim_context();
  entity_set_color(model_record_at(first), ctx.highlight[0]);
  entity_set_color(model_record_at(second), ctx.highlight[1]);
  if (single_coloured) set_single_coloured(1);
  for (ModelOff s : {first, second}) {
    stamp_record_modified(model_record_at(s), 9999);
    free_entity_display_lists(model_record_at(s));
    tree_refresh(s);
  }
  if (surface_trim_view_hooks().draw_entity_immediate)
    surface_trim_view_hooks().draw_entity_immediate(model_record_at(first), ctx.highlight[0]);
  return h;
}

void unhighlight_pair(const Highlight& h, ModelOff first, ModelOff second) {
  entity_set_color(model_record_at(first), h.colour[0]);
  entity_set_color(model_record_at(second), h.colour[1]);
  set_single_coloured(h.single);
}

// The operation's state while it runs.
struct Run {
  ModelOff first = -1;
  ModelOff second = -1;
  double tol = 0;
  KernelNet k1, k2;
  KernelResultList result;
  int error = 0;

  ~Run() { free_result_curves(&result); }

  // The intersection with the tolerance refinement; false when the second
  // surface could not be converted.
  bool intersect() {
    if (!to_bezier(second, &first)) return false;
    if (!k2.make(model_record_at(second))) return false;
    snap_trim_group(first, &second);
    snap_trim_group(second, &first);
    error = intersect_with_refinement(&k1.net, &k2.net, &tol, &result);
    return true;
  }
};

// Finds the second surface of a mode other than "mul"; -1 after the warning.
ModelOff pick_second_surface() {
  SurfaceTrimViewHooks& v = surface_trim_view_hooks();
  int x = 0, y = 0;
  // Without hooks of their own, the view's pick and surface pick.
  const int picked = v.pick_point ? v.pick_point(&x, &y) : view_pick_point(&x, &y, 0);
  if (picked >= 1 && picked <= 3) {
    int32_t* s = v.pick_surface_at ? v.pick_surface_at(x, y)
                                   : pick_surface_at(x, y, 1, nullptr, nullptr);
    if (!s) {
      MsgBoxWarn(kNoSurface);
      return -1;
    }
    if (get_record_maintype(s) != SURFACE) {
      warn_not_a_surface();
      return -1;
    }
    return model_offset_of(s);
  }
  std::string name;
  int number = 0;
  if (!ask_surface_by_name(&name, &number)) return -1;
  // The shell of that name, else an object of that name in any shell.
  int32_t* obj = nullptr;
  if (!find_child_by_name(&obj, model_buffer, name.c_str())) {
    obj = nullptr;
    rec_for_each_child(model_buffer, [&](int32_t* g) { return !find_child_by_name(&obj, g, name.c_str()); });
  }
  if (!obj) {
    MsgBoxWarn(kNoPart);
    return -1;
  }
  int32_t* s = obj;
  if (!find_first_in_group(&s, model_buffer, SURFACE)) {
    MsgBoxWarn(kNoSurface);
    return -1;
  }
  for (int i = 1; i < number; ++i)
    if (!find_next_of_type(&s, model_buffer, SURFACE)) break;
  return model_offset_of(s);
}

// The intersection of the pair; false with *result what the operation
// answers when it ends here (no curve: the first surface, a failure: null).
bool intersect_or_end(Run& run, int32_t** result) {
  ModelOff first = run.first;
  *result = nullptr;
  if (!run.intersect()) {
    mark_changed(first);
    end_temp_curves();
    return false;
  }
  if (!run.result.first) {
    SetStatusText(kNoIntersection);
    end_temp_curves();
    mark_changed(first);
    *result = model_record_at(first);
    return false;
  }
  if (run.error != 0) {
    report_kernel_error(run.error);
    tree_refresh(first);
    end_temp_curves();
    mark_changed(first);
    return false;
  }
  return true;
}

// The intersection's trims attached to both surfaces and merged; whether
// each then holds an inner trim polygon.
void attach_pair_trims(Run& run, bool* inner1, bool* inner2) {
  ModelOff& first = run.first;
  ModelOff& second = run.second;
  const int option = surface_trim_context().combine.second;
  const Words g1 = result_group(&run.result, 1, option);
  bool ok = !g1.empty() && attach_intersection_trims(first, &second, g1.data(), 0) && combine_trim_pair(first, &second);
  const Words g2 = result_group(&run.result, 2, option);
  ok = ok && !g2.empty() && attach_intersection_trims(second, &first, g2.data(), 0) &&
       combine_trim_pair(second, &first);
  *inner1 = ok && has_inner_trim_polygon(first);
  *inner2 = ok && has_inner_trim_polygon(second);
}

// Cancel of the sides' question: both surfaces' trims as they were.
void cancel_pair(Run& run, const Words& saved1, const Words& saved2, const Highlight& h) {
  ModelOff& first = run.first;
  ModelOff& second = run.second;
  restore_trim_groups(first, &second, saved1);
  restore_trim_groups(second, &first, saved2);
  for (ModelOff s : {first, second}) stamp_record_modified(model_record_at(s), 9999);
  unhighlight_pair(h, first, second);
  mark_changed(first);
  tree_refresh(first);
  tree_refresh(second);
  end_temp_curves();
}

int32_t* trim_pair(Run& run) {
  ModelOff& first = run.first;
  ModelOff& second = run.second;
  int32_t* early = nullptr;
  if (!intersect_or_end(run, &early)) return early;
  const Words saved1 = save_trim_groups(first);
  const Words saved2 = save_trim_groups(second);
  bool inner1 = false, inner2 = false;
  attach_pair_trims(run, &inner1, &inner2);

  const Highlight h = highlight_pair(first, second);
  int a1 = inner1 ? 0 : -1, a2 = inner2 ? 0 : -1;
  const bool asked = (inner1 || inner2) && ask_trim_sides(&a1, -1, &a2, -1) != 0;
  if (!asked) {
    if (!inner1 && !inner2) message_hook_a(kMsgNoClosedTrim);
    cancel_pair(run, saved1, saved2, h);
    return nullptr;
  }
  a1 = std::max(a1, 0);
  a2 = std::max(a2, 0);
  unhighlight_pair(h, first, second);
  toggle_trim_inversion(first, &second, a1);
  toggle_trim_inversion(second, &first, a2);
  drop_scratch_intersets_pair(&first, &second);
  end_temp_curves();
  return model_record_at(first);
}

// The TMPSET placeholder after the first surface's trim records.
ModelOff placeholder_of(ModelOff first) {
  for (ModelOff r = next_sibling(first); r >= 0; r = next_sibling(r))
    if (rec_listtype(model_record_at(r)) == NODE && rec_subtype(model_record_at(r)) == TMPSET) return r;
  return -1;
}

void delete_placeholder(Run& run) {
  const ModelOff p = placeholder_of(run.first);
  if (p < 0) return;
  const std::ptrdiff_t len = rec_totlen(model_record_at(p));
  if (model_delete(p)) track_change(&run.second, p, -len);
}

int32_t* trim_all(Run& run) {
  ModelOff& first = run.first;
  ModelOff& other = run.second;
  SurfaceTrimContext& ctx = surface_trim_context();
  int keep = 1, type = 1;
  if (!ask_trim_all_options(&keep, &type)) {
    delete_placeholder(run);
    mark_changed(first);
    end_temp_curves();
    return nullptr;
  }
  progress_stop_flag = 0;
  const bool separate = type == 2;
  while (other >= 0) {
    if (!run.intersect()) {
      delete_placeholder(run);
      mark_changed(first);
      end_temp_curves();
      return nullptr;
    }
    if (run.result.first && run.error == 0) {
      int& force = ctx.combine.force_closed_intersections;
      const int user_force = force;
      force = separate ? 1 : 0;
      const Words g1 = result_group(&run.result, 1, 0);
      force = user_force;
      if (!g1.empty()) attach_intersection_trims(first, &other, g1.data(), 0);
      if (separate) force = 1;
      const Words g2 = result_group(&run.result, 2, 0);
      force = user_force;
      if (!g2.empty()) attach_intersection_trims(other, &first, g2.data(), 0);
      const KernelResultCurve* c = run.result.first;
      const int answer = decide_cut_side(other, c->uv[1].data(), c->count, first, c->uv[0].data(), keep);
      const int saved_merge = ctx.merge_for_all;
      ctx.merge_for_all = 1;
      force = separate ? 1 : 0;
      combine_trim_pair(first, &other);
      ctx.merge_for_all = saved_merge;
      force = user_force;
      toggle_trim_inversion(other, &first, answer);
      if (separate) {
        force = 1;
        combine_trim_pair(other, &first);
        force = user_force;
      }
      drop_scratch_intersets_pair(&first, &other);
      const ModelOff t = trim_group_of(first);
      if (t >= 0) {
        for (ModelOff r = next_sibling(t); r >= 0 && rec_listtype(model_record_at(r)) == NODE &&
                                           rec_subtype(model_record_at(r)) == INTERSET2;
             r = next_sibling(t)) {
          const std::ptrdiff_t len = rec_totlen(model_record_at(r));
          if (!model_delete(r)) break;
          track_change(&other, r, -len);
        }
        set_record_name(model_record_at(t), "multiple");
        set_interset_word21(model_record_at(t), 0);
      }
    }
    run.k2.release();
    free_result_curves(&run.result);
    other = next_partner(other, first);
    // Room ahead for the next surface's trims (offsets survive a move); where
    // growth is refused, each insert checks its own room.
    if (other >= 0 && static_cast<std::size_t>(rec_totlen(model_buffer)) > model_buffer_capacity / 2)
      model_buffer_room(2 * model_buffer_capacity);
  }
  const ModelOff t = trim_group_of(first);
  if (t >= 0 && !separate) join_open_curves(model_record_at(t), model_buffer);
  clip_trim_children(first, 0, true);
  delete_placeholder(run);
  stamp_record_modified(model_record_at(first), 9999);
  free_entity_display_lists(model_record_at(first));
  if (!separate) {
    const int single = set_single_coloured(1);
    free_entity_display_lists(model_record_at(first));
    float colour[3];
    entity_get_color(model_record_at(first), colour);
    entity_set_color(model_record_at(first), ctx.highlight[0]);
    tree_refresh(first);
    int side = 0;
    ask_keep_side(&side);
    entity_set_color(model_record_at(first), colour);
    set_single_coloured(single);
    toggle_trim_inversion(first, nullptr, side);
    if (side == 1) tree_refresh(first);
  }
  combine_trim_pair(first, nullptr);
  drop_scratch_intersets(first, nullptr);
  end_temp_curves();
  mark_changed(first);
  return model_record_at(first);
}


// ---- Rolling-ball blend --------------------------------------------------

constexpr int32_t kBlendColour = 97;

// The blend surface of a kernel net put behind the surface and the trim and
// curve-set records that follow it; the tracked offset follows. False when
// no record could be made or the model could not grow.
bool insert_blend_surface(const PatchNet& net, ModelOff surface, ModelOff* tracked, bool past_curve_sets = false,
                          bool coloured = true) {
  int32_t* rec = nullptr;
  if (!fix_blend_gap(&net, &rec) || !rec) return false;
  if (coloured) {
    set_record_word20(rec, kBlendColour);
    entity_set_color_index(kBlendColour, rec);
  }
  ModelOff at = surface;
  const auto behind = [&](ModelOff n) {
    const int32_t m = get_record_maintype(model_record_at(n));
    return m == LINESET || (past_curve_sets && m == CURVESET);
  };
  for (ModelOff n = next_sibling(at); n >= 0 && behind(n); n = next_sibling(at)) at = n;
  const std::ptrdiff_t len = rec_totlen(rec);
  const bool ok = model_insert_next(at, rec);
  free_words(rec);
  if (!ok) return false;
  track_change(tracked, at, len);
  // Every record behind it moved: the views forget what they drew where.
  free_entity_display_lists(model_buffer);
  return true;
}

// The trim group of the blend's contact curve on one surface (side 1 or 2).
Words blend_trim_group(KernelResultCurve* contact, PatchNet* a, PatchNet* b, int side) {
  KernelResultList one;
  one.surface1 = a;
  one.surface2 = b;
  one.first = contact;
  const Words g = result_group(&one, side, surface_trim_context().combine.second);
  one.first = nullptr;  // the contact curve stays the caller's
  return g;
}

// The section number asked with the curves labelled; false on Cancel.
bool ask_section(const KernelResultList& curves, ModelOff first, ModelOff second, int count, int* number) {
  const float white[3] = {1, 1, 1};
  display_string_begin(white);
  int k = 1;
  for (const KernelResultCurve* c = curves.first; c; c = c->next, ++k) {
    if (c->count < 1) continue;
    char label[16];
    std::snprintf(label, sizeof label, " %d", k);
    display_string_draw(c->point(0), label);
  }
  display_string_end();
  tree_refresh(first);
  tree_refresh(second);
  for (;;) {
    if (!ask_intersection_number(number)) {
      display_string_free();
      return false;
    }
    const char* refused = section_number_refusal(*number, count);
    if (!refused) break;
    MsgBoxWarn(refused);
  }
  display_string_free();
  return true;
}

KernelResultCurve* curve_number(const KernelResultList& list, int number) {
  KernelResultCurve* c = list.first;
  for (int k = 1; c && k < number; ++k) c = c->next;
  return c;
}

// ---- Variable-radius blend -------------------------------------------------

constexpr int kRadiusSteps = 8;  // polyline points a curve segment
constexpr float kRadiusColour[3] = {0.7f, 0.3f, 0.3f};
constexpr int kRadiusCurveColour = 11;

void redraw_views() {
  if (surface_trim_view_hooks().redraw_all_views) surface_trim_view_hooks().redraw_all_views("vrb");
}

// The modal pick in the view: 1 left, 3 right, 5 key, 0 cancelled.
int pick_in_view(int* x, int* y) {
  SurfaceTrimViewHooks& v = surface_trim_view_hooks();
  return v.pick_point ? v.pick_point(x, y) : view_pick_point(x, y, 0);
}

// The curve's fitted chain on the first surface as 3D points, kRadiusSteps a
// segment: point k lies at curve parameter k / kRadiusSteps.
std::vector<float> radius_polyline(const KernelResultCurve& c, const int32_t* surface) {
  const std::vector<double>& q = c.fit[0].points;
  const int n = c.fit[0].segments();
  std::vector<float> out;
  out.reserve(3 * static_cast<std::size_t>(kRadiusSteps * n + 1));
  for (int j = 0; j <= kRadiusSteps * n; ++j) {
    const int seg = std::min(j / kRadiusSteps, n - 1);
    const double t = static_cast<double>(j - kRadiusSteps * seg) / kRadiusSteps, s = 1 - t;
    const double w[4] = {s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t};
    double uv[2] = {0, 0};
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 2; ++k) uv[k] += w[i] * q[8 * static_cast<std::size_t>(seg) + 2 * i + k];
    float p[3];
    eval_surface_point_tabled(surface, static_cast<float>(uv[1]), static_cast<float>(uv[0]), p);
    out.insert(out.end(), p, p + 3);
  }
  return out;
}

Words polyline_record(const std::vector<float>& points) {
  Words r(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)));
  init_record(r.data(), POLYL3, PDATA);
  for (float f : points) r.push_back(float_word(f));
  set_record_datalen(r.data(), static_cast<int32_t>(points.size()));
  return r;
}

// The labels " %.3f" of the accepted radii at their points of the polyline.
void show_radius_labels(const std::vector<RadiusPair>& picked, const std::vector<float>& line) {
  display_string_free();
  display_string_begin(kRadiusColour);
  const std::size_t count = line.size() / 3;
  for (const RadiusPair& p : picked) {
    const std::size_t k = std::min(static_cast<std::size_t>(std::lround(p.t * kRadiusSteps)), count - 1);
    const double at[3] = {line[3 * k], line[3 * k + 1], line[3 * k + 2]};
    char label[32];
    std::snprintf(label, sizeof label, " %.3f", p.r);
    display_string_draw(at, label);
  }
  display_string_end();
}

// The chosen curve shown while the radii are picked: a curve set of the
// polyline behind the first surface's trim records, in the temporary curve
// set; taken out again when this ends. The second surface's offset follows.
class ShownRadiusCurve {
 public:
  ShownRadiusCurve(const std::vector<float>& line, ModelOff first, ModelOff* second) : second_(second) {
    Words curve = polyline_record(line);
    entity_set_color_index(kRadiusCurveColour, curve.data());
    Words set = empty_node(TMPSET);
    set.insert(set.end(), curve.begin(), curve.end());
    set[W_DATALEN] = static_cast<int32_t>(curve.size());
    ModelOff after = first;
    for (ModelOff n = next_sibling(after); n >= 0 && get_record_maintype(model_record_at(n)) == LINESET;
         n = next_sibling(after))
      after = n;
    if (!model_insert_next(after, set.data(), &at_)) {
      at_ = -1;
      return;
    }
    track_change(second_, after, static_cast<std::ptrdiff_t>(set.size()));
    add_temp_curve(first_child(model_record_at(at_)));
  }
  ~ShownRadiusCurve() {
    end_temp_curves();
    if (at_ < 0) return;
    const std::ptrdiff_t len = rec_totlen(model_record_at(at_));
    if (model_delete(at_)) track_change(second_, at_, -len);
    free_entity_display_lists(model_buffer);
  }
  ShownRadiusCurve(const ShownRadiusCurve&) = delete;
  ShownRadiusCurve& operator=(const ShownRadiusCurve&) = delete;

 private:
  static int32_t* first_child(int32_t* list) {
    int32_t* c = nullptr;
    rec_for_each_child(list, [&](int32_t* k) {
      c = k;
      return false;
    });
    return c;
  }
  static void add_temp_curve(const int32_t* curve) {
    if (curve && surface_trim_view_hooks().add_temp_curve) surface_trim_view_hooks().add_temp_curve(curve);
  }
  ModelOff* second_;
  ModelOff at_ = -1;
};

void show_curve_marks(const std::vector<float>& line, const std::vector<float>& marks) {
  if (surface_trim_view_hooks().show_curve_marks)
    surface_trim_view_hooks().show_curve_marks(line.data(), line.size() / 3, marks.data(), marks.size() / 3);
}

void clear_radius_display() {
  marker_points_clear();
  display_string_free();
  show_curve_marks({}, {});
}

// The radius table picked along the curve: points clicked in the view, a
// radius asked for each until one is marked the last. Empty when the user
// abandoned it (a right click) or accepted no point.
std::vector<RadiusPair> pick_radius_table(const KernelResultCurve& c, ModelOff first, ModelOff* second) {
  tree_refresh(first);
  tree_refresh(*second);
  const double n = c.fit[0].segments();
  if (n < 1) return {};
  const std::vector<float> line = radius_polyline(c, model_record_at(first));
  const std::size_t count = line.size() / 3;
  std::vector<int> pixels(2 * count);
  for (std::size_t k = 0; k < count; ++k) project_point_to_window(&line[3 * k], &pixels[2 * k]);
  const ShownRadiusCurve shown(line, first, second);
  redraw_views();
  std::vector<float> marks;
  show_curve_marks(line, marks);
  std::vector<RadiusPair> picked;
  double radius = 1.0;
  for (;;) {
    if (!radius_table_has_room(picked)) break;
    int x = 0, y = 0;
    const int code = pick_in_view(&x, &y);
    if (code == 3 || code == 0) {
      clear_radius_display();
      return {};
    }
    if (code != 1) continue;
    const std::size_t k = nearest_window_point(pixels, x, y);
    const double t = std::clamp(static_cast<double>(k) / kRadiusSteps, 0.0, n);
    int last = 0;
    double r = radius;
    if (!ask_variable_radius(&r, &last)) continue;
    if (!(r > 0)) {
      if (!last) MsgBoxWarn(kIllegalRadius);
      radius = 1.0;
    } else {
      picked.push_back(RadiusPair{t, r});
      marker_point_add(&line[3 * k]);
      marks.insert(marks.end(), &line[3 * k], &line[3 * k] + 3);
      show_radius_labels(picked, line);
      radius = r;
    }
    if (last) break;
    redraw_views();
    show_curve_marks(line, marks);
  }
  clear_radius_display();
  return finish_radius_table(std::move(picked), n, c.closed == 1);
}

// The variable-radius blend along the curve; 0 made, a kernel error code,
// or -1 when no radius table was picked.
int vrb_blend(Run& run, KernelResultCurve* c, int sign1, int sign2, KernelResultCurve* contact, PatchNet* net) {
  const std::vector<RadiusPair> table = pick_radius_table(*c, run.first, &run.second);
  if (table.empty()) return -1;
  std::vector<double> t, r;
  for (const RadiusPair& p : table) {
    t.push_back(p.t);
    r.push_back(p.r);
  }
  VrbBlendRequest q;
  q.base = c;
  q.result = contact;
  q.reserved = 1;
  q.mode = 0;
  q.count = static_cast<int>(table.size());
  q.positions = t.data();
  q.radii = r.data();
  q.tolerance = std::min(0.001, run.tol);
  q.eps = 1e-5;
  q.net = net;
  return vrb_blend_driver(&run.k1.net, sign1, &run.k2.net, sign2, q);
}

int32_t* blend_pair(Run& run, bool variable) {
  ModelOff& first = run.first;
  ModelOff& second = run.second;
  int32_t* early = nullptr;
  if (!intersect_or_end(run, &early)) return early;
  const Words saved1 = save_trim_groups(first);
  const Words saved2 = save_trim_groups(second);
  bool inner1 = false, inner2 = false;
  attach_pair_trims(run, &inner1, &inner2);
  const int count = run.result.count();

  const Highlight h = highlight_pair(first, second, inner1 && inner2);
  const bool both = inner1 && inner2;
  int side1 = both ? 0 : -1, side2 = both ? 0 : -1;
  int blend1 = both ? -1 : 0, blend2 = both ? -1 : 0;
  int all = count > 1 ? 1 : -1;
  // The variable radius is asked point by point: its page stays hidden.
  double radius = variable ? -9999.9 : 1.0;
  if (!ask_rolling_ball_blend(&side1, &blend1, &side2, &blend2, &radius, &all)) {
    cancel_pair(run, saved1, saved2, h);
    return nullptr;
  }
  side1 = std::max(side1, 0);
  side2 = std::max(side2, 0);
  all = std::max(all, 0);
  ++blend1;
  ++blend2;
  unhighlight_pair(h, first, second);
  toggle_trim_inversion(first, &second, side1);
  toggle_trim_inversion(second, &first, side2);
  drop_scratch_intersets_pair(&first, &second);
  if (blend1 == 0) {
    const KernelResultCurve* c = run.result.first;
    blend1 = decide_cut_side(second, c->uv[1].data(), c->count, first, c->uv[0].data(), 1) == 1 ? 2 : 1;
    blend2 = decide_cut_side(first, c->uv[0].data(), c->count, second, c->uv[1].data(), 1) == 1 ? 2 : 1;
  }
  restore_trim_groups(first, &second, saved1);
  restore_trim_groups(second, &first, saved2);

  int number = 1;
  bool asked = true;
  if (all == 0 && count >= 2) {
    asked = ask_section(run.result, first, second, count, &number);
  } else {
    tree_refresh(first);
    tree_refresh(second);
  }
  int blends = 0, tried = 0, last_error = 0;
  const KernelResultCurve* last = nullptr;
  while (asked) {
    KernelResultCurve* c = curve_number(run.result, number);
    if (!c) break;
    KernelResultCurve contact;
    PatchNet net;
    if (variable) {
      last_error = vrb_blend(run, c, blend_side_sign(blend1), blend_side_sign(blend2), &contact, &net);
      if (last_error < 0) {
        // Abandoned: no blend of this section, and no further one.
        last_error = 0;
        free_blend_result(&contact, &net);
        break;
      }
    } else {
      last_error = blend_driver(&run.k1.net, blend_side_sign(blend1), &run.k2.net, blend_side_sign(blend2), c,
                                &contact, radius, blend_end_condition(c->closed == 1), 0,
                                blend_end_condition(c->closed == 1), 0, rolling_ball_tolerance(radius, run.tol),
                                1e-5, 1e-5, 1.0, 1.0, &net);
    }
    if (last_error != 0) {
      report_kernel_error(last_error);
    } else if (insert_blend_surface(net, first, &second)) {
      const Words t1 = blend_trim_group(&contact, &run.k1.net, &run.k2.net, 1);
      const Words t2 = blend_trim_group(&contact, &run.k1.net, &run.k2.net, 2);
      if (!t1.empty()) attach_intersection_trims(first, &second, t1.data(), blends > 0);
      if (!t2.empty()) attach_intersection_trims(second, &first, t2.data(), blends > 0);
      ++blends;
      last = c;
    }
    free_blend_result(&contact, &net);
    ++tried;
    number = number % count + 1;
    if (all == 0 || tried >= count) break;
  }
  if (blends > 0 && last) {
    for (int i = 0; i < 2; ++i) {
      // Offsets read afresh: the first surface's edits move the second.
      ModelOff& s = i == 0 ? first : second;
      ModelOff* other = i == 0 ? &second : &first;
      if (trim_group_of(s) < 0 || last->count < 1) continue;
      const double* p = last->param(i, last->count / 2);
      toggle_trim_inversion(s, other, point_in_trim_loops(s, p[0], p[1]) ? 1 : 0);
      combine_trim_pair(s, other);
    }
    drop_scratch_intersets_pair(&first, &second);
  }
  for (ModelOff s : {first, second}) {
    stamp_record_modified(model_record_at(s), 9999);
    free_entity_display_lists(model_record_at(s));
  }
  mark_changed(first);
  end_temp_curves();
  if (last_error != 0 || blends == 0) {
    tree_refresh(first);
    return nullptr;
  }
  return model_record_at(first);
}

// ---- Free-form blend ---------------------------------------------------------

constexpr const char* kNoFirstBoundary = "Blend boundary of first surface not defined.";  // IDS_NO_THIS_BOUND
constexpr const char* kNoSecondBoundary = "Blend boundary of second surface not defined";  // IDS_NO_OTHER_BOUND
constexpr const char* kBadBlendParameter = "Bad parameter, or too large tolerance.";       // IDS_BAD_BLEND_PARAM
constexpr int32_t kMsgFirstBlendSide = 1590;
constexpr int32_t kMsgSecondBlendSide = 1591;
constexpr int32_t kMsgNormalSide = 1868;
constexpr int32_t kMsgOppositeSide = 1869;
constexpr int32_t kMsgBlendKind = 2633;
constexpr int32_t kMsgKindAlong = 2636;
constexpr int32_t kMsgKindBetween = 2637;

// The kernel's first intersection warmed up on two parallel 4 x 4 grids;
// nothing of it is kept.
void warm_up_intersection() {
  KernelNet k[2];
  for (int s = 0; s < 2; ++s) {
    int32_t* grid = new_bezier_grid_surface(4, 4);
    if (!grid) return;
    int i = 0;
    rec_for_each_child(grid, [&](int32_t* row) {
      ++i;
      int32_t* d = row + rec_headlen(row);
      for (int j = 1; j <= 4; ++j) {
        d[3 * (j - 1)] = float_word(static_cast<float>(i));
        d[3 * (j - 1) + 1] = float_word(static_cast<float>(j));
        d[3 * (j - 1) + 2] = float_word(static_cast<float>(s));
      }
      return true;
    });
    k[s].make(grid);
    free_words(grid);
    if (!k[s].made) return;
  }
  KernelResultList result;
  result.tolerance = surface_trim_context().combine.trim_tolerance;
  intersection_driver(&k[0].net, &k[1].net, 0.1, 0.1, 0.001, 0.001, 0, &result);
}

// The curved trim loops of a boundary block as the kernel's curve.
UVCurveDesc boundary_curve(BlendBoundaryBlock& b) {
  UVCurveDesc d;
  d.n = b.segment_count;
  d.points = b.values;
  // One loop is one piece: no offsets.
  d.pieces = b.loop_count > 1 ? b.loop_count : 0;
  d.piece_offsets = b.loop_count > 1 ? b.offsets : nullptr;
  return d;
}

bool boundary_closed(const BlendBoundaryBlock& b) {
  const int end = b.offsets[b.loop_count > 0 ? 1 : 0];
  return end >= 8 && b.values[0] == b.values[end - 2] && b.values[1] == b.values[end - 1];
}

// Both boundaries handed over; false after the refusal.
bool fill_blend_boundaries(const Run& run) {
  clear_interset_word7_flags(model_buffer);
  if (trim_loops_to_blend_arrays(run.first, 1) <= 0) {
    MsgBoxWarn(kNoFirstBoundary);
    return false;
  }
  if (trim_loops_to_blend_arrays(run.second, 2) <= 0) {
    MsgBoxWarn(kNoSecondBoundary);
    return false;
  }
  return true;
}

int32_t* freeform_blend(Run& run) {
  ModelOff& first = run.first;
  ModelOff& second = run.second;
  if (!to_bezier(second, &first) || !run.k2.make(model_record_at(second))) {
    mark_changed(first);
    end_temp_curves();
    return nullptr;
  }
  int answer1 = 1, answer2 = 1, kind = 2;
  que_prepare_messagef(kMsgFirstBlendSide, 7, nullptr, &answer1, kMsgNormalSide, kMsgOppositeSide);
  que_prepare_messagef(kMsgSecondBlendSide, 7, nullptr, &answer2, kMsgNormalSide, kMsgOppositeSide);
  que_prepare_messagef(kMsgBlendKind, 7, nullptr, &kind, kMsgKindAlong, kMsgKindBetween);
  if (!que_wait_answer("OK", "CANCEL")) {
    mark_changed(first);
    end_temp_curves();
    return nullptr;
  }
  const int sign1 = answer1 == 1 ? 1 : -1, sign2 = answer2 == 1 ? 1 : -1;
  SurfaceTrimContext& ctx = surface_trim_context();
  const UVCurveDesc c1 = boundary_curve(ctx.blend[0]);
  const UVCurveDesc c2 = boundary_curve(ctx.blend[1]);
  PatchNet net;
  int error = 0;
  if (kind == 1) {
    error = curve_blend_driver(&run.k1.net, sign1, &c1, &run.k2.net, sign2, &c2, 0, 1, run.tol, &net);
  } else {
    double low = 0, high = 1;
    int index1 = 0, index2 = 0;
    error = boundary_closed(ctx.blend[0]) && boundary_closed(ctx.blend[1])
                ? curve_pair_match_driver(&run.k1.net, &c1, 0, 1, 0, 0, &run.k2.net, &c2, &low, &high, &index1,
                                          &index2, run.tol)
                : curve_pair_orient_driver(&run.k1.net, &c1, &run.k2.net, &c2, &low, &high, &index1, &index2,
                                           run.tol);
    if (error == 0)
      error = pab_blend_driver(&run.k1.net, sign1, &c1, 0, 1, 0, 0, &run.k2.net, sign2, &c2, low, high, index1,
                               index2, run.tol, &net);
  }
  KernelResultCurve none;
  int32_t* answer = nullptr;
  if (error != 0) {
    report_kernel_error(error);
  } else if (net.n < 1 || !net.net) {
    MsgBoxWarn(kBadBlendParameter);
  } else if (insert_blend_surface(net, first, &second, false, false)) {
    drop_scratch_intersets_pair(&first, &second);
    answer = model_record_at(first);
  }
  free_blend_result(&none, &net);
  mark_changed(first);
  end_temp_curves();
  return answer;
}

// ---- Union All/All ---------------------------------------------------------

constexpr int32_t kMsgUnionRunning = 144;
constexpr int32_t kMsgUnionNotOriented = 3420;
constexpr int32_t kNoVisibleSurface = 126;
constexpr int kIdsOrientedQuery = 40464;
constexpr const char* kOrientedQuery = "Are all the surfaces oriented properly?";

// Removes the INTERSET2 records behind the surface's first trim group and
// names that group "multiple".
void keep_one_trim_group(ModelOff surface, ModelOff* tracked) {
  const ModelOff t = trim_group_of(surface);
  if (t < 0) return;
  for (ModelOff r = next_sibling(t);
       r >= 0 && rec_listtype(model_record_at(r)) == NODE && rec_subtype(model_record_at(r)) == INTERSET2;
       r = next_sibling(t)) {
    const std::ptrdiff_t len = rec_totlen(model_record_at(r));
    if (!model_delete(r)) break;
    track_change(tracked, r, -len);
  }
  set_record_name(model_record_at(t), "multiple");
  set_interset_word21(model_record_at(t), 0);
}

// One pair of Union All/All: both trimmed along their intersection.
void union_pair(Run& run) {
  ModelOff& a = run.first;
  ModelOff& b = run.second;
  if (!run.intersect() || !run.result.first || run.error != 0) return;
  const Words ga = result_group(&run.result, 1, 0);
  if (!ga.empty()) attach_intersection_trims(a, &b, ga.data(), 0);
  const Words gb = result_group(&run.result, 2, 0);
  if (!gb.empty()) attach_intersection_trims(b, &a, gb.data(), 0);
  const KernelResultCurve* c = run.result.first;
  const int side_a = decide_cut_side(a, c->uv[0].data(), c->count, b, c->uv[1].data(), 1);
  const int side_b = decide_cut_side(b, c->uv[1].data(), c->count, a, c->uv[0].data(), 1);
  toggle_trim_inversion(a, &b, side_a);
  combine_trim_pair(a, &b);
  toggle_trim_inversion(b, &a, side_b);
  combine_trim_pair(b, &a);
  drop_scratch_intersets_pair(&a, &b);
  keep_one_trim_group(a, &b);
}

// ---- Multiple blend ----------------------------------------------------------

constexpr int32_t kNoOtherSurface = 269;
constexpr const char* kInvertThis = "Invert selected surface?";
constexpr const char* kMultipleBlendStopped = "Multiple Blend stopped.";

// The next partner after `after`: a shown surface other than the chosen one
// that is not newer than the run (the run's blends are).
ModelOff next_old_partner(ModelOff after, ModelOff chosen, uint32_t start) {
  ModelOff b = next_partner(after, chosen);
  while (b >= 0 && get_record_modification_stamp(model_record_at(b)) > start) b = next_partner(b, chosen);
  return b;
}

// The blends of one partner along every intersection curve; the number made.
int blend_partner(Run& run, double radius, int sign_a, int sign_b, const KernelResultCurve** last) {
  ModelOff& a = run.first;
  ModelOff& b = run.second;
  SurfaceTrimContext& ctx = surface_trim_context();
  int made = 0;
  for (KernelResultCurve* c = run.result.first; c; c = c->next) {
    const int end = blend_end_condition(c->closed == 1);
    KernelResultCurve contact;
    PatchNet net;
    const int error = blend_driver(&run.k1.net, sign_a, &run.k2.net, sign_b, c, &contact, radius * kMultipleBlendBall,
                                   end, 0, end, 0, multiple_blend_tolerance(radius, run.tol), 1e-5, 1e-5, 1.0, 1.0,
                                   &net);
    if (error != 0) {
      report_kernel_error(error);
    } else if (insert_blend_surface(net, a, &b, true)) {
      int& force = ctx.combine.force_closed_intersections;
      const int user_force = force;
      force = 0;
      const Words ta = blend_trim_group(&contact, &run.k1.net, &run.k2.net, 1);
      force = user_force;
      if (!ta.empty()) attach_intersection_trims(a, &b, ta.data(), made > 0);
      const Words tb = blend_trim_group(&contact, &run.k1.net, &run.k2.net, 2);
      if (!tb.empty()) attach_intersection_trims(b, &a, tb.data(), made > 0);
      ++made;
      *last = c;
    }
    free_blend_result(&contact, &net);
  }
  return made;
}

// The kept sides of both surfaces from the middle of the last blended curve.
void keep_blended_sides(Run& run, const KernelResultCurve* last) {
  SurfaceTrimContext& ctx = surface_trim_context();
  if (!last || last->count < 1) return;
  for (int i = 0; i < 2; ++i) {
    ModelOff& s = i == 0 ? run.first : run.second;
    ModelOff* other = i == 0 ? &run.second : &run.first;
    if (trim_group_of(s) < 0) continue;
    const double* p = last->param(i, last->count / 2);
    toggle_trim_inversion(s, other, point_in_trim_loops(s, p[0], p[1]) ? 1 : 0);
    const int saved_merge = ctx.merge_for_all;
    int& force = ctx.combine.force_closed_intersections;
    const int user_force = force;
    if (i == 0) {
      ctx.merge_for_all = 1;
      force = 0;
    }
    combine_trim_pair(s, other);
    ctx.merge_for_all = saved_merge;
    force = user_force;
  }
  drop_scratch_intersets_pair(&run.first, &run.second);
  keep_one_trim_group(run.first, &run.second);
}

}  // namespace

bool trim_mode_is(const char* mode, const char* literal) {
  return mode && literal && mode[0] == literal[0] && std::strncmp(mode, literal, 3) == 0;
}

double trim_operating_tolerance(double trim_tolerance, double diagonal_a, double diagonal_b) {
  return std::max(std::min(trim_tolerance, std::min(diagonal_a, diagonal_b) / 2000), 1e-6);
}

double surface_box_diagonal(const int32_t* surface) {
  // Measured on a copy, so that the model keeps its words (the box cache too).
  Words copy = record_words(surface);
  float box[6];
  if (!get_record_bbox3d(copy.data(), box, -1)) return 0;
  return distance3d(box, box + 3);
}

int32_t* trim_or_blend_surfaces(int32_t* first_rec, const char* mode) {
  trim_switches().trim_clip_enabled = 0;
  if (!first_rec || !model_buffer || !is_object_surface_record(first_rec)) {
    warn_not_a_surface();
    return nullptr;
  }
  const bool freeform = trim_mode_is(mode, "des");
  if (freeform && surface_trim_context().kernel_intersection_used == 0) warm_up_intersection();
  Run run;
  run.first = model_offset_of(first_rec);
  const bool multiple = trim_mode_is(mode, "mul");
  if (multiple) {
    run.second = next_partner(-1, run.first);
    if (run.second < 0) {
      MsgBoxWarn(kNoSurface);
      end_temp_curves();
      return nullptr;
    }
    // The placeholder that keeps the place behind the first surface's trims.
    const Words tmp = empty_node(TMPSET);
    if (!model_insert_next(run.first, tmp.data())) {
      end_temp_curves();
      return nullptr;
    }
    track_change(&run.second, run.first, rec_totlen(tmp.data()));
  } else {
    run.second = pick_second_surface();
    if (run.second < 0) {
      end_temp_curves();
      return nullptr;
    }
  }
  if (run.second == run.first) {
    MsgBoxWarn(kSurfacesEqual);
    if (multiple) delete_placeholder(run);
    end_temp_curves();
    return nullptr;
  }
  if (!is_object_surface_record(model_record_at(run.second))) {
    warn_not_a_surface();
    if (multiple) delete_placeholder(run);
    end_temp_curves();
    return nullptr;
  }
  run.tol = trim_operating_tolerance(surface_trim_context().combine.trim_tolerance,
                                     surface_box_diagonal(model_record_at(run.first)),
                                     surface_box_diagonal(model_record_at(run.second)));
  if (freeform && !fill_blend_boundaries(run)) {
    end_temp_curves();
    return nullptr;
  }
  if (!to_bezier(run.first, &run.second) || !run.k1.make(model_record_at(run.first))) {
    if (multiple) delete_placeholder(run);
    mark_changed(run.first);
    end_temp_curves();
    return nullptr;
  }
  if (trim_mode_is(mode, "int")) return trim_pair(run);
  if (multiple) return trim_all(run);
  if (trim_mode_is(mode, "rol")) return blend_pair(run, false);
  if (trim_mode_is(mode, "vrb")) return blend_pair(run, true);
  if (freeform) return freeform_blend(run);
  end_temp_curves();
  return nullptr;
}

int32_t* trim_all_surfaces(int grow_hint) {
  (void)grow_hint;  // the model grows by doubling between pairs
  if (!model_buffer) return nullptr;
  trim_switches().trim_clip_enabled = 0;
  set_status_message(kMsgUnionRunning);
  SurfaceTrimContext& ctx = surface_trim_context();
  struct ForceClosed {
    int& word;
    int saved;
    ~ForceClosed() { word = saved; }
  } force{ctx.combine.force_closed_intersections, ctx.combine.force_closed_intersections};
  ModelOff a = next_partner(-1, -1);
  if (a < 0) {
    report_error_code(kNoVisibleSurface);
    return nullptr;
  }
  if (MsgBoxYesNo(GetLangTextOr(kIdsOrientedQuery, kOrientedQuery).c_str()) != 1) {
    set_status_message(kMsgUnionNotOriented);
    return nullptr;
  }
  force.word = 1;
  ModelOff last = a;
  while (a >= 0) {
    ModelOff b = next_partner(a, a);
    if (b < 0) break;
    Run run;
    run.first = a;
    if (!to_bezier(a, &b) || !run.k1.make(model_record_at(a))) break;
    snap_trim_group(a, &b);
    while (b >= 0) {
      run.second = b;
      run.tol = trim_operating_tolerance(ctx.combine.trim_tolerance, surface_box_diagonal(model_record_at(a)),
                                         surface_box_diagonal(model_record_at(b)));
      union_pair(run);
      b = run.second;
      a = run.first;
      run.k2.release();
      free_result_curves(&run.result);
      b = next_partner(b, a);
      if (b >= 0 && static_cast<std::size_t>(rec_totlen(model_buffer)) > model_buffer_capacity / 2)
        model_buffer_room(2 * model_buffer_capacity);
    }
    stamp_record_modified(model_record_at(a), 9999);
    free_entity_display_lists(model_record_at(a));
    drop_scratch_intersets(a, nullptr);
    mark_changed(a);
    last = a;
    a = next_partner(a, -1);
  }
  return last >= 0 ? model_record_at(last) : nullptr;
}

int multiple_blend(int32_t* first) {
  if (!first || !model_buffer || !is_grid_surface(first) || !is_object_surface_record(first))
    return report_error_code(kNoVisibleSurface);
  trim_switches().trim_clip_enabled = 0;
  Run run;
  run.first = model_offset_of(first);
  run.second = next_partner(-1, run.first);
  if (run.second < 0) return report_error_code(kNoOtherSurface);
  const uint32_t start = next_modification_stamp(nullptr, 0);
  const Words tmp = empty_node(TMPSET);
  if (!model_insert_next(run.first, tmp.data())) return 0;
  track_change(&run.second, run.first, rec_totlen(tmp.data()));
  SurfaceTrimContext& ctx = surface_trim_context();
  run.tol = trim_operating_tolerance(ctx.combine.trim_tolerance, surface_box_diagonal(model_record_at(run.first)),
                                     surface_box_diagonal(model_record_at(run.second)));
  const bool was_bspline = get_record_curve_form(first) == BSPLINE;
  if (!to_bezier(run.first, &run.second)) {
    delete_placeholder(run);
    return 0;
  }
  if (was_bspline) tree_refresh(run.first);
  snap_trim_group(run.first, &run.second);
  if (!run.k1.make(model_record_at(run.first))) {
    delete_placeholder(run);
    return 0;
  }
  double radius = 1.0;
  int dir_a = 1, dir_b = 0;
  if (!ask_multiple_blend(&radius, &dir_a, &dir_b)) {
    delete_placeholder(run);
    return 0;
  }
  const int sign_a = dir_a == 1 ? 1 : -1, sign_b = dir_b == 1 ? 1 : -1;
  // A Stop left from an earlier run does not end this one.
  progress_stop_flag = 0;
  bool stopped = false;
  while (run.second >= 0) {
    ModelOff& a = run.first;
    ModelOff& b = run.second;
    if (to_bezier(b, &a) && run.k2.make(model_record_at(b))) {
      snap_trim_group(b, &a);
      free_result_curves(&run.result);
      ctx.kernel_intersection_used = 1;
      run.error = intersection_driver(&run.k1.net, &run.k2.net, run.tol, run.tol, 1e-5, 1e-5, 0, &run.result);
      const KernelResultCurve* last = nullptr;
      if (run.result.first && run.error == 0 && blend_partner(run, radius, sign_a, sign_b, &last) > 0)
        keep_blended_sides(run, last);
      tree_refresh(a);
    }
    run.k2.release();
    free_result_curves(&run.result);
    progress_poll();
    if (progress_stop_flag) {
      stopped = true;
      break;
    }
    b = next_old_partner(b, a, start);
    if (b >= 0 && static_cast<std::size_t>(rec_totlen(model_buffer)) > model_buffer_capacity / 2)
      model_buffer_room(2 * model_buffer_capacity);
  }
  ModelOff& a = run.first;
  const ModelOff t = trim_group_of(a);
  if (t >= 0) join_open_curves(model_record_at(t), model_buffer);
  clip_trim_children(a, 0, true);
  delete_placeholder(run);
  stamp_record_modified(model_record_at(a), 9999);
  free_entity_display_lists(model_record_at(a));
  if (stopped) SetStatusText(kMultipleBlendStopped);
  const int invert = MsgBoxQuestion(kInvertThis, 0) == 1 ? 1 : 0;
  toggle_trim_inversion(a, nullptr, invert);
  combine_trim_pair(a, nullptr);
  drop_scratch_intersets(a, nullptr);
  mark_changed(a);
  end_temp_curves();
  return 1;
}

void clip_trim_children(std::ptrdiff_t surface, int first_child, bool long_only) {
  double u = 0, v = 0;
  surface_domain(model_record_at(surface), &u, &v);
  const ModelOff t = trim_group_of(surface);
  if (t < 0) return;
  int index = first_child;
  for (;;) {
    int32_t* child = nullptr;
    int i = 0;
    rec_for_each_child(model_record_at(t), [&](int32_t* c) {
      if (i++ == index) child = c;
      return child == nullptr;
    });
    if (!child) return;
    const ModelOff c = model_offset_of(child);
    if (long_only &&
        (rec_datalen(child) / 2 <= 4 || (rec_listtype(child) != POLYL2 && rec_listtype(child) != POLYG2))) {
      ++index;
      continue;
    }
    Words curve = record_words(child), pieces;
    clip_uv_curve_to_domain(&curve, u, v, &pieces);
    std::vector<Words> kids;
    rec_for_each_child(pieces.data(), [&](const int32_t* p) {
      kids.push_back(record_words(p));
      return true;
    });
    if (kids.size() == 1) {
      model_replace(c, kids[0].data());
      ++index;
    } else if (kids.size() >= 2) {
      ModelOff at = c;
      for (const Words& k : kids) {
        ModelOff next = -1;
        if (!model_insert_next(at, k.data(), &next)) break;
        at = next;
      }
      model_delete(c);
      index += static_cast<int>(kids.size());
    } else {
      ++index;
    }
  }
}

bool surface_to_bezier_form(std::ptrdiff_t surface, std::ptrdiff_t* tracked) { return to_bezier(surface, tracked); }

void KernelNet::release() {
  if (made) free_patch_net_points(&net);
  made = false;
  net = PatchNet{};
}

bool KernelNet::make(const int32_t* surface) {
  release();
  made = model_surface_to_kernel(surface, &net) != 0;
  return made;
}

void snap_surface_trims(std::ptrdiff_t surface, std::ptrdiff_t* tracked) { snap_trim_group(surface, tracked); }

Words kernel_result_group(KernelResultList* list, int side, int option) { return result_group(list, side, option); }

int intersect_with_refinement(PatchNet* a, PatchNet* b, double* tol, KernelResultList* result) {
  for (;;) {
    free_result_curves(result);
    surface_trim_context().kernel_intersection_used = 1;
    TrimSwitches& sw = trim_switches();
    sw.clip_buffer = nullptr;
    sw.trim_clip_group = -1;
    sw.trim_clip_surface = -1;
    const int error = intersection_driver(a, b, *tol, *tol, 1e-5, 1e-5, 0, result);
    if (!result->first || error != 0) return error;
    const Words curves = result_group(result, 3, 0);
    double e = 1e6;
    float box[6];
    if (!curves.empty() && rec_datalen(curves.data()) > 0 &&
        get_record_bbox3d(const_cast<int32_t*>(curves.data()), box, 0))
      e = distance3d(box, box + 3);
    const double refined = std::max(e / 2000, 1e-5);
    if (*tol / 5 <= refined) {
      report_refined_tolerance(*tol, surface_trim_context().combine.trim_tolerance);
      return 0;
    }
    *tol = refined;
  }
}

void report_refined_tolerance(double tol, double trim_tolerance) {
  if (!(trim_tolerance > 0) || !(tol < 0.999 * trim_tolerance)) return;
  char ratio[32];
  std::snprintf(ratio, sizeof ratio, " %.4f", tol / trim_tolerance);
  SetStatusText(
      (GetLangTextOr(kMsgToleranceRefined, "Intersection tolerance reduced; its ratio to the trim tolerance:") + ratio)
          .c_str());
}

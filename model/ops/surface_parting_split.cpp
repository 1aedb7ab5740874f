#include "model/ops/surface_parting_split.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "core/visible_surfaces.h"
#include "curves/curve_join.h"
#include "model/entity_kinds.h"
#include "model/io/input_merge.h"
#include "model/ops/closed_surface_split.h"
#include "model/ops/surface_pair_trim.h"
#include "model/ops/trim_groups.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/up_down_facing.h"
#include "surfaces/trim_domain_clip.h"

namespace {

constexpr int32_t kStatusSplitRunning = 144;
constexpr int32_t kStatusClosingTrims = 2495;
constexpr const char* kScratchName = "split.tmp";

bool is_node(const int32_t* r, int32_t subtype) { return rec_listtype(r) == NODE && rec_subtype(r) == subtype; }
bool is_interset(const int32_t* r) {
  return is_node(r, INTERSET2) || is_node(r, INTERSET3) || is_node(r, INTERTMP);
}
bool is_trim_set(const int32_t* r) { return is_node(r, INTERSET2) || is_node(r, INTERTMP); }

// The surface and the records of the kind right behind it.
std::vector<ModelOff> with_following(ModelOff s, bool (*kind)(const int32_t*)) {
  std::vector<ModelOff> out{s};
  for (ModelOff r = next_sibling(s); r >= 0 && kind(model_record_at(r)); r = next_sibling(r)) out.push_back(r);
  return out;
}

void append_children(Words* list, const Words& records) {
  list->insert(list->end(), records.begin(), records.end());
  (*list)[W_DATALEN] += static_cast<int32_t>(records.size());
}

// Lowest plus highest z of the surface's box (measured on a copy).
double z_sum(ModelOff s) {
  Words copy = record_words(model_record_at(s));
  float box[6];
  if (!get_record_bbox3d(copy.data(), box, -1)) return 0;
  return double{box[2]} + box[5];
}

// The u and v of every point of the 2D curves in the set exchanged.
void swap_uv(int32_t* set) {
  rec_for_each_child(set, [](int32_t* c) {
    int32_t* d = c + rec_headlen(c);
    for (int32_t i = 0; i + 1 < rec_datalen(c); i += 2) std::swap(d[i], d[i + 1]);
    return true;
  });
}

// The parting surface turned (rows for columns) with its trims following.
void turn_surface(ModelOff s) {
  const bool flag = surface_word22_flag_is_set(model_record_at(s));
  Words t = transposed_surface(model_record_at(s));
  if (t.empty()) return;
  set_surface_word22_flag(t.data(), flag ? 1 : 0);
  if (!model_replace(s, t.data())) return;
  for (ModelOff r = next_sibling(s); r >= 0 && is_interset(model_record_at(r)); r = next_sibling(r))
    swap_uv(model_record_at(r));
}

// A copy of a B-spline surface kept for restore_bspline_form, then the
// surface in Bezier form; the tracked offset follows.
Words to_bezier_keeping(ModelOff s, ModelOff* tracked) {
  Words saved;
  if (surface_trim_context().combine.restore_bspline_form && get_record_curve_form(model_record_at(s)) == BSPLINE)
    saved = record_words(model_record_at(s));
  surface_to_bezier_form(s, tracked);
  return saved;
}

void restore_bspline(const Words& saved, ModelOff s, ModelOff* tracked) {
  if (!saved.empty()) restore_saved_surface(saved.data(), s, tracked);
}

// The INTERSET2 records right after the surface's first trim group deleted;
// that group named "split".
void keep_split_group(ModelOff s, ModelOff* tracked) {
  const ModelOff t = trim_group_of(s);
  if (t < 0) return;
  for (ModelOff r = next_sibling(t); r >= 0 && is_node(model_record_at(r), INTERSET2); r = next_sibling(t)) {
    const std::ptrdiff_t len = rec_totlen(model_record_at(r));
    if (!model_delete(r)) break;
    track_change(tracked, r, -len);
  }
  set_record_name(model_record_at(t), "split");
  set_interset_word21(model_record_at(t), 0);
}

// A copy of the surface and its trim sets for one side: put behind them,
// its trim inverted when asked, merged, only its first trim group kept;
// taken out again with the colour code.
Words side_copy(ModelOff s, bool invert, int32_t colour) {
  set_record_colour_code(model_record_at(s), colour);
  const std::vector<ModelOff> recs = with_following(s, is_trim_set);
  const Words w = words_of(recs);
  ModelOff c = -1, at = recs.back();
  for (std::size_t i = 0; i < w.size(); i += static_cast<std::size_t>(rec_totlen(w.data() + i))) {
    ModelOff ins = -1;
    if (!model_insert_next(at, w.data() + i, &ins)) return w;
    if (c < 0) c = ins;
    at = ins;
  }
  toggle_trim_inversion(c, nullptr, invert ? 1 : 0);
  combine_trim_pair(c, nullptr);
  const ModelOff t = trim_group_of(c);
  if (t >= 0)
    while (next_sibling(t) >= 0 && is_trim_set(model_record_at(next_sibling(t))))
      if (!model_delete(next_sibling(t))) break;
  stamp_record_modified(model_record_at(c), 9999);
  const std::vector<ModelOff> made = with_following(c, is_trim_set);
  Words out = words_of(made);
  for (auto it = made.rbegin(); it != made.rend(); ++it) model_delete(*it);
  return out;
}

// The open 2D polylines of the trim group clipped to the domain: one piece
// replaces one; of several the longest, clipped once more.
void close_open_trims(ModelOff s) {
  double u = 0, v = 0;
  surface_domain(model_record_at(s), &u, &v);
  const int force = surface_trim_context().combine.force_closed_intersections;
  surface_trim_context().combine.force_closed_intersections = 0;
  const ModelOff t = trim_group_of(s);
  std::vector<ModelOff> open;
  if (t >= 0)
    rec_for_each_child(model_record_at(t), [&](int32_t* c) {
      if (rec_listtype(c) == POLYL2) open.push_back(model_offset_of(c));
      return true;
    });
  // From the back, so that a replacement leaves the others in place.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    Words curve = record_words(model_record_at(*it));
    for (int attempt = 0; attempt < 2; ++attempt) {
      Words pieces;
      Words clipped = curve;
      clip_uv_curve_to_domain(&clipped, u, v, &pieces);
      std::vector<Words> kids;
      rec_for_each_child(pieces.data(), [&](const int32_t* p) {
        kids.push_back(record_words(p));
        return true;
      });
      if (kids.empty()) break;
      curve = *std::max_element(kids.begin(), kids.end(), [](const Words& a, const Words& b) {
        return rec_datalen(a.data()) < rec_datalen(b.data());
      });
      if (kids.size() == 1) break;
      if (attempt == 1) SetStatusText(kSplitTroubleClosing);
    }
    model_replace(*it, curve.data());
  }
  surface_trim_context().combine.force_closed_intersections = force;
}

// One surface S cut by the parting surface P, its pieces added to the groups.
void split_one(ModelOff* p, KernelNet& kp, ModelOff* s, double tol, Words* upper, Words* lower) {
  SurfaceTrimContext& ctx = surface_trim_context();
  const Words saved = to_bezier_keeping(*s, p);
  snap_surface_trims(*s, p);
  KernelNet ks;
  KernelResultList result;
  int error = 1;
  if (ks.make(model_record_at(*s)))
    error = intersect_with_refinement(&kp.net, &ks.net, &tol, &result);
  restore_bspline(saved, *s, p);
  if (error != 0 || !result.first) {
    const bool up = z_sum(*s) > z_sum(*p);
    set_record_colour_code(model_record_at(*s), up ? kSplitUpperColour : kSplitLowerColour);
    const Words w = words_of(with_following(*s, is_trim_set));
    append_children(up ? upper : lower, w);
    return;
  }
  int& force = ctx.combine.force_closed_intersections;
  const int user_force = force;
  force = 0;
  const Words gp = kernel_result_group(&result, 1, 0);
  force = 1;
  const Words gs = kernel_result_group(&result, 2, 0);
  force = user_force;
  if (!gp.empty()) attach_intersection_trims(*p, s, gp.data(), 0);
  if (!gs.empty()) attach_intersection_trims(*s, p, gs.data(), 0);
  // The side is judged against the normal that the facing test calls up
  // (u x v), so that ".upper" gets what lies above an up-facing surface.
  const KernelResultCurve* c = result.first;
  const int side = decide_cut_side(*s, c->uv[1].data(), c->count, *p, c->uv[0].data(), 0);
  const int saved_merge = ctx.merge_for_all;
  ctx.merge_for_all = 1;
  force = 0;
  combine_trim_pair(*p, s);
  ctx.merge_for_all = saved_merge;
  force = user_force;
  append_children(upper, side_copy(*s, side == 1, kSplitUpperColour));
  append_children(lower, side_copy(*s, side == 0, kSplitLowerColour));
  drop_scratch_intersets_pair(p, s);
  keep_split_group(*p, s);
}

// The surfaces of the group after `after` (its direct children).
ModelOff next_surface_in(ModelOff group, ModelOff after) {
  for (ModelOff r = after < 0 ? -1 : next_sibling(after);;) {
    if (r < 0) {
      const int32_t* g = model_record_at(group);
      if (after >= 0 || rec_datalen(g) <= 0) return -1;
      r = group + rec_headlen(g);
    }
    if (is_object_surface_record(model_record_at(r))) return r;
    r = next_sibling(r);
    if (r < 0) return -1;
  }
}

// The group's surface-like children get the kind and colour index; every
// child is stamped and its display ids reset.
void finish_group(Words* g, int32_t index) {
  rec_for_each_child(g->data(), [&](int32_t* c) {
    if (is_surface_like_record(c)) {
      set_record_word20(c, kSplitKind);
      entity_set_color_index(index, c);
      stamp_record_modified(c, 0);
    }
    entity_reset_list_ids(c);
    return true;
  });
}

}  // namespace

int split_with_parting_surface(int32_t* rec, int32_t* results[3]) {
  results[0] = results[1] = results[2] = nullptr;
  if (!rec || !model_buffer || !is_grid_surface(rec) || model_offset_of(rec) < 0) {
    show_message(kMsgSplitNoGridSurface);
    return 0;
  }
  if (!next_visible_surface(model_buffer, rec, model_buffer)) {
    show_message(kMsgSplitNoOtherSurface);
    return 0;
  }
  set_status_message(kStatusSplitRunning);
  const ModelOff original = model_offset_of(rec);
  set_record_display_state(model_record_at(original), 0);

  // The scratch group: the parting surface and its trim records first, then
  // a copy of everything shown.
  Words shown;
  collect_visible_surfaces(model_buffer, &shown, 1);
  Words scratch(shown.begin(), shown.begin() + rec_headlen(shown.data()));
  scratch[W_DATALEN] = 0;
  set_record_name(scratch.data(), kScratchName);
  append_children(&scratch, words_of(with_following(original, is_interset)));
  append_children(&scratch, Words(shown.begin() + rec_headlen(shown.data()), shown.end()));
  const std::string group_name = [&] {
    const ModelOff g = top_group_of(original);
    std::string n = g >= 0 ? get_record_name(model_record_at(g)) : "";
    const std::size_t dot = n.rfind('.');
    if (dot != std::string::npos) n.resize(dot);
    return n;
  }();
  if (!model_insert_last(0, scratch.data())) return 0;
  ModelOff tmp = -1;
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    tmp = model_offset_of(c);
    return true;
  });
  entity_reset_list_ids(model_record_at(tmp));
  ModelOff p = tmp + rec_headlen(model_record_at(tmp));
  const Words saved_p = to_bezier_keeping(p, nullptr);

  Words upper = empty_node(GROUP), lower = empty_node(GROUP);
  set_record_name(upper.data(), (group_name + ".upper").c_str());
  set_record_name(lower.data(), (group_name + ".lower").c_str());

  {
    const ModelOff t = trim_group_of(p);
    const Words trims = t >= 0 ? record_words(model_record_at(t)) : Words{};
    if (classify_up_down_facing(model_record_at(p), trims.empty() ? nullptr : trims.data(), 0) == -1)
      turn_surface(p);
  }
  model_insert_next(p, empty_node(TMPSET).data());

  ModelOff s = next_surface_in(tmp, p);
  const double tol = trim_operating_tolerance(surface_trim_context().combine.trim_tolerance,
                                              surface_box_diagonal(model_record_at(p)),
                                              s >= 0 ? surface_box_diagonal(model_record_at(s)) : 0);
  snap_surface_trims(p, &s);
  KernelNet kp;
  if (kp.make(model_record_at(p))) {
    int position = 0;
    for (; s >= 0; s = next_surface_in(tmp, s)) {
      // Progress: the group's name and the surface's place among its shown ones.
      SetStatusText((group_name + "/" + std::to_string(++position)).c_str());
      split_one(&p, kp, &s, tol, &upper, &lower);
      if (static_cast<std::size_t>(rec_totlen(model_buffer)) > model_buffer_capacity / 2)
        model_buffer_room(2 * model_buffer_capacity);
    }
  }

  set_status_message(kStatusClosingTrims);
  if (trim_group_of(p) >= 0) join_open_curves(model_record_at(trim_group_of(p)), model_buffer);
  close_open_trims(p);
  for (ModelOff r = next_sibling(p); r >= 0; r = next_sibling(r))
    if (is_node(model_record_at(r), TMPSET)) {
      model_delete(r);
      break;
    }
  stamp_record_modified(model_record_at(p), 9999);
  entity_reset_list_ids(model_record_at(p));
  toggle_trim_inversion(p, nullptr, 1);
  combine_trim_pair(p, nullptr);
  drop_scratch_intersets(p, nullptr);
  kp.release();
  restore_bspline(saved_p, p, nullptr);
  stamp_record_modified(model_record_at(p), 9999);

  // Each group starts with the trimmed parting surface.
  const std::vector<ModelOff> parting = {p, trim_group_of(p)};
  for (auto [g, colour] : {std::pair{&upper, kSplitUpperColour}, std::pair{&lower, kSplitLowerColour}}) {
    set_record_colour_code(model_record_at(p), colour);
    Words front = record_words(model_record_at(p));
    set_record_display_state(front.data(), 1);
    if (parting[1] >= 0) {
      const Words t = record_words(model_record_at(parting[1]));
      front.insert(front.end(), t.begin(), t.end());
    }
    g->insert(g->begin() + rec_headlen(g->data()), front.begin(), front.end());
    (*g)[W_DATALEN] += static_cast<int32_t>(front.size());
  }
  finish_group(&upper, kSplitUpperIndex);
  finish_group(&lower, kSplitLowerIndex);

  model_insert_next(tmp, upper.data());
  model_delete(tmp);
  ModelOff up = -1, low = -1;
  // The upper group now stands where the scratch group was.
  up = tmp;
  model_insert_next(up, lower.data(), &low);
  keep_special_groups_last(model_buffer);
  // The two groups found again by their place among the top-level groups.
  const std::string un = get_record_name(upper.data()), ln = get_record_name(lower.data());
  rec_for_each_child(model_buffer, [&](int32_t* c) {
    if (get_record_name(c) == un) up = model_offset_of(c);
    if (get_record_name(c) == ln) low = model_offset_of(c);
    return true;
  });
  results[0] = model_record_at(up);
  results[1] = model_record_at(low);
  return 1;
}

#include "model/ops/surface_trim_curve.h"

#include <cstddef>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/finders.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "core/core_hooks.h"
#include "core/point_chain.h"
#include "core/surface_projection.h"
#include "curves/curve_join.h"
#include "curves/surface_marks.h"
#include "formats/trim_loops.h"
#include "model/ops/surface_pair_trim.h"
#include "model/ops/surface_trim_dialogs.h"
#include "model/ops/trim_groups.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_curves.h"
#include "surfaces/trim_domain_clip.h"
#include "util/utilmem.h"

namespace {

constexpr int kIdsDeleteAllTrims = 40372;
constexpr const char* kDeleteAllTrims = "Do you want to delete all trim curves and blend surfaces?";

void finish_surface(ModelOff surface) {
  int32_t* s = model_record_at(surface);
  stamp_record_modified(s, 9999);
  free_entity_display_lists(s);
  invalidate_record_bbox(s);
  mark_surfaces_changed(&s);
}

bool is_trim_group(const int32_t* rec) { return rec && rec_listtype(rec) == NODE && rec_subtype(rec) == INTERSET2; }

// The trim group holding the record (itself when it is one), or -1.
ModelOff trim_group_holding(int32_t* rec) {
  if (is_trim_group(rec)) return model_offset_of(rec);
  int32_t* parent = find_parent_record(rec, model_buffer);
  return is_trim_group(parent) ? model_offset_of(parent) : -1;
}

// Deletes every INTERSET2 record right after the surface.
void delete_trim_groups(ModelOff surface) {
  for (ModelOff t = trim_group_of(surface); t >= 0; t = trim_group_of(surface))
    if (!model_delete(t)) break;
}

int32_t* delete_group_trims(ModelOff group) {
  if (MsgBoxYesNo(GetLangTextOr(kIdsDeleteAllTrims, kDeleteAllTrims).c_str()) != 1) return nullptr;
  const int32_t* g = model_record_at(group);
  Words out(g, g + rec_headlen(g));
  int index = 0;
  rec_for_each_child(model_record_at(group), [&](int32_t* c) {
    message_hook_a(++index);
    if (is_trim_group(c) || rec_subtype(c) == BLEND) return true;
    stamp_record_modified(c, 9999);
    out.insert(out.end(), c, c + rec_totlen(c));
    return true;
  });
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(g);
  if (!model_replace(group, out.data())) return nullptr;
  int32_t* r = model_record_at(group);
  free_entity_display_lists(r);
  invalidate_record_bbox(r);
  mark_surfaces_changed(&r);
  return r;
}

// The curve as a polyline: B-spline and Bezier forms sampled at the curve
// steps of level 4, a polyline as it is.
Words curve_polyline(const int32_t* curve) {
  const int count = rec_datalen(curve) / 3;
  const int form = get_record_curve_form(curve);
  if ((form != BSPLINE && form != BEZIER) || count < 4) return record_words(curve);
  const int steps = curve_steps_for_level(4);
  std::size_t words = polyline_record_size(count, steps, 3);
  if (form == BEZIER) words *= 4;
  Words poly(words, 0);
  if (form == BSPLINE)
    hook::tessellate_bspline_curve_3d(curve, 4, count, steps, poly.data());
  else
    hook::tessellate_bezier_curve_3d(curve, 4, count, steps, poly.data());
  if (rec_headlen(poly.data()) < 4 || static_cast<std::size_t>(rec_totlen(poly.data())) > poly.size()) return {};
  poly.resize(static_cast<std::size_t>(rec_totlen(poly.data())));
  return poly;
}

}  // namespace

int32_t* trim_surface_with_curve(int32_t* curve) {
  if (!curve || !model_buffer || !is_curve_list(rec_listtype(curve))) {
    show_message(kMsgCurveNot3d);
    return nullptr;
  }
  const ModelOff curve_at = model_offset_of(curve);
  SurfaceTrimViewHooks& v = surface_trim_view_hooks();
  int x = 0, y = 0;
  const int picked = v.pick_point ? v.pick_point(&x, &y) : view_pick_point(&x, &y, 0);
  int32_t* hit = picked >= 1 && picked <= 3
                     ? (v.pick_surface_at ? v.pick_surface_at(x, y) : pick_surface_at(x, y, 1, nullptr, nullptr))
                     : nullptr;
  if (!hit || get_record_maintype(hit) != SURFACE) {
    MsgBoxWarn(GetLangTextOr(40310, "No surface found.").c_str());
    return nullptr;
  }
  ModelOff surface = model_offset_of(hit);
  float tolerance = 0.01f;
  if (!ask_trim_tolerance(&tolerance)) return nullptr;
  Words polyline = curve_polyline(model_record_at(curve_at));
  if (polyline.empty()) {
    show_message(kMsgProjectionFailed);
    return nullptr;
  }
  ModelOff none = -1;
  surface_to_bezier_form(surface, &none);
  int32_t* projected = nullptr;
  if (!project_polyline_onto_surface(model_record_at(surface), polyline.data(), tolerance, &projected) ||
      !projected) {
    show_message(kMsgProjectionFailed);
    return nullptr;
  }
  double u = 0, w = 0;
  surface_domain(model_record_at(surface), &u, &w);
  Words group = empty_node(INTERSET2);
  set_record_name(group.data(), "trim3D");
  const Words frame = domain_boundary_loop(u, w);
  group.insert(group.end(), frame.begin(), frame.end());
  rec_for_each_child(projected, [&](const int32_t* c) {
    group.insert(group.end(), c, c + rec_totlen(c));
    return true;
  });
  mm_free(projected);
  group[W_DATALEN] = static_cast<int32_t>(group.size()) - rec_headlen(group.data());
  if (!model_insert_next(surface, group.data())) return nullptr;
  join_open_curves(model_record_at(trim_group_of(surface)), model_buffer);
  clip_trim_children(surface, 1, false);
  stamp_record_modified(model_record_at(surface), 9999);
  if (v.changes_to_model_tree) v.changes_to_model_tree(model_record_at(surface));
  const int invert = MsgBoxQuestion(GetLangTextOr(40465, "Do you want to invert cut part?").c_str(), 0) == 1;
  toggle_trim_inversion(surface, nullptr, invert ? 1 : 0);
  combine_trim_pair(surface, nullptr);
  drop_scratch_intersets(surface, nullptr);
  finish_surface(surface);
  return model_record_at(surface);
}

int32_t* invert_cut_part(int32_t* record) {
  if (!record || !model_buffer) {
    show_message(kMsgNoTrimGroup);
    return nullptr;
  }
  if (get_record_maintype(record) == SURFACE) {
    const ModelOff s = model_offset_of(record);
    if (trim_group_of(s) < 0) {
      show_message(kMsgNoTrimGroup);
      return nullptr;
    }
    toggle_trim_inversion(s, nullptr, 1);
    finish_surface(s);
    return model_record_at(s);
  }
  const ModelOff t = trim_group_holding(record);
  int32_t* owner = t >= 0 ? find_preceding_surface(model_record_at(t), model_buffer) : nullptr;
  if (!owner || get_record_maintype(owner) != SURFACE || trim_group_of(model_offset_of(owner)) < 0) {
    show_message(kMsgNoTrimGroup);
    return nullptr;
  }
  const ModelOff s = model_offset_of(owner);
  int32_t* second = rec_child_at(model_record_at(t), 1);
  if (second && is_domain_boundary_loop(second)) {
    model_delete(model_offset_of(second));
  } else {
    double u = 0, v = 0;
    surface_domain(model_record_at(s), &u, &v);
    const Words frame = domain_boundary_loop(u, v);
    model_insert_first(t, frame.data());
  }
  finish_surface(s);
  return model_record_at(s);
}

int32_t* pick_trim_loop(int32_t* trim_group, const int32_t* surface, int x, int y) {
  SurfaceTrimViewHooks& v = surface_trim_view_hooks();
  // The children's curves on the surface, each remembered with its child.
  Words set = empty_node(INTERSET3);
  std::vector<int32_t*> children;
  std::vector<std::size_t> owner;
  rec_for_each_child(trim_group, [&](int32_t* c) {
    children.push_back(c);
    std::vector<int32_t> pieces;
    trim_curve_to_3d(surface, c, &pieces);
    for (std::size_t at = 0; at + 4 <= pieces.size();) {
      const int32_t* p = pieces.data() + at;
      const std::size_t len = static_cast<std::size_t>(rec_totlen(p));
      if (len < 4 || at + len > pieces.size()) break;
      set.insert(set.end(), p, p + len);
      owner.push_back(children.size() - 1);
      at += len;
    }
    return true;
  });
  set[W_DATALEN] = static_cast<int32_t>(set.size()) - rec_headlen(set.data());
  int32_t* hit = v.pick_curve_near ? v.pick_curve_near(x, y, set.data()) : nullptr;
  std::size_t k = 0;
  bool found = false;
  rec_for_each_child(set.data(), [&](int32_t* c) {
    found = c == hit;
    if (!found) ++k;
    return !found;
  });
  if (!found || k >= owner.size()) {
    show_message(kMsgNoLoopPicked);
    return nullptr;
  }
  return children[owner[k]];
}

int32_t* delete_trim(int32_t* record) {
  if (!record || !model_buffer) {
    show_message(kMsgWrongRecord);
    return nullptr;
  }
  const ModelOff rec = model_offset_of(record);
  if (get_record_listdepth(record) == LEVEL_GROUP) return delete_group_trims(rec);
  if (get_record_maintype(record) != SURFACE || trim_group_of(rec) < 0) {
    show_message(kMsgWrongRecord);
    return nullptr;
  }
  const ModelOff t = trim_group_of(rec);
  double d = 0, e = 0;
  surface_domain(record, &d, &e);
  // Loops wholly outside the domain become its boundary; the others count.
  const int32_t* g = model_record_at(t);
  Words out(g, g + rec_headlen(g));
  int inside = 0;
  bool changed = false;
  rec_for_each_child(model_record_at(t), [&](const int32_t* c) {
    if (rec_listtype(c) == POLYG2 || rec_listtype(c) == POLYL2) {
      TrimLoop loop = trim_loop_of_record(c);
      if (replace_outside_loop_by_domain_boundary(&loop, d, e)) {
        changed = true;
        Words one;
        append_loop_records(one, {loop});
        out.insert(out.end(), one.begin(), one.end());
        return true;
      }
      ++inside;
    }
    out.insert(out.end(), c, c + rec_totlen(c));
    return true;
  });
  if (inside == 0) {
    show_message(kMsgNothingToDelete);
    return nullptr;
  }
  out[W_DATALEN] = static_cast<int32_t>(out.size()) - rec_headlen(g);
  if (changed) model_replace(t, out.data());
  int x = 0, y = 0;
  SurfaceTrimViewHooks& v = surface_trim_view_hooks();
  int picked = 0;
  if (inside > 1) picked = v.pick_point ? v.pick_point(&x, &y) : view_pick_point(&x, &y, 0);
  if (inside == 1 || picked == 3) {
    delete_trim_groups(rec);
  } else if (picked >= 1 && picked <= 3) {
    int32_t* loop = pick_trim_loop(model_record_at(t), model_record_at(rec), x, y);
    if (loop) model_delete(model_offset_of(loop));
  }
  finish_surface(rec);
  return model_record_at(rec);
}

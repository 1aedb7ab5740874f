#include "model/ops/curve_edit_ops.h"

#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tree_edit.h"
#include "curves/bezier_subdivide.h"
#include "curves/chain_ends.h"
#include "curves/curve_refine.h"
#include "curves/record_state_tests.h"
#include "model/ops/curve_op_hooks.h"
#include "model/ops/curve_records.h"
#include "surfaces/bspline_to_bezier.h"

namespace {

constexpr int32_t kMsgNotClosed = 8;
constexpr int32_t kMsgNotCurve = 114;
constexpr int32_t kMsgNotCurveSet = 199;
constexpr int32_t kMsgNothingToReverse = 246;
constexpr int32_t kMsgWrongLevel = 247;
constexpr int32_t kMsgTooFewPoints = 2064;
constexpr int32_t kMsgSurfaceCurve = 3435;
constexpr int kPromptPickPoint = 613;

int level_of(const int32_t* rec) { return listdepth_of_subtype(rec_subtype(rec)); }

int32_t* parent_of(int32_t* rec) { return find_parent_record(rec, model_buffer); }

void reset_ids_of_object(int32_t* curve) {
  int32_t* obj = level_of(curve) == LEVEL_SUBOBJECT ? parent_of(curve) : curve;
  if (obj) entity_reset_list_ids(obj);
}

int end_condition(const int32_t* c) {
  return curve_dim(rec_listtype(c)) == 2 ? curve2d_end_condition(c) : curve3d_end_condition(c);
}

bool points_equal(const CurveWords& w, int a, int b) {
  CurveWords& m = const_cast<CurveWords&>(w);
  return curve_dim(w[W_LISTTYPE]) == 2 ? points2d_equal(curve_point(m, a), curve_point(m, b))
                                        : points3d_equal(curve_point(m, a), curve_point(m, b));
}

bool bezier_closed(const CurveWords& w) {
  const int n = curve_points(w.data());
  return n > 1 && points_equal(w, 1, n);
}

// Removes the end condition of a B-spline copy; false (message 2064) when too short.
bool remove_condition(CurveWords& w) {
  w.resize(w.size() + 12, 0);
  const int ok = curve_dim(w[W_LISTTYPE]) == 2 ? curve2d_remove_end_condition(w.data())
                                               : curve3d_remove_end_condition(w.data());
  w.resize(static_cast<std::size_t>(rec_totlen(w.data())));
  return ok != 0;
}

void set_condition(CurveWords& w, int code) {
  w.resize(w.size() + 12, 0);
  if (curve_dim(w[W_LISTTYPE]) == 2)
    curve2d_set_end_condition(w.data(), code);
  else
    curve3d_set_end_condition(w.data(), code);
  w.resize(static_cast<std::size_t>(rec_totlen(w.data())));
}

bool is_closed_curve(const int32_t* c) {
  switch (curve_form(rec_listtype(c))) {
    case 2: return true;
    case 3: return end_condition(c) == 2;
    case 4: return bezier_closed(record_words(c));
    default: return false;
  }
}

std::vector<std::ptrdiff_t> curves_of(int32_t* record) { return curve_offsets_of(record); }

}  // namespace

int curve_is_closed(const int32_t* record) {
  if (!record) return 0;
  if (rec_listtype(record) == BSP_CURV3) return curve3d_end_condition(record) == 2;
  if (rec_listtype(record) == BEZ_CURV3) return bezier_closed(record_words(record)) ? 1 : 0;
  return 0;
}

int32_t* toggle_curve_closure(int32_t* curve) {
  int32_t* obj = curve && is_curve_record(curve) ? parent_of(curve) : nullptr;
  if (!obj || is_surface_like_record(obj)) {
    show_message(kMsgSurfaceCurve);
    return nullptr;
  }
  CurveWords w = record_words(curve);
  const int n = curve_points(curve);
  switch (curve_form(rec_listtype(curve))) {
    case 3: {
      const int ec = end_condition(curve);
      if (ec == 1 && n <= 6) {
        show_message(kMsgTooFewPoints);
        return nullptr;
      }
      if (ec && !remove_condition(w)) return nullptr;
      set_condition(w, ec == 1 ? 2 : 1);
      break;
    }
    case 4:
      if (bezier_closed(w)) {
        if (n <= 4) {
          show_message(kMsgTooFewPoints);
          return nullptr;
        }
        erase_curve_points(w, n - 3, 4);
      } else {
        if (n <= 4) {
          show_message(kMsgTooFewPoints);
          return nullptr;
        }
        const int d = curve_dim(w[W_LISTTYPE]);
        float last[3] = {0, 0, 0}, first[3] = {0, 0, 0};
        for (int k = 0; k < d; ++k) {
          last[k] = curve_point(w, n)[k];
          first[k] = curve_point(w, 1)[k];
        }
        for (int i = 0; i <= 3; ++i) {
          float p[3];
          for (int k = 0; k < 3; ++k) p[k] = (3 - i) / 3.0f * last[k] + i / 3.0f * first[k];
          if (i == 3)
            for (int k = 0; k < 3; ++k) p[k] = first[k];
          append_curve_point(w, p);
        }
      }
      break;
    default: {
      if (n <= 2) {
        show_message(kMsgTooFewPoints);
        return nullptr;
      }
      const int32_t lt = w[W_LISTTYPE];
      if (lt == POLYL2 || lt == POLYL3)
        w[W_LISTTYPE] = lt + 1;
      else if (lt == POLYG2 || lt == POLYG3)
        w[W_LISTTYPE] = lt - 1;
      else {
        show_message(kMsgSurfaceCurve);
        return nullptr;
      }
    }
  }
  if (is_interset_or_texture_space(obj)) {
    record_backup_hook(curve, 9999);
    record_backup_hook(obj, 9999);
  }
  int32_t* out = replace_model_record(curve, w);
  if (out) reset_ids_of_object(out);
  return out;
}

int32_t* reverse_curve_direction(int32_t* record) {
  if (!record) return nullptr;
  std::vector<std::ptrdiff_t> curves;
  if (is_curve_record(record))
    curves.push_back(record - model_buffer);
  else if (level_of(record) == LEVEL_OBJECT && is_lineset_or_curveset(record))
    curves = curves_of(record);
  else {
    show_message(kMsgNothingToReverse);
    return nullptr;
  }
  const std::ptrdiff_t at = record - model_buffer;
  for (std::ptrdiff_t c : curves) {
    // Same length: reversed in place.
    CurveWords w = record_words(model_buffer + c);
    reverse_curve_points(w);
    copy_record(model_buffer + c, w.data());
  }
  reset_ids_of_object(model_buffer + at);
  return model_buffer + at;
}

int32_t* set_curve_start_point(int32_t* record) {
  if (!record || level_of(record) < LEVEL_OBJECT) {
    show_message(kMsgWrongLevel);
    return nullptr;
  }
  const std::ptrdiff_t at = record - model_buffer;
  if (is_curve_record(record) && !is_closed_curve(record)) {
    show_message(kMsgNotClosed);
    return nullptr;
  }
  CurveOpHooks& h = curve_op_hooks();
  for (std::ptrdiff_t c : curves_of(record)) {
    int32_t* curve = model_buffer + c;
    if (!is_closed_curve(curve)) continue;
    CurveWords w = record_words(curve);
    if (h.show_start_marker) {
      float p[3] = {curve_point(w, 1)[0], curve_point(w, 1)[1],
                    curve_dim(w[W_LISTTYPE]) == 3 ? curve_point(w, 1)[2] : 0.0f};
      h.show_start_marker(p);
    }
    int a = h.pick_curve_point ? h.pick_curve_point(curve, kPromptPickPoint) : 0;
    if (a <= 1) continue;
    const int form = curve_form(w[W_LISTTYPE]);
    if (form == 3) {
      // The distinct points rotated, the closing repeats made again.
      if (!remove_condition(w)) continue;
      rotate_curve_points(w, a);
      set_condition(w, 2);
    } else if (form == 4) {
      // Whole segments of a closed Bezier curve (its last point repeats the
      // first): a joint point starts the rotated curve.
      const int n = curve_points(w.data());
      if (a % 4 == 0) ++a;
      a = (a - 1) / 4 * 4 + 1;
      if (a <= 1 || a > n) continue;
      rotate_curve_points(w, a);
    } else {
      rotate_curve_points(w, a);
    }
    if (!replace_model_record(model_buffer + c, w)) return nullptr;
  }
  int32_t* out = model_buffer + at;
  reset_ids_of_object(out);
  const std::vector<std::ptrdiff_t> after = curves_of(out);
  if (h.show_start_marker && !after.empty()) {
    CurveWords w = record_words(model_buffer + after.front());
    if (curve_points(w.data()) > 0) {
      float p[3] = {curve_point(w, 1)[0], curve_point(w, 1)[1],
                    curve_dim(w[W_LISTTYPE]) == 3 ? curve_point(w, 1)[2] : 0.0f};
      h.show_start_marker(p);
    }
  }
  return out;
}

int32_t* split_curve_in_two(int32_t* curve) {
  if (!curve || !is_curve_record(curve)) {
    show_message(kMsgWrongLevel);
    return nullptr;
  }
  const int dim = curve_dim(rec_listtype(curve));
  if (curve_form(rec_listtype(curve)) == 3) {
    const int n = curve_points(curve);
    CurveWords bez(static_cast<std::size_t>(rec_headlen(curve) + 4 * dim * (n > 3 ? n - 3 : 0)) + 8);
    const int ok = dim == 2 ? bspline_curve_to_bezier_2d(curve, bez.data())
                            : bspline_curve_to_bezier_3d(curve, bez.data());
    if (!ok) {
      show_message(kMsgTooFewPoints);
      return nullptr;
    }
    bez.resize(static_cast<std::size_t>(rec_totlen(bez.data())));
    curve = replace_model_record(curve, bez);
    if (!curve) return nullptr;
  }
  const std::ptrdiff_t at = curve - model_buffer;
  CurveOpHooks& h = curve_op_hooks();
  int a = h.pick_curve_point ? h.pick_curve_point(curve, kPromptPickPoint) : 0;
  curve = model_buffer + at;
  if (a <= 1) return curve;
  CurveWords copy = record_words(curve);
  const int32_t lt = copy[W_LISTTYPE];
  const bool bezier = curve_form(lt) == 4;
  if (lt == POLYG2 || lt == POLYG3) {
    copy[W_LISTTYPE] = lt - 1;
    append_curve_point(copy, curve_point(copy, 1));
  }
  const int n = curve_points(copy.data());
  if (bezier) --a;
  if (a > n) a = n;
  CurveWords first = copy, second = copy;
  erase_curve_points(first, a + 1, n - a);
  const int drop = bezier ? a : a - 1;
  erase_curve_points(second, 1, drop);
  if (curve_points(first.data()) > 1) {
    curve = replace_model_record(curve, first);
    if (!curve) return nullptr;
  }
  if (curve_points(second.data()) > 1 && !insert_model_record_after(curve, second))
    return nullptr;
  curve = model_buffer + at;
  reset_ids_of_object(curve);
  return curve;
}

int32_t* refine_curve(int32_t* record, int show) {
  (void)show;
  const bool obj = record && level_of(record) == LEVEL_OBJECT && !is_surface_like_record(record);
  if (!record || (!obj && !is_curve_record(record))) {
    show_message(kMsgNotCurve);
    return nullptr;
  }
  const std::ptrdiff_t at = record - model_buffer;
  const std::vector<std::ptrdiff_t> curves = curves_of(record);
  // Backwards, so that the offsets of earlier curves hold.
  for (auto it = curves.rbegin(); it != curves.rend(); ++it) {
    const int32_t* c = model_buffer + *it;
    const int dim = curve_dim(rec_listtype(c));
    CurveWords w;
    if (curve_form(rec_listtype(c)) == 3) {
      refine_bspline_curve(c, dim, w);
    } else if (curve_form(rec_listtype(c)) == 4) {
      w.assign(static_cast<std::size_t>(rec_headlen(c) + 2 * rec_datalen(c)) + 8, 0);
      if (dim == 2)
        subdivide_bezier_curve_2d(c, w.data());
      else
        subdivide_bezier_curve(c, w.data());
      w.resize(static_cast<std::size_t>(rec_totlen(w.data())));
    } else {
      continue;
    }
    if (!replace_model_record(model_buffer + *it, w)) return nullptr;
  }
  reset_ids_of_object(model_buffer + at);
  return model_buffer + at;
}

void curve_set_kind_for_choice(int choice, int32_t* subtype, int32_t* kind) {
  switch (choice) {
    case 2: *subtype = SECTIONSET, *kind = 79; break;
    case 3: *subtype = SPROJSET, *kind = 104; break;
    case 4: *subtype = TMPSET, *kind = 31; break;
    default: *subtype = DPROJSET, *kind = 78; break;
  }
}

int32_t* change_curve_set_type(int32_t* set) {
  if (!set || level_of(set) != LEVEL_OBJECT || !is_lineset_or_curveset(set)) {
    show_message(kMsgNotCurveSet);
    return nullptr;
  }
  if (rec_subtype(set) == INTERSET2) record_backup_hook(set, 9999);
  const bool dproj = in_curve_set(set), section = in_section_set(set), sproj = in_sproj_set(set);
  if (dproj && section && sproj) {
    MsgBoxOk(GetLangTextOr(40409, "Sorry, cannot change curve type.").c_str());
    return nullptr;
  }
  const int32_t st = rec_subtype(set);
  const int pre = st == SECTIONSET ? 2 : st == TMPSET ? 4 : st == SPROJSET ? 3 : 1;
  CurveOpHooks& h = curve_op_hooks();
  const int choice = h.choose_set_type ? h.choose_set_type(pre, dproj, section, sproj) : 0;
  if (choice < 1 || choice > 4) return nullptr;
  int32_t subtype = DPROJSET, kind = 78;
  curve_set_kind_for_choice(choice, &subtype, &kind);
  set_record_subtype(set, subtype);
  entity_set_kind(set, kind);
  for (int32_t* c : rec_children(set)) set_record_subtype(c, subtype - 200);
  entity_reset_list_ids(set);
  return set;
}

#include "model/ops/surface_project.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/drawing_services.h"
#include "core/finders.h"
#include "core/alloc.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "model/ops/trim_groups.h"
#include "surfaces/corner_reinterpolation.h"
#include "surfaces/ray_cast.h"

namespace {

constexpr int kSurfaceFlagWord = 22;
constexpr int32_t kFlagSet = 9999;
constexpr int32_t kFlagClear = -9999;

bool flagged(const int32_t* s) {
  return rec_headlen(s) > kSurfaceFlagWord && s[kSurfaceFlagWord] == kFlagSet;
}

bool bezier_grid(const int32_t* s) { return get_record_curve_form(s) == BEZIER; }

bool box_of(const int32_t* rec, float box[6]) {
  std::vector<int32_t> copy(rec, rec_end(rec));
  return get_record_bbox3d(copy.data(), box, 0);
}

void fix_point(const int32_t* rec, float f[3]) {
  f[0] = f[1] = f[2] = 0;
  get_record_vector23(rec, f, 3);
}

// The axis along which the fix points differ most.
int default_direction(const float f1[3], const float f2[3]) {
  const double dx = std::fabs(f2[0] - f1[0]), dy = std::fabs(f2[1] - f1[1]),
               dz = std::fabs(f2[2] - f1[2]);
  if (dx > dy && dx > dz) return kProjectX;
  return dy > dz ? kProjectY : kProjectZ;
}

// Whether f lies in the box grown by 10 % of its extents on the first
// `axes` axes.
bool inside_box(const float box[6], const float f[3], int axes) {
  for (int k = 0; k < axes; ++k) {
    const float margin = 0.1f * (box[3 + k] - box[k]);
    if (f[k] < box[k] - margin || f[k] > box[3 + k] + margin) return false;
  }
  return true;
}

// The offsets of the surfaces to project: the record, or its group's
// surface-like children.
std::vector<ModelOff> surfaces_of(int32_t* rec) {
  std::vector<ModelOff> out;
  if (is_surface_like_record(rec)) {
    out.push_back(rec - model_buffer);
    return out;
  }
  for (int32_t* c : rec_children(rec))
    if (is_surface_like_record(c)) out.push_back(c - model_buffer);
  return out;
}

// The surface picked in the view, else the one the naming dialog names;
// null on Cancel or with the naming message shown.
int32_t* chosen_target() {
  int x = 0, y = 0;
  const int code = view_pick_point(&x, &y, 0);
  if (code == 1 || code == 3)
    if (int32_t* t = pick_surface_at(x, y, 1, nullptr, nullptr)) return t;
  std::string part;
  int number = 1;
  if (!project_surface_name_dialog(&part, &number)) return nullptr;
  return find_named_target_surface(part.c_str(), number);
}

// The projected record written over the one at `at` and stamped; *moved
// grows by how much longer it is. Message kProjectionFailed when it cannot
// be written.
void write_back(ModelOff at, const int32_t* words, std::ptrdiff_t* moved) {
  const std::ptrdiff_t change = std::ptrdiff_t{rec_totlen(words)} - rec_totlen(model_buffer + at);
  if (!model_replace(at, words)) {
    show_message(kProjectionFailed);
    return;
  }
  stamp_record_modified(model_buffer + at, 0);
  *moved += change;
}

// A 3D curve list, or a curve object holding one.
bool curve_record(const int32_t* rec) {
  const int32_t level = listdepth_of_subtype(rec_subtype(rec));
  if (level == LEVEL_SUBOBJECT) return is_curve_list(rec_listtype(rec));
  return level == LEVEL_OBJECT && get_record_maintype(rec) == CURVESET;
}

// The offsets of the curves to project: the record, or its 3D curves.
std::vector<ModelOff> curves_of(int32_t* rec) {
  std::vector<ModelOff> out;
  if (rec_listtype(rec) != NODE) {
    out.push_back(rec - model_buffer);
    return out;
  }
  for (int32_t* c : rec_children(rec))
    if (is_curve_list(rec_listtype(c))) out.push_back(c - model_buffer);
  return out;
}

}  // namespace

int project_points_to_surface(int32_t* surface, const int32_t* target, const float f2[3],
                              const float direction[3], int code, int method, int first) {
  if (!surface || !target) return 0;
  int hits = 0;
  int reuse = first ? 0 : 1;
  for (int32_t* row : rec_children(surface)) {
    if (rec_listtype(row) == NODE) continue;
    int32_t* pts = rec_data(row);
    for (int32_t i = 0; i + 2 < rec_datalen(row); i += 3) {
      float p[3] = {word_float(pts[i]), word_float(pts[i + 1]), word_float(pts[i + 2])};
      double d[3] = {direction[0], direction[1], direction[2]};
      if (code == kProjectNormal || method == kTowardsFixPoint) {
        for (int k = 0; k < 3; ++k) d[k] = f2[k] - p[k];
      } else if (method == kTowardsZAxis) {
        d[0] = f2[0] - p[0];
        d[1] = f2[1] - p[1];
        d[2] = 0;
      }
      const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (l < 1e-8) continue;
      const float dir[3] = {static_cast<float>(d[0] / l), static_cast<float>(d[1] / l),
                            static_cast<float>(d[2] / l)};
      // A miss leaves the hit unwritten; the origin itself hit writes it.
      float hit[3] = {NAN, NAN, NAN}, cu = 0, rv = 0;
      ray_surface_nearest_hit(target, p, dir, hit, &cu, &rv, reuse);
      reuse = 1;
      if (std::isnan(hit[0])) continue;
      for (int k = 0; k < 3; ++k) pts[i + k] = float_word(hit[k]);
      ++hits;
    }
  }
  return hits > 0 ? 1 : 0;
}

int32_t* find_named_target_surface(const char* part, int number) {
  int32_t* p = nullptr;
  if (!model_buffer || !part || !find_child_by_name(&p, model_buffer, part)) {
    show_message(kNoSuchPart);
    return nullptr;
  }
  int32_t* t = p;
  if (!find_first_in_group(&t, model_buffer, SURFACE)) {
    show_message(kNoTargetSurface);
    return nullptr;
  }
  for (int i = 1; i < number; ++i)
    if (!find_next_of_type(&t, model_buffer, SURFACE)) break;
  return t;
}

int32_t* project_curves_onto_surface(int32_t* record) {
  if (!record || !model_buffer) return nullptr;
  if (!curve_record(record) || get_record_dimension(record) != 3) {
    show_message(kNot3dCurve);
    return nullptr;
  }
  const ModelOff rec_at = record - model_buffer;
  message_hook_a(kPickTargetPrompt);
  int32_t* target = chosen_target();
  if (!target) return nullptr;
  if (get_record_maintype(target) != SURFACE) {
    show_message(kNoTargetSurface);
    return nullptr;
  }
  int direction = kCurveFromFixPoint;
  if (!ask_intersection_direction(&direction)) return nullptr;
  float dir[3] = {0, 0, 0}, fix[3];
  fix_point(model_buffer + rec_at, fix);
  if (direction >= kProjectX && direction <= kProjectZ) {
    dir[direction - 1] = 1000;
  } else if (direction == kCurveAlongView) {
    const ActivePaneView v = active_pane_view();
    for (int k = 0; k < 3; ++k) dir[k] = -v.direction[k];
  } else {
    direction = kCurveFromFixPoint;
    float box[6] = {0, 0, 0, 0, 0, 0};
    box_of(target, box);
    if (!inside_box(box, fix, 3) && !MsgBoxYesNo(kFixPointOutside)) return nullptr;
  }

  // The target as it is now: written curves before it move it.
  const std::vector<int32_t> target_copy(target, rec_end(target));
  int reuse = 0;
  std::ptrdiff_t moved = 0;
  for (ModelOff at : curves_of(model_buffer + rec_at)) {
    at += moved;
    int32_t* c = model_buffer + at;
    std::vector<int32_t> in(c, rec_end(c)), out;
    // Radially from the record's fix point; the curve keeps its own.
    float own[3];
    const bool has_own = get_record_vector23(c, own, 3) != 0;
    if (direction == kCurveFromFixPoint) set_record_vector23(in.data(), fix[0], fix[1], fix[2]);
    if (!project_curve_onto_surface(in.data(), target_copy.data(), dir, reuse, &out)) {
      show_message(kProjectionFailed);
      continue;
    }
    reuse = 1;
    if (has_own) set_record_vector23(out.data(), own[0], own[1], own[2]);
    write_back(at, out.data(), &moved);
  }
  release_patch_net_cache();
  return model_buffer + rec_at;
}

int32_t* project_to_surface(int32_t* record) {
  if (!record || !model_buffer) return nullptr;
  if (rec_subtype(record) != GROUP && !is_surface_like_record(record)) {
    // A 3D curve of a curve form, or a curve object of such curves.
    if (listdepth_of_subtype(rec_subtype(record)) > LEVEL_GROUP &&
        get_record_dimension(record) == 3 && get_record_curve_form(record) != LINEAR)
      return project_curves_onto_surface(record);
    show_message(kProjectWhat);
    return nullptr;
  }
  const ModelOff rec_at = record - model_buffer;
  float f1[3], box[6] = {0, 0, 0, 0, 0, 0};
  fix_point(record, f1);
  box_of(record, box);
  const std::vector<ModelOff> todo = surfaces_of(record);
  bool unflagged = false;
  for (ModelOff s : todo)
    if (bezier_grid(model_buffer + s) && !flagged(model_buffer + s)) unflagged = true;

  int32_t* target = chosen_target();
  if (!target) return nullptr;
  if (get_record_maintype(target) != SURFACE) {
    MsgBoxWarn(kSelectSurfaceModel);
    return nullptr;
  }
  if (target >= record && target < rec_end(record)) {
    show_message(kTargetIsSelected);
    return nullptr;
  }
  float f2[3];
  fix_point(target, f2);
  int direction = default_direction(f1, f2);
  if (!projection_direction_dialog(&direction)) return nullptr;
  int method = kOrthogonal;
  if (direction != kProjectNormal && !projection_method_dialog(&method)) return nullptr;
  if (direction == kProjectNormal && f1[0] == f2[0] && f1[1] == f2[1]) {
    show_message(kSameFixPoints);
    return nullptr;
  }
  if (!inside_box(box, f2, direction == kProjectNormal ? 2 : 3) && !MsgBoxYesNo(kFixPointOutside))
    return nullptr;

  set_status_message(kProjecting);
  // The target as it is now: written surfaces before it move it.
  const std::vector<int32_t> target_copy(target, rec_end(target));
  float axis[3] = {0, 0, 0};
  if (direction >= kProjectX && direction <= kProjectZ) axis[direction - 1] = 1000;
  bool first = true;
  std::ptrdiff_t moved = 0;  // how far the later surfaces moved
  for (ModelOff at : todo) {
    at += moved;
    int32_t* s = model_buffer + at;
    std::vector<int32_t> copy(s, rec_end(s));
    if (bezier_grid(s) && flagged(s)) {
      std::vector<int32_t> bsp;
      if (reinterpolate_bezier_corners(copy.data(), bsp)) copy = std::move(bsp);
    }
    const bool ok = project_points_to_surface(copy.data(), target_copy.data(), f2, axis, direction,
                                              method, first ? 1 : 0) != 0;
    first = false;
    if (!ok) {
      show_message(kProjectionFailed);
      continue;
    }
    if (bezier_grid(copy.data()) && rec_headlen(copy.data()) > kSurfaceFlagWord)
      copy[kSurfaceFlagWord] = kFlagClear;
    write_back(at, copy.data(), &moved);
  }
  release_patch_net_cache();
  if (unflagged) message_hook_d(kUnflaggedBezier);
  return model_buffer + rec_at;
}

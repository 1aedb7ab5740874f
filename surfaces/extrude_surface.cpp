#include "surfaces/extrude_surface.h"

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "curves/bezier_basis.h"
#include "curves/row_groups.h"
#include "curves/surface_marks.h"
#include "curves/triangulation_values.h"
#include "surfaces/command_results.h"
#include "surfaces/curve_plane_normal.h"
#include "surfaces/model_tree.h"
#include "surfaces/planar_fill.h"
#include "surfaces/surface_services.h"
#include "surfaces/view_projection.h"
#include "surfaces/work_surface.h"

namespace {

constexpr int32_t kMsgWholeModel = 186;
constexpr int32_t kMsgNot3dCurve = 2700;
constexpr int32_t kMsgEmptyObject = 172;
constexpr int32_t kMsgNoStandardView = 2894;
constexpr int32_t kMsgCapsNotMade = 2896;

bool is_closed_curve(const int32_t* c) {
  switch (rec_listtype(c)) {
    case POLYG3:
      return true;
    case BSP_CURV3:
      return curve3d_end_condition(c) == 2;
    case BEZ_CURV3:
      return curve3d_is_closed(c) == 2;
    default:
      return false;
  }
}

bool is_polyline(const int32_t* c) {
  return rec_listtype(c) == POLYL3 || rec_listtype(c) == POLYG3;
}

bool normalise(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(l > 1e-8)) return false;
  for (int k = 0; k < 3; ++k) v[k] /= l;
  return true;
}

// Direction and distance of the extrusion.
struct Sweep {
  int code = 3;  // 1 x, 2 y, 3 z, 4 the vector
  double vec[3] = {0, 0, 1};
  float distance = 0;
};

// Numeric: the dialog with the record's normal (or the axis of its smallest
// extent) and its box diagonal preset. False on Cancel.
bool numeric_sweep(int32_t* tree, Sweep& s) {
  float box[6] = {0, 0, 0, 0, 0, 0};
  get_record_bbox3d(tree, box, 0);
  const double d[3] = {double{box[3]} - box[0], double{box[4]} - box[1], double{box[5]} - box[2]};
  s.distance = static_cast<float>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  float n[3];
  if (curve_plane_normal(tree, n)) {
    const int axis = direction_axis(n[0], n[1], n[2]);
    s.code = axis ? axis : 4;
    for (int k = 0; k < 3; ++k) s.vec[k] = n[k];
  } else {
    s.code = d[0] < d[1] && d[0] < d[2] ? 1 : d[1] < d[2] ? 2 : 3;
  }
  return extrude_direction_dialog(&s.code, &s.distance) != 0;
}

// Graphic: a line dragged in the standard view. 0 when none was dragged,
// -1 when the view is no standard view.
int graphic_sweep(const ActivePaneView& view, Sweep& s) {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!drag_line_in_view(&x1, &y1, &x2, &y2, 1)) return 0;
  float a[2] = {float(x1), float(y1)}, b[2] = {float(x2), float(y2)};
  const float* vp = view.viewport;
  const float* w = view.world;
  map_point2d_between_boxes(a, vp[0], vp[1], vp[2], vp[3], w[0], w[1], w[2], w[3]);
  map_point2d_between_boxes(b, vp[0], vp[1], vp[2], vp[3], w[0], w[1], w[2], w[3]);
  const double ax = a[0], ay = a[1], bx = b[0], by = b[1];
  s.distance = static_cast<float>(std::hypot(bx - ax, by - ay));
  double v[3];
  switch (view.standard_view) {
    case 0:
      v[0] = 0, v[1] = ax - bx, v[2] = ay - by;
      break;
    case 1:
      v[0] = bx - ax, v[1] = 0, v[2] = ay - by;
      break;
    case 2:
      v[0] = bx - ax, v[1] = by - ay, v[2] = 0;
      break;
    case 3:
      v[0] = 0, v[1] = bx - ax, v[2] = ay - by;
      break;
    case 4:
      v[0] = ax - bx, v[1] = 0, v[2] = ay - by;
      break;
    case 5:
      v[0] = bx - ax, v[1] = ay - by, v[2] = 0;
      break;
    default:
      return -1;
  }
  if (!normalise(v)) return 0;
  s.code = 4;
  for (int k = 0; k < 3; ++k) s.vec[k] = v[k];
  return 1;
}

// Appends a copy of rec to the list at word offset `group`; the offset of the
// copy, or -1 when the model buffer has no room for it.
std::ptrdiff_t append_to_group(std::ptrdiff_t group, const std::vector<int32_t>& rec) {
  const std::size_t need = std::size_t(rec_totlen(model_buffer)) + rec.size() + 1000;
  if (!model_buffer_room(need)) return -1;
  int32_t* at = lastinsert(model_buffer + group, model_buffer, rec.data());
  return at ? at - model_buffer : -1;
}

}  // namespace

namespace {

// One cap surface as facets (its trim set when given): a POLYHD marked as a
// faceted cap, or empty when the triangulation gave nothing.
std::vector<int32_t> cap_facets(const int32_t* surface, const int32_t* trims, float tolerance) {
  std::vector<int32_t> rec;
  if (!trims) {
    rec = record_copy(surface);
    if (!tessellate_surface_record(&rec, tolerance) || rec_subtype(rec.data()) != POLYHD) return {};
  } else {
    RecordBuffer out;
    if (buffer_append_new_record(&out, NODE, ROOT, nullptr) &&
        triangulate_surface_to_facets(surface, trims, tolerance, 10.0 * tolerance, &out))
      rec_for_each_child(out.root, [&](const int32_t* set) {
        rec.assign(set, rec_end(set));
        return false;
      });
    free_record_buffer(&out);
    if (rec.empty()) return {};
  }
  set_record_word20(rec.data(), 2);
  rec[W_COLOUR] = 2;
  return rec;
}

}  // namespace

int surfaces_to_facets(int32_t* group, const int32_t* surface, int faceted) {
  std::vector<int32_t> caps;
  if (!group || !model_buffer || !fill_surface_ends(surface, &caps)) return 0;
  const std::ptrdiff_t group_at = group - model_buffer;
  std::vector<std::vector<int32_t>> made;
  const float tolerance = triangulation_values().surface_accuracy;
  const std::vector<const int32_t*> kids = [&] {
    std::vector<const int32_t*> k;
    rec_for_each_child(caps.data(), [&](const int32_t* c) {
      k.push_back(c);
      return true;
    });
    return k;
  }();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (!faceted) {
      made.push_back(record_copy(kids[i]));
      continue;
    }
    if (get_record_maintype(kids[i]) != SURFACE) continue;
    const bool trimmed = i + 1 < kids.size() && rec_subtype(kids[i + 1]) == INTERSET2;
    std::vector<int32_t> f = cap_facets(kids[i], trimmed ? kids[i + 1] : nullptr, tolerance);
    if (f.empty()) return 0;
    made.push_back(std::move(f));
  }
  for (const std::vector<int32_t>& r : made)
    if (append_to_group(group_at, r) < 0) return 0;
  return 1;
}

int32_t* extrude_surface(int32_t* record) {
  if (!record) return nullptr;
  if (record == model_buffer || get_record_listdepth(record) == LEVEL_ROOT)
    return show_message(kMsgWholeModel), nullptr;
  const int depth = get_record_listdepth(record);
  if (depth < LEVEL_OBJECT || is_surface_like_record(record))
    return show_message(kMsgNot3dCurve), nullptr;
  const bool single = depth != LEVEL_OBJECT;
  int32_t* object = single ? find_parent_record(record, model_buffer) : record;
  int32_t* group = object ? find_parent_record(object, model_buffer) : nullptr;
  if (!object || !group) return show_message(kMsgNot3dCurve), nullptr;
  std::vector<std::ptrdiff_t> curves;
  if (single) {
    if (!is_curve_list(rec_listtype(record))) return show_message(kMsgNot3dCurve), nullptr;
    curves.push_back(record - model_buffer);
  } else {
    if (count_child_records(object) == 0) return show_message(kMsgEmptyObject), nullptr;
    bool all_curves = rec_listtype(object) == NODE;
    rec_for_each_child(object, [&](int32_t* c) {
      all_curves = all_curves && is_curve_list(rec_listtype(c));
      curves.push_back(c - model_buffer);
      return true;
    });
    if (!all_curves) return show_message(kMsgNot3dCurve), nullptr;
  }

  // Presets.
  bool any_closed = false, any_polyline = false;
  for (std::ptrdiff_t c : curves) {
    any_closed = any_closed || is_closed_curve(model_buffer + c);
    any_polyline = any_polyline || is_polyline(model_buffer + c);
  }
  bool group_has_surfaces = false;
  rec_for_each_child(group, [&](const int32_t* c) {
    group_has_surfaces = get_record_maintype(c) == SURFACE || rec_subtype(c) == POLYHD;
    return !group_has_surfaces;
  });
  int method = 2, side = 1;
  int caps = any_closed ? 1 : -1;
  int faceted = any_polyline ? 2 : -1;
  int remove = group_has_surfaces ? 1 : -1;
  const ActivePaneView view = active_pane_view();
  const bool along_axis =
      direction_axis(view.direction[0], view.direction[1], view.direction[2]) != 0;
  if (!extrude_surface_dialog(&method, along_axis ? 1 : 0, &side, &caps, &faceted, &remove))
    return nullptr;
  const bool complex_caps = caps == 2;
  const int simple_caps = caps == 1 ? 1 : 0;
  if (method == 1 && !along_axis) return show_message(kMsgNoStandardView), nullptr;

  Sweep sweep;
  int32_t* tree = single ? record : object;
  if (method == 1) {
    const int got = graphic_sweep(view, sweep);
    if (got < 0) return show_message(kMsgNoStandardView), nullptr;
    if (got == 0) return nullptr;
  } else if (!numeric_sweep(tree, sweep)) {
    return nullptr;
  }
  if (side == 2) sweep.distance /= 2;

  // The set's earlier extrusion hands on its look, and goes when asked.
  const std::ptrdiff_t group_at = group - model_buffer, object_at = object - model_buffer;
  const std::string source_name = get_record_name(object);
  const EarlierResults earlier =
      take_over_earlier_results(group_at, object_at, kExtrudeResultKind, source_name, remove == 1);

  const float tolerance = triangulation_values().surface_accuracy;
  bool caps_missing = false;
  std::ptrdiff_t last = -1;
  for (std::ptrdiff_t c : curves) {
    std::vector<int32_t> out;
    const double* v = sweep.vec;
    const int capped = extrude_curve(model_buffer + c, side, sweep.code, sweep.distance,
                                     float(v[0]), float(v[1]), float(v[2]), simple_caps, out);
    if (simple_caps && !capped && is_closed_curve(model_buffer + c)) caps_missing = true;
    stamp_record_modified(out.data(), 0);
    const int32_t kind =
        get_record_maintype(out.data()) == SURFACE ? kExtrudeResultKind : kFacetResultKind;
    float rgb[3];
    kind_colour(kind, rgb);
    entity_set_color(out.data(), rgb);
    tag_command_result(out.data(), kind, source_name);
    hand_on_appearance(out.data(), earlier);
    const std::vector<int32_t> surface = out;
    if (faceted == 1) {
      tessellate_surface_record(&out, tolerance);
      if (rec_subtype(out.data()) == POLYHD) {
        tag_command_result(out.data(), kFacetResultKind, source_name);
        if (!earlier.has_colour) {
          kind_colour(kFacetResultKind, rgb);
          entity_set_color(out.data(), rgb);
        }
      }
    }
    last = append_to_group(group_at, out);
    if (last < 0) break;
    if (complex_caps && !surfaces_to_facets(model_buffer + group_at, surface.data(), faceted))
      caps_missing = true;
  }
  if (last < 0) return nullptr;
  int32_t* result = single ? model_buffer + last : model_buffer + group_at;
  mark_surfaces_changed(&result);
  if (caps_missing) show_message(kMsgCapsNotMade);
  return result;
}

#include "surfaces/skin_surface.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "curves/surface_marks.h"
#include "curves/template_curves.h"
#include "curves/triangulation_values.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/command_results.h"
#include "surfaces/curve_sets.h"
#include "surfaces/model_tree.h"
#include "surfaces/work_surface.h"

namespace {

constexpr int32_t kMsgWholeModel = 186;
constexpr int32_t kMsgNot3dCurveSet = 2700;
constexpr int32_t kMsgEmpty = 263;
constexpr int32_t kMsgNotSectionCurve = 419;
constexpr int32_t kMsgTooFewSections = 2724;
constexpr int32_t kMsgNotBezier = 101;
constexpr int32_t kMsgNot3d = 2723;
constexpr int32_t kMsgPointCounts = 104;

using Words = std::vector<int32_t>;

// The set's curves in Bezier form, in a SURFACE list; empty after a message.
Words bezier_sections(const int32_t* set, int* method) {
  Words c(set, set + rec_headlen(set));
  set_record_subtype(c.data(), SURFACE);
  c[W_DATALEN] = 0;
  bool bad = false;
  rec_for_each_child(set, [&](const int32_t* curve) {
    Words form;
    if (rec_listtype(curve) == BSP_CURV3) {
      if (!bspline_curve_to_bezier_3d(curve, form)) bad = true;
      *method = 1;
    } else if (rec_listtype(curve) == BEZ_CURV3) {
      form = record_copy(curve);
      *method = 2;
    } else {
      bad = true;
    }
    if (bad) return false;
    c.insert(c.end(), form.begin(), form.end());
    c[W_DATALEN] += int32_t(form.size());
    return true;
  });
  if (bad) {
    show_message(kMsgNotSectionCurve);
    return {};
  }
  return c;
}

// The checks on the sections, in order; false after a message.
bool sections_fit(int32_t* c) {
  const std::vector<int32_t*> curves = rec_children(c);
  if (curves.size() < 2) return show_message(kMsgTooFewSections), false;
  if (get_record_curve_form(curves[0]) != BEZIER) return show_message(kMsgNotBezier), false;
  if (get_record_point_dim(curves[0]) != 3) return show_message(kMsgNot3d), false;
  for (const int32_t* k : curves)
    if (rec_datalen(k) != rec_datalen(curves[0])) return show_message(kMsgPointCounts), false;
  return true;
}

// The surface through the sections; empty when the routine refused.
Words skin_of(const int32_t* c, int method) {
  if (method == 1) {
    Words grid(std::size_t(interpolated_columns_words(c)) + 100, 0);
    if (!interpolate_grid_columns(c, grid.data())) return {};
    Words out(grid.data(), grid.data() + rec_headlen(grid.data()));
    set_record_subtype(out.data(), BUILD);
    out[W_DATALEN] = 0;
    bool ok = true;
    rec_for_each_child(grid.data(), [&](const int32_t* row) {
      Words form;
      if (!bspline_curve_to_bezier_3d(row, form)) return ok = false;
      set_record_listtype(form.data(), BEZ_CTRL3);
      set_record_subtype(form.data(), CONTROL);
      out.insert(out.end(), form.begin(), form.end());
      out[W_DATALEN] += int32_t(form.size());
      return true;
    });
    if (!ok) return {};
    return out;
  }
  // Each column's Bezier row holds about three points per section point.
  const GridShape g = grid_shape(c);
  Words out(std::size_t(rec_headlen(c)) +
                std::size_t(g.cols) * (std::size_t(rec_headlen(g.first)) + 12 * std::size_t(g.rows) + 12) +
                100,
            0);
  if (!bezier_surface_from_grid_columns(c, nullptr, nullptr, 1, out.data())) return {};
  out.resize(std::size_t(rec_totlen(out.data())));
  return out;
}

Words transposed(const Words& s) {
  const GridShape g = grid_shape(s.data());
  if (!g.rows) return s;
  Words out(std::size_t(rec_headlen(s.data())) +
                std::size_t(g.cols) * (std::size_t(rec_headlen(g.first)) + 3 * std::size_t(g.rows)),
            0);
  if (!transpose_grid_surface(s.data(), out.data())) return s;
  out.resize(std::size_t(rec_totlen(out.data())));
  return out;
}

}  // namespace

int32_t* skin_surface_from_sections(int32_t* record, int* faceted) {
  if (!record || !model_buffer || !faceted) return nullptr;
  if (record == model_buffer) return show_message(kMsgWholeModel), nullptr;
  int32_t* set = record;
  if (get_record_listdepth(set) == LEVEL_SUBOBJECT) set = parent_in_model(set);
  if (!set || get_record_listdepth(set) != LEVEL_OBJECT || get_record_dimension(set) != 3 ||
      is_surface_like_record(set))
    return show_message(kMsgNot3dCurveSet), nullptr;
  if (rec_datalen(set) <= 0) return show_message(kMsgEmpty), nullptr;
  int method = 1;
  Words c = bezier_sections(set, &method);
  if (c.empty() || !sections_fit(c.data())) return nullptr;
  int facets = *faceted ? 1 : 0;
  if (!skin_surface_dialog(&method, &facets)) return nullptr;
  *faceted = facets;
  Words surface = skin_of(c.data(), method);
  if (surface.empty()) return set;

  int32_t* group = parent_in_model(set);
  if (!group) return set;
  const std::ptrdiff_t group_at = group - model_buffer, set_at = set - model_buffer;
  const std::string name = get_record_name(set);
  // Only this set's earlier skin goes; it hands on its look.
  const EarlierResults earlier =
      take_over_earlier_results(group_at, set_at, kSkinResultKind, name, true);
  set = model_buffer + set_at;
  set_record_subtype(set, SECTIONSET);
  set_record_word20(set, kSectionSetKind);
  rec_for_each_child(set, [](int32_t* curve) {
    set_record_subtype(curve, SECTION);
    return true;
  });

  surface = transposed(surface);
  set_record_subtype(surface.data(), SKIN3D);
  stamp_record_modified(surface.data(), 0);
  float rgb[3];
  kind_colour(kSkinResultKind, rgb);
  entity_set_color(surface.data(), rgb);
  tag_command_result(surface.data(), kSkinResultKind, name);
  if (facets) {
    tessellate_surface_record(&surface, triangulation_values().surface_accuracy);
    if (rec_subtype(surface.data()) == POLYHD) {
      kind_colour(kFacetResultKind, rgb);
      entity_set_color(surface.data(), rgb);
      tag_command_result(surface.data(), kFacetResultKind, name);
    }
  }
  hand_on_appearance(surface.data(), earlier);
  if (!model_buffer_room(std::size_t(rec_totlen(model_buffer)) + surface.size() + 1000))
    return nullptr;
  int32_t* result = nextinsert(model_buffer + set_at, model_buffer, surface.data());
  if (!result) return nullptr;
  mark_surfaces_changed(&result);
  return result;
}

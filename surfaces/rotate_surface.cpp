#include "surfaces/rotate_surface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/geometry.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/arc_curves.h"
#include "curves/row_faces.h"
#include "curves/row_groups.h"
#include "curves/surface_marks.h"
#include "curves/triangulation_values.h"
#include "surfaces/arc_chains.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/command_results.h"
#include "surfaces/curve_plane_normal.h"
#include "surfaces/model_tree.h"
#include "surfaces/work_surface.h"

namespace {

constexpr int32_t kMsgWholeModel = 186;
constexpr int32_t kMsgNoSection = 2703;
constexpr int32_t kMsgSeveralPaths = 3647;
constexpr int32_t kMsgMixedForms = 256;
constexpr int32_t kMsgPathMissesAxis = 3503;
constexpr float kTurnRadius = 50.0f;
constexpr double kHalfPi = 3.141592654 / 2;
constexpr double kPi = 3.141592654;

using Words = std::vector<int32_t>;
using Off = std::ptrdiff_t;

int child_count(int32_t* set) { return set ? int(rec_children(set).size()) : 0; }

// The section and path found; path null for a full turn. False after a
// message or a No.
bool section_and_path(int32_t* record, int32_t* group, int32_t** s, int32_t** t) {
  int n3d = 0;
  int32_t* profiles = first_child_of_subtype(group, DPROJSET);
  int32_t* sections = first_child_of_subtype(group, SECTIONSET);
  int32_t* set3d = first_child_of_subtype(group, CURVESET3D, &n3d);
  *t = nullptr;
  if (n3d == 1 && child_count(set3d) == 1) {
    *s = rec_children(set3d)[0];
    return true;
  }
  if (child_count(profiles) == 1 && child_count(sections) == 1) {
    *s = rec_children(profiles)[0];
    *t = rec_children(sections)[0];
    return true;
  }
  *s = record;
  if (rec_listtype(record) == NODE && is_plain_curve_record(record) && child_count(record) == 1)
    *s = rec_children(record)[0];
  if (rec_listtype(*s) == NODE || get_record_point_dim(*s) != 3) {
    show_message(kMsgNoSection);
    return false;
  }
  const int32_t* parent = parent_in_model(*s);
  if (parent && rec_subtype(parent) == SECTIONSET) {
    if (profiles &&
        !MsgBoxYesNo("Are you sure you want to rotate selected section curve (not profile)?"))
      return false;
    return true;
  }
  const int paths = child_count(sections);
  if (paths > 1) {
    show_message(kMsgSeveralPaths);
    return false;
  }
  if (paths == 1) *t = rec_children(sections)[0];
  return true;
}

// The full turn in the plane, in the section's form.
Words circle_path(int32_t form) {
  if (form == BEZIER) {
    Words c(arc_curve_words(4) + 16, 0);
    make_circle_curve(kTurnRadius, 4, c.data());
    c.resize(std::size_t(rec_totlen(c.data())));
    return c;
  }
  const int n = form == BSPLINE ? 16 : 24;
  Words poly(arc_chain_words(n) + 16, 0);
  circle_polyline_2d(kTurnRadius, 0, 0, n, poly.data());
  poly.resize(std::size_t(rec_totlen(poly.data())));
  if (form != BSPLINE) return poly;
  Words c(std::size_t(rec_headlen(poly.data())) + 2 * std::size_t(n + 6) + 16, 0);
  interpolate_bspline_curve_2d(poly.data(), c.data(), 0);
  c.resize(std::size_t(rec_totlen(c.data())));
  return c;
}

// Swaps the axis's coordinate with z (x axis: x and z; y axis: y and z).
void swap_axis_with_z(int32_t* tree, int axis) {
  if (axis == 1) permute_record_axes(tree, 3, 2, 1);
  if (axis == 2) permute_record_axes(tree, 1, 3, 2);
}
void swap_axis_with_z(float p[3], int axis) {
  if (axis == 1) std::swap(p[0], p[2]);
  if (axis == 2) std::swap(p[1], p[2]);
}

// A 3D path laid into the plane: the axis its normal gives, the copy made 2D
// and moved by minus its fix point.
Words planar_path(const int32_t* t, int* axis) {
  Words path = record_copy(t);
  if (get_record_point_dim(t) == 3) {
    float n[3];
    curve_plane_normal(t, n);
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    *axis = ax > ay && ax > az ? 1 : ay > az ? 2 : 3;
    swap_axis_with_z(path.data(), *axis);
    float f[3];
    if (get_record_vector23(path.data(), f, 3) == 3) {
      swap_axis_with_z(f, *axis);
      set_record_vector23(path.data(), f[0], f[1], f[2]);
    }
    Words flat(path.size(), 0);
    convert_record_3d_to_2d(path.data(), flat.data());
    flat.resize(std::size_t(rec_totlen(flat.data())));
    path = std::move(flat);
  }
  float f[3];
  if (get_record_vector23(path.data(), f, 3)) translate_record_2d(path.data(), -f[0], -f[1]);
  return path;
}

bool path_is_closed(const int32_t* p) {
  const int n = rec_datalen(p) / 2;
  if (rec_listtype(p) == POLYG2) return true;
  if (n < 2) return false;
  const float* d = reinterpret_cast<const float*>(p + rec_headlen(p));
  return std::fabs(d[0] - d[2 * (n - 1)]) < 0.001f && std::fabs(d[1] - d[2 * (n - 1) + 1]) < 0.001f;
}

void turn_about(int32_t* tree, float fix[3], double angle, int axis) {
  float m[12];
  set_identity_3x4(m);
  rotate_matrix_3x4(m, static_cast<float>(angle), axis);
  transform_record_3d(tree, m);
  transform_point3d(fix, m);
}

// The section stood up and turned onto the +x side of the path's frame.
void into_path_frame(Words& s, float fix[3], int axis) {
  swap_axis_with_z(s.data(), axis);
  swap_axis_with_z(fix, axis);
  float n[3];
  if (curve_plane_normal(s.data(), n) &&
      std::fabs(n[2]) > std::fabs(n[0]) && std::fabs(n[2]) > std::fabs(n[1])) {
    if (axis == 1) {
      turn_about(s.data(), fix, kHalfPi, 2);
      float m[12];
      set_identity_3x4(m);
      scale_matrix_3x4(m, -1, 1, 1);
      transform_record_3d(s.data(), m);
      transform_point3d(fix, m);
    } else {
      turn_about(s.data(), fix, kHalfPi, 1);
    }
  }
  float b[6] = {0, 0, 0, 0, 0, 0};
  get_record_bbox3d(s.data(), b, 0);
  const float bx = std::max(std::fabs(b[0]), std::fabs(b[3]));
  const float by = std::max(std::fabs(b[1]), std::fabs(b[4]));
  const auto negative = [](float lo, float hi) {
    return hi <= 0 || (lo < 0 && std::fabs(hi) < std::fabs(lo));
  };
  if (bx >= by) {
    if (negative(b[0], b[3])) turn_about(s.data(), fix, kPi, 3);
  } else {
    turn_about(s.data(), fix, negative(b[1], b[4]) ? kHalfPi : -kHalfPi, 3);
  }
}

// The result brought back from the path's frame.
void out_of_path_frame(Words& r, int axis, int about_fix, const float fix[3]) {
  float m[12];
  set_identity_3x4(m);
  if (axis == 1) {
    rotate_matrix_3x4(m, static_cast<float>(-kHalfPi), 2);
    scale_matrix_3x4(m, -1, 1, 1);
  } else if (axis == 2) {
    rotate_matrix_3x4(m, static_cast<float>(-kHalfPi), 1);
  }
  if (about_fix) translate_matrix_3x4(m, fix[0], fix[1], fix[2]);
  transform_record_3d(r.data(), m);
}

}  // namespace

int32_t* rotate_section_surface(int32_t* record, int* faceted) {
  if (!record || !model_buffer || !faceted) return nullptr;
  if (record == model_buffer) return show_message(kMsgWholeModel), nullptr;
  int32_t* group = holding_group(record);
  if (!group) return show_message(kMsgNoSection), nullptr;
  int32_t *s = nullptr, *t = nullptr;
  if (!section_and_path(record, group, &s, &t)) return nullptr;
  const int32_t section_form = get_record_curve_form(s);
  int axis = 3, centre = 0;
  int facets = *faceted ? 1 : -1;
  Words path;
  if (!t) {
    path = circle_path(section_form);
    set_record_subtype(path.data(), SECTION);
    if (!rotate_surface_dialog(&axis, &centre, &facets)) return nullptr;
  } else {
    const int32_t path_form = get_record_curve_form(t);
    if (path_form != section_form && (path_form == LINEAR || section_form == LINEAR))
      return show_message(kMsgMixedForms), nullptr;
    path = planar_path(t, &axis);
  }
  Words section = record_copy(s);
  float fix[3] = {0, 0, 0};
  get_record_vector23(s, fix, 3);
  const float fix_at_start[3] = {fix[0], fix[1], fix[2]};
  if (get_record_curve_form(path.data()) != section_form) {
    if (get_record_curve_form(path.data()) == BSPLINE) {
      Words b(path.size() * 2 + 64, 0);
      if (bspline_curve_to_bezier_2d(path.data(), b.data())) {
        b.resize(std::size_t(rec_totlen(b.data())));
        path = std::move(b);
      }
    } else if (section_form == BSPLINE) {
      Words b(section.size() * 2 + 64, 0);
      if (bspline_curve_to_bezier_3d(section.data(), b.data())) {
        b.resize(std::size_t(rec_totlen(b.data())));
        section = std::move(b);
      }
    }
  } else if (section_form == LINEAR && rec_listtype(path.data()) == POLYG2) {
    set_record_listtype(path.data(), POLYL2);
    path.push_back(path[std::size_t(rec_headlen(path.data()))]);
    path.push_back(path[std::size_t(rec_headlen(path.data())) + 1]);
    set_record_datalen(path.data(), rec_datalen(path.data()) + 2);
  }
  if (path_is_closed(path.data())) {
    float b[4];
    if (get_record_bbox2d(path.data(), b) && !(b[0] <= 0 && b[2] >= 0 && b[1] <= 0 && b[3] >= 0))
      message_hook_c(kMsgPathMissesAxis);
  }
  const bool polyline = rec_listtype(s) == POLYL3 || rec_listtype(s) == POLYG3;
  if (polyline) facets = 2;
  if (t && !rotate_surface_dialog(&axis, &centre, &facets)) return nullptr;
  if (polyline) facets = 2;
  if (axis < 1 || axis > 3) axis = 3;

  into_path_frame(section, fix, axis);
  if (centre == 1) translate_record_3d(section.data(), -fix[0], -fix[1], -fix[2]);
  const int kind = section_form == BSPLINE ? 2 : section_form == BEZIER ? 3 : 1;
  Words r;
  rotate_section_along_path(section.data(), path.data(), r, kind);
  if (kind == 1) {
    Words faces;
    row_group_to_faces(r.data(), faces, 0);
    r = std::move(faces);
  }
  out_of_path_frame(r, axis, centre == 1, fix_at_start);

  // After the section's set (or the path's, when the section comes first),
  // past the drawings and projections behind it.
  int32_t* first = t && s < t ? t : s;
  int32_t* after = parent_in_model(first);
  if (!after || get_record_maintype(after) == GROUP) after = first;
  int32_t* holder = parent_in_model(after);
  if (!holder) return nullptr;
  while (rec_end(after) < rec_end(holder) &&
         (rec_subtype(rec_end(after)) == DRAWING || rec_subtype(rec_end(after)) == SPROJSET))
    after = rec_end(after);
  const Off holder_at = holder - model_buffer, after_at = after - model_buffer;
  int32_t* source = parent_in_model(s);
  const std::string name = get_record_name(source && source != model_buffer ? source : s);

  const EarlierResults earlier =
      take_over_earlier_results(holder_at, after_at, kRotateResultKind, name, true);
  float rgb[3];
  if (rec_subtype(r.data()) != POLYHD) {
    set_record_subtype(r.data(), ROTATE);
    kind_colour(kRotateResultKind, rgb);
    entity_set_color(r.data(), rgb);
    tag_command_result(r.data(), kRotateResultKind, name);
    if (facets == 1) tessellate_surface_record(&r, triangulation_values().surface_accuracy);
  }
  if (rec_subtype(r.data()) == POLYHD) {
    kind_colour(kFacetResultKind, rgb);
    entity_set_color(r.data(), rgb);
    tag_command_result(r.data(), kFacetResultKind, name);
  }
  hand_on_appearance(r.data(), earlier);
  stamp_record_modified(r.data(), 0);
  if (!model_buffer_room(std::size_t(rec_totlen(model_buffer)) + r.size() + 1000)) return nullptr;
  int32_t* result = nextinsert(model_buffer + after_at, model_buffer, r.data());
  if (!result) return nullptr;
  entity_reset_list_ids(result);
  *faceted = facets < 0 ? 0 : facets;
  mark_surfaces_changed(&result);
  return result;
}

#include "surfaces/deform_surface.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/drawing_services.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/record_buffer.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/surface_dialogs.h"
#include "core/transform.h"
#include "core/tree_edit.h"
#include "curves/bezier_subdivide.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/corner_reinterpolation.h"
#include "surfaces/model_tree.h"
#include "surfaces/surface_services.h"

namespace {

constexpr int32_t kMsg2dRecord = 166;
constexpr int32_t kMsgCannotDeform = 176;
constexpr int32_t kMsgControlPointsMoved = 3329;
constexpr int32_t kMsgNoExtent = 9020;
constexpr int32_t kMsgNoRoomForRefine = 9021;
constexpr int kTwistMode = 10, kTaperMode = 11, kBendMode = 12;
constexpr double kPi = 3.141592654;
constexpr float kBendCornerAngle = 0.5235988f;

using Words = std::vector<int32_t>;
using Off = std::ptrdiff_t;

DeformSettings g_settings;

int32_t* at(Off o) { return model_buffer + o; }
Off off_of(const int32_t* r) { return r - model_buffer; }

bool is_surface_class(const int32_t* r) { return get_record_maintype(r) == SURFACE; }
bool is_group(const int32_t* r) { return get_record_maintype(r) == GROUP; }

// Every point of every 3D point list of the tree.
template <class Fn>
void for_each_point3d(int32_t* tree, Fn&& fn) {
  if (rec_listtype(tree) == NODE) {
    rec_for_each_child(tree, [&](int32_t* c) {
      for_each_point3d(c, fn);
      return true;
    });
    return;
  }
  if (get_record_point_dim(tree) != 3) return;
  int32_t* d = rec_data(tree);
  for (int32_t i = 0; i + 2 < rec_datalen(tree); i += 3) {
    double p[3] = {word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])};
    fn(p);
    for (int k = 0; k < 3; ++k) d[i + k] = float_word(static_cast<float>(p[k]));
  }
}

// Surface-like records of the record: itself, or the surface-like children
// of a GROUP.
std::vector<Off> surface_parts(int32_t* record) {
  std::vector<Off> parts;
  if (is_group(record)) {
    rec_for_each_child(record, [&](int32_t* c) {
      if (is_surface_like_record(c)) parts.push_back(off_of(c));
      return true;
    });
  } else if (is_surface_like_record(record)) {
    parts.push_back(off_of(record));
  }
  return parts;
}

// The sibling right behind rec inside its parent, or null.
int32_t* next_sibling(int32_t* rec) {
  int32_t* parent = parent_in_model(rec);
  if (!parent) return nullptr;
  int32_t* n = rec_end(rec);
  return n < rec_end(parent) ? n : nullptr;
}

// The replacement keeps the kind, colour and material of the surface.
void keep_identity(Words& fresh, const int32_t* old) {
  set_record_subtype(fresh.data(), rec_subtype(old));
  copy_record_colour(fresh.data(), old);
  const char* m = get_record_material_name(old);
  set_record_material_name(fresh.data(), m ? m : "");
}

// Common start of the commands: the record accepted, its box. False (message
// shown) for a record that cannot be deformed.
bool deformable(int32_t* record, float box[6]) {
  if (!record || !model_buffer) return false;
  if (get_record_dimension(record) == 2) {
    show_message(kMsg2dRecord);
    return false;
  }
  if (!is_surface_like_record(record) && !is_group(record) && !is_plain_curve_record(record)) {
    show_message(kMsgCannotDeform);
    return false;
  }
  for (int k = 0; k < 6; ++k) box[k] = 0;
  return get_record_bbox3d(record, box, 0);
}

float extent(const float box[6], int axis) { return box[axis + 2] - box[axis - 1]; }

// Flagged Bezier surfaces replaced by their B-spline surfaces through the
// patch corners; answers whether an unflagged Bezier surface is left.
bool reinterpolate_flagged(Off record) {
  bool unflagged = false;
  std::vector<Off> parts = surface_parts(at(record));
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    int32_t* s = at(*it);
    if (!is_surface_class(s) || get_record_curve_form(s) != BEZIER) continue;
    if (!surface_word22_flag_is_set(s)) {
      unflagged = true;
      continue;
    }
    Words form;
    if (!reinterpolate_bezier_corners(s, form)) {
      unflagged = true;
      continue;
    }
    if (replace_in_model(*it, form)) stamp_record_modified(at(*it), 9999);
  }
  return unflagged;
}

// The moved surfaces get new list ids; triangle models (not SURFACE-class)
// the triangle object kind and colour.
void finish_surfaces(Off record, bool unflagged) {
  if (unflagged) message_hook_a(kMsgControlPointsMoved);
  for (Off p : surface_parts(at(record))) {
    int32_t* s = at(p);
    entity_reset_list_ids(s);
    if (!is_surface_class(s)) {
      set_record_word20(s, 2);
      set_record_colour_code(s, 2);
    }
  }
}

// Refine (when on), reinterpolate, then move the parts by fn; the finish of
// taper and twist. Answers the record.
template <class Fn>
int32_t* deform_parts(Off record, Fn&& fn) {
  if (g_settings.refine) refine_surfaces_for_deform(at(record));
  const bool unflagged = reinterpolate_flagged(record);
  float fix_before[3];
  const int had_fix = get_record_vector23(at(record), fix_before, 3);
  for (int32_t* part : deformed_trees(at(record), false)) {
    if (is_surface_class(part) && get_record_curve_form(part) == BEZIER)
      set_surface_word22_flag(part, 0);
    fn(part);
  }
  finish_surfaces(record, unflagged);
  set_bbox_force_recompute(1);
  float box[6];
  get_record_bbox3d(at(record), box, 0);
  set_bbox_force_recompute(0);
  if (had_fix) set_record_vector23(at(record), fix_before[0], fix_before[1], fix_before[2]);
  stamp_record_modified(at(record), 9999);
  return at(record);
}

// The fix point: the record's own (choice 3), else the box centre with the
// axis coordinate at the axis minimum (1) or maximum (2).
void fix_point(const int32_t* record, const float box[6], int axis, int choice, float f[3]) {
  if (choice == 3) {
    get_record_vector23(record, f, 3);
    return;
  }
  for (int k = 0; k < 3; ++k) f[k] = 0.5f * (box[k] + box[k + 3]);
  f[axis - 1] = choice == 2 ? box[axis + 2] : box[axis - 1];
}

// The axis asked (preset to the longest extent) and checked for extent.
bool chosen_axis(const float box[6], const char* title, int* axis) {
  *axis = longest_box_axis(box);
  if (!ask_axis(axis, title)) return false;
  if (*axis < 1 || *axis > 3) *axis = 3;
  if (!(std::fabs(extent(box, *axis)) > 0.0f)) {
    show_message(kMsgNoExtent);
    return false;
  }
  return true;
}

// Runs the view's deformation; true when it ended with the mouse (the values
// are then in d and the refine flag is off).
bool dragged(int32_t* record, const float box[6], int axis, int mode, const char* status,
             InteractiveDeform& d) {
  status_text_a(status);
  d.axis = axis;
  d.record = record;
  d.mode = mode;
  for (int k = 0; k < 6; ++k) d.box[k] = box[k];
  if (!run_interactive_deform(d)) return false;
  g_settings.refine = 0;
  return true;
}

// Room for a surface refined at these levels, in words; 0 when it overflows.
std::size_t refined_room(int rows, int cols, int levels) {
  std::size_t a = 0, b = 0, sum = 0;
  const std::size_t r = std::size_t(rows), c = std::size_t(cols);
  if (__builtin_mul_overflow(r, 3 * c, &a)) return 0;
  if (__builtin_mul_overflow(std::size_t{100}, r + c + 1, &b)) return 0;
  if (__builtin_add_overflow(a, b, &sum)) return 0;
  std::size_t out = 0;
  if (__builtin_mul_overflow(sum, std::size_t{1} << levels, &out)) return 0;
  return out;
}

int net_level(float length, double t) { return length > 2 * t ? 2 : length > t ? 1 : 0; }

// One surface at o refined into `out`; false when it is not refined.
bool refine_one(Off o, int lu, int lv, Words& out) {
  int32_t* s = at(o);
  if (get_record_curve_form(s) == BEZIER) {
    const bool flag = surface_word22_flag_is_set(s);
    out.assign(subdivided_surface_words(s, lu, lv), 0);
    if (out.empty() || !subdivide_bezier_surface(s, lu, lv, out.data())) return false;
    set_surface_word22_flag(out.data(), flag ? 1 : 0);
    return true;
  }
  if (get_record_curve_form(s) != BSPLINE) return false;
  const int32_t* next = next_sibling(s);
  if (next && rec_subtype(next) == INTERSET2) {
    RecordBuffer bez;
    bool ok = bspline_surface_to_bezier(s, &bez, 0) && bez.root;
    if (ok) {
      out.assign(subdivided_surface_words(bez.root, lu, lv), 0);
      ok = !out.empty() && subdivide_bezier_surface(bez.root, lu, lv, out.data());
    }
    free_record_buffer(&bez);
    if (!ok) return false;
  } else {
    const int words = subdivided_grid_words(s, lu, lv);
    if (words <= 0) return false;
    out.assign(std::size_t(words), 0);
    if (!subdivide_bspline_grid(s, lu, lv, out.data())) return false;
  }
  set_surface_word22_flag(out.data(), 1);
  return true;
}

}  // namespace

DeformSettings& deform_settings() { return g_settings; }

std::vector<int32_t*> deformed_trees(int32_t* record, bool stretch) {
  std::vector<int32_t*> parts;
  if (!is_group(record)) {
    parts.push_back(record);
    return parts;
  }
  rec_for_each_child(record, [&](int32_t* c) {
    if (is_surface_like_record(c) && (stretch || get_record_dimension(c) == 3)) parts.push_back(c);
    return true;
  });
  return parts;
}
void deform_settings_reset() { g_settings = DeformSettings{}; }

int longest_box_axis(const float box[6]) {
  const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
  if (dx > dy && dx > dz) return 1;
  return dy > dz ? 2 : 3;
}

int refine_surface_at(std::ptrdiff_t o, int along, int across) {
  if (!model_buffer || o < 0) return 0;
  const std::size_t room = refined_room(grid_row_count(at(o)), grid_row_length(at(o)), along + across);
  const std::size_t used = std::size_t(rec_totlen(model_buffer));
  if (!room || room > SIZE_MAX / 4 - used || !model_buffer_room(2 * used + room)) return -1;
  Words out;
  if (!refine_one(o, along, across, out)) return 0;
  keep_identity(out, at(o));
  // The fix point (header words 23 to 25) stays.
  if (rec_headlen(out.data()) > 25 && rec_headlen(at(o)) > 25) std::copy_n(at(o) + 23, 3, out.begin() + 23);
  if (!replace_in_model(o, out)) return -1;
  stamp_record_modified(at(o), 9999);
  // The trim and texture sets behind it keep their place on the patches.
  float m[6];
  set_identity_2x3(m);
  scale_matrix_2x3(m, float(1 << along), float(1 << across));
  for (int32_t* n = next_sibling(at(o)); n && (rec_subtype(n) == INTERSET2 || rec_subtype(n) == TEXTURE_SPACE);
       n = next_sibling(n))
    transform_record_2d(n, m);
  return 1;
}

int refine_surfaces_for_deform(int32_t* record) {
  if (!record || !model_buffer) return 0;
  if (!is_group(record) && !is_surface_class(record)) return 0;
  const Off root = off_of(record);
  float box[6] = {0, 0, 0, 0, 0, 0};
  get_record_bbox3d(record, box, 0);
  const double dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
  const double t = std::sqrt(dx * dx + dy * dy + dz * dz) / 16;
  for (int pass = 0; pass < 4; ++pass) {
    std::vector<Off> surfaces;
    if (is_surface_class(at(root))) {
      surfaces.push_back(root);
    } else {
      rec_for_each_child(at(root), [&](int32_t* c) {
        if (is_surface_class(c)) surfaces.push_back(off_of(c));
        return true;
      });
    }
    bool refined = false;
    // Last first: a replaced surface moves only what lies behind it.
    for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) {
      int32_t* s = at(*it);
      float lu = 0, lv = 0;
      get_surface_max_net_length(s, &lu, 1);
      get_surface_max_net_length(s, &lv, 2);
      const int level_u = net_level(lu, t), level_v = net_level(lv, t);
      if (!level_u && !level_v) continue;
      const int done = refine_surface_at(*it, level_u, level_v);
      if (done < 0) {
        show_message(kMsgNoRoomForRefine);
        return 0;
      }
      refined = refined || done > 0;
    }
    if (!refined) break;
  }
  return 1;
}

void taper_points(int32_t* tree, int axis, const float fix[3], float length, float factor1,
                  float factor2) {
  const int a = axis - 1, c1 = a == 0 ? 1 : 0, c2 = a == 2 ? 1 : 2;
  for_each_point3d(tree, [&](double p[3]) {
    const double d = std::fabs(p[a] - fix[a]);
    p[c1] = fix[c1] + (p[c1] - fix[c1]) * (1 + d * (double{factor1} - 1) / length);
    p[c2] = fix[c2] + (p[c2] - fix[c2]) * (1 + d * (double{factor2} - 1) / length);
  });
}

void twist_points(int32_t* tree, int axis, const float fix[3], float length, double angle) {
  const int a = axis - 1, c1 = (a + 1) % 3, c2 = (a + 2) % 3;
  for_each_point3d(tree, [&](double p[3]) {
    const double phi = angle * (p[a] - fix[a]) / length;
    const double u = p[c1] - fix[c1], v = p[c2] - fix[c2];
    p[c1] = fix[c1] + u * std::cos(phi) - v * std::sin(phi);
    p[c2] = fix[c2] + u * std::sin(phi) + v * std::cos(phi);
  });
}

void stretch_points(int32_t* tree, float position, float distance, int axis) {
  if (!tree || axis < 1 || axis > 3) return;
  const int a = axis - 1;
  for_each_point3d(tree, [&](double p[3]) {
    // Compare as stored: a point exactly at the position moves by +distance.
    p[a] += static_cast<float>(p[a]) < position ? -double{distance} : double{distance};
  });
}

int32_t* taper_record(int32_t* record, int numeric) {
  float box[6];
  if (!deformable(record, box)) return nullptr;
  int axis = 3;
  if (!chosen_axis(box, "Taper along", &axis)) return nullptr;
  const Off o = off_of(record);
  float f1 = 1, f2 = 1;
  int fix = 3, refine = g_settings.refine;
  InteractiveDeform d;
  if (!numeric && dragged(record, box, axis, kTaperMode,
                          "Left: taper object, Key: go to numeric mode.", d)) {
    const int a = axis - 1, c1 = a == 0 ? 1 : 0, c2 = a == 2 ? 1 : 2;
    f1 = static_cast<float>(d.factors[c1]), f2 = static_cast<float>(d.factors[c2]);
  } else {
    if (!taper_dialog(axis, &f1, &f2, &fix, &refine)) return nullptr;
    g_settings.refine = refine ? 1 : 0;
  }
  const float length = extent(box, axis);
  float f[3];
  return deform_parts(o, [&](int32_t* part) {
    fix_point(at(o), box, axis, fix, f);
    taper_points(part, axis, f, length, f1, f2);
  });
}

int32_t* twist_record(int32_t* record, int numeric) {
  float box[6];
  if (!deformable(record, box)) return nullptr;
  int axis = 3;
  if (!chosen_axis(box, "Twist along", &axis)) return nullptr;
  const Off o = off_of(record);
  double angle = 0;
  int fix = 3, refine = g_settings.refine;
  InteractiveDeform d;
  if (!numeric && dragged(record, box, axis, kTwistMode,
                          "Left: twist object, Key: go to numeric mode.", d)) {
    angle = d.angle;
  } else {
    float degrees = 360;
    if (!twist_dialog(axis, &degrees, &fix, &refine)) return nullptr;
    g_settings.refine = refine ? 1 : 0;
    angle = degrees * kPi / 180;
  }
  const float length = extent(box, axis);
  float f[3];
  return deform_parts(o, [&](int32_t* part) {
    fix_point(at(o), box, axis, fix, f);
    twist_points(part, axis, f, length, angle);
  });
}

void bend_default_axes(const float box[6], int* along, int* around) {
  const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
  *along = longest_box_axis(box);
  const int shortest = dx < dy && dx < dz ? 1 : dy < dz ? 2 : 3;
  *around = 6 - *along - shortest;
  if (shortest == *along) *around = *along == 1 ? 2 : 1;
}

namespace {

// The bend of a tree in place: brought into the frame where the cylinder's
// axis and the bend run along x and y, wrapped, and brought back. prepare(r)
// runs once the frame's box is taken and answers where the tree then lies.
// False, with nothing changed, for an angle below 0.001 degrees, equal or
// unknown axes, or no extent along the bend.
template <class Prepare>
bool bend_in_frame(int32_t* r, int along, int around, float degrees, Prepare&& prepare) {
  if (!r || !(std::fabs(degrees) >= 0.001f) || along == around || along < 1 || along > 3 || around < 1 ||
      around > 3)
    return false;
  float box[6] = {0, 0, 0, 0, 0, 0};
  get_record_bbox3d(r, box, 0);
  if (!(std::fabs(extent(box, along)) > 0.0f)) return false;
  int px = 1, py = 2, pz = 3;
  if (around == 1 && along == 3) py = 3, pz = 2, along = 2;
  else if (around == 2 && along == 3) px = 3, pz = 1, along = 1;
  else if (around == 3 && along == 1) py = 3, pz = 2;
  else if (around == 3 && along == 2) px = 3, pz = 1;
  const bool permuted = px != 1 || py != 2;
  if (permuted) permute_record_axes(r, px, py, pz);
  get_record_bbox3d(r, box, 0);
  const float cx = 0.5f * (box[0] + box[3]), cy = 0.5f * (box[1] + box[4]), z0 = box[2];
  const float length = along == 1 ? box[3] - box[0] : box[4] - box[1];
  r = prepare(r);
  translate_record_3d(r, -cx, -cy, -z0);
  float m[12];
  if (along == 2) {
    set_identity_3x4(m);
    rotate_matrix_3x4(m, static_cast<float>(kPi / 2), 3);
    transform_record_3d(r, m);
  }
  bend_record_around_cylinder(r, 360.0f / degrees * length, kBendCornerAngle);
  set_identity_3x4(m);
  scale_matrix_3x4(m, -1, 1, 1);
  if (along == 2) rotate_matrix_3x4(m, static_cast<float>(-kPi / 2), 3);
  translate_matrix_3x4(m, cx, cy, z0);
  transform_record_3d(r, m);
  // The swaps are their own inverse.
  if (permuted) permute_record_axes(r, px, py, pz);
  return true;
}

}  // namespace

void bend_points(int32_t* tree, int along, int around, float degrees) {
  bend_in_frame(tree, along, around, degrees, [](int32_t* r) { return r; });
}

int32_t* bend_record(int32_t* record, int numeric) {
  float box[6];
  if (!deformable(record, box)) return nullptr;
  int along = 1, around = 2;
  bend_default_axes(box, &along, &around);
  int refine = g_settings.refine;
  float degrees = g_settings.bend_angle;
  bool numeric_dialog = numeric != 0;
  if (!numeric) {
    if (!ask_axis(&along, "Bend along")) return nullptr;
    InteractiveDeform d;
    d.angle = degrees;
    d.second_axis = around;
    if (dragged(record, box, along, kBendMode, "Left: bend object, Key: go to numeric mode.", d)) {
      degrees = static_cast<float>(d.angle);
      if (d.second_axis >= 1 && d.second_axis <= 3) around = d.second_axis;
      g_settings.bend_angle = degrees;
    } else {
      numeric_dialog = true;
    }
  }
  if (numeric_dialog) {
    if (!bend_dialog(&around, &along, &degrees, &refine)) return nullptr;
    g_settings.refine = refine ? 1 : 0;
    g_settings.bend_angle = degrees;
  }
  if (!(std::fabs(degrees) >= 0.001f) || along == around || along < 1 || along > 3 ||
      around < 1 || around > 3)
    return nullptr;
  if (!(std::fabs(extent(box, along)) > 0.0f)) {
    show_message(kMsgNoExtent);
    return nullptr;
  }
  const Off o = off_of(record);
  bool unflagged = false;
  bend_in_frame(at(o), along, around, degrees, [&](int32_t*) {
    if (g_settings.refine) refine_surfaces_for_deform(at(o));
    unflagged = reinterpolate_flagged(o);
    return at(o);
  });
  finish_surfaces(o, unflagged);
  return at(o);
}

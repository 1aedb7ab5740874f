#include "surfaces/silhouette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/alloc.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/model_room.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_dialogs.h"
#include "core/tree_edit.h"
#include "curves/sweep_context.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/corner_reinterpolation.h"
#include "surfaces/isocurve.h"
#include "surfaces/view_projection.h"

namespace {

constexpr int32_t kMsgWholeModel = 176;
constexpr int32_t kMsgNoSurface = 203;
constexpr int32_t kMsgNoStandardView = 2894;
constexpr int32_t kMsgNoSilhouetteSet = 3688;
constexpr int32_t kMsgNotTwoCurves = 2720;
constexpr int32_t kMsgNotBsplineCurves = 3724;
constexpr int32_t kMsgCountsDiffer = 48;
constexpr int32_t kSilhouetteKind = 104;
constexpr int32_t kSilhouetteColour = 242;
constexpr const char* kNoBsplineForm = "Problems using silhouette curves.";

using Words = std::vector<int32_t>;

Words fresh(int32_t listtype, int32_t subtype) {
  Words w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), listtype, subtype);
  return w;
}

void append_child(Words& list, const int32_t* child) {
  list.insert(list.end(), child, child + rec_totlen(child));
  list[W_DATALEN] += rec_totlen(child);
}

std::array<double, 3> point3(const int32_t* rec, int k) {
  const int32_t* p = chain_point(rec, 3, k);
  return {word_float(p[0]), word_float(p[1]), word_float(p[2])};
}

// The curve sampled at `steps` a span.
Words sampled(const int32_t* curve, int steps) {
  const int n = chain_point_count(curve, 3);
  Words out(polyline_record_size(n, steps, 3) + std::size_t(rec_headlen(curve)), 0);
  tessellate_bspline_curve_3d(curve, 4, n, steps, out.data());
  out.resize(std::size_t(rec_totlen(out.data())));
  return out;
}

int32_t* first_surface_of(int32_t* group) {
  int32_t* found = nullptr;
  rec_for_each_child(group, [&](int32_t* c) {
    if (get_record_maintype(c) == SURFACE) found = c;
    return !found;
  });
  return found;
}

// The surface a command works on: the record itself, else the first SURFACE
// of its group (of the GROUP itself). Null when there is none.
int32_t* surface_for(int32_t* record) {
  if (get_record_listdepth(record) == LEVEL_SUBOBJECT)
    record = find_parent_record(record, model_buffer);
  if (!record) return nullptr;
  if (get_record_maintype(record) == SURFACE && get_record_listdepth(record) == LEVEL_OBJECT)
    return record;
  int32_t* group = get_record_listdepth(record) == LEVEL_GROUP
                       ? record
                       : find_parent_record(record, model_buffer);
  return group ? first_surface_of(group) : nullptr;
}

bool is_silhouette_set(const int32_t* rec) {
  return rec_listtype(rec) == NODE && rec_subtype(rec) == SPROJSET;
}

// The siblings of the surface in its group, in order, and the surface's place.
struct Siblings {
  int32_t* group = nullptr;
  std::vector<int32_t*> all;
  std::size_t at = 0;
};

Siblings siblings_of(int32_t* surface) {
  Siblings s;
  s.group = find_parent_record(surface, model_buffer);
  if (!s.group) return s;
  s.all = rec_children(s.group);
  s.at = std::size_t(std::find(s.all.begin(), s.all.end(), surface) - s.all.begin());
  return s;
}

// The last SPROJSET before the surface in its group, or null.
int32_t* set_before(int32_t* surface) {
  const Siblings s = siblings_of(surface);
  int32_t* found = nullptr;
  for (std::size_t i = 0; i < s.at && i < s.all.size(); ++i)
    if (is_silhouette_set(s.all[i])) found = s.all[i];
  return found;
}

// The first SPROJSET after the surface in its group, or null.
int32_t* set_after(int32_t* surface) {
  const Siblings s = siblings_of(surface);
  for (std::size_t i = s.at + 1; i < s.all.size(); ++i)
    if (is_silhouette_set(s.all[i])) return s.all[i];
  return nullptr;
}

std::array<double, 3> box_centre(const Words& section) {
  float box[6] = {0, 0, 0, 0, 0, 0};
  Words copy = section;
  get_record_bbox3d(copy.data(), box, 0);
  return {(double{box[0]} + box[3]) / 2, (double{box[1]} + box[4]) / 2,
          (double{box[2]} + box[5]) / 2};
}

// The surface in B-spline form, or empty with the warning shown.
Words bspline_form(int32_t* surface) {
  if (get_record_curve_form(surface) == BSPLINE)
    return Words(surface, surface + rec_totlen(surface));
  Words form;
  if (!reinterpolate_bezier_corners(surface, form)) {
    MsgBoxWarn(kNoBsplineForm);
    return {};
  }
  return form;
}

// Stores the new set in front of the surface at word offset `surface_at`,
// replacing the silhouette sets directly in front of it. The new set, or null
// when the model has no room.
int32_t* store_set(std::ptrdiff_t surface_at, const Words& set, int axis) {
  while (true) {
    const Siblings s = siblings_of(model_buffer + surface_at);
    if (!s.group || s.at == 0 || !is_silhouette_set(s.all[s.at - 1])) break;
    const int32_t len = rec_totlen(s.all[s.at - 1]);
    if (!delete_record(s.all[s.at - 1], model_buffer)) break;
    surface_at -= len;
  }
  if (!model_buffer_room(std::size_t(rec_totlen(model_buffer)) + set.size() + 1000)) return nullptr;
  const Siblings s = siblings_of(model_buffer + surface_at);
  if (!s.group) return nullptr;
  int32_t* at = s.at == 0 ? firstinsert(s.group, model_buffer, set.data())
                          : nextinsert(s.all[s.at - 1], model_buffer, set.data());
  if (!at) return nullptr;
  set_record_word20(at, kSilhouetteKind);
  set_record_word11(at, axis);
  set_record_word15(at, 1);
  return at;
}

}  // namespace

int curve_extreme_point(const int32_t* curve, int code, float point[3], int* index) {
  const int k = std::abs(code) - 1;
  if (!curve || k < 0 || k > 2 || chain_point_count(curve, 3) < 4) return 0;
  const Words s = sampled(curve, 8);
  const int m = chain_point_count(s.data(), 3);
  if (m < 1) return 0;
  int best = 1;
  double best_value = point3(s.data(), 1)[std::size_t(k)];
  for (int i = 2; i <= m; ++i) {
    const double margin = i == m && rec_listtype(s.data()) == POLYL3 ? 0.01 : 0;
    const double v = point3(s.data(), i)[std::size_t(k)];
    if (code > 0 ? v > best_value + margin : v < best_value - margin) best = i, best_value = v;
  }
  const auto p = point3(s.data(), best);
  for (int i = 0; i < 3; ++i) point[i] = static_cast<float>(p[std::size_t(i)]);
  *index = best;
  return 1;
}

int silhouette_section_extremes(const int32_t* surface, SilhouetteSections& out, int view_axis,
                                int* travel_axis) {
  out = SilhouetteSections{};
  const int n = grid_row_count(surface), m = grid_row_length(surface);
  if (n < 4 || m < 4) return 0;
  const int c = bspline_surface_closed_v(surface);
  sweep_context().silhouette_rows_end = c;
  for (int i = 4; i <= n; ++i) {
    if (c == 1 && i == 5) continue;
    Words iso(12 + 3 * std::size_t(m) + 12, 0);
    bspline_surface_isocurve(surface, i, c == 1 && i == n ? 1024 : 0, 4, m, iso.data());
    iso.resize(std::size_t(rec_totlen(iso.data())));
    out.sections.push_back(std::move(iso));
  }
  if (c == 2) out.sections.push_back(out.sections.front());

  double travel[3] = {0, 0, 0};
  auto previous = box_centre(out.sections.front());
  for (std::size_t j = 1; j < out.sections.size(); ++j) {
    const auto centre = box_centre(out.sections[j]);
    for (std::size_t k = 0; k < 3; ++k) travel[k] += std::fabs(centre[k] - previous[k]);
    previous = centre;
  }
  const int a = view_axis;
  int e, k;
  if (a == 1) {
    e = travel[1] < travel[2] ? 3 : 2;
    k = e == 3 ? 2 : 3;
  } else if (a == 2) {
    e = travel[0] < travel[2] ? 3 : 1;
    k = e == 3 ? 1 : 3;
  } else {
    e = travel[1] > travel[0] ? 2 : 1;
    k = e == 2 ? 1 : 2;
  }
  *travel_axis = e;
  sweep_context().silhouette_travel_axis = e;

  std::vector<float> track1, track2;
  int p1 = 0, p2 = 0;
  for (std::size_t j = 0; j < out.sections.size(); ++j) {
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    int m1 = 0, m2 = 0;
    curve_extreme_point(out.sections[j].data(), -k, lo, &m1);
    curve_extreme_point(out.sections[j].data(), k, hi, &m2);
    if (j > 0 && std::abs(p1 - m2) < std::abs(p1 - m1) && std::abs(p2 - m1) < std::abs(p2 - m2)) {
      std::swap(lo, hi);
      p1 = m2, p2 = m1;
    } else {
      p1 = m1, p2 = m2;
    }
    track1.insert(track1.end(), lo, lo + 3);
    track2.insert(track2.end(), hi, hi + 3);
  }
  out.polylines = fresh(NODE, TMPSET);
  out.set = fresh(NODE, SPROJSET);
  for (const auto* track : {&track1, &track2}) {
    Words line = fresh(POLYL3, PDATA);
    for (float f : *track) line.push_back(float_word(f));
    line[W_DATALEN] = static_cast<int32_t>(track->size());
    append_child(out.polylines, line.data());
    Words curve(line.size() + 3 * 8 + 12, 0);
    interpolate_bspline_curve_3d(line.data(), curve.data(), 0);
    curve.resize(std::size_t(rec_totlen(curve.data())));
    set_record_colour_code(curve.data(), kSilhouetteColour);
    append_child(out.set, curve.data());
  }
  return 1;
}

int32_t* compute_silhouette(int32_t* record, int32_t* surface, const int32_t* existing_set,
                            SilhouetteSections* out, const char* mode) {
  const bool create = std::strcmp(mode, "sil") == 0;
  int axis = 0;
  if (create) {
    const ActivePaneView view = active_pane_view();
    axis = direction_axis(view.direction[0], view.direction[1], view.direction[2]);
    if (axis < 1 || axis > 3) axis = 1;
    if (!run_silhouette_direction_dialog(&axis)) return nullptr;
  } else {
    axis = existing_set ? get_record_word11(existing_set) : 0;
  }
  if (axis < 1 || axis > 3) return show_message(kMsgNoStandardView), nullptr;
  sweep_context().silhouette_view_axis = axis;
  const Words form = bspline_form(surface);
  if (form.empty()) return nullptr;
  SilhouetteSections made;
  int travel = 0;
  if (!silhouette_section_extremes(form.data(), made, axis, &travel)) return nullptr;
  if (!create) {
    if (out) *out = std::move(made);
    return record;
  }
  int32_t* set = store_set(surface - model_buffer, made.set, axis);
  if (out) *out = std::move(made);
  return set;
}

int32_t* create_silhouette(int32_t* record) {
  if (!record) return nullptr;
  if (record == model_buffer || get_record_listdepth(record) == LEVEL_ROOT)
    return show_message(kMsgWholeModel), nullptr;
  int32_t* surface = surface_for(record);
  if (!surface) return show_message(kMsgNoSurface), nullptr;
  const int32_t* existing = set_before(surface);
  return compute_silhouette(record, surface, existing, nullptr, "sil");
}

int32_t* apply_silhouette(int32_t* record) {
  if (!record) return nullptr;
  if (record == model_buffer || get_record_listdepth(record) == LEVEL_ROOT)
    return show_message(kMsgWholeModel), nullptr;
  return deform_surface_to_silhouette(record);
}

int32_t* deform_surface_to_silhouette(int32_t* record) {
  if (!record) return nullptr;
  int32_t* surface = surface_for(record);
  if (!surface) return show_message(kMsgNoSurface), nullptr;
  int32_t* set = is_silhouette_set(record) ? record : set_before(surface);
  if (!set) set = set_after(surface);
  if (!set) return show_message(kMsgNoSilhouetteSet), nullptr;
  const std::vector<int32_t*> curves = rec_children(set);
  if (curves.size() != 2) return show_message(kMsgNotTwoCurves), nullptr;
  for (const int32_t* c : curves)
    if (rec_listtype(c) != BSP_CURV3) return show_message(kMsgNotBsplineCurves), nullptr;

  SilhouetteSections now;
  if (!compute_silhouette(record, surface, set, &now, "emp")) return nullptr;
  const int rows_end = sweep_context().silhouette_rows_end;
  const std::size_t count = now.sections.size();
  const std::size_t defined =
      std::size_t(bspline_defining_point_count_3d(curves[0])) + (rows_end == 2 ? 1 : 0);
  // New tracks: the set's curves at their knots.
  std::vector<Words> tracks;
  for (const int32_t* c : curves) {
    Words t = sampled(c, 1);
    std::vector<float> pts;
    const int n = chain_point_count(t.data(), 3);
    for (int i = 1; i <= n; ++i) {
      if (rows_end == 1 && (i == 2 || i == n - 1)) continue;
      const auto p = point3(t.data(), i);
      pts.insert(pts.end(), {float(p[0]), float(p[1]), float(p[2])});
    }
    tracks.push_back(Words(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) tracks.back()[i] = float_word(pts[i]);
  }
  if (count != defined || tracks[0].size() < 3 * count || tracks[1].size() < 3 * count)
    return show_message(kMsgCountsDiffer), nullptr;

  const int a = get_record_word11(set);
  int travel = sweep_context().silhouette_travel_axis;
  if (get_record_word15(set) == 2) travel = 0;
  sweep_context().silhouette_travel_axis = travel;
  int extreme;  // 1 x, 2 y, 3 z
  if ((a == 1 && travel == 2) || (a == 2 && travel == 1))
    extreme = 3;
  else if ((a == 1 && (travel == 3 || travel == 0)) || (a == 3 && travel == 1))
    extreme = 2;
  else
    extreme = 1;
  const std::vector<int32_t*> old_tracks = rec_children(now.polylines.data());
  for (std::size_t j = 0; j < count; ++j) {
    const auto o1 = point3(old_tracks[0], int(j) + 1), o2 = point3(old_tracks[1], int(j) + 1);
    double n1[3], n2[3];
    for (std::size_t k = 0; k < 3; ++k) {
      n1[k] = word_float(tracks[0][3 * j + k]);
      n2[k] = word_float(tracks[1][3 * j + k]);
    }
    const std::size_t x = std::size_t(extreme - 1);
    const double d_old = o2[x] - o1[x], d_new = n2[x] - n1[x];
    const double scale = std::fabs(d_old) <= 0.001 ? 1 : std::fabs(d_new / d_old);
    Words& section = now.sections[j];
    const int points = chain_point_count(section.data(), 3);
    for (int i = 1; i <= points; ++i) {
      int32_t* p = section.data() + rec_headlen(section.data()) + 3 * (i - 1);
      for (int k = 0; k < 3; ++k) {
        if (k == a - 1) continue;
        const double f = travel == 0 || k != travel - 1 ? scale : 1;
        const double v = (word_float(p[k]) - o1[std::size_t(k)]) * f + n1[k];
        p[k] = float_word(static_cast<float>(v));
      }
    }
  }

  // The moved sections as the rows of a grid, interpolated across them.
  Words grid = fresh(NODE, SURFACE);
  for (const Words& s : now.sections) {
    Words row = s;
    row[W_LISTTYPE] = BSP_CTRL3;
    row[W_SUBTYPE] = CONTROL;
    append_child(grid, row.data());
  }
  Words columns(std::size_t(interpolated_columns_words(grid.data())) + 100, 0);
  if (!interpolate_grid_columns(grid.data(), columns.data())) return nullptr;
  const int32_t* cols = columns.data();
  const std::size_t rows = std::size_t(grid_row_count(cols)),
                    length = std::size_t(grid_row_length(cols));
  const std::size_t row_head =
      rows ? std::size_t(rec_headlen(get_nth_child(columns.data(), 1))) : 12;
  Words result(std::size_t(rec_headlen(cols)) + length * (row_head + 3 * rows) + 100, 0);
  if (!transpose_grid_surface(cols, result.data())) return nullptr;
  result.resize(std::size_t(rec_totlen(result.data())));
  // The reshaped surface keeps the source's header (name, kind, material,
  // colour, flags and fix point).
  Words shaped(surface, surface + rec_headlen(surface));
  shaped[W_DATALEN] = result[W_DATALEN];
  shaped.insert(shaped.end(), result.begin() + rec_headlen(result.data()), result.end());
  invalidate_record_bbox(shaped.data());
  set_record_header_slot(shaped.data(), 0, 0);
  set_record_header_slot(shaped.data(), 1, 0);

  const std::ptrdiff_t surface_at = surface - model_buffer;
  const std::size_t need = std::size_t(rec_totlen(model_buffer)) + shaped.size() + 1000;
  if (!model_buffer_room(need)) return nullptr;
  surface = model_buffer + surface_at;
  free_entity_display_lists(surface);
  if (!replace_record(surface, model_buffer, shaped.data())) return nullptr;
  stamp_record_modified(surface, 9999);
  return surface;
}

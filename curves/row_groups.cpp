#include "curves/row_groups.h"

#include <cmath>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/grid.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "curves/row_faces.h"

namespace {

// A fresh group record alone in out.
void start_group(std::vector<int32_t>& out, int32_t subtype) {
  out.assign(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(out.data(), NODE, subtype);
}

void append_row(std::vector<int32_t>& out, const std::vector<int32_t>& row) {
  out.insert(out.end(), row.begin(), row.end());
  out[W_DATALEN] += static_cast<int32_t>(row.size());
}

// A row record of the given kind holding the 3D points of pts.
std::vector<int32_t> make_row(int32_t listtype, int32_t subtype, const std::vector<float>& pts) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
  init_record(r.data(), listtype, subtype);
  for (float f : pts) r.push_back(float_word(f));
  r[W_DATALEN] = static_cast<int32_t>(pts.size());
  return r;
}

std::vector<float> points_of(const int32_t* rec) {
  std::vector<float> p;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i < rec_datalen(rec); ++i) p.push_back(word_float(d[i]));
  return p;
}

// The 3D points of a chain as a row: a closed polygon gets its first point
// again at the end.
std::vector<float> row_points(const int32_t* curve3d) {
  std::vector<float> p = points_of(curve3d);
  if (rec_listtype(curve3d) == POLYG3 && p.size() >= 3) p.insert(p.end(), p.begin(), p.begin() + 3);
  return p;
}

std::vector<float> moved(const std::vector<float>& p, const double by[3]) {
  std::vector<float> q(p);
  for (std::size_t i = 0; i + 2 < q.size(); i += 3)
    for (int k = 0; k < 3; ++k) q[i + k] = static_cast<float>(q[i + k] + by[k]);
  return q;
}

// Sweeps the row points from start to end (offsets added to every point)
// into out; polylines become faces, capped with finish.
int sweep_rows(const std::vector<float>& pts, int32_t form, const double start[3],
               const double end[3], int finish, std::vector<int32_t>& out) {
  const int32_t listtype = form == BSPLINE ? BSP_CTRL3 : form == BEZIER ? BEZ_CTRL3 : POLYL3;
  const int32_t subtype = form == LINEAR ? PDATA : CONTROL;
  start_group(out, form == LINEAR ? POLYHD : SWEEP);
  std::vector<double> fractions;
  if (form == BSPLINE) {
    fractions = {0, 0, 0, 1, 1, 1};
  } else if (form == BEZIER) {
    fractions = {0, 1.0 / 3, 2.0 / 3, 1};
  } else {
    fractions = {0, 1};
  }
  for (double t : fractions) {
    double at[3];
    for (int k = 0; k < 3; ++k) at[k] = t == 0 ? start[k] : t == 1 ? end[k] : start[k] + (end[k] - start[k]) * t;
    append_row(out, make_row(listtype, subtype, moved(pts, at)));
  }
  if (form == LINEAR) {
    std::vector<int32_t> faces;
    const int capped = row_group_to_faces(out.data(), faces, finish);
    out.swap(faces);
    return capped;
  }
  if (!finish) return 1;
  return form == BSPLINE ? cap_bspline_tube_ends(out) : cap_bezier_tube_ends(out);
}

}  // namespace

int extrude_curve(const int32_t* curve, int mode, int axis, float dist, float dx, float dy,
                  float dz, int finish, std::vector<int32_t>& out) {
  start_group(out, POLYHD);
  if (!curve || rec_listtype(curve) / 10 != 3) return 1;
  double dir[3] = {dx, dy, dz};
  if (axis >= 1 && axis <= 3)
    for (int k = 0; k < 3; ++k) dir[k] = k == axis - 1 ? 1 : 0;
  double start[3], end[3];
  for (int k = 0; k < 3; ++k) {
    end[k] = double{dist} * dir[k];
    start[k] = mode == 2 ? -end[k] : 0;
  }
  return sweep_rows(row_points(curve), get_record_curve_form(curve), start, end, finish, out);
}

int curve_to_row_group(const int32_t* curve, float width, float offset, int axis, int finish,
                       std::vector<int32_t>& out) {
  start_group(out, POLYHD);
  if (!curve || rec_listtype(curve) / 10 != 2 || axis < 1 || axis > 3) return 1;
  std::vector<int32_t> c3(static_cast<std::size_t>(rec_headlen(curve)) + 3 * std::size_t(rec_datalen(curve) / 2) + 1, 0);
  convert_record_2d_to_3d(curve, c3.data());
  if (axis == 1) permute_record_axes(c3.data(), 3, 1, 2);
  if (axis == 2) permute_record_axes(c3.data(), 1, 3, 2);
  double start[3] = {0, 0, 0}, end[3] = {0, 0, 0};
  start[axis - 1] = double{offset} - double{width} / 2;
  end[axis - 1] = double{offset} + double{width} / 2;
  return sweep_rows(row_points(c3.data()), get_record_curve_form(curve), start, end, finish, out);
}

int scale_section_along_profile(const int32_t* profile, const int32_t* section, float cx, float cy,
                                float ref, std::vector<int32_t>& out, int kind) {
  start_group(out, ROTATE);
  if (!profile || !section || !(std::fabs(ref) > 0)) return 0;
  const int32_t listtype = kind == 2 ? BSP_CTRL3 : rec_listtype(section) == POLYG2 ? POLYG3 : POLYL3;
  const int32_t subtype = kind == 2 ? CONTROL : PDATA;
  const std::vector<float> s = points_of(section), prof = points_of(profile);
  auto add = [&](float px, float py) {
    const double h = double{px} / ref;
    std::vector<float> row;
    for (std::size_t j = 0; j + 1 < s.size(); j += 2)
      row.insert(row.end(), {static_cast<float>(cx + (s[j] - cx) * h),
                             static_cast<float>(cy + (s[j + 1] - cy) * h), py});
    append_row(out, make_row(listtype, subtype, row));
  };
  for (std::size_t i = 0; i + 1 < prof.size(); i += 2) add(prof[i], prof[i + 1]);
  if (kind == 1 && rec_listtype(profile) == POLYG2 && prof.size() >= 2) add(prof[0], prof[1]);
  return 1;
}

int rotate_section_along_path(const int32_t* section, const int32_t* path,
                              std::vector<int32_t>& out, int kind) {
  start_group(out, ROTATE);
  if (!section || !path) return 1;
  float box[4] = {0, 0, 0, 0};
  get_record_bbox2d(path, box);
  double a = box[2];
  if (std::fabs(a) < 0.001) a = 0.001;
  std::vector<int32_t> row(section, rec_end(section));
  if (kind == 2 || kind == 3) {
    row[W_LISTTYPE] = kind == 2 ? BSP_CTRL3 : BEZ_CTRL3;
    row[W_SUBTYPE] = CONTROL;
  }
  const std::vector<float> p = points_of(path);
  auto add = [&](float x, float y) {
    std::vector<int32_t> r(row);
    const float c = static_cast<float>(std::sqrt(double{x} * x + double{y} * y) / a);
    float m[12];
    set_identity_3x4(m);
    scale_matrix_3x4(m, c, c, 1);
    rotate_matrix_3x4(m, static_cast<float>(std::atan2(double{y}, double{x})), 3);
    transform_record_3d(r.data(), m);
    append_row(out, r);
  };
  for (std::size_t i = 0; i + 1 < p.size(); i += 2) add(p[i], p[i + 1]);
  if (kind == 1 && rec_listtype(path) == POLYG2 && p.size() >= 2) add(p[0], p[1]);
  if ((kind == 2 || kind == 3) && grid_row_count(out.data()) > 0) {
    const int rows = grid_row_count(out.data()), cols = grid_row_length(out.data());
    std::vector<int32_t> t(out.size() + std::size_t(cols) * (rec_headlen(row.data()) + 3 * std::size_t(rows)), 0);
    if (transpose_grid_surface(out.data(), t.data())) {
      t.resize(static_cast<std::size_t>(rec_totlen(t.data())));
      out.swap(t);
    }
  }
  return 1;
}

int cap_bspline_tube_ends(std::vector<int32_t>& group) { return core_hooks().cap_bspline_surface_ends(group); }
int cap_bezier_tube_ends(std::vector<int32_t>& group) { return core_hooks().cap_bezier_surface_ends(group); }

#include "surfaces/planar_fill.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/msgout.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "core/transform.h"
#include "curves/bezier_basis.h"
#include "curves/bezier_subdivide.h"
#include "curves/bezier_surface_shape.h"
#include "curves/polyline_thin.h"
#include "curves/row_groups.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/model_tree.h"
#include "surfaces/surface_reshape.h"
#include "surfaces/surface_services.h"
#include "surfaces/trim_domain_clip.h"

namespace {

using Words = std::vector<int32_t>;

void append_child(Words* list, const int32_t* rec) {
  const std::size_t n = std::size_t(rec_totlen(rec));
  list->insert(list->end(), rec, rec + n);
  (*list)[W_DATALEN] += int32_t(n);
}

Words fresh_list(int32_t subtype) {
  Words w(std::size_t(get_header_length_for_subtype(subtype)), 0);
  init_record(w.data(), NODE, subtype);
  return w;
}

void normalise(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

// The plane normal of the first three points of the first curve, turned to
// positive z; (0, 0, 1) for collinear points.
void first_points_normal(const int32_t* set, float n[3]) {
  n[0] = 0, n[1] = 0, n[2] = 1;
  const int32_t* first = nullptr;
  rec_for_each_child(set, [&](const int32_t* c) {
    first = c;
    return false;
  });
  if (!first || chain_point_count(first, 3) < 3) return;
  double p[3][3];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) p[i][k] = word_float(chain_point(first, 3, i + 1)[k]);
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) a[k] = p[2][k] - p[1][k], b[k] = p[0][k] - p[1][k];
  normalise(a), normalise(b);
  double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  if (!(l > 0)) return;
  normalise(c);
  if (c[2] < 0)
    for (double& x : c) x = -x;
  for (int k = 0; k < 3; ++k) n[k] = float(c[k]);
}

// A trim child as the closed 2D polygon (or polyline) the trim group keeps.
Words trim_piece(const int32_t* c) {
  Words poly = record_copy(c);
  const int form = get_record_curve_form(c);
  if (form == BSPLINE || form == BEZIER) {
    const int n = chain_point_count(c, 2);
    int steps = 32;
    while (steps > 4 && n * steps > 1000) steps /= 2;
    Words t(polyline_record_size(n, steps, 2) + std::size_t(kMaxCopiedHeaderWords), 0);
    if (form == BSPLINE)
      tessellate_bspline_curve_2d(c, 4, n, steps, t.data());
    else
      tessellate_bezier_curve_2d(c, 4, n, steps, t.data());
    poly.assign(t.size(), 0);
    thin_polyline_2d(t.data(), 0.001, 1.0, 1, poly.data());
  }
  const int m = chain_point_count(poly.data(), 2);
  if ((form == BSPLINE || form == BEZIER || rec_listtype(poly.data()) == POLYL2) && m > 1 &&
      points2d_equal(chain_point(poly.data(), 2, 1), chain_point(poly.data(), 2, m))) {
    poly[W_DATALEN] -= 2;
    poly[W_LISTTYPE] = POLYG2;
  }
  Words thin(std::size_t(rec_totlen(poly.data())) + 16, 0);
  thin_polyline_2d(poly.data(), 0.00001, 0.5, 0, thin.data());
  thin.resize(std::size_t(rec_totlen(thin.data())));
  return thin;
}

double dotd(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The point and the two tangents of a grid of cubic Bezier patches at (u, v):
// u runs over the patch rows, v over the patch columns, each patch a unit.
void patch_point(const int32_t* surface, double u, double v, double out[3][3]) {
  const int rows = grid_row_count(surface), cols = grid_row_length(surface);
  const double pu = std::clamp(std::floor(u), 0.0, double(rows / 4 - 1));
  const double pv = std::clamp(std::floor(v), 0.0, double(cols / 4 - 1));
  const double s = u - pu, t = v - pv;
  auto basis = [](double x, double b[4], double d[4]) {
    const double r = 1 - x;
    b[0] = r * r * r, b[1] = 3 * x * r * r, b[2] = 3 * x * x * r, b[3] = x * x * x;
    d[0] = -3 * r * r, d[1] = 3 * r * r - 6 * x * r, d[2] = 6 * x * r - 3 * x * x, d[3] = 3 * x * x;
  };
  double bs[4], ds[4], bt[4], dt[4];
  basis(s, bs, ds);
  basis(t, bt, dt);
  for (auto& row : std::span(out, 3))
    for (double& x : row) x = 0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const int32_t* c = get_surface_control_point(surface, 4 * int(pu) + i + 1, 4 * int(pv) + j + 1);
      for (int k = 0; k < 3; ++k) {
        const double x = word_float(c[k]);
        out[0][k] += bs[i] * bt[j] * x;
        out[1][k] += ds[i] * bt[j] * x;
        out[2][k] += bs[i] * dt[j] * x;
      }
    }
}

// Sets each 2D point of the flat curves to the parameters of its 3D point
// on the flat patch as stored (the nearest point, by Newton steps from the
// float frame's answer): that frame drifts by units in the last place, and
// the trimmed area with it.
void project_onto_patch(const int32_t* curves3d, const int32_t* surface, int32_t* curves2d) {
  std::vector<const int32_t*> from;
  rec_for_each_child(curves3d, [&](const int32_t* c) {
    from.push_back(c);
    return true;
  });
  std::size_t i = 0;
  rec_for_each_child(curves2d, [&](const int32_t* c) {
    if (i >= from.size()) return false;
    const int32_t* f = from[i++];
    const int n = chain_point_count(f, 3);
    if (n != chain_point_count(c, 2)) return true;
    for (int k = 1; k <= n; ++k) {
      const int32_t* p = chain_point(f, 3, k);
      int32_t* w = const_cast<int32_t*>(chain_point(c, 2, k));
      double u = word_float(w[0]), v = word_float(w[1]);
      for (int step = 0; step < 4; ++step) {
        double e[3][3];
        patch_point(surface, u, v, e);
        double d[3];
        for (int q = 0; q < 3; ++q) d[q] = word_float(p[q]) - e[0][q];
        const double aa = dotd(e[1], e[1]), bb = dotd(e[2], e[2]), ab = dotd(e[1], e[2]), det = aa * bb - ab * ab;
        if (!(det > 0)) break;
        const double da = dotd(d, e[1]), db = dotd(d, e[2]);
        u += (da * bb - db * ab) / det;
        v += (db * aa - da * ab) / det;
      }
      if (!std::isfinite(u) || !std::isfinite(v)) continue;
      w[0] = float_word(float(u));
      w[1] = float_word(float(v));
    }
    return true;
  });
}

}  // namespace

int fill_closed_curves(const int32_t* curves, std::vector<int32_t>* out) {
  const int depth = curves ? get_record_listdepth(curves) : -1;
  if (!curves || is_surface_like_record(curves) || rec_subtype(curves) == POLYHD ||
      rec_subtype(curves) == ICSURF || depth < LEVEL_OBJECT || get_record_point_dim(curves) != 3)
    return show_message(kMsgFillNeedsCurve), 0;
  Words work;
  if (depth >= LEVEL_SUBOBJECT) {
    work = fresh_list(CURVESET);
    append_child(&work, curves);
    // A surface row is filled as the curve of its form.
    int32_t* c = work.data() + rec_headlen(work.data());
    if (c[W_LISTTYPE] == BSP_CTRL3) c[W_LISTTYPE] = BSP_CURV3;
    if (c[W_LISTTYPE] == BEZ_CTRL3) c[W_LISTTYPE] = BEZ_CURV3;
  } else {
    work = record_copy(curves);
  }
  const Words original = work;
  float box[6];
  if (!get_record_bbox3d(work.data(), box, 0)) return show_message(kMsgFillNeedsCurve), 0;
  const float ex = box[3] - box[0], ey = box[4] - box[1], ez = box[5] - box[2];
  int flat = ex < ey && ex < ez ? 0 : ey < ez ? 1 : 2;
  float level = box[3 + flat], thickness = box[3 + flat] - box[flat];
  bool aligned = false;
  float m[12], minv[12];
  if (thickness > 0.001f) {
    float n[3], p1[3];
    first_points_normal(work.data(), n);
    const int32_t* first = nullptr;
    rec_for_each_child(work.data(), [&](const int32_t* c) {
      first = c;
      return false;
    });
    copy_point3d(p1, chain_point(first, 3, 1));
    make_axis_alignment_matrices(p1, n, m, minv);
    transform_record_3d(work.data(), m);
    aligned = true;
    flat = 2;
    if (!get_record_bbox3d(work.data(), box, 0)) return show_message(kMsgFillNeedsCurve), 0;
    level = box[5];
    if (box[5] - box[2] > 0.01f) message_hook_c(kMsgFillNotPlanar);
  }
  if (flat == 0) permute_record_axes(work.data(), 2, 3, 1);
  if (flat == 1) permute_record_axes(work.data(), 1, 3, 2);
  Words flat2d(work.size() + 100, 0);
  convert_record_3d_to_2d(work.data(), flat2d.data());
  float b2[4];
  if (!get_record_bbox2d(flat2d.data(), b2)) return show_message(kMsgFillNeedsCurve), 0;
  const float w = b2[2] - b2[0], h = b2[3] - b2[1];
  // A straight or single-point curve has no area to fill.
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return show_message(kMsgFillNeedsCurve), 0;
  const float cx = (b2[0] + b2[2]) / 2, cy = (b2[1] + b2[3]) / 2;
  const float x0 = cx - w, x1 = cx + w, y0 = cy - h, y1 = cy + h;
  std::vector<float> prof;
  for (int k = 0; k <= 3; ++k) {
    const float y = y0 + float(k) * (y1 - y0) / 3;
    if (flat == 2)
      prof.insert(prof.end(), {y, level});
    else
      prof.insert(prof.end(), {level, y});
  }
  const Words profile = point_list_record(BEZ_CURV2, PDATA, prof);
  Words patch;
  curve_to_row_group(profile.data(), x1 - x0, (x0 + x1) / 2, flat == 0 ? 2 : 1, 0, patch);
  if (grid_row_count(patch.data()) < 4) return show_message(kMsgFillNeedsCurve), 0;
  if (aligned) transform_record_3d(patch.data(), minv);
  Words surface(subdivided_surface_words(patch.data(), 1, 1), 0);
  if (surface.empty() || !subdivide_bezier_surface(patch.data(), 1, 1, surface.data())) return 0;
  surface.resize(std::size_t(rec_totlen(surface.data())));
  set_surface_word22_flag(surface.data(), 0);
  stamp_record_modified(surface.data(), 0);

  float t[6];
  set_identity_2x3(t);
  translate_matrix_2x3(t, -b2[0], -b2[1]);
  scale_matrix_2x3(t, 0.5f / w, 0.5f / h);
  translate_matrix_2x3(t, -0.5f, -0.5f);
  rotate_matrix_2x3_cs(t, 0, -1);
  scale_matrix_2x3(t, 1, -1);
  translate_matrix_2x3(t, 0.75f, 0.75f);
  scale_matrix_2x3(t, 2, 2);
  transform_record_2d(flat2d.data(), t);
  project_onto_patch(original.data(), surface.data(), flat2d.data());
  Words trims = fresh_list(INTERSET2);
  set_record_name(trims.data(), "fill");
  const Words frame = param_rect_loop(2, 2, 1);
  for (int k = 0; k < 2; ++k) append_child(&trims, trim_piece(frame.data()).data());
  rec_for_each_child(flat2d.data(), [&](const int32_t* c) {
    append_child(&trims, trim_piece(c).data());
    return true;
  });
  if (out->empty()) *out = fresh_list(GROUP);
  append_child(out, surface.data());
  append_child(out, trims.data());
  return 1;
}

int fill_surface_ends(const int32_t* surface, std::vector<int32_t>* out) {
  if (!surface || grid_row_count(surface) < 1) return 0;
  const int32_t row_type = rec_listtype(grid_shape(surface).first);
  const bool tube = row_type == BSP_CTRL3
                        ? bspline_surface_closed_u(surface) == 2 && bspline_surface_closed_v(surface) != 2
                    : row_type == BEZ_CTRL3
                        ? bezier_surface_closed_u(surface) == 2 && bezier_surface_closed_v(surface) != 2
                        : false;
  if (!tube) return 0;
  *out = fresh_list(GROUP);
  Words copy = record_copy(surface);
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t* row = grid_row(copy.data(), 1);
    if (!chain3d_all_points_equal(row)) fill_closed_curves(row, out);
    if (pass == 0 && !reverse_grid_rows(surface, copy.data())) break;
  }
  return 1;
}

#include "surfaces/ray_cast.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/grid.h"
#include "core/header_fields.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "curves/bezier_surface_shape.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_interpolation.h"
#include "surfaces/bspline_to_bezier.h"
#include "surfaces/ray_patch.h"

namespace {

constexpr int kSearchDepth = 6;
constexpr double kSmoothLimitDegrees = 150.0;

struct PatchCache {
  int rows = 0, cols = 0;  // of the Bezier form; rows 0: empty
  std::vector<float> nets;  // 48 floats a patch, patch rows first
};
PatchCache g_cache;

int patches_across(const PatchCache& c) { return c.cols / 4; }

bool build_cache(const int32_t* surface) {
  release_patch_net_cache();
  std::vector<int32_t> converted;
  const int32_t* bez = surface;
  if (get_record_curve_form(surface) != BEZIER) {
    converted.assign(bezier_form_words(surface), 0);
    if (converted.empty() || !bspline_grid_to_bezier(surface, converted.data())) return false;
    bez = converted.data();
  }
  const GridShape g = grid_shape(bez);
  if (g.dim != 3 || g.rows < 4 || g.cols < 4) return false;
  const int pr = g.rows / 4, pc = g.cols / 4;
  g_cache.nets.assign(static_cast<std::size_t>(pr) * pc * 48, 0.0f);
  float* w = g_cache.nets.data();
  for (int i = 0; i < pr; ++i)
    for (int j = 0; j < pc; ++j)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          const int32_t* p = chain_point(grid_row(bez, 4 * i + r + 1), 3, 4 * j + c + 1);
          for (int k = 0; k < 3; ++k) *w++ = word_float(p[k]);
        }
  g_cache.rows = g.rows;
  g_cache.cols = g.cols;
  return true;
}

struct Cast {
  bool hit = false;
  float point[3] = {0, 0, 0};
  float row = 0, col = 0;
  double dist2 = 0;
};

Cast cast_line(const double o[3], const double d[3]) {
  Cast best;
  reset_ray_patch_search();
  double carried = 1e30;
  const int across = patches_across(g_cache);
  const int patches = static_cast<int>(g_cache.nets.size() / 48);
  for (int k = 0; k < patches; ++k) {
    float h[3], n[3], u = 0, v = 0;
    if (!ray_bezier_patch_hit(o, d, &carried, g_cache.nets.data() + 48 * k, h, n, &u, &v,
                              kSearchDepth))
      continue;
    double d2 = 0;
    for (int c = 0; c < 3; ++c) d2 += (h[c] - o[c]) * (h[c] - o[c]);
    if (best.hit && !(d2 < best.dist2)) continue;
    best.hit = true;
    best.dist2 = d2;
    std::copy(h, h + 3, best.point);
    best.row = static_cast<float>(k / across) + u;
    best.col = static_cast<float>(k % across) + v;
  }
  return best;
}

bool ensure_cache(const int32_t* surface, int reuse) {
  if (reuse && g_cache.rows > 0) return true;
  return build_cache(surface);
}

void unit(double v[3]) {
  const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l == 0) {
    v[0] = v[1] = 0, v[2] = 1;
    return;
  }
  for (int k = 0; k < 3; ++k) v[k] /= l;
}

}  // namespace

void release_patch_net_cache() {
  g_cache.nets.clear();
  g_cache.nets.shrink_to_fit();
  g_cache.rows = g_cache.cols = 0;
}

int patch_net_cache_patches() { return static_cast<int>(g_cache.nets.size() / 48); }

int ray_surface_nearest_hit(const int32_t* surface, const float origin[3], const float dir[3],
                            float hit[3], float* column_param, float* row_param, int reuse) {
  double d[3] = {dir[0], dir[1], dir[2]};
  unit(d);
  if (std::fabs(d[0]) < 1e-6 && std::fabs(d[1]) < 1e-6) {
    d[0] += 1e-6, d[1] += 1e-6;
    unit(d);
  }
  if (!ensure_cache(surface, reuse)) return 0;
  const double o[3] = {origin[0], origin[1], origin[2]};
  const Cast c = cast_line(o, d);
  if (!c.hit) return 0;
  std::copy(c.point, c.point + 3, hit);
  *row_param = c.row;
  *column_param = c.col;
  return c.dist2 > 0 ? 1 : 0;
}

int project_curve_onto_surface(const int32_t* curve, const int32_t* surface, const float dir[3],
                               int reuse, std::vector<int32_t>* out) {
  if (!curve || get_record_point_dim(curve) != 3) return 0;
  const bool radial = std::fabs(dir[0]) < 1e-6 && std::fabs(dir[1]) < 1e-6 && std::fabs(dir[2]) < 1e-6;
  double d[3] = {dir[0], dir[1], dir[2]};
  if (!radial) unit(d);
  float centre[3] = {0, 0, 0};
  if (radial) get_record_vector23(curve, centre, 3);
  const bool have = ensure_cache(surface, reuse);
  const int n = chain_point_count(curve, 3);
  const int form = get_record_curve_form(curve);
  // The points cast.
  std::vector<float> pts;
  if (form == BSPLINE) {
    const bool clamped = curve3d_end_condition(curve) == 1;
    for (int m = 2; m <= n - 1; ++m) {
      if (clamped && (m == 3 || m == n - 2)) continue;
      float p[3];
      bspline_curve_knot_point_3d(curve, m, p);
      pts.insert(pts.end(), p, p + 3);
    }
  } else {
    for (int m = 1; m <= n; ++m)
      for (int k = 0; k < 3; ++k) pts.push_back(word_float(chain_point(curve, 3, m)[k]));
  }
  for (std::size_t i = 0; have && i + 2 < pts.size(); i += 3) {
    double o[3] = {pts[i], pts[i + 1], pts[i + 2]};
    double w[3] = {d[0], d[1], d[2]};
    if (radial) {
      const float xy[2] = {pts[i], pts[i + 1]};
      if (points2d_equal(xy, centre)) continue;
      w[0] = o[0] - centre[0], w[1] = o[1] - centre[1], w[2] = 0;
      unit(w);
    }
    const Cast c = cast_line(o, w);
    if (c.hit) std::copy(c.point, c.point + 3, pts.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::vector<int32_t> result(static_cast<std::size_t>(rec_headlen(curve)) + pts.size(), 0);
  copy_record_header(result.data(), curve);
  if (form == BSPLINE) result[W_LISTTYPE] = POLYL3;
  for (std::size_t i = 0; i < pts.size(); ++i)
    result[static_cast<std::size_t>(rec_headlen(curve)) + i] = float_word(pts[i]);
  result[W_DATALEN] = static_cast<int32_t>(pts.size());
  if (form == BSPLINE) {
    const int m = static_cast<int>(pts.size() / 3);
    out->assign(static_cast<std::size_t>(rec_headlen(curve) + 3 * (m + 6)), 0);
    interpolate_bspline_curve_3d(result.data(), out->data(), 0);
    out->resize(static_cast<std::size_t>(rec_totlen(out->data())));
  } else {
    *out = result;
    if (form == BEZIER) smooth_sharp_corners_3d(out->data(), deg_to_rad(static_cast<float>(kSmoothLimitDegrees)));
  }
  return 1;
}

int drape_curves_onto_surface(int32_t* group, const int32_t* surface, const float reference[3],
                              const float centre[3], const float dir[3], int mode, int sub_mode,
                              int reuse) {
  const double rc = std::hypot(double{reference[0]} - centre[0], double{reference[1]} - centre[1]);
  if (mode == 4 && rc == 0) return 0;
  double w[3] = {dir[0], dir[1], dir[2]};
  if (mode != 4) unit(w);
  if (!ensure_cache(surface, reuse)) return 1;
  const int axis = std::clamp(mode, 1, 3) - 1;
  bool bezier = false;
  rec_for_each_child(group, [&](int32_t* c) {
    bezier = get_record_curve_form(c) == BEZIER;
    return false;
  });
  rec_for_each_child(group, [&](int32_t* c) {
    if (get_record_point_dim(c) != 3) return true;
    const int n = chain_point_count(c, 3);
    for (int m = 1; m <= n; ++m) {
      int32_t* q = const_cast<int32_t*>(chain_point(c, 3, m));
      const double p[3] = {word_float(q[0]), word_float(q[1]), word_float(q[2])};
      double t = mode == 4 ? 0 : double{reference[axis]} - p[axis];
      double d[3] = {w[0], w[1], w[2]};
      if (mode == 4) {
        d[0] = centre[0] - p[0], d[1] = centre[1] - p[1], d[2] = 0;
        unit(d);
      } else if (sub_mode > 1) {
        for (int k = 0; k < 3; ++k) d[k] = centre[k] - p[k];
        if (sub_mode == 2) d[2] = 0;
        unit(d);
        if (d[axis] < 0) t = -t;
      }
      const Cast hit = cast_line(p, d);
      if (!hit.hit) continue;
      if (mode == 4) {
        const double pc = std::hypot(p[0] - centre[0], p[1] - centre[1]);
        const double hc = std::hypot(hit.point[0] - centre[0], hit.point[1] - centre[1]);
        t = bezier ? (pc / rc - 1) * hc : pc - rc;
      }
      for (int k = 0; k < 3; ++k) q[k] = float_word(static_cast<float>(hit.point[k] - t * d[k]));
    }
    return true;
  });
  return 1;
}

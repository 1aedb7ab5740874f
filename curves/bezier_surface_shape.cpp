#include "curves/bezier_surface_shape.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/record_types.h"
#include "core/records.h"

namespace {

bool near3(const double* a, const double* b) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(a[k] - b[k]) >= 0.001) return false;
  return true;
}

// The unit vector of b - a; false when it is zero.
bool unit(const double* a, const double* b, double out[3]) {
  double len = 0;
  for (int k = 0; k < 3; ++k) {
    out[k] = b[k] - a[k];
    len += out[k] * out[k];
  }
  if (len == 0) return false;
  len = std::sqrt(len);
  for (int k = 0; k < 3; ++k) out[k] /= len;
  return true;
}

const double* at(const BezierGridPoints& g, int row, int point) {
  return g.p + 3 * (static_cast<std::ptrdiff_t>(row) * g.cols + point);
}

// The rows tested for smoothness: 1, 5, 9, ... and the last (0-based here).
template <typename Fn>
bool every_tested_line(int count, Fn&& smooth) {
  for (int r = 0; r < count; r += 4)
    if (!smooth(r)) return false;
  return count == 0 || smooth(count - 1);
}

}  // namespace

int bezier_curve_is_smooth_3d(const double* p, int count, int stride) {
  if (!p || count < 1) return 0;
  auto pt = [&](int i) { return p + static_cast<std::ptrdiff_t>(i - 1) * stride; };  // 1-based
  bool degenerate = true;
  for (int i = 2; i <= count && degenerate; ++i)
    if (!near3(pt(1), pt(i))) degenerate = false;
  if (degenerate) return 1;
  const bool closed = near3(pt(1), pt(count));
  for (int j = 4; j <= count; j += 4) {
    int next = 0;
    if (j < count)
      next = j + 2;
    else if (closed)
      next = 2;
    if (next == 0 || next > count) continue;
    double in[3], out[3];
    if (!unit(pt(j - 1), pt(j), in) || !unit(pt(j), pt(next), out)) return 0;
    const double dot = std::clamp(in[0] * out[0] + in[1] * out[1] + in[2] * out[2], -1.0, 1.0);
    if (std::acos(dot) > 0.02) return 0;
  }
  return 1;
}

int bezier_surface_closed_v(const BezierGridPoints& g) {
  if (!g.p || g.rows < 1 || g.cols < 4) return 1;
  return near3(at(g, 0, 3), at(g, g.rows - 1, 3)) ? 2 : 1;
}

int bezier_surface_closed_u(const BezierGridPoints& g) {
  if (!g.p || g.rows < 4 || g.cols < 1) return 1;
  if (curve3d_is_closed(at(g, 3, 0), g.cols) != 2) return 1;
  return curve3d_is_closed(at(g, std::max(g.rows / 2 - 1, 0), 0), g.cols);
}

int bezier_surface_is_smooth(const BezierGridPoints& g) {
  if (!g.p || g.rows < 1 || g.cols < 1) return 0;
  const bool rows = every_tested_line(
      g.rows, [&](int r) { return bezier_curve_is_smooth_3d(at(g, r, 0), g.cols, 3) != 0; });
  if (!rows) return 0;
  const bool columns = every_tested_line(
      g.cols, [&](int c) { return bezier_curve_is_smooth_3d(at(g, 0, c), g.rows, 3 * g.cols) != 0; });
  return columns ? 1 : 0;
}

namespace {

// The points of a grid record of equal BEZ_CTRL3 rows; rows 0 otherwise.
std::vector<double> grid_points(const int32_t* s, BezierGridPoints* g) {
  std::vector<double> p;
  *g = BezierGridPoints{};
  if (!s || rec_listtype(s) != NODE) return p;
  int32_t len = -1;
  int rows = 0;
  bool ok = true;
  rec_for_each_child(s, [&](const int32_t* r) {
    if (rec_listtype(r) != BEZ_CTRL3 || (len >= 0 && rec_datalen(r) != len) || rec_datalen(r) % 3) {
      ok = false;
      return false;
    }
    len = rec_datalen(r);
    const int32_t* d = r + rec_headlen(r);
    for (int32_t i = 0; i < len; ++i) p.push_back(word_float(d[i]));
    ++rows;
    return true;
  });
  if (!ok || rows == 0 || len <= 0) return {};
  g->rows = rows;
  g->cols = len / 3;
  g->p = p.data();
  return p;
}

}  // namespace

int bezier_surface_closed_v(const int32_t* surface) {
  BezierGridPoints g;
  const std::vector<double> p = grid_points(surface, &g);
  return bezier_surface_closed_v(g);
}

int bezier_surface_closed_u(const int32_t* surface) {
  BezierGridPoints g;
  const std::vector<double> p = grid_points(surface, &g);
  return bezier_surface_closed_u(g);
}

int bezier_surface_is_smooth(const int32_t* surface) {
  BezierGridPoints g;
  const std::vector<double> p = grid_points(surface, &g);
  return bezier_surface_is_smooth(g);
}

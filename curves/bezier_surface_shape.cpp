#include "curves/bezier_surface_shape.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/transform.h"
#include "curves/vector_angles.h"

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

// ---- Joint smoothing --------------------------------------------------------

namespace {

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(V3 a) { return std::sqrt(dot(a, a)); }
bool is_zero(V3 a) {
  const float f[3] = {float(a.x), float(a.y), float(a.z)};
  return is_zero_vector3d(f);
}
// The angle between two handles (radians).
double handle_angle(V3 a, V3 b) {
  float fa[3] = {float(a.x), float(a.y), float(a.z)};
  float fb[3] = {float(b.x), float(b.y), float(b.z)};
  return vec_angle(fa, fb);
}

V3 read(const int32_t* p) { return {word_float(p[0]), word_float(p[1]), word_float(p[2])}; }
void write(int32_t* p, V3 v) {
  p[0] = float_word(float(v.x));
  p[1] = float_word(float(v.y));
  p[2] = float_word(float(v.z));
}

// Lines up the handles at joint p, in at p_in and out at p_out, when they turn
// by less than limit: both keep their lengths along the chord direction.
// False when the joint is left alone.
bool line_up(V3 p, V3* p_in, V3* p_out, double limit) {
  const V3 in = p - *p_in, out = *p_out - p;
  if (is_zero(in) || is_zero(out)) return false;
  if (!(handle_angle(in, out) < limit)) return false;
  const V3 chord = *p_out - *p_in;
  if (is_zero(chord)) return false;
  const V3 d = chord * (1.0 / length(chord));
  *p_out = p + d * length(out);
  *p_in = p - d * length(in);
  return true;
}

// Joint index of a grid direction: 0 reads as 1; 4k - 1 up to 4k; 4k + 1 and
// 4k + 2 down to 4k; on a wrapping direction the ends become the count.
int joint_index(int i, int count, bool wraps) {
  if (i == 0) i = 1;
  if (i % 4 == 3) {
    ++i;
  } else if ((i % 4 == 1 || i % 4 == 2) && i >= 4) {
    i -= i % 4;
  }
  if (wraps && (i < 3 || i >= count - 1)) i = count;
  return i;
}

// Two past a joint, wrapping past the last row or column to the first.
int after_joint(int i, int count) { return i + 2 > count ? i + 2 - count : i + 2; }

bool open_both_ways(const GridJointShape& s) { return s.rows_wrap != 2 && s.columns_wrap != 2; }

// Control points read and written through the joint copies.
struct GridAccess {
  int32_t* grid;
  const GridJointShape& s;
  bool get(int r, int c, V3* v) const {
    const int32_t* p = get_surface_control_point(grid, r, c);
    if (!p) return false;
    *v = read(p);
    return true;
  }
  void put(int r, int c, V3 v) const {
    set_surface_joint_point_sized(grid, r, c, float(v.x), float(v.y), float(v.z), s);
  }
};

}  // namespace

int bezier_curve_is_smooth_3d(const int32_t* curve) {
  if (!curve || rec_datalen(curve) < 3) return 0;
  const int n = rec_datalen(curve) / 3;
  std::vector<double> p(static_cast<std::size_t>(n) * 3);
  const int32_t* d = curve + rec_headlen(curve);
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = word_float(d[i]);
  return bezier_curve_is_smooth_3d(p.data(), n, 3);
}

void smooth_sharp_corners_3d(int32_t* curve, double limit) {
  if (!curve) return;
  const int n = rec_datalen(curve) / 3;
  const bool closed = curve3d_is_closed(curve) == 2;
  int32_t* d = curve + rec_headlen(curve);
  auto at = [&](int i) { return d + 3 * (i - 1); };  // 1-based
  for (int j = 4; j <= n; j += 4) {
    if (j == n && !closed) break;
    const int out = j == n ? 2 : j + 2;
    if (out > n) break;
    V3 p_in = read(at(j - 1)), p_out = read(at(out));
    if (!line_up(read(at(j)), &p_in, &p_out, limit)) continue;
    write(at(j - 1), p_in);
    write(at(out), p_out);
  }
}

void smooth_sharp_corners_2d(int32_t* curve, double limit) {
  if (!curve || rec_listtype(curve) / 10 != 2) return;
  const std::size_t head = static_cast<std::size_t>(rec_headlen(curve));
  const std::size_t pts = static_cast<std::size_t>(rec_datalen(curve) / 2);
  std::vector<int32_t> copy(head + 3 * pts + 3, 0);
  convert_record_2d_to_3d(curve, copy.data());
  smooth_sharp_corners_3d(copy.data(), limit);
  convert_record_3d_to_2d(copy.data(), curve);
}

GridJointShape grid_joint_shape(const int32_t* grid) {
  GridJointShape s;
  if (!grid || rec_listtype(grid) != NODE) return s;
  s.rows = get_surface_row_count(grid);
  s.cols = s.rows > 0 ? get_surface_row_length(grid, 3) : 0;
  s.rows_wrap = bezier_surface_closed_v(grid);
  s.columns_wrap = bezier_surface_closed_u(grid);
  return s;
}

void set_surface_control_point(int row, int column, float x, float y, float z, int32_t* grid) {
  if (!grid) return;
  int32_t* p = get_surface_control_point(grid, row, column);
  if (p) set_point3d(p, x, y, z);
}

void set_surface_joint_point_sized(int32_t* grid, int row, int column, float x, float y, float z,
                                   const GridJointShape& s) {
  const bool rows_wrap = s.rows_wrap == 2, cols_wrap = s.columns_wrap == 2;
  if (row == 1 && rows_wrap) {
    row = s.rows;
  } else if (row % 4 == 1 && row > 1) {
    --row;
  }
  if (column == 1 && cols_wrap) {
    column = s.cols;
  } else if (column % 4 == 1 && column > 1) {
    --column;
  }
  set_surface_control_point(row, column, x, y, z, grid);
  const bool col_copy = column % 4 == 0 && (cols_wrap || column < s.cols);
  const bool row_copy = row % 4 == 0 && (rows_wrap || row < s.rows);
  const int column2 = column == s.cols ? 1 : column + 1;
  const int row2 = row == s.rows ? 1 : row + 1;
  if (col_copy) set_surface_control_point(row, column2, x, y, z, grid);
  if (row_copy) set_surface_control_point(row2, column, x, y, z, grid);
  if (col_copy && row_copy) set_surface_control_point(row2, column2, x, y, z, grid);
}

void set_surface_joint_point(int32_t* grid, int row, int column, float x, float y, float z) {
  set_surface_joint_point_sized(grid, row, column, x, y, z, grid_joint_shape(grid));
}

void smooth_surface_joint(int32_t* grid, int a, int b, const GridJointShape& s, double limit) {
  if (!grid || s.rows < 1 || s.cols < 1) return;
  const bool rows_wrap = s.rows_wrap == 2, cols_wrap = s.columns_wrap == 2;
  a = joint_index(a, s.rows, rows_wrap);
  b = joint_index(b, s.cols, cols_wrap);
  const int a2 = after_joint(a, s.rows), b2 = after_joint(b, s.cols);
  if (open_both_ways(s) &&
      ((a <= 3 && b >= s.cols - 2) || (b <= 3 && a >= s.rows - 2) || (a <= 3 && b < 4) ||
       (a >= s.rows - 2 && b >= s.cols - 2)))
    return;
  const GridAccess g{grid, s};
  V3 p;
  if (!g.get(a, b, &p)) return;
  const bool along = (1 < b && b < s.cols) || cols_wrap;
  const bool across = (1 < a && a < s.rows) || rows_wrap;
  V3 in, out;
  if (along && g.get(a, b - 1, &in) && g.get(a, b2, &out) && line_up(p, &in, &out, limit)) {
    g.put(a, b2, out);
    g.put(a, b - 1, in);
  }
  if (across && g.get(a - 1, b, &in) && g.get(a2, b, &out) && line_up(p, &in, &out, limit)) {
    g.put(a2, b, out);
    g.put(a - 1, b, in);
  }
  V3 q, left, right;
  if (!g.get(a, b - 1, &left) || !g.get(a, b2, &right)) return;
  if (a > 1 && b > 1 && g.get(a - 1, b, &q)) {
    const V3 h = q - p;
    g.put(a - 1, b - 1, left + h);
    g.put(a - 1, b2, right + h);
  }
  if (along && across && g.get(a2, b, &q)) {
    const V3 h = q - p;
    g.put(a2, b - 1, left + h);
    g.put(a2, b2, right + h);
  }
}

void smooth_surface_joints(int32_t* grid, double limit) {
  const GridJointShape s = grid_joint_shape(grid);
  for (int a = 4; a <= s.rows; a += 4)
    for (int b = 4; b <= s.cols; b += 4) smooth_surface_joint(grid, a, b, s, limit);
}

void align_surface_joint(int32_t* grid, int row, int column, const GridJointShape& s) {
  if (!grid || s.rows < 1 || s.cols < 1) return;
  const bool rows_wrap = s.rows_wrap == 2, cols_wrap = s.columns_wrap == 2;
  if (open_both_ways(s) && (row <= 3 || row >= s.rows - 2) && (column <= 3 || column >= s.cols - 2))
    return;
  if (!rows_wrap) row = std::clamp(row, 3, std::max(3, s.rows - 2));
  if (!cols_wrap) column = std::clamp(column, 3, std::max(3, s.cols - 2));
  const int a = joint_index(row, s.rows, rows_wrap), b = joint_index(column, s.cols, cols_wrap);
  const int a2 = after_joint(a, s.rows), b2 = after_joint(b, s.cols);
  const GridAccess g{grid, s};
  V3 up, left, right;
  if (!g.get(a - 1, b, &up) || !g.get(a, b - 1, &left) || !g.get(a, b2, &right)) return;
  const V3 line = right - left;
  const double len2 = dot(line, line);
  if (len2 < 1e-12) return;
  const V3 p = left + line * (dot(line, up - left) / len2);
  g.put(a, b, p);
  const V3 h = up - p;
  g.put(a2, b, p - h);
  g.put(a - 1, b - 1, left + h);
  g.put(a - 1, b2, right + h);
  g.put(a2, b - 1, left - h);
  g.put(a2, b2, right - h);
}

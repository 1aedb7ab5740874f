#include "curves/grid_surface_eval.h"

#include <algorithm>
#include <cmath>

#include "core/grid.h"
#include "core/point_chain.h"
#include "core/record_types.h"
#include "core/records.h"
#include "curves/bezier_basis.h"

float column_step_fraction = -1.0f;

namespace {

constexpr float kTol = 0.001f;

// Control point (i, j) of a grid whose shape is known to hold it.
const int32_t* point_at(const GridShape& g, int i, int j) {
  const int32_t* row = g.first + static_cast<std::ptrdiff_t>(i - 1) * g.row_words;
  return row + row[W_HEADLEN] + static_cast<std::ptrdiff_t>(g.dim) * (j - 1);
}

bool holds(const GridShape& g, int i, int j) {
  return g.rows > 0 && i >= 1 && i <= g.rows && j >= 1 && j <= g.cols;
}

float table(int k, int j) { return bernstein_tables()[k * kBasisTableSamples + j]; }

// Cubic weights at a table step, blended toward the next step by f.
void step_weights(int j, float f, float w[4]) {
  const bool blend = f > 0 && f < 1 && j < kBasisTableSteps;
  for (int k = 0; k < 4; ++k)
    w[k] = blend ? table(k, j) * (1 - f) + f * table(k, j + 1) : table(k, j);
}

void exact_weights(float f, float w[4]) {
  const float g = 1 - f;
  w[0] = f * f * f;
  w[1] = 3 * f * f * g;
  w[2] = 3 * f * g * g;
  w[3] = g * g * g;
}

// Last row (column) of the patch and local fraction of an exact parameter.
void exact_position(float p, int count, int* last, float* f) {
  const float k = std::trunc(p);
  *f = p - k > 0 ? p - k : 0;
  const double r = 4.0 * k + 4;
  if (r <= 3) {
    *last = 4;
    *f = 0;
  } else if (r > count) {
    *last = count;
    *f = 1;
  } else {
    *last = static_cast<int>(r);
  }
}

// Last row (column) and table step of a tabled parameter.
void tabled_position(float p, int patches, int count, int* last, int* step) {
  if (p < 0) p += static_cast<float>(patches);
  const float k = std::trunc(p);
  const float d = std::clamp((p - k) * 1024.0f, 0.0f, 1024.0f);
  *step = static_cast<int>(d);
  const double r = 4.0 * k + 4;
  if (r > count) {
    *last = count;
    *step = kBasisTableSteps;
  } else if (r < 4) {
    *last = 4;
    *step = 0;
  } else {
    *last = static_cast<int>(r);
  }
}

// Sum over the 4 x 4 points of the patch ending at (r, q) of wr[k] * wc[l] *
// P(r - k, q - l).
void blend_patch(const GridShape& g, int r, int q, const float wr[4], const float wc[4],
                 float out[3]) {
  double p[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    double row[3] = {0, 0, 0};
    for (int l = 0; l < 4; ++l) {
      const int32_t* w = point_at(g, r - k, q - l);
      for (int c = 0; c < 3; ++c) row[c] += double{wc[l]} * word_float(w[c]);
    }
    for (int c = 0; c < 3; ++c) p[c] += double{wr[k]} * row[c];
  }
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(p[c]);
}

bool patch_fits(const GridShape& g, int r, int q) {
  return g.dim == 3 && r >= 4 && r <= g.rows && q >= 4 && q <= g.cols;
}

// An iso-curve record of n points of dimension dim at out, blended from the
// point lists P(., .) given by at(k, i) for i = first .. last.
template <class At>
void write_iso_curve(int32_t listtype, int dim, int n, int first, int last, const float w[4],
                     At&& at, int32_t* out) {
  init_record(out, listtype, PDATA);
  out[W_DATALEN] = dim * n;
  int32_t* d = rec_data(out);
  for (int i = first; i <= last; ++i) {
    double p[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      const int32_t* q = at(k, i);
      for (int c = 0; c < dim; ++c) p[c] += double{w[k]} * word_float(q[c]);
    }
    for (int c = 0; c < dim; ++c) d[dim * (i - 1) + c] = float_word(static_cast<float>(p[c]));
  }
}

void empty_curve(int32_t listtype, int32_t* out) {
  init_record(out, listtype, PDATA);
  out[W_DATALEN] = 0;
}

// Row-direction iso-curve of dimension dim: points c - 3 .. e of rows r - 3 .. r.
bool row_curve(const int32_t* surface, int dim, int r, int j, int c, int e, int32_t* out) {
  const int32_t lt = dim == 2 ? BEZ_CURV2 : BEZ_CURV3;
  const GridShape g = grid_shape(surface);
  if (g.dim != dim || r < 4 || r > g.rows || j < 0 || j > kBasisTableSteps || c < 4 || e > g.cols ||
      c > e) {
    empty_curve(lt, out);
    return false;
  }
  float w[4];
  step_weights(j, 0, w);
  write_iso_curve(lt, dim, e, c - 3, e, w, [&](int k, int col) { return point_at(g, r - k, col); },
                  out);
  return true;
}

// Column-direction iso-curve (c = 0: the 4 rows e - 3 .. e only).
bool column_curve(const int32_t* surface, int dim, int q, int j, int c, int e, int32_t* out) {
  const float f = column_step_fraction;
  column_step_fraction = -1.0f;
  const int32_t lt = dim == 2 ? BEZ_CURV2 : BEZ_CURV3;
  const GridShape g = grid_shape(surface);
  const int first = c == 0 ? e - 3 : c - 3;
  if (g.dim != dim || q < 4 || q > g.cols || j < 0 || j > kBasisTableSteps || first < 1 ||
      e > g.rows || first + 3 > e) {
    empty_curve(lt, out);
    return false;
  }
  float w[4];
  step_weights(j, f, w);
  const int n = c == 0 ? 4 : e;
  const int shift = c == 0 ? first - 1 : 0;
  write_iso_curve(lt, dim, n, first - shift, e - shift, w,
                  [&](int k, int i) { return point_at(g, i + shift, q - k); }, out);
  return true;
}

void sample_behind(int32_t* curve, int c, int e, int steps) {
  tessellate_bezier_curve_2d(curve, c, e, steps, rec_end(curve));
}

}  // namespace

void eval_surface_point(const int32_t* surface, float u, float v, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  const GridShape g = grid_shape(surface);
  if (g.dim != 3 || g.rows < 4 || g.cols < 4) return;
  int r = 0, q = 0;
  float fu = 0, fv = 0, wr[4], wc[4];
  exact_position(u, g.rows, &r, &fu);
  exact_position(v, g.cols, &q, &fv);
  exact_weights(fu, wr);
  exact_weights(fv, wc);
  blend_patch(g, r, q, wr, wc, out);
}

void eval_surface_point_tabled(const int32_t* surface, float u, float v, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  const GridShape g = grid_shape(surface);
  if (g.dim != 3 || g.rows < 4 || g.cols < 4) return;
  int r = 0, q = 0, i = 0, j = 0;
  tabled_position(u, g.rows / 4, g.rows, &r, &i);
  tabled_position(v, g.cols / 4, g.cols, &q, &j);
  column_step_fraction = -1.0f;
  eval_surface_point_at_steps(surface, r, i, 0, q, j, out);
}

void eval_surface_point_at_steps(const int32_t* surface, int last_row, int row_step,
                                 float row_fraction, int last_column, int column_step,
                                 float out[3]) {
  const float f = column_step_fraction;
  column_step_fraction = -1.0f;
  out[0] = out[1] = out[2] = 0;
  const GridShape g = grid_shape(surface);
  if (!patch_fits(g, last_row, last_column) || row_step < 0 || row_step > kBasisTableSteps ||
      column_step < 0 || column_step > kBasisTableSteps)
    return;
  float wr[4], wc[4];
  step_weights(row_step, row_fraction, wr);
  step_weights(column_step, f, wc);
  blend_patch(g, last_row, last_column, wr, wc, out);
}

void surface_iso_curve_at_row_step(const int32_t* surface, int r, int j, int c, int e,
                                   int32_t* out) {
  row_curve(surface, 3, r, j, c, e, out);
}

void surface_iso_curve_at_column_step(const int32_t* surface, int q, int j, int c, int e,
                                      int32_t* out) {
  column_curve(surface, 3, q, j, c, e, out);
}

namespace {

// Rows a - 3 .. a (along) or columns a - 3 .. a (across) blended at t.
void isocurve_at(const int32_t* surface, bool along, int a, float t, int c, int count,
                 int32_t* out) {
  const GridShape g = grid_shape(surface);
  const int lines = along ? g.rows : g.cols, length = along ? g.cols : g.rows;
  if (g.dim != 3 || a < 4 || a > lines || c < 4 || count > length || c > count) {
    empty_curve(BEZ_CURV3, out);
    return;
  }
  float w[4];
  exact_weights(t, w);
  write_iso_curve(BEZ_CURV3, 3, count, c - 3, count, w,
                  [&](int k, int i) { return along ? point_at(g, a - k, i) : point_at(g, i, a - k); },
                  out);
}

}  // namespace

void surface_isocurve_u(const int32_t* surface, int a, float t, int c, int count, int32_t* out) {
  isocurve_at(surface, true, a, t, c, count, out);
}

void surface_isocurve_v(const int32_t* surface, int a, float t, int c, int count, int32_t* out) {
  isocurve_at(surface, false, a, t, c, count, out);
}

void grid_iso_curve_2d_at_row_step(const int32_t* grid, int r, int j, int c, int e, int steps,
                                   int32_t* out) {
  if (row_curve(grid, 2, r, j, c, e, out)) sample_behind(out, c, e, steps);
}

void grid_iso_curve_2d_at_column_step(const int32_t* grid, int q, int j, int c, int e, int steps,
                                      int32_t* out) {
  column_step_fraction = -1.0f;
  if (column_curve(grid, 2, q, j, c, e, out)) sample_behind(out, c, e, steps);
}

namespace {

bool control_point(const int32_t* surface, int i, int j, double p[3]) {
  const GridShape g = grid_shape(surface);
  if (g.dim != 3 || !holds(g, i, j)) return false;
  const int32_t* w = point_at(g, i, j);
  for (int c = 0; c < 3; ++c) p[c] = word_float(w[c]);
  return true;
}

double distance(const double a[3], const double b[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

bool surface_points_aligned(int i1, int j1, int i2, int j2, int i3, int j3,
                            const int32_t* surface) {
  double p1[3], p2[3], p3[3];
  if (!control_point(surface, i1, j1, p1) || !control_point(surface, i2, j2, p2) ||
      !control_point(surface, i3, j3, p3))
    return false;
  const double l1 = distance(p1, p2), l3 = distance(p3, p2);
  if (l1 == 0 || l3 == 0) return false;
  double dot = 0;
  for (int c = 0; c < 3; ++c) dot += (p1[c] - p2[c]) / l1 * ((p3[c] - p2[c]) / l3);
  return std::fabs(dot + 1) < kTol;
}

float surface_control_distance(int i1, int j1, int i2, int j2, const int32_t* surface) {
  double a[3], b[3];
  if (!control_point(surface, i1, j1, a) || !control_point(surface, i2, j2, b)) return 0;
  return static_cast<float>(distance(a, b));
}

bool surface_spacing_ratios_match(GridIndex a, GridIndex b, GridIndex c, GridIndex d,
                                  GridIndex e, GridIndex f, const int32_t* surface) {
  auto dist = [&](GridIndex x, GridIndex y) {
    return surface_control_distance(x.row, x.column, y.row, y.column, surface);
  };
  const float ab = dist(a, b), cb = dist(c, b), de = dist(d, e), ef = dist(e, f);
  if (ab < kTol || cb < kTol || de < kTol || ef < kTol) return false;
  return !(ab / cb - de / ef > kTol);
}

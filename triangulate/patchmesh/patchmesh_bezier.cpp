#include "triangulate/patchmesh/patchmesh_bezier.h"

#include <cmath>

namespace pmesh {

namespace {

constexpr double kNudge = 0.01;
constexpr int kNudgeSteps = 1000;

// The patch's sum at its local (s, t) with the plain or the derivative basis
// in each direction.
void patch_sum(const double* grid, int32_t m, const PatchPlace2& at, bool du, bool dv, double out[3]) {
  double wu[4], wv[4];
  (du ? bernstein_derivative2 : bernstein_basis2)(at.s, wu);
  (dv ? bernstein_derivative2 : bernstein_basis2)(at.t, wv);
  weighted_patch_sum2(grid, at.p, at.q, m, wu, wv, out);
}

// The patch's local tangents at (s, t).
void local_tangents(const double* grid, int32_t m, const PatchPlace2& at, double su[3], double sv[3]) {
  patch_sum(grid, m, at, true, false, su);
  patch_sum(grid, m, at, false, true, sv);
}

void normal_of(double su[3], double sv[3], double normal[3]) {
  normalize3_2(su);
  normalize3_2(sv);
  cross3_2(su, sv, normal);
  normalize3_2(normal);
}

void set3(double out[3], double x, double y, double z) {
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

}  // namespace

PatchPlace2 locate_patch2(double u, double v, int32_t n, int32_t m) {
  PatchPlace2 at;
  double p = std::floor(u), q = std::floor(v);
  if (p > n - 1) p = n - 1;
  if (p < 0) p = 0;
  if (q > m - 1) q = m - 1;
  if (q < 0) q = 0;
  at.p = static_cast<int32_t>(p);
  at.q = static_cast<int32_t>(q);
  at.s = u - p;
  at.t = v - q;
  return at;
}

void bernstein_basis2(double t, double out[4]) {
  const double r = 1 - t;
  out[0] = r * r * r;
  out[1] = 3 * t * r * r;
  out[2] = 3 * t * t * r;
  out[3] = t * t * t;
}

void bernstein_derivative2(double t, double out[4]) {
  const double r = 1 - t;
  out[0] = -3 * r * r;
  out[1] = 3 * r * r - 6 * t * r;
  out[2] = 6 * t * r - 3 * t * t;
  out[3] = 3 * t * t;
}

void weighted_patch_sum2(const double* grid, int32_t p, int32_t q, int32_t m, const double wu[4],
                         const double wv[4], double out[3]) {
  const size_t row_len = static_cast<size_t>(4) * static_cast<size_t>(m);
  double x = 0, y = 0, z = 0;
  for (int j = 0; j < 4; ++j) {
    const double* row = grid + ((static_cast<size_t>(4) * p + j) * row_len + static_cast<size_t>(4) * q) * 3;
    for (int k = 0; k < 4; ++k) {
      const double w = wu[j] * wv[k];
      x += w * row[3 * k];
      y += w * row[3 * k + 1];
      z += w * row[3 * k + 2];
    }
  }
  set3(out, x, y, z);
}

void eval_grid_point2(const double* grid, int32_t n, int32_t m, double u, double v, double out[3]) {
  patch_sum(grid, m, locate_patch2(u, v, n, m), false, false, out);
}

void tangent_u2(const double* grid, int32_t n, int32_t m, double u, double v, double out[3]) {
  patch_sum(grid, m, locate_patch2(u, v, n, m), true, false, out);
}

void tangent_v2(const double* grid, int32_t n, int32_t m, double u, double v, double out[3]) {
  patch_sum(grid, m, locate_patch2(u, v, n, m), false, true, out);
}

namespace {

// The unit normal from tangents(a, b, su, sv) at (a, b); where a tangent
// vanishes a and b move by 0.01 (up below 0.5, else down) until both exist,
// at most 1000 times, else (0, 0, 1).
template <typename Tangents>
void nudged_normal(double a, double b, Tangents tangents, double normal[3]) {
  double su[3], sv[3];
  tangents(a, b, su, sv);
  if (!vector_nonzero2(su) || !vector_nonzero2(sv)) {
    const double da = a < 0.5 ? kNudge : -kNudge;
    const double db = b < 0.5 ? kNudge : -kNudge;
    int step = 0;
    for (; step < kNudgeSteps; ++step) {
      a += da;
      b += db;
      tangents(a, b, su, sv);
      if (vector_nonzero2(su) && vector_nonzero2(sv)) break;
    }
    if (step == kNudgeSteps) {
      set3(normal, 0, 0, 1);
      return;
    }
  }
  normal_of(su, sv, normal);
}

}  // namespace

void eval_grid_point_normal2(const double* grid, int32_t n, int32_t m, double u, double v, double point[3],
                             double normal[3]) {
  const PatchPlace2 at = locate_patch2(u, v, n, m);
  patch_sum(grid, m, at, false, false, point);
  // Steps by the local parameters, within the located patch.
  auto tangents = [&](double s, double t, double su[3], double sv[3]) {
    PatchPlace2 local = at;
    local.s = s;
    local.t = t;
    local_tangents(grid, m, local, su, sv);
  };
  nudged_normal(at.s, at.t, tangents, normal);
}

void eval_grid_normal2(const double* grid, int32_t n, int32_t m, double u, double v, double normal[3]) {
  // Steps by the global parameters.
  auto tangents = [&](double a, double b, double su[3], double sv[3]) {
    tangent_u2(grid, n, m, a, b, su);
    tangent_v2(grid, n, m, a, b, sv);
  };
  nudged_normal(u, v, tangents, normal);
}

int vector_nonzero2(const double a[3]) {
  return std::fabs(a[0]) > 1e-7 || std::fabs(a[1]) > 1e-7 || std::fabs(a[2]) > 1e-7 ? 1 : 0;
}

void cross3_2(const double a[3], const double b[3], double out[3]) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  set3(out, x, y, z);
}

double dot3_2(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalize3_2(double a[3]) {
  const double len = std::sqrt(dot3_2(a, a));
  if (!(len >= 1e-5)) {
    set3(a, 1, 0, 0);
    return;
  }
  a[0] /= len;
  a[1] /= len;
  a[2] /= len;
}

}  // namespace pmesh

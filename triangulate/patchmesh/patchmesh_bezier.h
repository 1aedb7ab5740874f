// Points and unit normals of the engine's grid of bicubic Bezier patches at
// global parameters: u in [0, n], v in [0, m].
#pragma once

#include <cstdint>

namespace pmesh {

// Patch index and local parameter of a global one.
struct PatchPlace2 {
  int32_t p = 0, q = 0;  // patch row (u) and patch in the row (v)
  double s = 0, t = 0;   // local u and v in [0, 1]
};

// p = integral part of u clamped to [0, n-1], s = u - p; the same for v.
PatchPlace2 locate_patch2(double u, double v, int32_t n, int32_t m);
void bernstein_basis2(double t, double out[4]);
void bernstein_derivative2(double t, double out[4]);
// Sum over j, k of wu[j] * wv[k] * P(4p + j, 4q + k); 4m points a row.
void weighted_patch_sum2(const double* grid, int32_t p, int32_t q, int32_t m, const double wu[4],
                         const double wv[4], double out[3]);

void eval_grid_point2(const double* grid, int32_t n, int32_t m, double u, double v, double out[3]);
// Partial derivatives in the patch's local parameters.
void tangent_u2(const double* grid, int32_t n, int32_t m, double u, double v, double out[3]);
void tangent_v2(const double* grid, int32_t n, int32_t m, double u, double v, double out[3]);
// The exact point at (u, v) and the unit normal; where a tangent vanishes the
// local parameters move in 0.01 steps into the patch (at most 1000 steps,
// then the normal is (0, 0, 1)).
void eval_grid_point_normal2(const double* grid, int32_t n, int32_t m, double u, double v, double point[3],
                             double normal[3]);
// The normal alone; the steps go by the global parameters.
void eval_grid_normal2(const double* grid, int32_t n, int32_t m, double u, double v, double normal[3]);

// Some component larger than 1e-7 in magnitude.
int vector_nonzero2(const double a[3]);
void cross3_2(const double a[3], const double b[3], double out[3]);
double dot3_2(const double a[3], const double b[3]);
// a / |a|; shorter than 1e-5: (1, 0, 0).
void normalize3_2(double a[3]);

}  // namespace pmesh

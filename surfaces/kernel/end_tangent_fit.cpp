#include "surfaces/kernel/end_tangent_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "surfaces/kernel/dense_linear.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_vector.h"
#include "surfaces/kernel/numeric_arrays.h"

namespace {

bool clamped(int a, const double* k) {
  for (int i = 0; i <= 3; ++i)
    if (k[i] != 0 || k[a + 1 + i] != 1) return false;
  return true;
}

}  // namespace

int* int_vector(int lo, int hi) {
  int* v = static_cast<int*>(kernel_calloc(static_cast<std::size_t>(hi - lo + 1), sizeof(int)));
  return v - lo;
}

void free_int_vector(int* v, int lo) { kernel_free(v + lo); }

void LUDCMP(double** mat, int n, int* indx, double* d) {
  DVectorOwner vv(1, n);
  for (int i = 1; i <= n; ++i) {
    double big = 0;
    for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(mat[i][j]));
    if (big == 0) numerical_error("Singular matrix in routine LUDCMP");
  }
  LuWorkspace ws{vv.get(), n};
  lu_decompose(mat, n, indx, d, &ws);
}

KernelBSplineCurve* fit_bspline_end_tangents(int a, double* knots, int count, const double* Q,
                                             const double* T0, const double* T1, double* max_dev,
                                             double* max_par, double* params_out) {
  if (!clamped(a, knots)) {
    std::fprintf(stderr, "Wrong knots!\n");
    return nullptr;
  }
  const double* q0 = Q;
  const double* ql = Q + 3 * (count - 1);
  DVectorOwner t(0, count - 1);
  t[0] = 0;
  for (int i = 1; i < count; ++i) {
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = Q[3 * i + c] - Q[3 * (i - 1) + c];
    t[i] = t[i - 1] + std::sqrt(kvec3_dot(d, d));
  }
  for (int i = 1; i < count; ++i) t[i] /= t[count - 1];

  DMatrixOwner g(0, a, 0, a);
  DMatrixOwner r(0, a, 0, 2);
  DVectorOwner basis(0, a);
  for (int j = 0; j <= a; ++j) {
    for (int l = 0; l <= a; ++l) g[j][l] = 0;
    r[j][0] = r[j][1] = r[j][2] = 0;
  }
  double sa = 0, sb = 0;
  for (int i = 1; i <= count - 2; ++i) {
    const double ti = t[i];
    int s = a + 1;
    if (ti < 1)
      for (int j = 4; j <= a + 1; ++j)
        if (knots[j] > ti) {
          s = j;
          break;
        }
    for (int j = 0; j <= a; ++j) basis[j] = 0;
    for (int j = s - 4; j <= s - 1; ++j) basis[j] = S_Base(4, j, knots, ti);
    for (int j = s - 4; j <= s - 1; ++j)
      for (int l = j; l <= s - 1; ++l) g[j][l] += basis[j] * basis[l];
    const double* qi = Q + 3 * i;
    for (int j = std::max(s - 4, 2); j <= s - 1; ++j)
      for (int c = 0; c < 3; ++c) r[j][c] += basis[j] * qi[c];
    sa += kvec3_dot(qi, T0) * basis[1];
    sb += kvec3_dot(qi, T1) * basis[a - 1];
  }
  for (int j = 0; j <= a; ++j)
    for (int l = 0; l < j; ++l) g[j][l] = g[l][j];

  const int p = 3 * a - 7, ia = 3 * a - 8, ib = 3 * a - 7;
  DMatrixOwner m(1, p, 1, p);
  DVectorOwner v(1, p);
  for (int i = 1; i <= p; ++i) {
    v[i] = 0;
    for (int j = 1; j <= p; ++j) m[i][j] = 0;
  }
  const double t0t1 = kvec3_dot(T0, T1);
  for (int rr = 2; rr <= a - 2; ++rr)
    for (int c = 0; c < 3; ++c) {
      const int row = 3 * rr - 5 + c;
      for (int d = 2; d <= a - 2; ++d) m[row][3 * d - 5 + c] = g[rr][d];
      m[row][ia] = g[1][rr] * T0[c];
      m[row][ib] = g[a - 1][rr] * T1[c];
      v[row] = r[rr][c] - (g[0][rr] + g[1][rr]) * q0[c] - (g[a][rr] + g[a - 1][rr]) * ql[c];
    }
  for (int d = 2; d <= a - 2; ++d)
    for (int c = 0; c < 3; ++c) {
      m[ia][3 * d - 5 + c] = g[d][1] * T0[c];
      m[ib][3 * d - 5 + c] = g[d][a - 1] * T1[c];
    }
  m[ia][ia] = g[1][1];
  m[ia][ib] = t0t1 * g[a - 1][1];
  v[ia] = sa - (g[0][1] + g[1][1]) * kvec3_dot(q0, T0) -
          (g[a - 1][1] + g[a][1]) * kvec3_dot(ql, T0);
  m[ib][ia] = t0t1 * g[a - 1][1];
  m[ib][ib] = g[a - 1][a - 1];
  v[ib] = sb - (g[0][a - 1] + g[1][a - 1]) * kvec3_dot(q0, T1) -
          (g[a - 1][a - 1] + g[a][a - 1]) * kvec3_dot(ql, T1);

  int* indx = int_vector(1, p);
  double parity;
  LUDCMP(m.get(), p, indx, &parity);
  lu_back_substitute(m.get(), p, indx, v.get());
  free_int_vector(indx, 1);

  auto* pts = static_cast<double*>(kernel_alloc(3 * (a + 1) * sizeof(double)));
  for (int c = 0; c < 3; ++c) {
    pts[c] = q0[c];
    pts[3 + c] = q0[c] + v[ia] * T0[c];
    for (int d = 2; d <= a - 2; ++d) pts[3 * d + c] = v[3 * d - 5 + c];
    pts[3 * (a - 1) + c] = ql[c] + v[ib] * T1[c];
    pts[3 * a + c] = ql[c];
  }
  KernelBSplineCurve* curve = new_kernel_bspline_curve(2, 0, 4, a, knots, pts);

  double worst = 0, worst_t = 0;
  for (int i = 1; i <= count - 2; ++i) {
    eval_kernel_bspline_curve(curve, t[i], 1);
    const double* cp = curve->result;
    const double* cd = curve->result + 3;
    double e[3];
    for (int c = 0; c < 3; ++c) e[c] = Q[3 * i + c] - cp[c];
    const double e2 = kvec3_dot(e, e);
    if (e2 > worst) {
      worst = e2;
      worst_t = t[i];
    }
    double tn = t[i] + kvec3_dot(e, cd) / kvec3_dot(cd, cd);
    if (tn <= t[i - 1])
      tn = (t[i - 1] + t[i]) / 2;
    else if (tn >= t[i + 1])
      tn = (t[i + 1] + t[i]) / 2;
    t[i] = tn;
  }
  *max_dev = std::sqrt(worst);
  *max_par = worst_t;
  if (params_out)
    for (int i = 0; i < count; ++i) params_out[i] = t[i];
  return curve;
}

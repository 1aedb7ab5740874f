#include "surfaces/kernel/surface_curvature.h"

#include <cfloat>
#include <cmath>

#include "surfaces/kernel/kernel_vector.h"

void first_fundamental_form(double out[3], const double su[3], const double sv[3]) {
  out[0] = kvec3_dot(su, su);
  out[1] = kvec3_dot(su, sv);
  out[2] = kvec3_dot(sv, sv);
}

void second_fundamental_form(double out[3], const double n[3], const double a[3],
                             const double b[3], const double c[3]) {
  out[0] = kvec3_dot(n, a);
  out[1] = kvec3_dot(n, b);
  out[2] = kvec3_dot(n, c);
}

void curvature_coefficients(double out[3], const double first[3], const double second[3]) {
  const double E = first[0], F = first[1], G = first[2];
  const double L = second[0], M = second[1], N = second[2];
  out[0] = E * G - F * F;
  out[1] = E * N - 2 * F * M + G * L;
  out[2] = L * N - M * M;
}

void point_curvature_coefficients(double out[3], const double su[3], const double sv[3],
                                  const double suu[3], const double suv[3], const double svv[3]) {
  double first[3], second[3], n[3];
  first_fundamental_form(first, su, sv);
  kvec3_cross(n, su, sv);
  kvec3_normalize(n, n);
  second_fundamental_form(second, n, suu, suv, svv);
  curvature_coefficients(out, first, second);
}

int offset_fold_test(double* area_factor, double d, const double su[3], const double sv[3],
                     const double suu[3], const double suv[3], const double svv[3]) {
  double a[3];
  point_curvature_coefficients(a, su, sv, suu, suv, svv);
  if (a[0] < 1e-16) {
    *area_factor = a[0];
    return 0;
  }
  const double H = a[1] / (2 * a[0]);
  const double K = a[2] / a[0];
  const double factor = 1 - 2 * H * d + K * d * d;
  *area_factor = factor;
  if (K > 1e-16 && 2 * H * d > 0 && std::fabs(d) >= 1e-16 && factor > 0)
    return (H / (d * K) + 1e-15 < 1) ? -1 : 1;
  return 1;
}

double normal_curvature(double du, double dv, const double su[3], const double sv[3],
                        const double suu[3], const double svv[3], const double suv[3], int side,
                        double* k1, double* k2) {
  double first[3], second[3], n[3];
  first_fundamental_form(first, su, sv);
  kvec3_cross(n, su, sv);
  const double len = kvec3_length(n);
  if (!(len > 1e-8)) {
    *k1 = -DBL_MAX;
    *k2 = DBL_MAX;
    return DBL_MAX;
  }
  const double sign = side < 0 ? -1.0 : 1.0;
  for (double& x : n) x = sign * x / len;
  second_fundamental_form(second, n, suu, suv, svv);
  const double E = first[0], F = first[1], G = first[2];
  const double L = second[0], M = second[1], N = second[2];
  const double k = (L * du * du + 2 * M * du * dv + N * dv * dv) /
                   (E * du * du + 2 * F * du * dv + G * dv * dv);
  double a[3];
  curvature_coefficients(a, first, second);
  const double H = a[1] / (2 * a[0]);
  const double K = a[2] / a[0];
  const double s = std::sqrt(std::fmax(H * H - K, 0.0));
  double c1 = H + s, c2 = H - s;
  if (std::fabs(c1) > 1e-8 || std::fabs(c2) > 1e-8) {
    if (std::fabs(c2) < std::fabs(c1))
      c2 = K / c1;
    else
      c1 = K / c2;
  }
  *k1 = c1;
  *k2 = c2;
  return k;
}

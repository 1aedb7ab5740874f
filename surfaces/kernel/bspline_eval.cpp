#include "surfaces/kernel/bspline_eval.h"

#include <cstdio>

void spline_error(int code) { std::printf("\n Error in the spline evaluation !!! %d \n", code); }

double bspline_eval(int k, int n, const double* t, const double* c, double* work, double x) {
  if (k < 1 || n - k < k) {
    spline_error(1);
    return 0;
  }
  const double lo = t[k - 1], hi = t[n - k];
  double s = x;
  if (s < lo) s = lo + 1e-10;
  if (s > hi) s = hi - 1e-9;
  if (s < lo || s > hi) {
    spline_error(2);
    return x < lo ? c[0] : c[n - k - 1];
  }
  // A clamped end is the last coefficient exactly; any other end is the last
  // span's polynomial there.
  if (x == hi && t[n - 1] == hi) return c[n - k - 1];
  int i = k;
  while (i < n - k && !(t[i] > s)) ++i;
  // Rounding can leave s at the upper end: use the last span of positive length.
  while (i > k && !(t[i] > t[i - 1])) --i;
  // work[l - 1] holds the value of level l.
  for (int j = 1; j <= k; ++j) work[j - 1] = c[i - k + j - 1];
  for (int m = 2; m <= k; ++m)
    for (int l = k; l >= m; --l) {
      const double left = t[i + l - k - 1];
      const double a = (x - left) / (t[i + l - m] - left);
      work[l - 1] = a * work[l - 1] + (1 - a) * work[l - 2];
    }
  return work[k - 1];
}

void bspline_derivative_coefs(int nd, int k, int n, const double* t, const double* c, double* const* rows) {
  const int m = n - k;
  for (int i = 0; i < m; ++i) {
    rows[0][i] = c[i];
    for (int l = 1; l <= nd; ++l) rows[l][i] = 0;
  }
  for (int l = 1; l <= nd; ++l)
    for (int i = m - 1; i >= l; --i) {
      const double den = t[i + k - l] - t[i];
      rows[l][i] = den == 0 ? 0 : (k - l) * (rows[l - 1][i] - rows[l - 1][i - 1]) / den;
    }
}

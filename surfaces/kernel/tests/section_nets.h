// Nets for the section tests: the bowl z = x^2 + y^2 over [-1, 1]^2 in
// n x n exact Bezier patches, and the level plane z = h over [-2, 2]^2 in
// one patch.
#pragma once

#include "surfaces/kernel/tests/surface_nets.h"

// The cubic Bezier ordinates of x^2 on [a, b] (the quadratic a^2, ab, b^2
// raised to degree 3).
inline void square_ordinates(double a, double b, double out[4]) {
  out[0] = a * a;
  out[1] = (a * a + 2 * a * b) / 3;
  out[2] = (2 * a * b + b * b) / 3;
  out[3] = b * b;
}

inline TestNet bowl_net(int n) {
  const double h = 2.0 / n;
  return make_net(n, n, [n, h](int r, int k, double* p) {
    p[0] = -1 + k * h / 3;
    p[1] = -1 + r * h / 3;
    double sx[4], sy[4];
    const int i = k / 3 == n ? n - 1 : k / 3, j = r / 3 == n ? n - 1 : r / 3;
    square_ordinates(-1 + i * h, -1 + (i + 1) * h, sx);
    square_ordinates(-1 + j * h, -1 + (j + 1) * h, sy);
    p[2] = sx[k - 3 * i] + sy[r - 3 * j];
  });
}

inline TestNet level_plane_net(double height) {
  return make_net(1, 1, [height](int r, int k, double* p) {
    p[0] = -2 + 4 * k / 3.0;
    p[1] = -2 + 4 * r / 3.0;
    p[2] = height;
  });
}

// Kernel surface nets for the tests, and an evaluation straight from the
// Bernstein form of the control points to check the power form against.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/kernel_uvcurve.h"

// A net of n x m patches; control point (row r along v, point k along u).
struct TestNet {
  int n = 0, m = 0;
  std::vector<double> p;
  double* at(int r, int k) { return p.data() + 3 * (static_cast<size_t>(r) * (3 * n + 1) + k); }
  const double* at(int r, int k) const {
    return p.data() + 3 * (static_cast<size_t>(r) * (3 * n + 1) + k);
  }
  PatchNet patch_net(unsigned char closed = 0) {
    PatchNet d;
    d.n = n;
    d.m = m;
    d.net = p.data();
    d.closed = closed;
    return d;
  }
};

inline TestNet make_net(int n, int m, const std::function<void(int r, int k, double* out)>& fn) {
  TestNet t;
  t.n = n;
  t.m = m;
  t.p.resize(3 * static_cast<size_t>(3 * n + 1) * (3 * m + 1));
  for (int r = 0; r <= 3 * m; ++r)
    for (int k = 0; k <= 3 * n; ++k) fn(r, k, t.at(r, k));
  return t;
}

inline TestNet random_net(int n, int m, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  return make_net(n, m, [&](int r, int k, double* out) {
    out[0] = k / 3.0 + 0.2 * d(rng);
    out[1] = r / 3.0 + 0.2 * d(rng);
    out[2] = d(rng);
  });
}

// The patch of global parameter u among n, as the kernel chooses it: the end
// patches extrapolate.
inline int patch_of(double u, int n) { return u < 0 ? 0 : std::min(static_cast<int>(u), n - 1); }

// d-th derivative of the cubic Bernstein polynomial i at s.
inline double bernstein(int i, int d, double s) {
  static const double c[4] = {1, 3, 3, 1};
  auto b = [&](int deg, int j) -> double {
    if (j < 0 || j > deg) return 0;
    const double binom = deg == 3 ? c[j] : (deg == 2 ? (j == 1 ? 2 : 1) : 1);
    return binom * std::pow(s, j) * std::pow(1 - s, deg - j);
  };
  // Derivatives by the difference form: B'_{i,3} = 3 (B_{i-1,2} - B_{i,2}), ...
  if (d == 0) return b(3, i);
  if (d == 1) return 3 * (b(2, i - 1) - b(2, i));
  if (d == 2) return 6 * (b(1, i - 2) - 2 * b(1, i - 1) + b(1, i));
  if (d == 3) return 6 * (b(0, i - 3) - 3 * b(0, i - 2) + 3 * b(0, i - 1) - b(0, i));
  return 0;
}

// d^(a+b) S / du^a dv^b of patch (i, j) at local (s, t).
inline void bernstein_eval(const TestNet& net, int i, int j, double s, double t, int a, int b,
                           double out[3]) {
  out[0] = out[1] = out[2] = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const double w = bernstein(c, a, s) * bernstein(r, b, t);
      const double* q = net.at(3 * j + r, 3 * i + c);
      for (int x = 0; x < 3; ++x) out[x] += w * q[x];
    }
}

// Cubic Bezier control value i (0..3) of x^2 on [x0, x0 + d].
inline double square_control(double x0, double d, int i) {
  const double c[4] = {x0 * x0, x0 * x0 + 2 * x0 * d / 3, x0 * x0 + 4 * x0 * d / 3 + d * d / 3,
                       (x0 + d) * (x0 + d)};
  return c[i];
}

// z = x^2 + y^2 over [-1, 1]^2 as n x n exact Bezier patches.
inline TestNet paraboloid_net(int n) {
  const double d = 2.0 / n;
  auto square = [&](int k) {
    const int p = std::min(k / 3, n - 1);
    return square_control(-1 + p * d, d, k - 3 * p);
  };
  return make_net(n, n, [&](int r, int k, double* out) {
    out[0] = -1 + k * d / 3;
    out[1] = -1 + r * d / 3;
    out[2] = square(k) + square(r);
  });
}

// z = h over [-2, 2]^2, one patch.
inline TestNet zplane_net(double h) {
  return make_net(1, 1, [&](int r, int k, double* out) {
    out[0] = -2 + 4 * k / 3.0;
    out[1] = -2 + 4 * r / 3.0;
    out[2] = h;
  });
}

// n x n patches, net point (a, b) at (a/3, b/3, 0.5 sin(a/3 + k) cos(b/4)).
inline TestNet wave_net(int n, double k) {
  return make_net(n, n, [&](int r, int c, double* out) {
    out[0] = c / 3.0;
    out[1] = r / 3.0;
    out[2] = 0.5 * std::sin(c / 3.0 + k) * std::cos(r / 4.0);
  });
}

// z = 0 over x in [-2, n], y in [0, n]: one patch along x (u), n along y (v).
inline TestNet floor_net(int n) {
  return make_net(1, n, [&](int r, int k, double* out) {
    out[0] = -2 + (n + 2) * k / 3.0;
    out[1] = r / 3.0;
    out[2] = 0;
  });
}

// x = x0 over y in [0, n], z in [-2, 3]: n patches along y (u), one along z (v).
inline TestNet xwall_net(double x0, int n) {
  return make_net(n, 1, [&](int r, int k, double* out) {
    out[0] = x0;
    out[1] = k / 3.0;
    out[2] = -2 + 5 * r / 3.0;
  });
}

// The corner of the ball tests: floor_net(4) and the wall at x = 0, with
// their patch nets.
struct FloorAndWall {
  TestNet floor = floor_net(4), wall = xwall_net(0.0, 4);
  PatchNet floor_net_ = floor.patch_net(), wall_net_ = wall.patch_net();
};

// The uniform bicubic B-spline of the control points (i, j, a sin(i/2)
// cos(0.4 j)), i, j = -1 .. n + 1, as n x n Bezier patches over [0, n]^2.
inline TestNet smooth_net(int n, double a) {
  // Net index k along one direction as weights of the control points k/3 - 1 .. k/3 + 1.
  auto weights = [](int k, int* first, double w[3]) {
    const int p = k / 3, r = k % 3;
    *first = p - 1;
    if (r == 0) {
      w[0] = 1.0 / 6, w[1] = 4.0 / 6, w[2] = 1.0 / 6;
    } else if (r == 1) {
      w[0] = 0, w[1] = 2.0 / 3, w[2] = 1.0 / 3;
    } else {
      w[0] = 0, w[1] = 1.0 / 3, w[2] = 2.0 / 3;
    }
  };
  return make_net(n, n, [&](int r, int k, double* out) {
    int i0, j0;
    double wi[3], wj[3];
    weights(k, &i0, wi);
    weights(r, &j0, wj);
    out[0] = out[1] = out[2] = 0;
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) {
        const double w = wi[p] * wj[q];
        const int i = i0 + p, j = j0 + q;
        out[0] += w * i;
        out[1] += w * j;
        out[2] += w * a * std::sin(i / 2.0) * std::cos(0.4 * j);
      }
  });
}

// A tube x^2 + y^2 = 25 along z in [-1, 4]: four cubic quarter arcs in u
// (normal outwards), one patch in v.
inline TestNet tube_net() {
  const double k = 4.0 / 3.0 * std::tan(M_PI / 8);
  return make_net(4, 1, [&](int r, int c, double* out) {
    const int q = c / 3, j = c % 3;
    const double a = q * M_PI / 2, b = a + M_PI / 2;
    double x, y;
    if (c == 12 || j == 0) {
      const double t = c == 12 ? 2 * M_PI : a;
      x = std::cos(t), y = std::sin(t);
    } else if (j == 1) {
      x = std::cos(a) - k * std::sin(a), y = std::sin(a) + k * std::cos(a);
    } else {
      x = std::cos(b) + k * std::sin(b), y = std::sin(b) - k * std::cos(b);
    }
    out[0] = 5 * x;
    out[1] = 5 * y;
    out[2] = -1 + 5 * r / 3.0;
  });
}

// A straight parameter line from (u0, v0) to (u1, v1) of n cubic segments.
struct UvLine {
  UvLine(double u0, double v0, double u1, double v1, int n) {
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < 4; ++i) {
        const double t = (k + i / 3.0) / n;
        points.push_back(u0 + t * (u1 - u0));
        points.push_back(v0 + t * (v1 - v0));
      }
    desc.n = n;
    desc.points = points.data();
  }
  UvLine(const UvLine&) = delete;
  UvLine& operator=(const UvLine&) = delete;
  std::vector<double> points;
  UVCurveDesc desc;
};

// z = 0 over [-6, 6]^2, one patch: x = -6 + 12 u, y = -6 + 12 v.
inline TestNet plate_net() {
  return make_net(1, 1, [](int r, int k, double* out) {
    out[0] = -6 + 4 * k;
    out[1] = -6 + 4 * r;
    out[2] = 0;
  });
}

// The circle of radius 4 about the plate's centre in its (u, v): four cubic
// quarter arcs, its first control point the last (a closed curve).
struct PlateCircle {
  PlateCircle() {
    const double k = 4.0 / 3.0 * std::tan(M_PI / 8), r = 1.0 / 3.0;
    for (int q = 0; q < 4; ++q) {
      const double a = q * M_PI / 2, b = a + M_PI / 2;
      const double p[4][2] = {{std::cos(a), std::sin(a)},
                              {std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a)},
                              {std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b)},
                              {std::cos(b), std::sin(b)}};
      for (int i = 0; i < 4; ++i) {
        const bool last = q == 3 && i == 3;
        points.push_back(last ? points[0] : 0.5 + r * p[i][0]);
        points.push_back(last ? points[1] : 0.5 + r * p[i][1]);
      }
    }
    desc.n = 4;
    desc.points = points.data();
  }
  PlateCircle(const PlateCircle&) = delete;
  PlateCircle& operator=(const PlateCircle&) = delete;
  std::vector<double> points;
  UVCurveDesc desc;
};

// fn(i, j, point) at (u, v) = (i / k, j / k) of a net, i = 0 .. k n, j = 0 .. k m.
inline void for_each_net_point(const PatchNet& net, int k, const std::function<void(int, int, const double*)>& fn) {
  KernelOperation op;
  PatchNet copy = net;
  KernelSurface* s = nullptr;
  new_kernel_surface(&copy, &s);
  for (int i = 0; i <= k * net.n; ++i)
    for (int j = 0; j <= k * net.m; ++j) {
      double p[3];
      INQ_SURF(s, double(i) / k, double(j) / k, 0, p);
      fn(i, j, p);
    }
}

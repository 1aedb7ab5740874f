// Curves for the fitter's tests: saddle curves and a tilted circle.
#pragma once

#include <cmath>
#include <vector>

#include "surfaces/patch_fit.h"

namespace patch_fit_fixture {

// z = (x^2 - y^2) / 10 over [-10, 10]^2.
inline double saddle(double x, double y) { return (x * x - y * y) / 10.0; }

// n curves of m points: x = const and y = const in turn, the constants of
// each family spread over [-10, 10].
inline std::vector<FitCurve> saddle_curves(int n, int m) {
  std::vector<FitCurve> out;
  const int first = (n + 1) / 2, second = n / 2;
  for (int k = 0; k < n; ++k) {
    const int family = k % 2, i = k / 2, count = family == 0 ? first : second;
    const double c = count > 1 ? -10.0 + 20.0 * i / (count - 1) : 0.0;
    FitCurve pts;
    for (int j = 0; j < m; ++j) {
      const double t = -10.0 + 20.0 * j / (m - 1);
      const double x = family == 0 ? c : t, y = family == 0 ? t : c;
      pts.push_back({x, y, saddle(x, y)});
    }
    out.push_back(pts);
  }
  return out;
}

// A circle of radius r about (1, 2, 3) in the plane with normal (1, 1, 2) / |.|,
// n points, the first not repeated.
struct TiltedCircle {
  FitPoint centre{1, 2, 3}, a{}, b{}, normal{};
  double r = 10;
  TiltedCircle() {
    const double k = std::sqrt(6.0);
    normal = {1 / k, 1 / k, 2 / k};
    const double m = std::sqrt(2.0);
    a = {1 / m, -1 / m, 0};
    b = {normal[1] * a[2] - normal[2] * a[1], normal[2] * a[0] - normal[0] * a[2],
         normal[0] * a[1] - normal[1] * a[0]};
  }
  FitCurve points(int n) const {
    FitCurve c;
    for (int i = 0; i < n; ++i) {
      const double t = 2 * M_PI * i / n;
      c.push_back({centre[0] + r * (std::cos(t) * a[0] + std::sin(t) * b[0]),
                   centre[1] + r * (std::cos(t) * a[1] + std::sin(t) * b[1]),
                   centre[2] + r * (std::cos(t) * a[2] + std::sin(t) * b[2])});
    }
    return c;
  }
  // Distance of p from the circle.
  double distance(const FitPoint& p) const {
    const FitPoint d{p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    const double h = d[0] * normal[0] + d[1] * normal[1] + d[2] * normal[2];
    const double x = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
    const double y = d[0] * b[0] + d[1] * b[1] + d[2] * b[2];
    return std::hypot(h, std::hypot(x, y) - r);
  }
};

}  // namespace patch_fit_fixture

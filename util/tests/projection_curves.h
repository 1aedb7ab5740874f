// Plain math of the projection tests and benches, shared with the OCCT peer
// (bench/peers/occt_projection_peer.cpp), which links nothing of ours.
#pragma once

#include <array>
#include <cmath>
#include <cstring>

// Control values of a unit circle of four cubic quarter arcs: index 0 to 12
// (up to 24 goes round again).
inline std::array<double, 2> circle(int k) {
  constexpr double c = 0.5522847498307936;
  static const double q[4][2] = {{1, 0}, {1, c}, {c, 1}, {0, 1}};
  if (k > 12) k -= 12;
  const int arc = k == 12 ? 3 : k / 3, l = k == 12 ? 3 : k % 3;
  double x = q[l][0], y = q[l][1];
  for (int r = 0; r < arc; ++r) {
    const double t = x;
    x = -y;
    y = t;
  }
  return {x, y};
}

// Point i of n of a closed curve near the named shape of surface_shapes.h
// (plane 40 x 40 at z = 0, cylinder of radius 10 and height 20 round z, sphere
// of radius 10, torus 10 / 3), off the surface by up to `offset`; false for
// another name.
inline bool projection_curve_point(const char* shape, int i, int n, double p[3], double offset) {
  const double t = 2 * M_PI * (i + 0.5) / n;
  if (std::strcmp(shape, "plane") == 0) {
    p[0] = 20 + 12 * std::cos(t), p[1] = 20 + 12 * std::sin(t), p[2] = offset * std::sin(3 * t);
  } else if (std::strcmp(shape, "cylinder") == 0) {
    const double r = 10 + offset * std::sin(5 * t);
    p[0] = r * std::cos(t), p[1] = r * std::sin(t), p[2] = 10 + 3 * std::sin(2 * t);
  } else if (std::strcmp(shape, "sphere") == 0) {
    const double lat = 0.5 + 0.15 * std::sin(2 * t), r = 10 + offset;
    p[0] = r * std::cos(lat) * std::cos(t), p[1] = r * std::cos(lat) * std::sin(t), p[2] = r * std::sin(lat);
  } else if (std::strcmp(shape, "torus") == 0) {
    p[0] = 10 * std::cos(t), p[1] = 10 * std::sin(t), p[2] = 3 + offset * std::sin(6 * t);
  } else {
    return false;
  }
  return true;
}

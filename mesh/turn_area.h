// Triangle area that does not depend on which corner a triangle starts at.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "mesh/triangles.h"
#include "mesh/vecbox.h"

// A coordinate's place in the total order of the float's bits.
inline uint32_t float_order_bits(float f) {
  const auto u = std::bit_cast<uint32_t>(f);
  return u & 0x80000000u ? ~u : u | 0x80000000u;
}

// Half |(v1 - v0) x (v2 - v0)| from the triangle's lowest corner on, so the
// same whichever corner it starts at (a Verify turns its results' triangles
// to their lowest corner); 0 without three corners.
inline double toptri_area_any_turn(const TopoTriangle* t) {
  if (!t || !t->v[0] || !t->v[1] || !t->v[2]) return 0.0;
  std::array<std::array<uint32_t, 3>, 3> c{};
  for (int i = 0; i < 3; ++i) {
    const float* p = vertex_point(t->v[i]);
    c[i] = {float_order_bits(p[0]), float_order_bits(p[1]), float_order_bits(p[2])};
  }
  const int m = c[0] <= c[1] ? (c[0] <= c[2] ? 0 : 2) : (c[1] <= c[2] ? 1 : 2);
  const float* a = vertex_point(t->v[m]);
  const float* b = vertex_point(t->v[(m + 1) % 3]);
  const float* d = vertex_point(t->v[(m + 2) % 3]);
  const double u[3] = {double{b[0]} - a[0], double{b[1]} - a[1], double{b[2]} - a[2]};
  const double w[3] = {double{d[0]} - a[0], double{d[1]} - a[1], double{d[2]} - a[2]};
  const double x = u[1] * w[2] - u[2] * w[1];
  const double y = u[2] * w[0] - u[0] * w[2];
  const double z = u[0] * w[1] - u[1] * w[0];
  return 0.5 * std::sqrt(x * x + y * y + z * z);
}

// Small double-precision 3D vector helpers of the mesh kernel's geometry.
#pragma once

#include <cmath>

namespace v3d {

struct V3 {
  double x, y, z;
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline V3 v3(const float* p) { return {p[0], p[1], p[2]}; }
inline V3 sub(const float* a, const float* b) {
  return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
}
inline V3 sub(const V3& a, const V3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(const V3& a, const V3& b) { return sub(a, b); }
inline V3 cross(const V3& a, const V3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double len(const V3& a) { return std::sqrt(dot(a, a)); }

constexpr double kEps23 = 1.1920928955078125e-07;  // 2^-23

// Unit vector; false (a unchanged) when |a| < 2^-23.
inline bool unit(V3& a) {
  const double l = len(a);
  if (l < kEps23) return false;
  a = {a.x / l, a.y / l, a.z / l};
  return true;
}
// A unit basis e1, e2 of the plane across the unit vector n: e1 is n x the
// axis of n's least part, scaled to unit length, and e2 = n x e1.
inline void across_basis(const double n[3], double e1[3], double e2[3]) {
  const int k = std::fabs(n[0]) <= std::fabs(n[1]) && std::fabs(n[0]) <= std::fabs(n[2]) ? 0
                : std::fabs(n[1]) <= std::fabs(n[2])                                    ? 1
                                                                                         : 2;
  double axis[3] = {0, 0, 0};
  axis[k] = 1;
  e1[0] = n[1] * axis[2] - n[2] * axis[1];
  e1[1] = n[2] * axis[0] - n[0] * axis[2];
  e1[2] = n[0] * axis[1] - n[1] * axis[0];
  const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
  for (int i = 0; i < 3; ++i) e1[i] /= l1;
  e2[0] = n[1] * e1[2] - n[2] * e1[1];
  e2[1] = n[2] * e1[0] - n[0] * e1[2];
  e2[2] = n[0] * e1[1] - n[1] * e1[0];
}

inline void store(const V3& a, float* out) {
  out[0] = static_cast<float>(a.x);
  out[1] = static_cast<float>(a.y);
  out[2] = static_cast<float>(a.z);
}

}  // namespace v3d

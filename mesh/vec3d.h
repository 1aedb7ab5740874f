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
inline void store(const V3& a, float* out) {
  out[0] = static_cast<float>(a.x);
  out[1] = static_cast<float>(a.y);
  out[2] = static_cast<float>(a.z);
}

}  // namespace v3d

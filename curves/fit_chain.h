// The view of a 3D point chain that the Bezier fitter and its helpers share:
// float points (as a record holds them), 1-based indices, an optional corner
// flag array indexed like the points, and whether indices wrap.
//
// Arithmetic on the points is done in double through the small Vec3 type.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double norm(Vec3 a) { return std::sqrt(dot(a, a)); }
// Unit length; a zero vector becomes (0, 0, 1), as normalize3d makes it.
inline Vec3 unit(Vec3 a) {
  const double l = norm(a);
  return l > 0 ? (1.0 / l) * a : Vec3{0, 0, 1};
}
// Rounded to float per coordinate, as a record would store it.
inline Vec3 stored(Vec3 a) {
  return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)};
}

// Three floats, for the routines that take float points.
struct Float3 {
  float v[3];
};
inline Float3 to_float3(Vec3 a) {
  return {{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)}};
}

// The points of a 3D point list (none for a null record).
std::vector<Vec3> read_fit_points(const int32_t* chain);

struct FitChain {
  const Vec3* p = nullptr;   // point 1 is p[0]
  int n = 0;
  bool closed = false;       // indices wrap modulo n
  const int* flags = nullptr;  // flags[i] for point i, or null

  Vec3 P(int k) const { return p[wrap(k) - 1]; }
  // Unit chord from point k to point k + 1.
  Vec3 m(int k) const { return unit(P(k + 1) - P(k)); }
  bool corner(int k) const { return flags && k >= 1 && k <= n && flags[k] != 0; }
  int wrap(int k) const { return ((k - 1) % n + n) % n + 1; }
  // The points lo..hi as an open chain, flags shifted alike.
  FitChain sub(int lo, int hi) const {
    return {p + (lo - 1), hi - lo + 1, false, flags ? flags + (lo - 1) : nullptr};
  }
};

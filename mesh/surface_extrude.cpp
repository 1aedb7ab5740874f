#include "mesh/surface_extrude.h"

#include <cmath>
#include <unordered_map>

namespace {

struct V3 {
  double x, y, z;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }

V3 point(const IndexedMesh& m, uint32_t i) { return {m.points[3 * i], m.points[3 * i + 1], m.points[3 * i + 2]}; }

}  // namespace

IndexedMesh extrude_surface(const IndexedMesh& surface, double distance, bool both_sides) {
  IndexedMesh out;
  const std::size_t np = surface.points.size() / 3;
  if (!(distance != 0.0) || !std::isfinite(distance)) return out;
  std::vector<uint32_t> tris;
  for (std::size_t t = 0; t < surface.triangle_count(); ++t) {
    const uint32_t a = surface.tris[3 * t], b = surface.tris[3 * t + 1], c = surface.tris[3 * t + 2];
    if (a == b || b == c || a == c || a >= np || b >= np || c >= np) continue;
    tris.insert(tris.end(), {a, b, c});
  }
  if (tris.empty()) return out;
  // Angle-weighted point normals.
  std::vector<V3> normal(np, V3{0, 0, 0});
  for (std::size_t t = 0; t < tris.size(); t += 3) {
    const V3 p[3] = {point(surface, tris[t]), point(surface, tris[t + 1]), point(surface, tris[t + 2])};
    V3 n = cross(sub(p[1], p[0]), sub(p[2], p[0]));
    const double len = norm(n);
    if (len <= 0.0) continue;
    n = {n.x / len, n.y / len, n.z / len};
    for (int k = 0; k < 3; ++k) {
      const V3 u = sub(p[(k + 1) % 3], p[k]), w = sub(p[(k + 2) % 3], p[k]);
      const double lu = norm(u), lw = norm(w);
      if (lu <= 0.0 || lw <= 0.0) continue;
      const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, dot(u, w) / (lu * lw))));
      V3& s = normal[tris[t + k]];
      s = {s.x + angle * n.x, s.y + angle * n.y, s.z + angle * n.z};
    }
  }
  const double top = distance, bottom = both_sides ? -distance : 0.0;
  out.points.resize(6 * np);
  for (std::size_t i = 0; i < np; ++i) {
    V3 n = normal[i];
    const double len = norm(n);
    n = len > 0.0 ? V3{n.x / len, n.y / len, n.z / len} : V3{0, 0, 0};
    const V3 p = point(surface, static_cast<uint32_t>(i));
    const V3 hi{p.x + top * n.x, p.y + top * n.y, p.z + top * n.z};
    const V3 lo{p.x + bottom * n.x, p.y + bottom * n.y, p.z + bottom * n.z};
    // A negative distance moves the top below the bottom: keep the solid's
    // outside outwards by swapping the copies.
    const V3& up = top >= bottom ? hi : lo;
    const V3& down = top >= bottom ? lo : hi;
    out.points[3 * i] = up.x;
    out.points[3 * i + 1] = up.y;
    out.points[3 * i + 2] = up.z;
    out.points[3 * (np + i)] = down.x;
    out.points[3 * (np + i) + 1] = down.y;
    out.points[3 * (np + i) + 2] = down.z;
  }
  const auto n32 = static_cast<uint32_t>(np);
  std::unordered_map<uint64_t, int> directed;
  for (std::size_t t = 0; t < tris.size(); t += 3)
    for (int k = 0; k < 3; ++k) ++directed[static_cast<uint64_t>(tris[t + k]) << 32 | tris[t + (k + 1) % 3]];
  out.tris.reserve(2 * tris.size());
  for (std::size_t t = 0; t < tris.size(); t += 3) {
    const uint32_t a = tris[t], b = tris[t + 1], c = tris[t + 2];
    out.tris.insert(out.tris.end(), {a, b, c});                    // top as the surface
    out.tris.insert(out.tris.end(), {n32 + a, n32 + c, n32 + b});  // bottom turned over
  }
  // Walls: a free edge a -> b of the top meets b -> a of the wall.
  for (std::size_t t = 0; t < tris.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const uint32_t a = tris[t + k], b = tris[t + (k + 1) % 3];
      if (directed.count(static_cast<uint64_t>(b) << 32 | a)) continue;
      out.tris.insert(out.tris.end(), {b, a, n32 + a});
      out.tris.insert(out.tris.end(), {b, n32 + a, n32 + b});
    }
  return out;
}

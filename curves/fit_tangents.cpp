#include "curves/fit_tangents.h"

#include <vector>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "curves/bezier_basis.h"

namespace {

bool small(Vec3 v) {
  const float f[3] = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
  return is_small_vector3d(f);
}

bool same(Vec3 a, Vec3 b) {
  const float f[3] = {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)};
  const float g[3] = {static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z)};
  return points3d_equal(f, g);
}

void put(Vec3 v, float out[3]) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}

// The unit tangent where the chain `before` (ending at the joint) goes on
// into `after` (starting there).
Vec3 joint_tangent(const std::vector<Vec3>& before, const std::vector<Vec3>& after) {
  const int na = static_cast<int>(after.size()), nb = static_cast<int>(before.size());
  auto A = [&](int k) { return after[static_cast<std::size_t>(k - 1)]; };
  auto P = [&](int k) { return before[static_cast<std::size_t>(k - 1)]; };
  int b = 2;
  while (b < na && same(A(b), A(1))) ++b;
  const Vec3 c0 = unit(A(b) - A(1));
  const Vec3 first_chord = A(b) - A(1);
  int b3 = b;
  while (b3 < na && na >= 3 && same(A(b3), A(3))) ++b3;
  const Vec3 c1 = na >= 3 ? unit(A(3) - A(b3)) : c0;
  const double w_next = norm(c0 - c1);
  int g = nb - 1;
  while (g > 1 && same(P(g), P(nb))) --g;
  const Vec3 cm1 = unit(P(nb) - P(g));
  int h = nb - 2;
  while (h > 1 && same(P(h), P(g))) --h;
  const Vec3 cm2 = h >= 1 ? unit(P(g) - P(h)) : cm1;
  const double w_prev = norm(cm2 - cm1);
  if (w_next > 0 || w_prev > 0) return unit(w_next * (P(nb) - P(g)) + w_prev * first_chord);
  return unit(c0 + cm1);
}

}  // namespace

Vec3 fit_tangent(const FitChain& c, int a) {
  const int n = c.n;
  if (n < 2) return {};
  if (!c.closed && a == 1) {
    if (n != 2 && !c.corner(2)) {
      const Vec3 m1 = c.m(1), m2 = c.m(2);
      const double w = norm(m2 - m1);
      return unit(-(m1 + w * (m1 - m2)));
    }
    return (1.0 / 3) * (c.P(1) - c.P(2));
  }
  if (!c.closed && a == n) {
    if (n != 2 && !c.corner(n - 1)) {
      const Vec3 b1 = unit(c.P(n - 1) - c.P(n)), b2 = unit(c.P(n - 2) - c.P(n - 1));
      const double w = norm(b2 - b1);
      return unit(-(b1 + w * (b1 - b2)));
    }
    return (1.0 / 3) * (c.P(n) - c.P(n - 1));
  }
  const double w1 = norm(c.m(a) - c.m(a + 1)), w2 = norm(c.m(a - 2) - c.m(a - 1));
  const Vec3 t = w1 * (c.P(a) - c.P(a - 1)) + w2 * (c.P(a + 1) - c.P(a));
  if (small(t) || a == 2 || a == n - 1 || w1 < 1e-8 || w2 < 1e-8) return c.m(a - 1) + c.m(a);
  return t;
}

void polyline_fit_tangent_3d(const int32_t* chain, int a, float out[3], const int* flags) {
  const std::vector<Vec3> p = read_fit_points(chain);
  const FitChain c{p.data(), static_cast<int>(p.size()), rec_listtype(chain) == POLYG3, flags};
  if (c.n < 2 || a < 1 || a > c.n) {
    put({}, out);
    return;
  }
  put(fit_tangent(c, a), out);
}

void chain_joint_tangent_3d(const int32_t* prev, const int32_t* chain, const int32_t* next, int a,
                            float out[3]) {
  const std::vector<Vec3> p = read_fit_points(chain);
  const int n = static_cast<int>(p.size());
  if (n < 2 || (a != 1 && a != n)) return;
  if (a == 1) {
    const std::vector<Vec3> q = read_fit_points(prev);
    if (prev && q.size() >= 2) {
      put(joint_tangent(q, p), out);
      return;
    }
    const FitChain c{p.data(), n, false, nullptr};
    const Vec3 m1 = c.m(1), m2 = n >= 3 ? c.m(2) : c.m(1);
    put(unit(m1 + norm(m2 - m1) * (m1 - m2)), out);
    return;
  }
  const std::vector<Vec3> q = read_fit_points(next);
  if (next && q.size() >= 2) {
    put(joint_tangent(p, q), out);
    return;
  }
  const Vec3 b1 = unit(p[static_cast<std::size_t>(n - 2)] - p[static_cast<std::size_t>(n - 1)]);
  const Vec3 b2 =
      n >= 3 ? unit(p[static_cast<std::size_t>(n - 3)] - p[static_cast<std::size_t>(n - 2)]) : b1;
  put(unit(-b1 - norm(b2 - b1) * (b1 - b2)), out);
}

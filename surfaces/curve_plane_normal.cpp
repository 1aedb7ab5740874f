#include "surfaces/curve_plane_normal.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"

namespace {

struct Vec {
  double x = 0, y = 0, z = 0;
};

Vec point_at(const int32_t* rec, int k) {
  const int32_t* p = chain_point(rec, 3, k);
  return {word_float(p[0]), word_float(p[1]), word_float(p[2])};
}

bool same(const int32_t* rec, int a, int b) {
  const Vec p = point_at(rec, a), q = point_at(rec, b);
  return std::fabs(p.x - q.x) < 0.001 && std::fabs(p.y - q.y) < 0.001 &&
         std::fabs(p.z - q.z) < 0.001;
}

Vec unit(Vec v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (l > 0) v = {v.x / l, v.y / l, v.z / l};
  return v;
}

// (0, 0, 1) and 0 when every component is below eps, else the unit vector and 1.
int finish(Vec v, double eps, float normal[3]) {
  if (std::fabs(v.x) < eps && std::fabs(v.y) < eps && std::fabs(v.z) < eps) {
    normal[0] = 0, normal[1] = 0, normal[2] = 1;
    return 0;
  }
  v = unit(v);
  normal[0] = static_cast<float>(v.x), normal[1] = static_cast<float>(v.y);
  normal[2] = static_cast<float>(v.z);
  return 1;
}

int list_normal(const int32_t* rec, float normal[3]) {
  Vec sum;
  rec_for_each_child(rec, [&](const int32_t* c) {
    float n[3];
    if (!curve_plane_normal(c, n)) return true;
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    float big = 0;
    if (ax > ay && ax > az) big = n[0];
    if (ay > ax && ay > az) big = n[1];
    if (az > ax && az > ay) big = n[2];
    const double s = big < 0 ? -1 : 1;
    sum = {sum.x + s * n[0], sum.y + s * n[1], sum.z + s * n[2]};
    return true;
  });
  return finish(sum, 1e-8, normal);
}

int chain_normal(const int32_t* rec, float normal[3]) {
  const int n = chain_point_count(rec, 3);
  if (get_record_point_dim(rec) != 3 || n < 3) return 0;
  int i1 = std::max(1, 3 * n / 8);
  while (same(rec, i1, 1) && i1 < n) ++i1;
  int i2 = std::max(1, 3 * n / 4);
  auto on_first_two = [&] { return same(rec, i2, 1) || same(rec, i2, i1); };
  while (on_first_two() && i2 > 1) --i2;
  if (i2 == 1) {
    i2 = n;
    while (on_first_two() && i2 > i1) --i2;
  }
  if (same(rec, 1, i1) || same(rec, 1, i2) || same(rec, i1, i2)) return finish({}, 1, normal);
  const Vec p0 = point_at(rec, 1), p1 = point_at(rec, i1), p2 = point_at(rec, i2);
  const Vec a = unit({p1.x - p0.x, p1.y - p0.y, p1.z - p0.z});
  const Vec b = unit({p2.x - p0.x, p2.y - p0.y, p2.z - p0.z});
  return finish({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}, 1e-6,
                normal);
}

}  // namespace

int curve_plane_normal(const int32_t* rec, float normal[3]) {
  normal[0] = normal[1] = normal[2] = 0;
  if (!rec) return 0;
  if (rec_listtype(rec) == NODE) return list_normal(rec, normal);
  return chain_normal(rec, normal);
}

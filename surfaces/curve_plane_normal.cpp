#include "surfaces/curve_plane_normal.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "core/point_chain.h"
#include "core/records.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_interpolation.h"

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

float bspline_curvature_at_point_2d(const int32_t* chain, int a) {
  const int n = chain ? chain_point_count(chain, 2) : 0;
  if (n < 3) return 0;
  int c = 0, d = 0;
  if (curve2d_end_condition(chain) == 2) {
    a = std::clamp(a, 1, n);
    c = a == 1 ? n - 3 : a - 1;
    d = a == n ? 4 : a + 1;
  } else {
    a = std::clamp(a, 2, n - 1);
    c = a - 1;
    d = a + 1;
  }
  const int32_t* pc = chain_point(chain, 2, c);
  const int32_t* pa = chain_point(chain, 2, a);
  const int32_t* pd = chain_point(chain, 2, d);
  if (points2d_equal(pc, pd)) return 1e6f;
  const double cx = word_float(pc[0]), cy = word_float(pc[1]);
  const double ax = word_float(pa[0]), ay = word_float(pa[1]);
  const double dx = word_float(pd[0]), dy = word_float(pd[1]);
  const double A = (dx - cx) / 2, B = (dy - cy) / 2;
  const double xpp = dx + cx - 2 * ax, ypp = dy + cy - 2 * ay;
  const double C = A * A + B * B;
  return static_cast<float>((A * ypp - B * xpp) / (C * std::sqrt(C)));
}

int bspline_curvature_profile_2d(const int32_t* chain, std::vector<int32_t>* out) {
  out->clear();
  const int n = chain ? chain_point_count(chain, 2) : 0;
  if (n < 4) return 0;
  std::vector<int32_t> refined(static_cast<std::size_t>(rec_headlen(chain)) + 2 * (2 * n) + 8, 0);
  subdivide_bspline_curve_2d(chain, refined.data());
  const int m = chain_point_count(refined.data(), 2);
  std::vector<int32_t> knots(polyline_record_size(m, 1, 2) + kMaxCopiedHeaderWords, 0);
  tessellate_bspline_curve_2d(refined.data(), 4, m, 1, knots.data());
  const int count = chain_point_count(knots.data(), 2);
  out->assign(256, 0);
  init_record(out->data(), POLYL2, PDATA);
  const int32_t hl = rec_headlen(out->data());
  out->resize(static_cast<std::size_t>(hl) + 2 * static_cast<std::size_t>(count));
  double s = 0;
  for (int k = 1; k <= count; ++k) {
    if (k > 1) {
      const int32_t* p = chain_point(knots.data(), 2, k - 1);
      const int32_t* q = chain_point(knots.data(), 2, k);
      s += std::hypot(double(word_float(q[0])) - word_float(p[0]),
                      double(word_float(q[1])) - word_float(p[1]));
    }
    int32_t* w = out->data() + hl + 2 * (k - 1);
    w[0] = float_word(static_cast<float>(s));
    w[1] = float_word(bspline_curvature_at_point_2d(refined.data(), k + 1));
  }
  (*out)[W_DATALEN] = 2 * count;
  return count;
}

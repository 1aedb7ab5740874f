#include "util/vecgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

namespace util_vecgeom_test {

namespace {

struct Vec : AutoRealArray {
  Vec() = default;
  Vec(std::initializer_list<double> c) {
    if (c.size() == 0) return;
    real_array_set_length(this, c.size());
    std::size_t i = 0;
    for (double v : c) data[i++] = v;
  }
};

void expect_entries(const RealArray* v, std::vector<double> c) {
  ASSERT_EQ(v->length, c.size());
  for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(v->data[i], c[i], 1e-12) << "entry " << i;
}

template <class F>
uint32_t raised(F&& body) {
  UtilTrap trap;
  return util_trap_run(trap, [&] { body(&trap); });
}

TEST(VecGeom, NormsDotAndExtremes) {
  Vec a{3, -4}, b{2, 1, 7};
  EXPECT_EQ(vec_norm2(&a), 25);
  EXPECT_EQ(vec_norm(&a), 5);
  EXPECT_EQ(vec_dot(&a, &b), 2);  // over the shorter length
  EXPECT_EQ(vec_min(&b), 1);
  EXPECT_EQ(vec_max(&b), 7);
  double lo = 0, hi = 0;
  vec_min_max(&a, &lo, &hi);
  EXPECT_EQ(lo, -4);
  EXPECT_EQ(hi, 3);
  Vec empty;
  EXPECT_EQ(vec_norm(&empty), 0);
  EXPECT_EQ(vec_min(&empty), 0);

  Vec c{3, -4};
  EXPECT_TRUE(vec_equal(&a, &c));
  EXPECT_TRUE(vec_equal(&a, &a));
  EXPECT_FALSE(vec_equal(&a, &b));

  Vec small{1e-9, -0.5, -1e-9, 2e-9};
  vec_zero_small(&small, 1e-9);
  expect_entries(&small, {0, -0.5, 0, 2e-9});
}

TEST(VecGeom, CosAngle) {
  struct Case {
    std::vector<double> a, b;
    double cos;
  } cases[] = {
      {{2, 0}, {0, 3}, 0},
      {{2, 0}, {3, 0}, 1},
      {{1, 1}, {-2, -2}, -1},
      {{1, 0, 0}, {1, 1, 0}, std::sqrt(0.5)},
  };
  for (const Case& c : cases) {
    RealArray a = real_array_view(const_cast<double*>(c.a.data()), c.a.size());
    RealArray b = real_array_view(const_cast<double*>(c.b.data()), c.b.size());
    double cos = 0;
    EXPECT_EQ(raised([&](UtilTrap* t) { cos = vec_cos_angle(&a, &b, t); }), 0u);
    EXPECT_NEAR(cos, c.cos, 1e-15);
  }
  Vec zero{0, 0}, any{1, 2};
  EXPECT_EQ(raised([&](UtilTrap* t) { vec_cos_angle(&zero, &any, t); }), REAL_ARRAY_ZERO_VECTOR);
  EXPECT_EQ(raised([&](UtilTrap* t) { vec_cos_angle(&any, &zero, t); }), REAL_ARRAY_ZERO_VECTOR);
}

TEST(VecGeom, Normalize) {
  struct Case {
    std::vector<double> a, out;
    double residual;
  } cases[] = {
      {{-5}, {-1}, 0},
      {{0}, {0}, 0},
      {{3, 4}, {0.6, 0.8}, 0},
      {{0, 0, 0}, {0, 0, 0}, 1},  // no direction: zeros and a visible residual
  };
  for (const Case& c : cases) {
    RealArray a = real_array_view(const_cast<double*>(c.a.data()), c.a.size());
    Vec out;
    double residual = -7;
    vec_normalize(&a, &out, true, &residual, nullptr);
    expect_entries(&out, c.out);
    EXPECT_NEAR(residual, c.residual, 1e-15);
  }
  Vec v{0, -2, 0};
  double untouched = -7;
  vec_normalize(&v, &v, false, &untouched);  // in place; residual not wanted
  expect_entries(&v, {0, -1, 0});
  EXPECT_EQ(untouched, -7);
}

TEST(VecGeom, ArithmeticSizesAndAliasing) {
  Vec a{1, 2, 3}, b{4, 5, 6}, out{9, 9, 9, 9, 9};
  vec_add(&a, &b, &out);
  expect_entries(&out, {5, 7, 9});
  vec_subtract(&a, &b, &b);  // out is b: in place
  expect_entries(&b, {-3, -3, -3});
  vec_scale(&a, 2, &out);
  expect_entries(&out, {2, 4, 6});
  vec_add_scalar(&a, 1, &a);
  expect_entries(&a, {2, 3, 4});
  vec_divide(&a, 2, &out);
  expect_entries(&out, {1, 1.5, 2});

  Vec x{1, 0, 0}, y{0, 1, 0};
  vec_cross3(&x, &y, &x);  // out is an input
  expect_entries(&x, {0, 0, 1});
  Vec p{1, 2, 3}, q{1, 2, 3}, c;
  vec_cross3(&p, &q, &c);
  expect_entries(&c, {0, 0, 0});
}

TEST(VecGeom, IncompatibleLengthsRaise) {
  Vec two{1, 2}, three{1, 2, 3}, also3{4, 5, 6}, out;
  const std::function<void(UtilTrap*)> calls[] = {
      [&](UtilTrap* t) { vec_add(&two, &three, &out, t); },
      [&](UtilTrap* t) { vec_subtract(&three, &two, &out, t); },
      [&](UtilTrap* t) { vec_add(&three, &two, &three, t); },
      [&](UtilTrap* t) { vec_cross3(&two, &three, &out, t); },
      [&](UtilTrap* t) { vec_cross3(&three, &two, &out, t); },
      [&](UtilTrap* t) { vec_distance_to_segment(&three, &also3, &two, t); },
      [&](UtilTrap* t) { vec_distance_to_segment(&two, &three, &also3, t); },
  };
  for (std::size_t i = 0; i < std::size(calls); ++i)
    EXPECT_EQ(raised(calls[i]), VEC_INCOMPATIBLE_SIZES) << "call " << i;
  expect_entries(&three, {1, 2, 3});
  EXPECT_STREQ(real_array_error_text(util_code_number(VEC_INCOMPATIBLE_SIZES)), "incompatible sizes");
}

TEST(VecGeom, DistanceToSegment) {
  struct Case {
    std::vector<double> a, b, q;
    double distance;
  } cases[] = {
      {{0, 0}, {4, 0}, {2, 3}, 3},    // beside the middle
      {{0, 0}, {4, 0}, {-3, 4}, 5},   // before a
      {{0, 0}, {4, 0}, {7, -4}, 5},   // beyond b
      {{1, 1}, {1, 1}, {4, 5}, 5},    // zero-length segment
      {{0, 0, 0}, {0, 0, 2}, {1, 1, 1}, std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    RealArray a = real_array_view(const_cast<double*>(c.a.data()), c.a.size());
    RealArray b = real_array_view(const_cast<double*>(c.b.data()), c.b.size());
    RealArray q = real_array_view(const_cast<double*>(c.q.data()), c.q.size());
    double d = -1;
    EXPECT_EQ(raised([&](UtilTrap* t) { d = vec_distance_to_segment(&a, &b, &q, t); }), 0u);
    EXPECT_NEAR(d, c.distance, 1e-12);
  }
}

TEST(VecGeom, PointArithmetic) {
  const Point3f a{1, 2, 3}, b{4, 6, 8};
  Point3f f;
  p3f_midpoint(&a, &b, &f);
  EXPECT_EQ(f.x, 2.5f);
  EXPECT_EQ(f.z, 5.5f);
  p3f_cross(&a, &b, &f);
  EXPECT_EQ(f.x, -2);
  EXPECT_EQ(f.y, 4);
  EXPECT_EQ(f.z, -2);
  const Point3f big{16777217.0f, 0, 0}, one{1, 0, 0};  // 2^24: the difference in float is exact
  Point3d d;
  p3f_subtract_to_d(&big, &one, &d);
  EXPECT_EQ(d.x, 16777215.0);
  const Point2f p{1, 1}, q{3, 5};
  Point2f m;
  p2f_midpoint(&p, &q, &m);
  EXPECT_EQ(m.x, 2);
  EXPECT_EQ(m.y, 3);
}

TEST(VecGeom, ClosestOnSegment) {
  const Point3d q{0, 0, 0}, r{10, 0, 0};
  struct Case {
    Point3d p;
    int where;
    Point3d out;
  } cases[] = {
      {{12, 1, 0}, -2, {10, 0, 0}},
      {{-3, 2, 0}, -1, {0, 0, 0}},
      {{4, 3, 5}, 0, {4, 0, 0}},
  };
  for (const Case& c : cases) {
    Point3d out{-1, -1, -1};
    EXPECT_EQ(p3d_closest_on_segment(&c.p, &q, &r, &out), c.where);
    EXPECT_DOUBLE_EQ(out.x, c.out.x);
    EXPECT_DOUBLE_EQ(out.y, c.out.y);
    EXPECT_DOUBLE_EQ(out.z, c.out.z);
  }
  const Point3d p{4, 3, 4};
  EXPECT_DOUBLE_EQ(p3d_distance2_to_segment(&p, &q, &r), 25);

  // A zero-length segment: parameter 0, no direction, the end point q.
  const Point3d pt{1, 2, 3}, z{5, 5, 5};
  Point3d dir{9, 9, 9}, out;
  EXPECT_EQ(p3d_project_on_line(&pt, &z, &z, &dir), 0);
  EXPECT_EQ(dir.x, 0);
  EXPECT_EQ(dir.z, 0);
  EXPECT_EQ(p3d_closest_on_segment(&pt, &z, &z, &out), -1);
  EXPECT_EQ(out.x, 5);
  EXPECT_DOUBLE_EQ(p3d_distance2_to_segment(&pt, &z, &z), 16 + 9 + 4);

  const Point2f p2{3, 4}, q2{0, 0}, r2{0, 10};
  Point2f u, o2;
  EXPECT_FLOAT_EQ(p2f_project_on_line(&p2, &q2, &r2, &u), 4);
  EXPECT_EQ(u.y, 1);
  EXPECT_EQ(p2f_closest_on_segment(&p2, &q2, &r2, &o2), 0);
  EXPECT_EQ(o2.x, 0);
  EXPECT_EQ(o2.y, 4);
  EXPECT_DOUBLE_EQ(p2f_distance2_to_segment(&p2, &q2, &r2), 9);
}

TEST(VecGeom, TriangleUnitNormal) {
  const Point3f o{0, 0, 0}, x{2, 0, 0}, y{0, 3, 0};
  Point3d n{};
  ASSERT_EQ(triangle_unit_normal(&o, &x, &y, &n), &n);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 1);
  ASSERT_NE(triangle_unit_normal(&o, &y, &x, &n), nullptr);
  EXPECT_EQ(n.z, -1);

  struct Degenerate {
    Point3f a, b, c;
  } cases[] = {
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},   // collinear
      {{1, 2, 3}, {2, 4, 6}, {3, 6, 9}},   // collinear, not through the origin
      {{1, 1, 1}, {1, 1, 1}, {4, 0, 2}},   // two corners equal
      {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}},   // a point
  };
  for (const Degenerate& d : cases) {
    Point3d out{7, 7, 7};
    EXPECT_EQ(triangle_unit_normal(&d.a, &d.b, &d.c, &out), nullptr);
    EXPECT_EQ(out.x, 7);  // untouched
  }
}

TEST(VecGeom, SafeAcos) {
  const double pi = std::numbers::pi;
  struct Case {
    double x, acos;
  } cases[] = {{1.5, 0}, {1, 0}, {-1, pi}, {-2, pi}, {0, pi / 2}, {0.5, pi / 3}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(safe_acos(c.x), c.acos) << c.x;
  EXPECT_TRUE(std::isnan(safe_acos(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace

}  // namespace util_vecgeom_test

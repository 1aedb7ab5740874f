#include "surfaces/kernel/surface_curvature.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_surface_curvature_test {

namespace {

// Derivatives of a sphere of radius R at (u, v) (longitude, latitude); Su x Sv
// points outwards.
struct Derivs {
  double su[3], sv[3], suu[3], suv[3], svv[3];
};

Derivs sphere(double R, double u, double v) {
  const double cu = std::cos(u), su = std::sin(u), cv = std::cos(v), sv = std::sin(v);
  return {{-R * su * cv, R * cu * cv, 0},
          {-R * cu * sv, -R * su * sv, R * cv},
          {-R * cu * cv, -R * su * cv, 0},
          {R * su * sv, -R * cu * sv, 0},
          {-R * cu * cv, -R * su * cv, -R * sv}};
}

// A cylinder of radius R around z: u the angle, v the height.
Derivs cylinder(double R, double u) {
  return {{-R * std::sin(u), R * std::cos(u), 0},
          {0, 0, 1},
          {-R * std::cos(u), -R * std::sin(u), 0},
          {0, 0, 0},
          {0, 0, 0}};
}

TEST(SurfaceCurvature, PlaneIsFlat) {
  const double su[3] = {1, 0, 0}, sv[3] = {0.3, 2, 0}, z[3] = {0, 0, 0};
  double k1, k2;
  EXPECT_EQ(normal_curvature(1, 2, su, sv, z, z, z, 1, &k1, &k2), 0);
  EXPECT_EQ(k1, 0);
  EXPECT_EQ(k2, 0);
}

TEST(SurfaceCurvature, SphereCurvesTowardsItsCentre) {
  const Derivs d = sphere(2, 0.4, 0.3);
  for (double du : {1.0, 0.0, -0.7})
    for (double dv : {0.0, 1.0, 0.4}) {
      if (du == 0 && dv == 0) continue;
      double k1, k2;
      EXPECT_NEAR(normal_curvature(du, dv, d.su, d.sv, d.suu, d.svv, d.suv, 1, &k1, &k2), -0.5,
                  1e-12);
      EXPECT_NEAR(k1, -0.5, 1e-7);  // an umbilic: the square root of rounding
      EXPECT_NEAR(k2, -0.5, 1e-7);
      EXPECT_NEAR(normal_curvature(du, dv, d.su, d.sv, d.suu, d.svv, d.suv, -1, &k1, &k2), 0.5,
                  1e-12);
    }
  double a[3];
  point_curvature_coefficients(a, d.su, d.sv, d.suu, d.suv, d.svv);
  EXPECT_NEAR(a[1] / (2 * a[0]), -0.5, 1e-12);  // H
  EXPECT_NEAR(a[2] / a[0], 0.25, 1e-12);        // K
}

TEST(SurfaceCurvature, CylinderBendsOneWay) {
  const Derivs d = cylinder(2, 0.7);
  double k1, k2;
  EXPECT_NEAR(normal_curvature(0, 1, d.su, d.sv, d.suu, d.svv, d.suv, 1, &k1, &k2), 0, 1e-15);
  EXPECT_NEAR(k1, 0, 1e-12);
  EXPECT_NEAR(k2, -0.5, 1e-12);
  EXPECT_NEAR(normal_curvature(1, 0, d.su, d.sv, d.suu, d.svv, d.suv, 1, &k1, &k2), -0.5, 1e-12);
}

TEST(SurfaceCurvature, DegenerateDerivativesGiveTheLargestDouble) {
  const double su[3] = {1, 0, 0}, sv[3] = {2, 0, 0}, z[3] = {0, 0, 0};
  double k1, k2;
  EXPECT_EQ(normal_curvature(1, 0, su, sv, z, z, z, 1, &k1, &k2), DBL_MAX);
  EXPECT_EQ(k1, -DBL_MAX);
  EXPECT_EQ(k2, DBL_MAX);
}

TEST(SurfaceCurvature, FormsAndCoefficients) {
  const double su[3] = {1, 0, 0}, sv[3] = {1, 1, 0}, n[3] = {0, 0, 1};
  const double a[3] = {0, 0, 2}, b[3] = {0, 0, 1}, c[3] = {0, 0, 3};
  double f1[3], f2[3], co[3];
  first_fundamental_form(f1, su, sv);
  second_fundamental_form(f2, n, a, b, c);
  curvature_coefficients(co, f1, f2);
  EXPECT_EQ(f1[0], 1);
  EXPECT_EQ(f1[1], 1);
  EXPECT_EQ(f1[2], 2);
  EXPECT_EQ(f2[0], 2);
  EXPECT_EQ(f2[1], 1);
  EXPECT_EQ(f2[2], 3);
  EXPECT_EQ(co[0], 1);
  EXPECT_EQ(co[1], 1 * 3 - 2 * 1 * 1 + 2 * 2);
  EXPECT_EQ(co[2], 2 * 3 - 1);
}

// Offsetting a sphere of radius 2 inwards (towards the centres) by more than
// the radius folds it over; outwards or by less it does not.
TEST(SurfaceCurvature, OffsetFoldTest) {
  const Derivs d = sphere(2, 0.4, 0.3);
  double f;
  EXPECT_EQ(offset_fold_test(&f, -1, d.su, d.sv, d.suu, d.suv, d.svv), 1);
  EXPECT_NEAR(f, 1 - 2 * (-0.5) * (-1) + 0.25, 1e-12);
  EXPECT_EQ(offset_fold_test(&f, -3, d.su, d.sv, d.suu, d.suv, d.svv), -1);
  EXPECT_EQ(offset_fold_test(&f, 1, d.su, d.sv, d.suu, d.suv, d.svv), 1);
  const double su[3] = {1, 0, 0}, z[3] = {0, 0, 0};
  EXPECT_EQ(offset_fold_test(&f, 1, su, su, z, z, z), 0);
  EXPECT_EQ(f, 0);
}

// A Bezier quarter cylinder of radius 2 (the usual arc handles): the kernel's
// evaluation gives curvatures close to the circle's.
TEST(SurfaceCurvature, BezierQuarterCylinder) {
  kernel_context_reset();
  KernelOperation op;
  const double R = 2, h = 0.5522847498 * R;
  const double arc[4][2] = {{R, 0}, {R, h}, {h, R}, {0, R}};
  TestNet net = make_net(1, 1, [&](int r, int k, double* p) {
    p[0] = arc[k][0];
    p[1] = arc[k][1];
    p[2] = r;
  });
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  double e[27];
  INQ_SURF(s, 0.5, 0.5, 2, e);
  const double *Su = e + 9, *Sv = e + 3, *Suu = e + 18, *Suv = e + 12, *Svv = e + 6;
  double k1, k2;
  // Su x Sv points outwards here: the arc turns towards the axis.
  const double k = normal_curvature(1, 0, Su, Sv, Suu, Svv, Suv, 1, &k1, &k2);
  EXPECT_NEAR(k, -0.5, 1e-2);  // the cubic arc is not quite round
  EXPECT_NEAR(std::fmin(k1, k2), -0.5, 1e-2);
  EXPECT_NEAR(std::fmax(k1, k2), 0, 1e-12);
}

}  // namespace

}  // namespace surfaces_kernel_surface_curvature_test

// The kernel's numerics and surface evaluation against independent libraries
// on random inputs of fixed seeds: LAPACK (dgesvd, dgetrf), GSL's Brent
// minimiser, and OCCT's B-spline evaluation, Bezier surfaces and surface
// curvatures.
#include <BSplCLib.hxx>
#include <GeomAPI_IntSS.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <gsl/gsl_errno.h>
#include <math_Householder.hxx>
#include <math_Matrix.hxx>
#include <math_Vector.hxx>
#include <gsl/gsl_min.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "surfaces/kernel/bspline_eval.h"
#include "surfaces/kernel/dense_linear.h"
#include "surfaces/kernel/end_tangent_fit.h"
#include "surfaces/kernel/intersection.h"
#include "surfaces/kernel/kernel_bspline.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/line_minimise.h"
#include "surfaces/kernel/march_engine.h"
#include "surfaces/kernel/numeric_arrays.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/kernel/surface_curvature.h"
#include "surfaces/kernel/sxs.h"
#include "surfaces/kernel/tests/kernel_test_util.h"
#include "surfaces/kernel/tests/occt_bspline.h"
#include "surfaces/kernel/tests/surface_nets.h"

extern "C" {
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a, const int* lda,
             double* s, double* u, const int* ldu, double* vt, const int* ldvt, double* work,
             const int* lwork, int* info, std::size_t jobu_len, std::size_t jobvt_len);
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
}

namespace surfaces_kernel_oracle_test {

namespace {

using Oracle = KernelTest;

// LAPACK's thin SVD of an m x n matrix given row by row: ascending singular
// values and the reconstruction U diag(s) V^T, row by row.
struct LapackSvd {
  std::vector<double> s, product;
};

LapackSvd lapack_svd(const std::vector<double>& rows, int m, int n) {
  std::vector<double> a(rows.size()), u(static_cast<std::size_t>(m) * n), vt(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(j) * m + i] = rows[static_cast<std::size_t>(i) * n + j];
  LapackSvd r;
  r.s.resize(n);
  int lwork = -1, info = 0;
  double size = 0;
  dgesvd_("S", "S", &m, &n, a.data(), &m, r.s.data(), u.data(), &m, vt.data(), &n, &size, &lwork, &info, 1, 1);
  lwork = static_cast<int>(size);
  std::vector<double> work(lwork);
  dgesvd_("S", "S", &m, &n, a.data(), &m, r.s.data(), u.data(), &m, vt.data(), &n, work.data(), &lwork, &info,
          1, 1);
  EXPECT_EQ(info, 0);
  r.product.assign(rows.size(), 0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        r.product[static_cast<std::size_t>(i) * n + j] +=
            u[static_cast<std::size_t>(k) * m + i] * r.s[k] * vt[static_cast<std::size_t>(j) * n + k];
  std::sort(r.s.begin(), r.s.end());
  return r;
}

double lapack_abs_det(const std::vector<double>& rows, int n) {
  std::vector<double> a(rows);  // the transpose has the same determinant
  std::vector<int> ipiv(n);
  int info = 0;
  dgetrf_(&n, &n, a.data(), &n, ipiv.data(), &info);
  EXPECT_GE(info, 0);
  double det = 1;
  for (int i = 0; i < n; ++i) det *= std::fabs(a[static_cast<std::size_t>(i) * n + i]);
  return det;
}

TEST_F(Oracle, SvdAndDeterminantAgreeWithLapack) {
  std::mt19937_64 rng(60200);
  std::uniform_real_distribution<double> x(-1, 1);
  SvdWorkspace* svd = nullptr;
  LuWorkspace* lu = nullptr;
  svdcmp(10, 1, &svd);
  ludcmp(10, 1, &lu);
  for (int trial = 0; trial < 200; ++trial) {
    const int m = 2 + trial % 9;
    const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(m));
    std::vector<double> rows(static_cast<std::size_t>(m) * n);
    for (double& e : rows) e = x(rng);
    // Every fifth matrix repeats its first column: a zero singular value.
    if (trial % 5 == 0 && n > 1)
      for (int i = 0; i < m; ++i) rows[static_cast<std::size_t>(i) * n + n - 1] = rows[static_cast<std::size_t>(i) * n];
    const LapackSvd want = lapack_svd(rows, m, n);
    DMatrixOwner u(1, m, 1, n), v(1, n, 1, n);
    DVectorOwner w(1, n);
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j) u[i][j] = rows[static_cast<std::size_t>(i - 1) * n + j - 1];
    SVDCMP(u.get(), m, n, w.get(), v.get(), svd);
    const double scale = want.s.back();
    std::vector<double> got(w.get() + 1, w.get() + n + 1);
    std::sort(got.begin(), got.end());
    for (int j = 0; j < n; ++j) EXPECT_NEAR(got[j], want.s[j], 1e-12 * scale) << "trial " << trial;
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= n; ++j) {
        double p = 0;
        for (int k = 1; k <= n; ++k) p += u[i][k] * w[k] * v[j][k];
        EXPECT_NEAR(p, want.product[static_cast<std::size_t>(i - 1) * n + j - 1], 1e-12 * scale)
            << "trial " << trial;
      }

    std::vector<double> square(static_cast<std::size_t>(m) * m);
    for (double& e : square) e = x(rng);
    DMatrixOwner a(1, m, 1, m);
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= m; ++j) a[i][j] = square[static_cast<std::size_t>(i - 1) * m + j - 1];
    std::vector<int> indx(m + 1);
    double parity = 0;
    const double det = lapack_abs_det(square, m);
    EXPECT_NEAR(lu_decompose(a.get(), m, indx.data(), &parity, lu), det, 1e-12 * det) << "trial " << trial;
  }
  svdcmp(0, 0, &svd);
  ludcmp(0, 0, &lu);
}

// Random one-minimum functions of one variable: f(x) = exp(p (x - q)) +
// exp(-r (x - q)) + s sin(x - q) with |s| small enough for one minimum.
struct LineCase {
  double p, q, r, s;
};
LineCase g_line;

double line_case(double x) {
  const double y = x - g_line.q;
  return std::exp(g_line.p * y) + std::exp(-g_line.r * y) + g_line.s * std::sin(y);
}

double line_case_gsl(double x, void*) { return line_case(x); }

TEST_F(Oracle, BrentAgreesWithGsl) {
  std::mt19937_64 rng(60201);
  std::uniform_real_distribution<double> rate(0.3, 3), centre(-5, 5), wiggle(-0.2, 0.2);
  gsl_set_error_handler_off();
  gsl_min_fminimizer* gsl = gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent);
  gsl_function F{line_case_gsl, nullptr};
  const double tol = 3e-8;
  for (int trial = 0; trial < 100; ++trial) {
    g_line = {rate(rng), centre(rng), rate(rng), wiggle(rng)};
    g_line.s *= std::min(g_line.p, g_line.r);
    double a = g_line.q - 2, b = g_line.q - 1.5, c = 0, fa, fb, fc;
    bracket_minimum(&a, &b, &c, &fa, &fb, &fc, line_case);
    double ours = 0;
    const double fours = BRENT(a, b, c, line_case, tol, &ours);

    const double lo = std::min(a, c), hi = std::max(a, c);
    ASSERT_EQ(gsl_min_fminimizer_set_with_values(gsl, &F, b, fb, lo, line_case(lo), hi, line_case(hi)),
              GSL_SUCCESS);
    int status = GSL_CONTINUE;
    for (int it = 0; it < 200 && status == GSL_CONTINUE; ++it) {
      ASSERT_EQ(gsl_min_fminimizer_iterate(gsl), GSL_SUCCESS);
      status = gsl_min_test_interval(gsl_min_fminimizer_x_lower(gsl), gsl_min_fminimizer_x_upper(gsl), 1e-10, tol);
    }
    ASSERT_EQ(status, GSL_SUCCESS) << "trial " << trial;
    const double theirs = gsl_min_fminimizer_x_minimum(gsl);
    EXPECT_NEAR(ours, theirs, 4 * tol * std::fmax(std::fabs(theirs), 1)) << "trial " << trial;
    EXPECT_NEAR(fours, gsl_min_fminimizer_f_minimum(gsl), 1e-13 * std::fabs(fours)) << "trial " << trial;
  }
  gsl_min_fminimizer_free(gsl);
}

// Random splines of orders 2..6, clamped or not, with repeated inner knots:
// value, first and second derivative (by bspline_derivative_coefs) against
// BSplCLib's on the same flat knots, at random parameters and both ends.
TEST_F(Oracle, BsplineAgreesWithBSplCLib) {
  std::mt19937_64 rng(60202);
  std::uniform_real_distribution<double> unit(0, 1), coef(-2, 2);
  for (int trial = 0; trial < 100; ++trial) {
    const int k = 2 + trial % 5, m = k + static_cast<int>(rng() % 8), n = m + k;
    const bool clamped = trial % 2 == 0;
    std::vector<double> t(n), c(m);
    for (double& x : t) x = unit(rng);
    std::sort(t.begin(), t.end());
    for (int i = k; i + 1 < n - k; ++i)  // a knot of multiplicity 2 now and then
      if (rng() % 4 == 0) t[i + 1] = t[i];
    if (clamped) {
      for (int i = 0; i < k; ++i) t[i] = t[k - 1];
      for (int i = n - k; i < n; ++i) t[i] = t[n - k];
    }
    for (double& x : c) x = coef(rng);
    std::vector<double> r1(m), r2(m);
    double* rows[3] = {c.data(), r1.data(), r2.data()};
    bspline_derivative_coefs(2, k, n, t.data(), c.data(), rows);
    TColStd_Array1OfReal knots(1, n), poles(1, m);
    for (int i = 0; i < n; ++i) knots.SetValue(i + 1, t[i]);
    for (int i = 0; i < m; ++i) poles.SetValue(i + 1, c[i]);
    const double lo = t[k - 1], hi = t[n - k];
    std::vector<double> at = {lo, hi};
    for (int q = 0; q < 20; ++q) at.push_back(lo + (hi - lo) * unit(rng));
    std::vector<double> work(k);
    for (double x : at) {
      double want[3] = {0, 0, 0};
      BSplCLib::D2(x, 0, k - 1, Standard_False, poles, nullptr, knots, nullptr, want[0], want[1], want[2]);
      for (int d = 0; d < 3 && d < k; ++d) {
        if (d > 0 && x == hi) continue;  // a derivative at the end: rows of lower order
        const double got = bspline_eval(k - d, n - d, t.data(), rows[d], work.data(), x);
        double scale = std::fabs(want[d]);
        for (int i = 0; i < m; ++i) scale = std::fmax(scale, std::fabs(rows[d][i]));
        EXPECT_NEAR(got, want[d], 1e-12 * scale)
            << "trial " << trial << " order " << k << (clamped ? " clamped" : "") << " derivative " << d
            << " at " << x << " of [" << lo << ", " << hi << "]";
      }
    }
  }
}

// OCCT's bicubic Bezier patches of a test net, patch (i, j) at j n + i.
std::vector<Handle(Geom_BezierSurface)> occt_patches(const TestNet& net) {
  std::vector<Handle(Geom_BezierSurface)> patches;
  for (int j = 0; j < net.m; ++j)
    for (int i = 0; i < net.n; ++i) {
      TColgp_Array2OfPnt poles(1, 4, 1, 4);
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
          const double* p = net.at(3 * j + r, 3 * i + c);
          poles.SetValue(c + 1, r + 1, gp_Pnt(p[0], p[1], p[2]));
        }
      patches.push_back(new Geom_BezierSurface(poles));
    }
  return patches;
}

struct NetCase {
  int n, m;
  unsigned seed;
};

// Every partial up to order 3, inside and just past the net.
TEST_F(Oracle, InqSurfAgreesWithBezierSurfaceD3) {
  const NetCase cases[] = {{1, 1, 1}, {1, 1, 2}, {3, 2, 3}, {3, 2, 4}};
  for (const NetCase& nc : cases) {
    KernelOperation op;
    TestNet net = random_net(nc.n, nc.m, nc.seed);
    PatchNet pn = net.patch_net();
    const KernelSurface* s = new_kernel_surface(&pn, nullptr);
    const auto patches = occt_patches(net);
    std::mt19937 rng(nc.seed + 60203);
    std::uniform_real_distribution<double> du(-0.2, nc.n + 0.2), dv(-0.2, nc.m + 0.2);
    for (int trial = 0; trial < 200; ++trial) {
      const double u = du(rng), v = dv(rng);
      double out[48];
      INQ_SURF(s, u, v, 3, out);
      const int i = patch_of(u, nc.n), j = patch_of(v, nc.m);
      gp_Pnt P;
      gp_Vec D[9];
      patches[static_cast<std::size_t>(j) * nc.n + i]->D3(u - i, v - j, P, D[0], D[1], D[2], D[3], D[4], D[5],
                                                          D[6], D[7], D[8]);
      // D3's order U, V, UU, VV, UV, UUU, VVV, UUV, UVV as [a][b] = d/du^a dv^b.
      const struct {
        int a, b;
        gp_XYZ x;
      } want[10] = {{0, 0, P.XYZ()},    {1, 0, D[0].XYZ()}, {0, 1, D[1].XYZ()}, {2, 0, D[2].XYZ()},
                    {0, 2, D[3].XYZ()}, {1, 1, D[4].XYZ()}, {3, 0, D[5].XYZ()}, {0, 3, D[6].XYZ()},
                    {2, 1, D[7].XYZ()}, {1, 2, D[8].XYZ()}};
      for (const auto& e : want) {
        const double* got = out + 3 * (4 * e.a + e.b);
        for (int x = 0; x < 3; ++x)
          EXPECT_NEAR(got[x], e.x.Coord(x + 1), 1e-12 * std::fmax(std::fabs(e.x.Coord(x + 1)), 1))
              << nc.n << "x" << nc.m << " seed " << nc.seed << " at (" << u << ", " << v << ") d" << e.a << e.b;
      }
    }
  }
}

// Our principal curvatures (k1 >= k2), mean and Gaussian curvature and the
// normal curvature along (du, dv), from first and second derivatives, against
// GeomLProp_SLProps at the same point (Euler's formula for the direction).
void expect_curvatures_as_occt(const Handle(Geom_Surface)& surface, double u, double v, const double* su,
                               const double* sv, const double* suu, const double* suv, const double* svv,
                               double du, double dv) {
  GeomLProp_SLProps props(surface, u, v, 2, 1e-9);
  ASSERT_TRUE(props.IsCurvatureDefined());
  double k1 = 0, k2 = 0;
  const double k = normal_curvature(du, dv, su, sv, suu, svv, suv, 1, &k1, &k2);
  const double kmax = props.MaxCurvature(), kmin = props.MinCurvature();
  const double tol = 1e-11 * std::fmax(1, std::fmax(std::fabs(kmax), std::fabs(kmin)));
  EXPECT_NEAR(k1, std::fmax(kmax, kmin), tol) << "at (" << u << ", " << v << ")";
  EXPECT_NEAR(k2, std::fmin(kmax, kmin), tol) << "at (" << u << ", " << v << ")";
  double co[3];
  point_curvature_coefficients(co, su, sv, suu, suv, svv);
  EXPECT_NEAR(co[1] / (2 * co[0]), props.MeanCurvature(), tol);
  EXPECT_NEAR(co[2] / co[0], props.GaussianCurvature(), tol * (1 + std::fabs(kmax) + std::fabs(kmin)));
  gp_Dir dmax, dmin;
  props.CurvatureDirections(dmax, dmin);
  const gp_Vec dir = gp_Vec(su[0], su[1], su[2]) * du + gp_Vec(sv[0], sv[1], sv[2]) * dv;
  const double cosine = dir.Normalized().Dot(gp_Vec(dmax));
  EXPECT_NEAR(k, kmax * cosine * cosine + kmin * (1 - cosine * cosine), tol) << "at (" << u << ", " << v << ")";
}

void expect_analytic_curvatures(const Handle(Geom_Surface)& surface, double kmax, double kmin) {
  std::mt19937 rng(60204);
  std::uniform_real_distribution<double> du(0.1, 6), dv(-1.2, 1.2), dir(-1, 1);
  for (int trial = 0; trial < 20; ++trial) {
    const double u = du(rng), v = dv(rng);
    gp_Pnt P;
    gp_Vec Su, Sv, Suu, Svv, Suv;
    surface->D2(u, v, P, Su, Sv, Suu, Svv, Suv);
    const double su[3] = {Su.X(), Su.Y(), Su.Z()}, sv[3] = {Sv.X(), Sv.Y(), Sv.Z()};
    const double suu[3] = {Suu.X(), Suu.Y(), Suu.Z()}, suv[3] = {Suv.X(), Suv.Y(), Suv.Z()};
    const double svv[3] = {Svv.X(), Svv.Y(), Svv.Z()};
    GeomLProp_SLProps props(surface, u, v, 2, 1e-9);
    EXPECT_NEAR(props.MaxCurvature(), kmax, 1e-12);
    EXPECT_NEAR(props.MinCurvature(), kmin, 1e-12);
    double k1 = 0, k2 = 0;
    normal_curvature(dir(rng), dir(rng), su, sv, suu, svv, suv, 1, &k1, &k2);
    EXPECT_NEAR(k1, kmax, 1e-7);  // a sphere's point is umbilic: the square root of rounding
    EXPECT_NEAR(k2, kmin, 1e-7);
    if (kmax != kmin) expect_curvatures_as_occt(surface, u, v, su, sv, suu, suv, svv, dir(rng), dir(rng));
  }
}

TEST_F(Oracle, SphereAndCylinderCurvaturesAsOcct) {
  expect_analytic_curvatures(new Geom_SphericalSurface(gp_Ax3(), 2), -0.5, -0.5);
  expect_analytic_curvatures(new Geom_CylindricalSurface(gp_Ax3(), 2), 0, -0.5);
}

TEST_F(Oracle, BezierNetCurvaturesAsOcct) {
  KernelOperation op;
  TestNet net = random_net(3, 2, 60205);
  PatchNet pn = net.patch_net();
  const KernelSurface* s = new_kernel_surface(&pn, nullptr);
  const auto patches = occt_patches(net);
  std::mt19937 rng(60205);
  std::uniform_real_distribution<double> du(0, 3), dv(0, 2), dir(-1, 1);
  for (int trial = 0; trial < 200; ++trial) {
    const double u = du(rng), v = dv(rng);
    double e[27];
    INQ_SURF(s, u, v, 2, e);
    const int i = patch_of(u, 3), j = patch_of(v, 2);
    expect_curvatures_as_occt(patches[static_cast<std::size_t>(j) * 3 + i], u - i, v - j, e + 9, e + 3, e + 18,
                              e + 12, e + 6, dir(rng), dir(rng));
  }
}

// A wavy wall x ~ 1.5 across the random net's y range, z over its z range.
TestNet random_wall(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  return make_net(3, 3, [&](int r, int k, double* out) {
    out[0] = 1.5 + 0.3 * d(rng);
    out[1] = k / 3.0 + 0.1 * d(rng);
    out[2] = 1.5 * (r / 3.0 - 1.5);
  });
}

// Distance of p from the nearest of the intersection's curves (their ends
// included, where no foot of a perpendicular exists).
double distance_to_curves(const gp_Pnt& p, const GeomAPI_IntSS& inter) {
  double best = 1e300;
  for (int c = 1; c <= inter.NbLines(); ++c) {
    const Handle(Geom_Curve) curve = inter.Line(c);
    best = std::min({best, p.Distance(curve->Value(curve->FirstParameter())),
                     p.Distance(curve->Value(curve->LastParameter()))});
    GeomAPI_ProjectPointOnCurve on_curve(p, curve);
    if (on_curve.NbPoints() > 0) best = std::min(best, on_curve.LowerDistance());
  }
  return best;
}

// Started on OCCT's curve, the march stays on both surfaces and on OCCT's
// curves (which may split one curve into pieces).
TEST_F(Oracle, SxsMarchFollowsIntSSCurve) {
  for (const unsigned seed : {71u, 72u, 73u}) {
    KernelOperation op;
    TestNet na = random_net(3, 3, seed), nb = random_wall(seed + 100);
    PatchNet pa = na.patch_net(), pb = nb.patch_net();
    KernelSurface* a = new_kernel_surface(&pa, nullptr);
    KernelSurface* b = new_kernel_surface(&pb, nullptr);
    const Handle(Geom_BSplineSurface) sa = occt_bspline_surface(na.n, na.m, na.p.data());
    const Handle(Geom_BSplineSurface) sb = occt_bspline_surface(nb.n, nb.m, nb.p.data());
    GeomAPI_IntSS inter(sa, sb, 1e-7);
    ASSERT_TRUE(inter.IsDone());
    ASSERT_GE(inter.NbLines(), 1) << seed;
    const Handle(Geom_Curve) curve = inter.Line(1);
    const gp_Pnt mid = curve->Value(0.5 * (curve->FirstParameter() + curve->LastParameter()));
    double x[4];
    GeomAPI_ProjectPointOnSurf(mid, sa).LowerDistanceParameters(x[0], x[1]);
    GeomAPI_ProjectPointOnSurf(mid, sb).LowerDistanceParameters(x[2], x[3]);
    sxs_intersection_tolerances(1e-3, 1e-4);
    MarchCurve* traced = nullptr;
    sxs_march_from(a, b, 0, x, &traced);
    ASSERT_NE(traced, nullptr);
    ASSERT_GE(traced->count, 10) << seed;
    for (const MarchPosition* p = traced->first; p; p = p->next) {
      const double* d = p->solver;
      EXPECT_LT(std::hypot(d[0] - d[3], d[1] - d[4], d[2] - d[5]), 1e-6) << seed;
      EXPECT_LT(distance_to_curves(gp_Pnt(d[6], d[7], d[8]), inter), 1e-4)
          << seed << " at " << d[6] << " " << d[7] << " " << d[8];
    }
    free_march_curve(traced);
  }
}

// The same least-squares problem solved by OCCT: BSplCLib's basis at the
// chord-length parameters, the end conditions substituted, Householder QR on
// the overdetermined system; then its deviations and one Newton step of each
// parameter on the Geom_BSplineCurve.
TEST_F(Oracle, EndTangentFitAgreesWithHouseholderOnBSplCLibBasis) {
  std::mt19937_64 rng(20323);
  std::uniform_real_distribution<double> unit(0, 1), noise(-0.02, 0.02);
  for (const int a : {4, 7, 11}) {
    KernelOperation op;
    const int count = 12 + 4 * a;
    std::vector<double> s(count);
    for (double& x : s) x = unit(rng);
    std::sort(s.begin(), s.end());
    std::vector<double> q;
    for (int i = 0; i < count; ++i) {
      const double v = 3 * (s[i] - s[0]) / (s[count - 1] - s[0]);
      q.insert(q.end(), {std::cos(v) + noise(rng), std::sin(v) + noise(rng), 0.4 * v + noise(rng)});
    }
    double t0[3] = {0.1, 1, 0.5}, t1[3] = {-0.2, -1, 0.3};
    for (double* t : {t0, t1}) {
      const double len = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
      for (int c = 0; c < 3; ++c) t[c] /= len;
    }
    auto* knots = static_cast<double*>(kernel_alloc((a + 5) * sizeof(double)));
    for (int i = 0; i <= 3; ++i) knots[i] = 0, knots[a + 1 + i] = 1;
    for (int i = 4; i <= a; ++i) knots[i] = (i - 3.0 + 0.3 * unit(rng)) / (a - 2);
    std::vector<double> flat_knots(knots, knots + a + 5);
    double dev = -1, par = -1;
    std::vector<double> params(count);
    KernelBSplineCurve* ours =
        fit_bspline_end_tangents(a, knots, count, q.data(), t0, t1, &dev, &par, params.data());
    ASSERT_NE(ours, nullptr);

    std::vector<double> t(count, 0.0);
    for (int i = 1; i < count; ++i)
      t[i] = t[i - 1] + std::hypot(q[3 * i] - q[3 * i - 3], q[3 * i + 1] - q[3 * i - 2], q[3 * i + 2] - q[3 * i - 1]);
    for (double& x : t) x /= t[count - 1];
    const double* q0 = q.data();
    const double* ql = q.data() + 3 * (count - 1);
    TColStd_Array1OfReal flat(1, a + 5);
    for (int i = 0; i < a + 5; ++i) flat.SetValue(i + 1, flat_knots[i]);
    const int unknowns = 3 * a - 7, alpha = unknowns, beta = unknowns + 1;  // math_Matrix is 1-based
    math_Matrix m(1, 3 * (count - 2), 1, unknowns, 0.0);
    math_Vector rhs(1, 3 * (count - 2), 0.0);
    for (int i = 1; i + 1 < count; ++i) {
      math_Matrix basis(1, 1, 1, 4);
      int first = 0;
      BSplCLib::EvalBsplineBasis(0, 4, flat, t[i], first, basis);
      for (int c = 0; c < 3; ++c) {
        const int row = 3 * (i - 1) + c + 1;
        double r = q[3 * i + c];
        for (int k = 0; k < 4; ++k) {
          const int j = first - 1 + k;  // control point 0..a
          const double b = basis(1, k + 1);
          if (j <= 1) r -= b * q0[c];
          if (j >= a - 1) r -= b * ql[c];
          if (j == 1) m(row, alpha - 1) += b * t0[c];
          if (j == a - 1) m(row, beta - 1) += b * t1[c];
          if (j >= 2 && j <= a - 2) m(row, 3 * (j - 2) + c + 1) += b;
        }
        rhs(row) = r;
      }
    }
    math_Householder qr(m, rhs);
    ASSERT_TRUE(qr.IsDone());
    math_Vector x(1, unknowns);
    qr.Value(x);
    TColgp_Array1OfPnt poles(1, a + 1);
    for (int j = 0; j <= a; ++j) {
      double p[3];
      for (int c = 0; c < 3; ++c)
        p[c] = j == 0 ? q0[c]
               : j == 1 ? q0[c] + x(alpha - 1) * t0[c]
               : j == a - 1 ? ql[c] + x(beta - 1) * t1[c]
               : j == a ? ql[c]
                        : x(3 * (j - 2) + c + 1);
      poles.SetValue(j + 1, gp_Pnt(p[0], p[1], p[2]));
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(ours->points[3 * j + c], p[c], 1e-11) << a << " P" << j;
    }
    TColStd_Array1OfReal uk(1, a - 1);
    TColStd_Array1OfInteger um(1, a - 1);
    for (int i = 0; i < a - 1; ++i) {
      uk.SetValue(i + 1, flat_knots[i + 3]);
      um.SetValue(i + 1, i == 0 || i == a - 2 ? 4 : 1);
    }
    const Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, uk, um, 3);
    double worst = -1, worst_t = 0;
    std::vector<double> corrected = t;
    for (int i = 1; i + 1 < count; ++i) {
      gp_Pnt p;
      gp_Vec d;
      curve->D1(t[i], p, d);
      const gp_Vec e(p, gp_Pnt(q[3 * i], q[3 * i + 1], q[3 * i + 2]));
      if (e.SquareMagnitude() > worst) worst = e.SquareMagnitude(), worst_t = t[i];
      double next = t[i] + e.Dot(d) / d.SquareMagnitude();
      if (next <= corrected[i - 1])
        next = (corrected[i - 1] + t[i]) / 2;
      else if (next >= t[i + 1])
        next = (t[i + 1] + t[i]) / 2;
      corrected[i] = next;
    }
    EXPECT_NEAR(dev, std::sqrt(worst), 1e-11) << a;
    EXPECT_NEAR(par, worst_t, 1e-15) << a;
    for (int i = 0; i < count; ++i) EXPECT_NEAR(params[i], corrected[i], 1e-11) << a << " " << i;
    free_kernel_bspline_curve(ours);
  }
}

// The closed curve of a paraboloid and a plane (its patch borders crossed, or
// inside one patch pair) lies within 1e-4 of OCCT's both ways.
TEST_F(Oracle, IntersectionDriverMatchesIntSS) {
  for (const int n : {2, 1}) {
    SCOPED_TRACE(n);
    // Steps short enough for the chords between traced points to stay
    // within 1e-4 of the circle.
    const double step = 2e-5;
    TestNet na = paraboloid_net(n), nb = zplane_net(0.25);
    PatchNet pa = na.patch_net(), pb = nb.patch_net();
    KernelResultList list;
    ASSERT_EQ(intersection_driver(&pa, &pb, step, step, 1e-5, 1e-5, 0, &list), 0);
    ASSERT_EQ(list.count(), 1);
    const KernelResultCurve* c = list.first;
    const Handle(Geom_BSplineSurface) sa = occt_bspline_surface(na.n, na.m, na.p.data());
    const Handle(Geom_BSplineSurface) sb = occt_bspline_surface(nb.n, nb.m, nb.p.data());
    GeomAPI_IntSS inter(sa, sb, 1e-7);
    ASSERT_TRUE(inter.IsDone());
    ASSERT_GE(inter.NbLines(), 1);
    double ours_to_occt = 0;
    for (int k = 0; k < c->count; ++k) {
      const double* q = c->point(k);
      ours_to_occt = std::max(ours_to_occt, distance_to_curves(gp_Pnt(q[0], q[1], q[2]), inter));
    }
    // OCCT's samples against our closed polyline.
    double occt_to_ours = 0;
    for (int l = 1; l <= inter.NbLines(); ++l) {
      const Handle(Geom_Curve) curve = inter.Line(l);
      for (int s = 0; s <= 200; ++s) {
        const gp_Pnt p = curve->Value(curve->FirstParameter() +
                                      (curve->LastParameter() - curve->FirstParameter()) * s / 200);
        double best = 1e300;
        for (int k = 0; k < c->count; ++k) {
          const double* q0 = c->point(k);
          const double* q1 = c->point((k + 1) % c->count);
          const gp_Vec d(gp_Pnt(q0[0], q0[1], q0[2]), gp_Pnt(q1[0], q1[1], q1[2]));
          const gp_Vec e(gp_Pnt(q0[0], q0[1], q0[2]), p);
          const double dd = d.SquareMagnitude();
          const double t = dd > 0 ? std::clamp(e.Dot(d) / dd, 0.0, 1.0) : 0.0;
          best = std::min(best, (e - t * d).Magnitude());
        }
        occt_to_ours = std::max(occt_to_ours, best);
      }
    }
    EXPECT_LT(ours_to_occt, 1e-4);
    EXPECT_LT(occt_to_ours, 1e-4);
  }
}

}  // namespace

}  // namespace surfaces_kernel_oracle_test

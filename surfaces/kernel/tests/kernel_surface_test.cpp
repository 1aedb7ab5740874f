#include "surfaces/kernel/kernel_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "core/records.h"
#include "curves/grid_surface_eval.h"
#include "curves/tests/bezier_grid_fixture.h"
#include "surfaces/kernel/kernel_context.h"
#include "surfaces/kernel/kernel_memory.h"
#include "surfaces/kernel/tests/surface_nets.h"

namespace surfaces_kernel_kernel_surface_test {

namespace {

class KernelSurfaceTest : public ::testing::Test {
 protected:
  struct Fresh {
    Fresh() { kernel_context_reset(); }
  } fresh_;
  KernelOperation op;
};

double rel_err(const double* a, const double* b) {
  double diff = 0, size = 1e-300;
  for (int x = 0; x < 3; ++x) {
    diff = std::fmax(diff, std::fabs(a[x] - b[x]));
    size = std::fmax(size, std::fmax(std::fabs(a[x]), std::fabs(b[x])));
  }
  return diff / std::fmax(size, 1.0);
}

const double* entry(const double* out, int c, int a, int b) { return out + 3 * ((c + 1) * a + b); }

struct NetCase {
  int n, m;
  unsigned seed;
};

class PowerFormAgainstBernstein : public KernelSurfaceTest,
                                  public ::testing::WithParamInterface<NetCase> {};

// Every partial up to order 3 agrees with the Bernstein form on random nets,
// inside the patches and extrapolated past the ends.
TEST_P(PowerFormAgainstBernstein, AllPartialsAgree) {
  const NetCase nc = GetParam();
  TestNet net = random_net(nc.n, nc.m, nc.seed);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  std::mt19937 rng(nc.seed + 7);
  std::uniform_real_distribution<double> du(-0.3, nc.n + 0.3), dv(-0.3, nc.m + 0.3);
  for (int trial = 0; trial < 200; ++trial) {
    const double u = du(rng), v = dv(rng);
    double out[48];
    INQ_SURF(s, u, v, 3, out);
    const int i = patch_of(u, nc.n), j = patch_of(v, nc.m);
    for (int a = 0; a <= 3; ++a)
      for (int b = 0; a + b <= 3; ++b) {
        double ref[3];
        bernstein_eval(net, i, j, u - i, v - j, a, b, ref);
        EXPECT_LT(rel_err(entry(out, 3, a, b), ref), 1e-12) << "entry " << a << b << " at " << u
                                                            << "," << v;
      }
    double z[16];
    INQ_SURF_SCALAR(s, u, v, 3, z);
    for (int a = 0; a <= 3; ++a)
      for (int b = 0; a + b <= 3; ++b) EXPECT_EQ(z[4 * a + b], entry(out, 3, a, b)[2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Nets, PowerFormAgainstBernstein,
                         ::testing::Values(NetCase{1, 1, 1}, NetCase{1, 1, 2}, NetCase{3, 2, 3},
                                           NetCase{3, 2, 4}, NetCase{2, 5, 5}),
                         [](const ::testing::TestParamInfo<NetCase>& info) {
                           return std::to_string(info.param.n) + "x" +
                                  std::to_string(info.param.m) + "_seed" +
                                  std::to_string(info.param.seed);
                         });

// Each derivative is the central difference of the one below it.
TEST_F(KernelSurfaceTest, DerivativesMatchFiniteDifferences) {
  TestNet net = random_net(3, 2, 11);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  const double h = 1e-5;
  for (double u : {0.3, 1.5, 2.7})
    for (double v : {0.2, 1.6}) {
      double o[48], pu[48], mu[48], pv[48], mv[48];
      INQ_SURF(s, u, v, 3, o);
      INQ_SURF(s, u + h, v, 3, pu);
      INQ_SURF(s, u - h, v, 3, mu);
      INQ_SURF(s, u, v + h, 3, pv);
      INQ_SURF(s, u, v - h, 3, mv);
      for (int a = 0; a < 3; ++a)
        for (int b = 0; a + b < 3; ++b)
          for (int x = 0; x < 3; ++x) {
            const double fu = (entry(pu, 3, a, b)[x] - entry(mu, 3, a, b)[x]) / (2 * h);
            const double fv = (entry(pv, 3, a, b)[x] - entry(mv, 3, a, b)[x]) / (2 * h);
            EXPECT_NEAR(entry(o, 3, a + 1, b)[x], fu, 1e-6);
            EXPECT_NEAR(entry(o, 3, a, b + 1)[x], fv, 1e-6);
          }
    }
}

// The model side's Bezier grid evaluation (rows along kernel v, joins stored
// twice) gives the same points.
TEST_F(KernelSurfaceTest, PointsMatchTheModelGridEvaluation) {
  TestNet net = random_net(3, 2, 21);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  const Words grid = bezier_grid(4 * net.m, 4 * net.n, [&](int row, int col) {
    const int j = (row - 1) / 4, r = (row - 1) % 4, i = (col - 1) / 4, c = (col - 1) % 4;
    const double* q = net.at(3 * j + r, 3 * i + c);
    return std::array<float, 3>{float(q[0]), float(q[1]), float(q[2])};
  });
  for (double u : {0.0, 0.25, 1.5, 2.99})
    for (double v : {0.0, 0.7, 1.25, 1.99}) {
      double k[3];
      float g[3];
      INQ_SURF(s, u, v, 0, k);
      eval_surface_point(grid.data(), float(v), float(u), g);
      for (int x = 0; x < 3; ++x) EXPECT_NEAR(k[x], g[x], 1e-5) << u << "," << v;
    }
}

TEST_F(KernelSurfaceTest, CornersAreControlPoints) {
  TestNet net = random_net(1, 1, 5);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  double p[3];
  INQ_SURF(s, 0, 0, 0, p);
  EXPECT_LT(rel_err(p, net.at(0, 0)), 1e-15);
  INQ_SURF(s, 1, 1, 0, p);
  EXPECT_LT(rel_err(p, net.at(3, 3)), 1e-14);
}

TEST_F(KernelSurfaceTest, PeriodicInUWrapsAndOthersExtrapolate) {
  TestNet net = random_net(4, 2, 9);
  PatchNet closed_u = net.patch_net(1);
  PatchNet open = net.patch_net(0);
  PatchNet both = net.patch_net(3);
  KernelSurface* su = new_kernel_surface(&closed_u, nullptr);
  KernelSurface* so = new_kernel_surface(&open, nullptr);
  KernelSurface* sb = new_kernel_surface(&both, nullptr);
  double a[48] = {}, b[48] = {};
  INQ_SURF(su, -0.25, 0.5, 3, a);
  INQ_SURF(su, 3.75, 0.5, 3, b);
  for (int k = 0; k < 48; ++k) EXPECT_NEAR(a[k], b[k], 1e-12);
  // Far periods keep the patch index in range.
  INQ_SURF_SCALAR(su, 2e9 + 0.75, 0.5, 0, a);
  INQ_SURF_SCALAR(su, 0.75, 0.5, 0, b);
  EXPECT_NEAR(a[0], b[0], 1e-6);
  INQ_SURF_SCALAR(su, -3.3e12 - 0.25, 0.5, 0, a);
  EXPECT_TRUE(std::isfinite(a[0]));
  // Open: the last patch extrapolated with s = 1.5, the first with s = -0.5.
  double ref[3];
  INQ_SURF(so, 4.5, 0.5, 0, a);
  bernstein_eval(net, 3, 0, 1.5, 0.5, 0, 0, ref);
  EXPECT_LT(rel_err(a, ref), 1e-12);
  INQ_SURF(so, -0.5, 0.5, 0, a);
  bernstein_eval(net, 0, 0, -0.5, 0.5, 0, 0, ref);
  EXPECT_LT(rel_err(a, ref), 1e-12);
  // Closed both ways is not wrapped.
  INQ_SURF(sb, -0.25, 0.5, 0, a);
  bernstein_eval(net, 0, 0, -0.25, 0.5, 0, 0, ref);
  EXPECT_LT(rel_err(a, ref), 1e-12);
}

TEST_F(KernelSurfaceTest, FarParametersGiveTheSentinelUnlessWindowed) {
  TestNet net = random_net(2, 2, 3);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  double out[48];
  for (double& d : out) d = -7;
  INQ_SURF(s, 1e9, 0.5, 2, out);
  for (int a = 0; a <= 2; ++a)
    for (int b = 0; a + b <= 2; ++b)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(entry(out, 2, a, b)[x], (a + b == 0) ? 1e22 : 1e-12);
  EXPECT_EQ(entry(out, 2, 2, 2)[0], -7);
  const int old = set_patch_window(1);
  s->window_u = 1;
  s->window_v = 0;
  INQ_SURF(s, 1.5, 0.5, 0, out);
  double ref[3];
  bernstein_eval(net, 1, 0, 0.5, 0.5, 0, 0, ref);
  EXPECT_LT(rel_err(out, ref), 1e-12);
  INQ_SURF(s, 1e9, 0.5, 0, out);
  EXPECT_NE(out[0], 1e22);
  set_patch_window(old);
}

TEST_F(KernelSurfaceTest, TooHighAnOrderWarnsAndGivesOrderThree) {
  TestNet net = random_net(1, 1, 4);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  double out[48], ref[48];
  for (double& d : out) d = -7;
  testing::internal::CaptureStdout();
  INQ_SURF(s, 0.4, 0.6, 5, out);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INQ_SURF WARNING: order is too high (5)\n");
  INQ_SURF(s, 0.4, 0.6, 3, ref);
  for (int a = 0; a <= 3; ++a)
    for (int b = 0; b <= 3; ++b)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(entry(out, 3, a, b)[x], a + b <= 3 ? entry(ref, 3, a, b)[x] : -7.0);
}

TEST_F(KernelSurfaceTest, OffsetOfAFlatSurface) {
  TestNet net = make_net(1, 1, [](int r, int k, double* p) {
    p[0] = k;
    p[1] = r;
    p[2] = 0;
  });
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  double p[3], su[3], sv[3], e[12];
  offset_surface_d1(s, 0.3, 0.4, p, su, sv);
  INQ_SURF(s, 0.3, 0.4, 1, e);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(p[x], e[x]);
    EXPECT_EQ(su[x], e[6 + x]);
    EXPECT_EQ(sv[x], e[3 + x]);
    EXPECT_EQ(offset_normal()[x], 0);
  }
  for (double d : {2.0, -2.0}) {
    s->offset = d;
    offset_surface_d1(s, 0.3, 0.4, p, su, sv);
    EXPECT_NEAR(p[2], d, 1e-12);  // Su x Sv points along +z here
    EXPECT_NEAR(offset_normal()[2], 1, 1e-12);
    for (int x = 0; x < 3; ++x) {
      EXPECT_NEAR(su[x], e[6 + x], 1e-12);
      EXPECT_NEAR(sv[x], e[3 + x], 1e-12);
    }
    double q[3], qu[3], qv[3], quu[3], quv[3], qvv[3];
    offset_surface_d2(s, 0.3, 0.4, q, qu, qv, quu, quv, qvv);
    EXPECT_NEAR(q[2], d, 1e-12);
  }
}

// The offset derivatives are those of the offset points.
TEST_F(KernelSurfaceTest, OffsetDerivativesMatchFiniteDifferences) {
  TestNet net = random_net(2, 2, 17);
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  s->offset = 0.3;
  const double h = 1e-5, u = 0.6, v = 1.3;
  double p[3], su[3], sv[3], suu[3], suv[3], svv[3];
  offset_surface_d2(s, u, v, p, su, sv, suu, suv, svv);
  double n0[3];
  for (int x = 0; x < 3; ++x) n0[x] = offset_normal()[x];
  double pp[3], ps[3], pt[3], mp[3], ms[3], mt[3], d1[3], d2[3];
  offset_surface_d1(s, u + h, v, pp, ps, pt);
  offset_surface_d1(s, u - h, v, mp, ms, mt);
  for (int x = 0; x < 3; ++x) {
    EXPECT_NEAR(su[x], (pp[x] - mp[x]) / (2 * h), 1e-6);
    EXPECT_NEAR(suu[x], (ps[x] - ms[x]) / (2 * h), 1e-5);
    EXPECT_NEAR(suv[x], (pt[x] - mt[x]) / (2 * h), 1e-5);
  }
  offset_surface_d1(s, u, v + h, pp, d1, pt);
  offset_surface_d1(s, u, v - h, mp, d2, mt);
  for (int x = 0; x < 3; ++x) {
    EXPECT_NEAR(sv[x], (pp[x] - mp[x]) / (2 * h), 1e-6);
    EXPECT_NEAR(svv[x], (pt[x] - mt[x]) / (2 * h), 1e-5);
  }
  EXPECT_NEAR(std::hypot(std::hypot(n0[0], n0[1]), n0[2]), 1, 1e-12);
}

TEST_F(KernelSurfaceTest, ClosureBoxTransformAndPatchNet) {
  // A tube closed in u: the first and last points of every row coincide.
  TestNet net = make_net(4, 1, [](int r, int k, double* p) {
    const double a = 2 * M_PI * (k % 12) / 12.0;
    p[0] = std::cos(a);
    p[1] = std::sin(a);
    p[2] = r;
  });
  PatchNet pn = net.patch_net();
  KernelSurface* s = new_kernel_surface(&pn, nullptr);
  EXPECT_EQ(s->closed, 0);
  set_closed_from_net(s, 1e-6);
  EXPECT_EQ(s->closed, 1);
  EXPECT_NEAR(s->box[0], -1, 1e-12);
  EXPECT_NEAR(s->box[5], 3, 1e-12);
  s->closed = 3;
  PatchNet* back = surface_to_patch_net(s, nullptr);
  EXPECT_EQ(back->closed, 0);
  EXPECT_EQ(back->net, s->net);
  free_patch_net(back);
  const double move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
  transform_kernel_surface(s, move);
  EXPECT_NEAR(net.at(0, 0)[0], 11, 1e-12);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(s->placement[k], (k % 5 == 0) ? 1 : 0);
  EXPECT_EQ(free_kernel_surface(s), 0);
  EXPECT_EQ(free_kernel_surface(nullptr), 0);
}

TEST_F(KernelSurfaceTest, ANetWithoutPatchesIsKernelErrorOne) {
  PatchNet pn;
  double p[3] = {0, 0, 0};
  pn.net = p;
  try {
    new_kernel_surface(&pn, nullptr);
    FAIL() << "no error";
  } catch (const KernelError& e) {
    EXPECT_EQ(e.code, 1);
  }
}

}  // namespace

}  // namespace surfaces_kernel_kernel_surface_test

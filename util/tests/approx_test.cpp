#include "util/approx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "util/bezier.h"
#include "util/orthog.h"
#include "util/poly.h"
#include "util/poly2.h"

namespace util_approx_test {

namespace {

struct FreeState : ::testing::Environment {
  void TearDown() override {
    release_orthonormal_table();
    free_bernstein_caches();
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FreeState);

struct Piece {
  std::vector<std::vector<double>> m[3];
  std::size_t rows, cols;
  double u[2], v[2];
  double error;
};

struct Collector {
  std::vector<Piece> pieces;
  int splits_asked = 0;
  int refuse_split = 0;
};

int collect(int type, void* user, ApproxPatch* patch, double value) {
  auto* c = static_cast<Collector*>(user);
  if (type == APPROX_SPLIT) {
    ++c->splits_asked;
    return c->refuse_split ? 0 : 1;
  }
  if (type != APPROX_PIECE) return 0;
  Piece p;
  p.rows = ra_rows(&patch->m[0]);
  p.cols = ra_cols(&patch->m[0]);
  for (int i = 0; i < 3; ++i)
    for (std::size_t r = 0; r < p.rows; ++r)
      p.m[i].emplace_back(&patch->m[i].data[r * p.cols], &patch->m[i].data[r * p.cols] + p.cols);
  p.u[0] = patch->u[0];
  p.u[1] = patch->u[1];
  p.v[0] = patch->v[0];
  p.v[1] = patch->v[1];
  p.error = value;
  c->pieces.push_back(p);
  return 1;
}

// An input patch: x = u, y = v and z from terms (i, j, coefficient).
struct Input {
  ApproxPatch p;
  Input(int du, int dv, std::vector<std::tuple<int, int, double>> terms, double u0 = 0, double u1 = 1) {
    approx_patch_init(&p);
    for (int k = 0; k < 3; ++k)
      real_array_set_shape(&p.m[k], static_cast<std::size_t>(du + 1), static_cast<std::size_t>(dv + 1));
    ra_at(&p.m[0], 1, 0) = 1;
    ra_at(&p.m[1], 0, 1) = 1;
    for (auto [i, j, v] : terms) ra_at(&p.m[2], static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = v;
    p.u[0] = u0;
    p.u[1] = u1;
  }
  ~Input() { approx_patch_free(&p); }
};

double eval_piece(const Piece& p, int i, double s, double t) {
  double v = 0;
  for (std::size_t a = 0; a < p.rows; ++a)
    for (std::size_t b = 0; b < p.cols; ++b) v += p.m[i][a][b] * std::pow(s, a) * std::pow(t, b);
  return v;
}

TEST(Approx, BicubicComesBackUnchanged) {
  // x = u, y = v, z = u^3 - 2v^3 + u v: its own Coons patch.
  Input in(3, 3, {{3, 0, 1}, {0, 3, -2}, {1, 1, 1}});
  Collector c;
  ASSERT_EQ(approximate_patch(&in.p, 0, 1e-3, 3, collect, &c), 1);
  ASSERT_EQ(c.pieces.size(), 1u);
  EXPECT_EQ(c.pieces[0].error, 0);
  EXPECT_EQ(c.splits_asked, 0);
  ASSERT_EQ(c.pieces[0].rows, 4u);
  ASSERT_EQ(c.pieces[0].cols, 4u);
  for (int i = 0; i < 3; ++i)
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(c.pieces[0].m[i][a][b], ra_at(&in.p.m[i], a, b)) << i << a << b;
}

TEST(Approx, GeneralBicubicInterior) {
  // u^2 v^2 is not reproduced by the Coons patch: the correction adds it back.
  Input in(3, 3, {{2, 2, 1}});
  Collector c;
  ASSERT_EQ(approximate_patch(&in.p, 0, 0.05, 3, collect, &c), 1);
  ASSERT_GE(c.pieces.size(), 1u);
  for (const Piece& p : c.pieces) {
    double worst = 0;
    for (int a = 0; a <= 10; ++a)
      for (int b = 0; b <= 10; ++b) {
        const double s = a / 10.0, t = b / 10.0;
        const double u = p.u[0] + s * (p.u[1] - p.u[0]), v = p.v[0] + t * (p.v[1] - p.v[0]);
        worst = std::max(worst, std::fabs(eval_piece(p, 2, s, t) - u * u * v * v));
      }
    EXPECT_LT(worst, 0.05);
  }
}

TEST(Approx, RunsRepeatExactly) {
  Input in(4, 2, {{4, 1, 1}, {4, 2, -1}, {2, 2, 0.5}});
  Collector first, second;
  ASSERT_EQ(approximate_patch(&in.p, 0, 1e-2, 3, collect, &first), 1);
  // Other sampling in between does not change the next run.
  double p[3];
  for (int i = 0; i < 7; ++i) sobol_next(2, p);
  const double unit[5] = {0, 0, 0, 1, 1};
  double average = 0, variance = 0;
  miser_integrate([](void*, const double* x) { return x[1]; }, nullptr, unit, 2, 100, 0, &average, &variance);
  ASSERT_EQ(approximate_patch(&in.p, 0, 1e-2, 3, collect, &second), 1);
  ASSERT_EQ(first.pieces.size(), second.pieces.size());
  for (std::size_t k = 0; k < first.pieces.size(); ++k) {
    EXPECT_EQ(first.pieces[k].error, second.pieces[k].error);
    EXPECT_EQ(first.pieces[k].m[2], second.pieces[k].m[2]);
  }
}

TEST(Approx, RefusedSplitDeliversNothing) {
  // z = u^4 v (1 - v): the edges fit (0 or quadratic), the interior does not.
  Input in(4, 2, {{4, 1, 1}, {4, 2, -1}});
  Collector c;
  c.refuse_split = 1;
  EXPECT_EQ(approximate_patch(&in.p, 0, 1e-4, 3, collect, &c), 0);
  EXPECT_EQ(c.splits_asked, 1);
  EXPECT_TRUE(c.pieces.empty());
  // Allowed, the split pieces come within the tolerance.
  Collector allowed;
  EXPECT_EQ(approximate_patch(&in.p, 0, 1e-2, 3, collect, &allowed), 1);
  EXPECT_GT(allowed.pieces.size(), 1u);
}

TEST(Approx, SplitsShareLines) {
  Input in(6, 5, {{6, 0, 5}, {0, 5, -3}, {3, 3, 1}}, 0, 4);
  Collector c;
  ApproxSplitLines lines{};
  ASSERT_EQ(approximate_patch(&in.p, 0, 1e-3, 3, collect, &c, &lines), 1);
  ASSERT_GT(c.pieces.size(), 1u);
  ASSERT_NE(lines.u, nullptr);
  ASSERT_NE(lines.v, nullptr);
  // Every piece edge lies on a recorded split line, and the pieces tile the patch.
  auto on_line = [](const BreakpointVector* bv, double x) {
    for (int i = 1; i <= bv->count; ++i)
      if (bv->values[i] == x) return true;
    return false;
  };
  double area = 0;
  for (const Piece& p : c.pieces) {
    EXPECT_TRUE(on_line(lines.u, p.u[0]) && on_line(lines.u, p.u[1]));
    EXPECT_TRUE(on_line(lines.v, p.v[0]) && on_line(lines.v, p.v[1]));
    area += (p.u[1] - p.u[0]) * (p.v[1] - p.v[0]);
  }
  EXPECT_NEAR(area, 4, 1e-12);
  EXPECT_GT(lines.u->count + lines.v->count, 4);
  // Neighbouring pieces meet: compare values along shared u lines.
  for (const Piece& a : c.pieces)
    for (const Piece& b : c.pieces) {
      if (a.u[1] != b.u[0] || a.v[0] != b.v[0] || a.v[1] != b.v[1]) continue;
      for (int k = 0; k <= 4; ++k) {
        const double t = k / 4.0;
        EXPECT_NEAR(eval_piece(a, 2, 1, t), eval_piece(b, 2, 0, t), 1e-9);
      }
    }
  free_breakpoint_vector(lines.u);
  free_breakpoint_vector(lines.v);
}

TEST(Approx, OffsetOfAPlane) {
  Input in(1, 1, {});
  Collector c;
  ASSERT_EQ(approximate_patch(&in.p, 0.5, 1e-3, 3, collect, &c), 1);
  ASSERT_EQ(c.pieces.size(), 1u);
  for (int a = 0; a <= 4; ++a)
    for (int b = 0; b <= 4; ++b) {
      const double s = a / 4.0, t = b / 4.0;
      EXPECT_NEAR(std::fabs(eval_piece(c.pieces[0], 2, s, t)), 0.5, 1e-6);
      EXPECT_NEAR(eval_piece(c.pieces[0], 0, s, t), s, 1e-6);
    }
}

TEST(Approx, GivenEdgesAreKept) {
  Input in(3, 3, {{3, 0, 1}, {0, 3, -2}, {1, 1, 1}});
  // A caller's u = 0 edge (a polynomial in v) lifted by 0.001 in z.
  for (int i = 0; i < 3; ++i) {
    AutoRealArray e;
    UtilTrap trap;
    poly2_substitute_u(&in.p.m[i], 0, &e, &trap);
    real_array_copy_vector(&e, &in.p.edge[i][2]);
  }
  in.p.edge[2][2].data[0] += 0.001;
  Collector c;
  ASSERT_EQ(approximate_patch(&in.p, 0, 0.1, 3, collect, &c), 1);
  ASSERT_EQ(c.pieces.size(), 1u);
  EXPECT_NEAR(eval_piece(c.pieces[0], 2, 0, 0.5), -2 * 0.125 + 0.001, 1e-12);
}

// ---- boundary fits ----------------------------------------------------------

int take_fit(int type, void* user, const double*, RealArray* const curves[3], double value) {
  auto* out = static_cast<std::vector<double>*>(user);
  if (type == APPROX_PIECE) {
    out->push_back(value);
    out->push_back(static_cast<double>(curves[0]->length));
    return 1;
  }
  return type == APPROX_SPLIT ? 1 : 0;
}

TEST(BoundaryFit, CubicOfSmallDegreeIsCopied) {
  AutoRealArray x, y, z;
  real_array_set_length(&x, 3);
  x.data[2] = 1;
  real_array_set_length(&y, 2);
  y.data[1] = 1;
  real_array_set_length(&z, 1);
  RealArray* curve[4] = {&x, &y, &z, nullptr};
  std::vector<double> out;
  const double interval[2] = {0, 1};
  ASSERT_EQ(fit_boundary_polynomial(curve, interval, 1e-9, 3, take_fit, &out), 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 0);
  // A quintic with degree 1 is the chord with the true residual as error.
  real_array_set_length(&x, 6);
  x.data[5] = 1;
  out.clear();
  ASSERT_EQ(fit_boundary_polynomial(curve, interval, 10, 1, take_fit, &out), 1);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_GT(out[0], 0.1);
  // Halving until the cubic fits: more than one curve delivered.
  out.clear();
  ASSERT_EQ(fit_boundary_polynomial(curve, interval, 1e-6, 3, take_fit, &out), 1);
  EXPECT_GT(out.size(), 2u);
}

}  // namespace

}  // namespace util_approx_test

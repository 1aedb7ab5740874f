#include "util/patchgrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "basis_fixture.h"
#include "util/econopts.h"
#include "util/orthog.h"
#include "util/poly2.h"

namespace util_patchgrid_test {

namespace {

struct FreeCaches : ::testing::Environment {
  void TearDown() override {
    qsm_cache_clear();
    release_orthonormal_table();
    free_bernstein_caches();
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new FreeCaches);

// A patch record over [u0, u1] x [v0, v1] with x = u, y = v (local) and z
// from terms.
void make_patch(PatchRecord* p, int du, int dv, std::vector<std::tuple<int, int, double>> terms, double u0 = 0,
                double u1 = 1, double v0 = 0, double v1 = 1) {
  approx_patch_init(p);
  for (int k = 0; k < 3; ++k)
    real_array_set_shape(&p->m[k], static_cast<std::size_t>(du + 1), static_cast<std::size_t>(dv + 1));
  ra_at(&p->m[0], 1, 0) = 1;
  ra_at(&p->m[1], 0, 1) = 1;
  for (auto [i, j, v] : terms) ra_at(&p->m[2], static_cast<std::size_t>(i), static_cast<std::size_t>(j)) = v;
  p->u[0] = u0;
  p->u[1] = u1;
  p->v[0] = v0;
  p->v[1] = v1;
}

TEST(PatchGrid, SplitOneNodeInsideU) {
  PatchRecord p;
  make_patch(&p, 3, 2, {{3, 2, 1}, {1, 1, -2}}, 2, 4);
  PatchNode* grid = nullptr;
  ASSERT_TRUE(patch_grid_new(&grid, &p));
  ASSERT_TRUE(patch_grid_split_at(grid, 2.5, 0));
  PatchNode* right = grid->link[0];
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->link[0], nullptr);
  EXPECT_EQ(grid->link[1], nullptr);
  EXPECT_EQ(grid->patch.u[1], 2.5);
  EXPECT_EQ(right->patch.u[0], 2.5);
  EXPECT_EQ(right->patch.u[1], 4);
  for (double t : {0.0, 0.3, 1.0})
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(poly2_eval(&grid->patch.m[k], 1, t), poly2_eval(&right->patch.m[k], 0, t), 1e-14);
  // The pieces still describe the source: x = (u - 2) / 2 in local terms.
  double out[3];
  const double q[2] = {3.0, 0.5};
  ASSERT_TRUE(patch_grid_eval(grid, q, out));
  EXPECT_NEAR(out[0], 0.5, 1e-14);
  // An existing line changes nothing.
  ASSERT_TRUE(patch_grid_split_at(grid, 2.5, 0));
  ASSERT_TRUE(patch_grid_split_at(grid, 4, 0));
  int counts[4];
  patch_grid_counts(grid, counts);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(counts[2], 2);
  EXPECT_EQ(counts[3], 1);
  patch_grid_free(grid);
  approx_patch_free(&p);
}

TEST(PatchGrid, InsertKeepsTheGridComplete) {
  PatchRecord a, b, c;
  make_patch(&a, 1, 1, {}, 0, 1, 0, 1);
  make_patch(&b, 1, 1, {}, 1, 2, 0, 0.5);
  make_patch(&c, 1, 1, {}, 1, 2, 0.5, 1);
  PatchNode* grid = nullptr;
  ASSERT_TRUE(patch_grid_new(&grid, &a));
  ASSERT_TRUE(patch_grid_insert(grid, &b));
  ASSERT_TRUE(patch_grid_insert(grid, &c));
  int counts[4];
  patch_grid_counts(grid, counts);
  EXPECT_EQ(counts[2], 2);
  EXPECT_EQ(counts[3], 2);
  // The first column was split at v = 0.5 to meet the second.
  ASSERT_NE(grid->link[1], nullptr);
  EXPECT_EQ(grid->patch.v[1], 0.5);
  EXPECT_EQ(grid->link[1]->link[0], grid->link[0]->link[1]);
  BreakpointVector* bv = patch_grid_breakpoints(grid, 1);
  ASSERT_EQ(bv->count, 3);
  EXPECT_EQ(bv->values[2], 0.5);
  free_breakpoint_vector(bv);
  patch_grid_free(grid);
  for (PatchRecord* p : {&a, &b, &c}) approx_patch_free(p);
}

TEST(PatchGrid, TrimToMiddleColumn) {
  PatchRecord p;
  make_patch(&p, 1, 1, {}, 0, 3);
  PatchNode* grid = nullptr;
  ASSERT_TRUE(patch_grid_new(&grid, &p));
  ASSERT_TRUE(patch_grid_split_at(grid, 1, 0));
  ASSERT_TRUE(patch_grid_split_at(grid, 2, 0));
  const double middle[2] = {1, 2};
  grid = patch_grid_trim(grid, 0, middle);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->link[0], nullptr);
  EXPECT_EQ(grid->patch.u[0], 1);
  EXPECT_EQ(grid->patch.u[1], 2);
  double r[2];
  patch_grid_range(grid, 0, r);
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 2);
  EXPECT_EQ(patch_grid_snap(grid, 0, 2.0000001, 1e-6), 2);
  EXPECT_EQ(patch_grid_snap(grid, 0, 1.5, 1e-6), 1.5);
  patch_grid_free(grid);
  approx_patch_free(&p);
}

TEST(PatchGrid, Transform) {
  PatchRecord p;
  make_patch(&p, 3, 2, {{3, 2, 1}, {0, 0, 2}});
  PatchRecord copy;
  approx_patch_init(&copy);
  approx_patch_copy(&p, &copy);
  const PatchTransform none{3, {2, 0, 0, 0, 2, 0, 0, 0, 2}, {1, 1, 1}};
  ASSERT_TRUE(patch_transform(&p, &none));
  for (int k = 0; k < 3; ++k)
    for (std::size_t n = 0; n < ra_count(&p.m[k]); ++n) EXPECT_EQ(p.m[k].data[n], copy.m[k].data[n]);
  // Swap x and y, then move by (1, 2, 3).
  const PatchTransform swap{0, {0, 1, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}};
  ASSERT_TRUE(patch_transform(&p, &swap));
  for (double u : {0.0, 0.4, 1.0})
    for (double v : {0.2, 0.9}) {
      EXPECT_NEAR(poly2_eval(&p.m[0], u, v), poly2_eval(&copy.m[1], u, v) + 1, 1e-12);
      EXPECT_NEAR(poly2_eval(&p.m[1], u, v), poly2_eval(&copy.m[0], u, v) + 2, 1e-12);
      EXPECT_NEAR(poly2_eval(&p.m[2], u, v), poly2_eval(&copy.m[2], u, v) + 3, 1e-12);
    }
  approx_patch_free(&p);
  approx_patch_free(&copy);
}

class RebuildTest : public BasisTest {
 protected:
  void TearDown() override {
    qsm_cache_clear();
    release_orthonormal_table();
    BasisTest::TearDown();
  }
  // A one-span power surface of degree 5 x 5: x = u, y = v, z = f(u, v).
  static UtilHandle* quintic_surface(const std::vector<std::tuple<int, int, double>>& terms) {
    UtilHandle* ctx = new_spline_context();
    describe_uniform(ctx, 0, 5, 1);
    describe_uniform(ctx, 1, 5, 1);
    UtilHandle* pw = create_basis_object(ctx, BASIS_POWER);
    ControlPointRecord rec{};
    rec.mask = MASK_X | MASK_Y | MASK_Z;
    rec.format = VALUES_DOUBLE;
    rec.local_order = 2;
    EXPECT_EQ(begin_patch(pw, &rec), UTIL_OK);
    for (int i = 0; i <= 5; ++i)
      for (int j = 0; j <= 5; ++j) {
        double v[4] = {(i == 1 && j == 0) ? 1.0 : 0.0, (i == 0 && j == 1) ? 1.0 : 0.0, 0, 0};
        for (auto [a, b, c] : terms)
          if (a == i && b == j) v[2] = c;
        rec.values = v;
        EXPECT_EQ(put_control_point(pw, &rec), UTIL_OK);
      }
    set_int(pw, SPLINE_NET_COMPLETE, 1);
    mm_free(pw);  // the handle only
    return ctx;
  }
  static double z_of(const std::vector<std::tuple<int, int, double>>& terms, double u, double v) {
    double z = 0;
    for (auto [a, b, c] : terms) z += c * std::pow(u, a) * std::pow(v, b);
    return z;
  }
};

TEST_F(RebuildTest, QuinticReducedToCubics) {
  const std::vector<std::tuple<int, int, double>> terms = {{5, 0, 1}, {0, 5, -1}, {3, 2, 2}, {5, 5, 0.5}, {1, 1, 1}};
  SurfaceRebuildRequest request{};
  request.tolerance = 1e-3;
  request.target_degree = 3;
  request.surface.flags = SURFACE_REDUCE;
  request.surface.context = quintic_surface(terms);
  ASSERT_TRUE(rebuild_surface(&request));
  UtilHandle* result = request.surface.context;
  EXPECT_EQ(request.surface.degree[0], 3);
  EXPECT_EQ(request.surface.degree[1], 3);
  EXPECT_EQ(get_degree_in_direction(result, 0), 3);
  EXPECT_EQ(get_degree_in_direction(result, 1), 3);
  EXPECT_GT(request.surface.spans[0] * request.surface.spans[1], 1);
  for (int d = 0; d < 2; ++d) {
    const BreakpointVector* bv = get_breakpoints_in_direction(result, d);
    ASSERT_NE(bv, nullptr);
    EXPECT_EQ(bv->count, request.surface.spans[d] + 1);
    EXPECT_EQ(bv->values[1], 0);
    EXPECT_EQ(bv->values[bv->count], 1);
    for (int i = 2; i <= bv->count; ++i) EXPECT_GT(bv->values[i], bv->values[i - 1]);
  }
  // 50 x 50 samples stay within the tolerance of the source.
  double worst = 0;
  for (int a = 0; a < 50; ++a)
    for (int b = 0; b < 50; ++b) {
      const double u = a / 49.0, v = b / 49.0;
      ParameterValue p[2] = {{PARAMETER_GLOBAL, 0, 0, u}, {PARAMETER_GLOBAL, 0, 0, v}};
      double out[4] = {};
      EvaluationRecord rec{MASK_X | MASK_Y | MASK_Z, VALUES_DOUBLE, out};
      ASSERT_EQ(evaluate_surface_point(result, p, &rec), UTIL_OK);
      const double d = std::sqrt((out[0] - u) * (out[0] - u) + (out[1] - v) * (out[1] - v) +
                                 (out[2] - z_of(terms, u, v)) * (out[2] - z_of(terms, u, v)));
      worst = std::max(worst, d);
    }
  EXPECT_LT(worst, 1e-3);
  EXPECT_GT(worst, 0);
  free_util_handle(result);
}

TEST_F(RebuildTest, ApproximatedWithOffset) {
  const std::vector<std::tuple<int, int, double>> terms = {};
  SurfaceRebuildRequest request{};
  request.tolerance = 1e-3;
  request.target_degree = 3;
  request.surface.offset = 0.25;
  request.surface.context = quintic_surface(terms);
  ASSERT_TRUE(rebuild_surface(&request));
  UtilHandle* result = request.surface.context;
  EXPECT_EQ(request.surface.degree[0], 3);
  ParameterValue p[2] = {{PARAMETER_GLOBAL, 0, 0, 0.3}, {PARAMETER_GLOBAL, 0, 0, 0.6}};
  double out[4] = {};
  EvaluationRecord rec{MASK_X | MASK_Y | MASK_Z, VALUES_DOUBLE, out};
  ASSERT_EQ(evaluate_surface_point(result, p, &rec), UTIL_OK);
  EXPECT_NEAR(out[0], 0.3, 1e-9);
  EXPECT_NEAR(std::fabs(out[2]), 0.25, 1e-9);
  free_util_handle(result);
}

}  // namespace

}  // namespace util_patchgrid_test

#include "core/surface_bridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/record_buffer.h"
#include "core/tests/record_fixture.h"
#include "core/tri_engine.h"
#include "util/bezier.h"
#include "util/bspl.h"
#include "util/patchstore.h"
#include "util/utilmem.h"

namespace core_surface_bridge_test {

namespace {

// A grid surface of rows x cols points (i, j) -> (j, i, i * j / 10), from 1.
Words grid(int32_t listtype, int rows, int cols, int32_t subtype = SURFACE) {
  std::vector<Words> rs;
  for (int i = 1; i <= rows; ++i) {
    std::vector<float> xs;
    for (int j = 1; j <= cols; ++j) xs.insert(xs.end(), {float(j), float(i), float(i * j) / 10});
    rs.push_back(point_list(listtype, CONTROL, 12, xs));
  }
  return node_list(subtype, 99, rs);
}

// The conversion hook's stand-in: a Bezier grid of 4 (R - 3) x 4 (C - 3) points.
int fake_conversion(const int32_t* surface, RecordBuffer* out) {
  const int r = get_surface_row_count(surface), c = get_surface_row_length(surface, 3);
  const Words g = grid(BEZ_CTRL3, 4 * (r - 3), 4 * (c - 3));
  if (!ensure_buffer_capacity(out, g.size())) return 0;
  std::copy(g.begin(), g.end(), out->root);
  return 1;
}

class SurfaceBridgeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    core_hooks_reset();
    tri_engine_table_reset();
    free_bernstein_caches();
    reset_patch_scratch();
  }
  void expect_point(UtilHandle* ctx, double u, double v, const int32_t* p) {
    const ParameterValue at[2] = {{PARAMETER_GLOBAL, 0, 0, u}, {PARAMETER_GLOBAL, 0, 0, v}};
    double out[4] = {};
    EvaluationRecord rec{MASK_X | MASK_Y | MASK_Z, VALUES_DOUBLE, out};
    ASSERT_EQ(evaluate_surface_point(ctx, at, &rec), UTIL_OK);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], word_float(p[k]), 1e-5) << u << " " << v << " " << k;
  }
};

TEST_F(SurfaceBridgeTest, GridsBecomeSplineContexts) {
  core_hooks().bspline_surface_to_bezier = fake_conversion;
  struct Case {
    int32_t listtype;
    int rows, cols;
    int patches_u, patches_v, converted;
  };
  const Case cases[] = {
      {BEZ_CTRL3, 8, 12, 2, 3, 0},
      {BSP_CTRL3, 6, 7, 3, 4, 1},
      {POLYL3, 5, 6, 2, 3, 0},
  };
  for (const Case& c : cases) {
    Words s = grid(c.listtype, c.rows, c.cols);
    int32_t* used = nullptr;
    int converted = -1;
    UtilHandle* ctx = surface_to_spline_context(s.data(), &used, &converted);
    ASSERT_NE(ctx, nullptr) << c.listtype;
    EXPECT_EQ(converted, c.converted);
    EXPECT_EQ(used == s.data(), c.converted == 0);
    EXPECT_EQ(get_segments_in_direction(ctx, 0), c.patches_u);
    EXPECT_EQ(get_segments_in_direction(ctx, 1), c.patches_v);
    EXPECT_EQ(surface_patch_count_u(used), c.patches_u);
    EXPECT_EQ(surface_patch_count_v(used), c.patches_v);
    if (c.listtype == BEZ_CTRL3) {
      // Patch corners are grid points: (0, 0) point (1, 1), (1, 2) point (5, 9),
      // (2, 3) point (8, 12).
      expect_point(ctx, 0, 0, get_surface_control_point(s.data(), 1, 1));
      expect_point(ctx, 1, 2, get_surface_control_point(s.data(), 5, 9));
      expect_point(ctx, 2, 3, get_surface_control_point(s.data(), 8, 12));
    }
    free_util_handle(ctx);
    if (converted) mm_free(used);
  }
  // Not a surface; a B-spline grid without the conversion.
  Words curve_set = grid(BEZ_CTRL3, 4, 4, CURVESET);
  int32_t* used = reinterpret_cast<int32_t*>(1);
  int converted = 1;
  EXPECT_EQ(surface_to_spline_context(curve_set.data(), &used, &converted), nullptr);
  EXPECT_EQ(used, nullptr);
  EXPECT_EQ(converted, 0);
  core_hooks_reset();
  Words b = grid(BSP_CTRL3, 6, 7);
  EXPECT_EQ(surface_to_spline_context(b.data(), &used, &converted), nullptr);
  EXPECT_EQ(converted, 0);
}

// A recording engine: numbers 5, 6, ... unless refusing the n-th surface.
struct FakeEngine {
  std::vector<std::pair<int, double>> options;
  const void* block = nullptr;
  std::vector<UtilHandle*> surfaces;
  std::vector<std::pair<int, double>> trims;  // surface number, tolerance
  std::vector<int32_t> trim_words;            // datalen of each prepared trim, -1 for none
  int refuse_surface = 0;
  bool refuse_trims = false;
  ~FakeEngine() {
    for (UtilHandle* h : surfaces) free_util_handle(h);
  }
};
FakeEngine* g_engine = nullptr;

void install_fake_engine() {
  TriEngineTable& t = tri_engine_table();
  t.set_option = [](TriEngine*, int code, const void* v) {
    g_engine->options.emplace_back(code, *static_cast<const double*>(v));
    return 1;
  };
  t.inner_context = [](TriEngine*) { return reinterpret_cast<TriContext*>(g_engine); };
  t.context_set_option = [](TriContext*, int code, const void* v) {
    if (code == 7) g_engine->block = v;
    return 1;
  };
  t.add_surface = [](TriEngine*, int kind, int du, int dv, int, int, UtilHandle* spline, void*) {
    if (kind != 2 || du != 3 || dv != 3) return 0;
    if (static_cast<int>(g_engine->surfaces.size()) + 1 == g_engine->refuse_surface) return 0;
    g_engine->surfaces.push_back(spline);
    return static_cast<int>(g_engine->surfaces.size()) + 4;
  };
  t.add_trim_loops = [](TriContext*, const int32_t*, const int32_t* trim, int surface, double tol) {
    g_engine->trims.emplace_back(surface, tol);
    g_engine->trim_words.push_back(trim ? rec_datalen(trim) : -1);
    return g_engine->refuse_trims ? 0 : 1;
  };
}

int fake_prepare(const int32_t*, const int32_t* group, std::vector<int32_t>* out) {
  out->assign(group, group + rec_totlen(group));
  return 1;
}

TEST_F(SurfaceBridgeTest, SurfacesAndTrimsGoToTheEngine) {
  core_hooks().bspline_surface_to_bezier = fake_conversion;
  core_hooks().prepare_trim_group = fake_prepare;
  install_fake_engine();
  const Words trim = node_list(INTERSET2, 12, {point_list(POLYG2, PDATA, 12, {0, 0, 1, 0, 1, 1})});
  const Words group = node_list(GROUP, 20,
                                {grid(BEZ_CTRL3, 4, 8), trim, grid(BSP_CTRL3, 5, 5), grid(POLYL3, 4, 4)});
  const double params[4] = {0.25, 1, 2, 3};
  struct Case {
    int refuse_surface;
    bool refuse_trims;
    int result;
    std::size_t trims;
  };
  const Case cases[] = {{0, false, 7, 3}, {2, false, 0, 1}, {0, true, 0, 1}};
  for (const Case& c : cases) {
    FakeEngine engine;
    engine.refuse_surface = c.refuse_surface;
    engine.refuse_trims = c.refuse_trims;
    g_engine = &engine;
    EXPECT_EQ(add_surfaces_to_triangulation(group.data(), params, reinterpret_cast<TriEngine*>(&engine)),
              c.result);
    EXPECT_EQ(engine.options, (std::vector<std::pair<int, double>>{{2, 2.0}, {3, 3.0}}));
    EXPECT_EQ(engine.block, params);
    ASSERT_EQ(engine.trims.size(), c.trims);
    EXPECT_EQ(engine.trims[0], std::make_pair(5, 0.25));
    EXPECT_EQ(engine.trim_words[0], rec_datalen(trim.data()));
    if (c.trims > 1) {
      EXPECT_EQ(engine.trim_words[1], -1);
    }
  }
  g_engine = nullptr;
  // The table as installed by nothing refuses the first surface.
  tri_engine_table_reset();
  EXPECT_EQ(add_surfaces_to_triangulation(group.data(), params, nullptr), 0);
}

}  // namespace

}  // namespace core_surface_bridge_test

#include "triangulate/trim_loading.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "triangulate/tests/driver_fixture.h"
#include "triangulate/trimkernel/trim_context.h"

namespace triangulate_trim_loading_test {

using namespace driver_fixture;

namespace {

int plane(void*, int32_t, int32_t, double u, double v, double out[3]) {
  out[0] = u;
  out[1] = v;
  out[2] = 0;
  return 1;
}

// The (u, v) points of a loop, closing entry left out.
std::vector<trimk::TrimUV> loop_points(trimk::TrimContext* ctx, int32_t loop) {
  trimk::TrimVertex* v = nullptr;
  int32_t n = 0;
  trimk::trim_loop_vertices(ctx, loop, &v, &n);
  std::vector<trimk::TrimUV> out;
  for (int32_t k = 0; k + 1 < n; ++k) out.push_back(v[k].point->uv);
  return out;
}

class LoadTest : public ::testing::Test {
 protected:
  trimk::TrimContext* ctx = nullptr;
  void SetUp() override {
    trimk::trim_defaults_init();
    ctx = trimk::trim_context_new();
    ASSERT_NE(ctx, nullptr);
    trimk::trim_set_option(ctx, 1, trimk::TrimEvaluateFn(&plane));
    trimk::trim_set_option(ctx, 7, 0.01);
  }
  void TearDown() override { trimk::trim_context_free(ctx); }
  // The surface with the trim group loads as one loop of these points.
  void expect_one_loop(const Words& surface, const int32_t* trim, const std::vector<trimk::TrimUV>& want) {
    trimk::trim_clear_loops(ctx);
    const int32_t id = trimk::trim_new_surface_id(ctx);
    ASSERT_EQ(add_surface_trim_loops(ctx, surface.data(), trim, id, 0.01), 1);
    ASSERT_EQ(trimk::trim_count_loops(ctx), 1);
    const std::vector<trimk::TrimUV> p = loop_points(ctx, trimk::trim_first_loop_id(ctx));
    ASSERT_EQ(p.size(), want.size());
    for (std::size_t k = 0; k < p.size(); ++k) {
      EXPECT_EQ(p[k].u, want[k].u) << k;
      EXPECT_EQ(p[k].v, want[k].v) << k;
    }
  }
};

TEST_F(LoadTest, RecordPointsReachTheKernelWithTheirCoordinatesExchanged) {
  const Words t = trim_group({{1, 2, 3, 2, 3, 3, 1, 3}});
  expect_one_loop(flat_patches(4), t.data(), {{2, 1}, {2, 3}, {3, 3}, {3, 1}});
}

TEST_F(LoadTest, WithoutLoopsTheParameterRectangleIsLoaded) {
  // 8 rows (2 patches across the rows) of 12 points (3 patches along them).
  const Words s = flat_grid(8, 12, BEZ_CTRL3);
  const Words empty = trim_group({{}});
  for (const int32_t* trim : {static_cast<const int32_t*>(nullptr), empty.data()})
    expect_one_loop(s, trim, {{0, 0}, {2, 0}, {2, 3}, {0, 3}});
}

TEST_F(LoadTest, ALoopTheKernelRefusesFailsTheLoad) {
  const Words s = flat_patches(1);
  const Words t = trim_group({{0.5f, 0.5f, 0.5f, 0.5f}});
  EXPECT_EQ(add_surface_trim_loops(ctx, s.data(), t.data(), trimk::trim_new_surface_id(ctx), 0.01), 0);
}

const double kParams[2] = {0.01, 0.01};

TEST(ModelTrimContext, ATrimGroupThatVanishesGivesNoLoopAndNoTrimGroupTheRectangle) {
  // Surface 1: its only loop is an open polyline, which the preparation drops;
  // surface 2 has no trim group.
  const Words g = group_of({flat_patches(1), trim_group({{0.2f, 0.2f, 0.8f, 0.2f, 0.8f, 0.8f}}, POLYL2),
                            flat_patches(1, 1)});
  int32_t count = 0;
  auto m = build_model_trim_context(g.data(), kParams, &count);
  ASSERT_TRUE(m);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(trimk::trim_count_surface_loops(m->context, 1), 0);
  EXPECT_EQ(trimk::trim_count_surface_loops(m->context, 2), 1);
}

// Polylines of the error buffer's INTERSET3 root.
int gap_polylines(const RecordBuffer& b) {
  int n = 0;
  if (b.root) rec_for_each_child(b.root, [&](const int32_t*) { return ++n > 0; });
  return n;
}

TEST(ModelGapCheck, TwoSquaresSideBySideLeaveTheirOuterBorderAsGaps) {
  const Words g = group_of({flat_patches(1), flat_patches(1, 1)});
  RecordBuffer errors;
  TriangulationProgress quiet;
  ASSERT_EQ(check_model_surface_gaps(g.data(), &errors, kParams, quiet), 1);
  ASSERT_NE(errors.root, nullptr);
  EXPECT_EQ(rec_subtype(errors.root), INTERSET3);
  // The three free sides of each square: the left one's as one run, the
  // right one's as two (a run never wraps past the loop's last entry).
  EXPECT_EQ(gap_polylines(errors), 3);
  free_record_buffer(&errors);
}

TEST(ModelGapCheck, ABsplineSurfaceStaysBspline) {
  const Words s = flat_grid(5, 6, BSP_CTRL3);
  const Words g = group_of({s});
  const Words before = g;
  RecordBuffer errors;
  TriangulationProgress quiet;
  ASSERT_EQ(check_model_surface_gaps(g.data(), &errors, kParams, quiet), 1);
  EXPECT_EQ(g, before);
  // Its whole border is one closed gap polygon over (0, 0)-(3, 2).
  ASSERT_EQ(gap_polylines(errors), 1);
  const int32_t* poly = errors.root + rec_headlen(errors.root);
  EXPECT_EQ(rec_listtype(poly), POLYG3);
  free_record_buffer(&errors);
}

TEST(ModelGapCheck, AGroupWithoutSurfacesIsNoError) {
  const Words g = group_of({trim_group({{0, 0, 1, 0, 1, 1}})});
  RecordBuffer errors;
  EXPECT_EQ(check_model_surface_gaps(g.data(), &errors, kParams, TriangulationProgress{}), 1);
  EXPECT_EQ(errors.root, nullptr);
}

}  // namespace

}  // namespace triangulate_trim_loading_test

// The engine's interface: surfaces, options, loops, runs and release.
#include "triangulate/vdamesh/vdamesh_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/vdamesh/tests/engine_fixture.h"
#include "triangulate/vdamesh/vdamesh_knots.h"

namespace triangulate_vdamesh_vdamesh_engine_test {

using namespace vdm;
using trimk::TrimUV;
using vdm_engine_test::EngineTest;

TEST_F(EngineTest, SurfaceIdsFollowTheKernelsCounter) {
  EXPECT_EQ(vdamesh_has_surfaces(engine), 0);
  EXPECT_EQ(add_plane(2, 3), 1);
  EXPECT_EQ(add_plane(1, 1), 2);
  EXPECT_EQ(engine->kernel->surface_counter, 2);
  EXPECT_EQ(vdamesh_has_surfaces(engine), 1);
  EXPECT_EQ(vdamesh_next_surface(engine, 1), 2);
  EXPECT_EQ(vdamesh_next_surface(engine, 2), 0);
  const VdameshSurface& s = engine->surfaces[0];
  EXPECT_EQ(s.domain.bounds[0][1], 2);
  EXPECT_EQ(s.domain.bounds[1][1], 3);
  EXPECT_EQ(s.u_breaks->values[3], 2);
  EXPECT_EQ(s.u_breaks->values[4], 3.4028234663852886e38);
  const SurfaceDomain* domain = nullptr;
  ASSERT_EQ(vdamesh_surface_domain(engine, 1, &domain), 1);
  EXPECT_EQ(domain, &s.domain);
  // Patch counts that do not match the definition: no id, no record.
  UtilHandle* def = surface_shapes::bezier_surface(2, 2, vdm_engine_test::plane_points());
  EXPECT_EQ(vdamesh_add_surface(engine, kAddSpline, 3, 3, 3, 2, def, nullptr), 0);
  free_util_handle(def);
  EXPECT_EQ(engine->kernel->surface_counter, 2);
  EXPECT_EQ(add_plane(1, 1), 3);
}

TEST_F(EngineTest, IdenticalDefinitionIsReportedAsTwin) {
  int32_t twin = -1;
  UtilHandle* a = surface_shapes::bezier_surface(1, 1, vdm_engine_test::plane_points());
  ASSERT_EQ(vdamesh_add_surface(engine, kAddSpline, 3, 3, 1, 1, a, &twin), 1);
  EXPECT_EQ(twin, 0);
  UtilHandle* other = surface_shapes::bezier_surface(1, 1, vdm_engine_test::plane_points(2, 1));
  ASSERT_EQ(vdamesh_add_surface(engine, kAddSpline, 3, 3, 1, 1, other, &twin), 2);
  EXPECT_EQ(twin, 0);
  UtilHandle* b = surface_shapes::bezier_surface(1, 1, vdm_engine_test::plane_points());
  ASSERT_EQ(vdamesh_add_surface(engine, kAddSpline, 3, 3, 1, 1, b, &twin), 3);
  EXPECT_EQ(twin, 1);
  EXPECT_EQ(vdamesh_same_surface(engine, 1, 3, 1e-9), 1);
  EXPECT_EQ(vdamesh_same_surface(engine, 1, 2, 1e-9), 0);
  vdamesh_release_surface(engine, 3);
  EXPECT_EQ(vdamesh_same_surface(engine, 1, 3, 1e-9), 0);
}

TEST_F(EngineTest, OptionsOfOtherCodesAreRefused) {
  double chord = 0.5, edge = 2;
  int on = 1, limit = 7;
  EXPECT_EQ(vdamesh_set_option(engine, kOptChordTol, &chord), 1);
  EXPECT_EQ(vdamesh_set_option(engine, kOptEdgeLengthTol, &edge), 1);
  EXPECT_EQ(vdamesh_set_option(engine, kOptSubdivisionLimit, &limit), 1);
  EXPECT_EQ(vdamesh_set_option(engine, kOptSecondOutput, &on), 1);
  EXPECT_EQ(vdamesh_set_option(engine, kOptOutputData, &limit), 1);
  const uint8_t flags_before = engine->flags;
  for (int code : {0, 1, 7, 12, 99}) EXPECT_EQ(vdamesh_set_option(engine, code, &chord), 0) << code;
  EXPECT_EQ(vdamesh_set_output_callback(engine, 6, nullptr), 0);
  EXPECT_EQ(engine->options.chord_tol, 0.5);
  EXPECT_EQ(engine->options.edge_length_tol, 2);
  EXPECT_EQ(engine->options.subdivision_limit, 7);
  EXPECT_EQ(engine->flags, flags_before);
  EXPECT_EQ(engine->flags, kEngineSecondOutput);
  EXPECT_EQ(engine->output_data, &limit);
  // A surface copies the engine's block and keeps options of its own.
  const int32_t id = add_plane(1, 1);
  EXPECT_EQ(engine->surfaces[0].options.chord_tol, 0.5);
  double own = 0.1;
  EXPECT_EQ(vdamesh_set_surface_option(engine, id, kOptChordTol, &own), 1);
  EXPECT_EQ(vdamesh_set_surface_option(engine, id, kOptSecondOutput, &on), 0);
  EXPECT_EQ(engine->surfaces[0].options.chord_tol, 0.1);
  EXPECT_EQ(engine->options.chord_tol, 0.5);
}

TEST_F(EngineTest, LoopsOfTheAddModes) {
  const int32_t id = add_plane(2, 1);
  const int32_t rect = vdamesh_add_loop(engine, id, kLoopRectangle, 0, nullptr);
  ASSERT_GT(rect, 0);
  EXPECT_TRUE(loop(rect)->flags & trimk::kLoopSimplified);
  EXPECT_EQ(points_of(rect).size(), 4u);
  const std::vector<TrimUV> outside = {{-1, 0.5}, {3, 0.5}, {3, 2}, {-1, 0.5}};
  const int32_t clamped = vdamesh_add_loop(engine, id, kLoopPoints, 4, outside.data());
  ASSERT_GT(clamped, 0);
  const std::vector<TrimUV> p = points_of(clamped);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].u, 0);
  EXPECT_EQ(p[1].u, 2);
  EXPECT_EQ(p[2].v, 1);
  EXPECT_EQ(vdamesh_add_loop(engine, id, kLoopCountOnly, 4, nullptr), 0);
  EXPECT_EQ(vdamesh_add_loop(engine, 9, kLoopRectangle, 0, nullptr), 0);
}

TEST_F(EngineTest, SurfaceWithoutLoopsSucceedsWithoutTriangles) {
  set_tolerances(0.01, -1);
  const int32_t id = add_plane(1, 1);
  EXPECT_EQ(vdamesh_triangulate_surface(engine, id, 1), 1);
  EXPECT_EQ(*static_cast<size_t*>(vdamesh_surface_data(engine, id, kDataTriangleCount)), 0u);
  EXPECT_EQ(vdamesh_surface_data(engine, id, kDataTriangles), nullptr);
}

TEST_F(EngineTest, OutputModeIsThatOfTheRun) {
  set_tolerances(0.01, -1);
  const int32_t id = add_plane(1, 1);
  int on = 1, off = 0;
  vdamesh_set_option(engine, kOptStreaming, &on);
  ASSERT_EQ(vdamesh_triangulate_surface(engine, id, 1), 1);
  EXPECT_EQ(engine->run.output_mode, kEngineStreaming | kEngineStreamVariant);
  vdamesh_set_option(engine, kOptStreaming, &off);
  ASSERT_EQ(vdamesh_triangulate_surface(engine, id, 1), 1);
  EXPECT_EQ(engine->run.output_mode, 0);
}

TEST_F(EngineTest, ReleasedSurfaceFails) {
  set_tolerances(0.01, -1);
  const int32_t id = add_plane(1, 1);
  add_rect(id, 0, 0, 1, 1);
  EXPECT_EQ(vdamesh_surface_data(engine, id, kDataReleased), nullptr);
  EXPECT_NE(vdamesh_surface_data(engine, id, kDataDefinition), nullptr);
  vdamesh_release_surface(engine, id);
  vdamesh_release_surface(engine, id);
  EXPECT_NE(vdamesh_surface_data(engine, id, kDataReleased), nullptr);
  EXPECT_EQ(vdamesh_surface_data(engine, id, kDataDefinition), nullptr);
  EXPECT_EQ(vdamesh_triangulate_surface(engine, id, 1), 0);
  EXPECT_EQ(vdamesh_triangulate_all(engine), 0);
  // The id stays taken.
  EXPECT_EQ(add_plane(1, 1), 2);
}

TEST_F(EngineTest, FreeingTrianglesEmptiesTheRecord) {
  set_tolerances(0.01, -1);
  // The second array is left to vdamesh_free (the leak check sees it).
  int on = 1;
  vdamesh_set_option(engine, kOptSecondOutput, &on);
  const int32_t id = add_plane(2, 2);
  add_rect(id, 0, 0, 2, 2);
  add_rect(id, 0.6, 0.6, 1.4, 1.4, true);
  EXPECT_EQ(vdamesh_prepare_loops(engine), 0);
  ASSERT_EQ(vdamesh_triangulate_surface(engine, id, 1), 1);
  ASSERT_NE(vdamesh_surface_data(engine, id, kDataTriangles), nullptr);
  EXPECT_NE(vdamesh_surface_data(engine, id, kDataSecond), nullptr);
  vdamesh_free_triangles(engine, id);
  vdamesh_free_triangles(engine, 9);
  EXPECT_EQ(vdamesh_surface_data(engine, id, kDataTriangles), nullptr);
  EXPECT_EQ(*static_cast<size_t*>(vdamesh_surface_data(engine, id, kDataTriangleCount)), 0u);
}

TEST_F(EngineTest, HoledPlaneAcrossFourPatchesIsCoveredOnce) {
  set_tolerances(0.01, -1);
  const int32_t id = add_plane(2, 2);
  const int32_t outer = add_rect(id, 0, 0, 2, 2);
  const int32_t hole = add_rect(id, 0.6, 0.6, 1.4, 1.4, true);
  EXPECT_EQ(vdamesh_prepare_loops(engine), 0);
  // Each loop split where it crosses the knot lines u = 1 and v = 1.
  EXPECT_EQ(points_of(outer).size(), 8u);
  EXPECT_EQ(points_of(hole).size(), 8u);
  ASSERT_EQ(vdamesh_triangulate_all(engine), 1);
  EXPECT_EQ(log, "");
  EXPECT_GT(engine->surfaces[0].triangles.count, 0u);
  EXPECT_NEAR(triangle_area(id) + seam_area(id), 4 - 0.8 * 0.8, 1e-9);
  // The loops are back in the surface's (u, v).
  for (const TrimUV& p : points_of(hole)) {
    EXPECT_GE(p.u, 0.6);
    EXPECT_LE(p.u, 1.4);
  }
}

TEST_F(EngineTest, CurvedSurfaceWithinTheChordTolerance) {
  set_tolerances(0.01, -1);
  const int32_t id = add_surface(2, 1, vdm_engine_test::bump_points(0.5));
  vdamesh_add_loop(engine, id, kLoopRectangle, 0, nullptr);
  EXPECT_EQ(vdamesh_prepare_loops(engine), 0);
  ASSERT_EQ(vdamesh_triangulate_surface(engine, id, 1), 1);
  // Every triangle's centre lies within the tolerance of the surface
  // point of its (u, v) centre (the plane's x, y are u, v).
  const VdameshSurface& s = engine->surfaces[0];
  ASSERT_GT(s.triangles.count, 8u);
  double worst = 0;
  for (size_t i = 0; i < s.triangles.count; ++i) {
    const double* p = s.triangles.items[i].p;
    const double c[3] = {(p[0] + p[3] + p[6]) / 3, (p[1] + p[4] + p[7]) / 3, (p[2] + p[5] + p[8]) / 3};
    double q[3];
    ASSERT_EQ(kernel_evaluator(engine, id, 1, c[0], c[1], q), 1);
    worst = std::max(worst, std::fabs(q[2] - c[2]));
  }
  EXPECT_LT(worst, 0.02);
}

}  // namespace triangulate_vdamesh_vdamesh_engine_test

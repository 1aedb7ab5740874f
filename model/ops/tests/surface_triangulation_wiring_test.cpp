// The start-up puts the trim-loop preparation and the planar loop
// triangulator under the surface triangulation.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/core_state.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tri_engine.h"
#include "core/tests/record_fixture.h"
#include "model/ops/model_init.h"
#include "surfaces/patch_triangulation.h"
#include "triangulate/vdamesh/vdamesh_engine.h"

namespace model_ops_surface_triangulation_wiring_test {

namespace {

std::vector<PatchLoops> g_given;

int keeping_engine(const std::vector<double>&, int, int, const PatchLoops* loops, double, double, bool,
                   PatchTriangles*) {
  g_given.push_back(loops ? *loops : PatchLoops{});
  return 1;
}

double signed_area(const std::vector<std::array<double, 2>>& l) {
  double s = 0;
  for (std::size_t i = 0; i + 1 < l.size(); ++i) s += l[i][0] * l[i + 1][1] - l[i + 1][0] * l[i][1];
  return s / 2;
}

}  // namespace

TEST(SurfaceTriangulationWiring, PolygonsAndTrimLoopsReachTheirServices) {
  model_init();
  // A square in the plane z = 1: two facets.
  const Words square = point_list(POLYG3, PDATA, 12, {0, 0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1});
  const std::vector<int32_t> set = triangulate_polygon_to_facets(square.data());
  ASSERT_FALSE(set.empty());
  EXPECT_EQ(rec_subtype(set.data()), POLYHD);
  EXPECT_EQ(rec_datalen(set.data()), 2 * (get_header_length_for_subtype(FACE) + 9));

  // Two clockwise outer loops on a Bezier surface of 1 x 2 patches: the
  // preparation turns them counter-clockwise, one engine call each.
  std::vector<Words> rows;
  for (int r = 0; r < 4; ++r) {
    std::vector<float> xs;
    for (int c = 0; c < 8; ++c) xs.insert(xs.end(), {float(c), float(r), 0});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  const Words surface = node_list(SURFACE, 99, rows);
  auto cw = [](float x) { return point_list(POLYG2, PDATA, 12, {x, 0.1f, x, 0.9f, x + 0.8f, 0.9f, x + 0.8f, 0.1f}); };
  const Words trims = node_list(INTERSET2, 99, {cw(0.1f), cw(1.1f)});
  set_patch_triangulation_engine(keeping_engine);
  PatchTriangles t;
  triangulation(surface.data(), trims.data(), 0.5f, 50, false, &t);
  set_patch_triangulation_engine(nullptr);
  ASSERT_EQ(g_given.size(), 2u);
  for (const PatchLoops& l : g_given) {
    ASSERT_EQ(l.loops.size(), 1u);
    EXPECT_GT(signed_area(l.loops[0]), 0);
  }
  core_state_reset();
}

TEST(SurfaceTriangulationWiring, TheCoresEngineTableReachesTheFirstEngine) {
  model_init();
  vdm::VdameshEngine* engine = vdm::vdamesh_new();
  ASSERT_NE(engine, nullptr);
  auto* e = reinterpret_cast<TriEngine*>(engine);
  EXPECT_EQ(tri_engine_inner_context(e), reinterpret_cast<TriContext*>(vdm::vdamesh_kernel(engine)));
  const double chord = 0.25;
  EXPECT_EQ(tri_engine_set_option(e, 2, &chord), 1);
  EXPECT_EQ(engine->options.chord_tol, 0.25);
  vdm::vdamesh_free(engine);
  tri_engine_table_reset();
  core_state_reset();
}

}  // namespace model_ops_surface_triangulation_wiring_test

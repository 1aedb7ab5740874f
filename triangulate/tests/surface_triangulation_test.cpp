#include "triangulate/surface_triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/surface_bridge.h"
#include "core/tests/record_fixture.h"
#include "core/tri_engine.h"
#include "formats/trim_loops.h"
#include "triangulate/tests/driver_fixture.h"
#include "triangulate/trim_loading.h"
#include "triangulate/trimkernel/trim_context.h"
#include "triangulate/vdamesh/vdamesh_engine.h"

namespace triangulate_surface_triangulation_test {

namespace {

using namespace driver_fixture;

// The engine loaded with the group, N buffers opened and an error buffer.
class DriverTest : public ::testing::Test {
 protected:
  vdm::VdameshEngine* engine = nullptr;
  std::vector<RecordBuffer> buffers;
  RecordBuffer errors;
  int n = 0;

  void SetUp() override {
    triangulation_engine_install();
    core_hooks().prepare_trim_group = [](const int32_t* s, const int32_t* g, std::vector<int32_t>* out) {
      *out = prepare_trim_group(s, g);
      return 1;
    };
    engine = vdm::vdamesh_new();
    ASSERT_NE(engine, nullptr);
  }
  void TearDown() override {
    for (RecordBuffer& b : buffers) free_record_buffer(&b);
    free_record_buffer(&errors);
    vdm::vdamesh_free(engine);
    tri_engine_table_reset();
    core_hooks_reset();
  }
  void load(const Words& group, double chord) {
    const double params[4] = {0.01, 0, chord, -1};
    n = add_surfaces_to_triangulation(group.data(), params, reinterpret_cast<TriEngine*>(engine));
    ASSERT_GT(n, 0);
    buffers.resize(static_cast<std::size_t>(n));
    for (RecordBuffer& b : buffers) ASSERT_EQ(open_surface_result_buffer(&b), 1);
  }
};

// The closed loops of the edges used once (corners matched to a micron),
// or -1 when an edge is used more than twice or a border corner does not
// join exactly two border edges.
int border_loops(const std::vector<Triangle>& tris) {
  std::map<std::pair<long long, long long>, int> edges;
  std::map<std::pair<long long, long long>, long long> ids;
  for (const Triangle& t : tris) {
    long long v[3];
    for (int c = 0; c < 3; ++c) {
      const auto key = std::make_pair(std::llround(t.p[3 * c] * 1e6), std::llround(t.p[3 * c + 1] * 1e6));
      v[c] = ids.emplace(key, static_cast<long long>(ids.size())).first->second;
    }
    for (int c = 0; c < 3; ++c) ++edges[std::minmax(v[c], v[(c + 1) % 3])];
  }
  std::map<long long, std::vector<long long>> links;
  for (const auto& [e, uses] : edges) {
    if (uses > 2) return -1;
    if (uses != 1) continue;
    links[e.first].push_back(e.second);
    links[e.second].push_back(e.first);
  }
  std::set<long long> seen;
  int loops = 0;
  for (const auto& [start, next] : links) {
    if (next.size() != 2) return -1;
    if (!seen.insert(start).second) continue;
    ++loops;
    std::vector<long long> stack = {start};
    while (!stack.empty()) {
      const long long v = stack.back();
      stack.pop_back();
      for (long long w : links[v])
        if (seen.insert(w).second) stack.push_back(w);
    }
  }
  return loops;
}

TEST_F(DriverTest, APlaneWithAHoleBecomesAManifoldWithTwoBorderLoopsAndItsArea) {
  std::vector<float> hole;
  load(plane_with_hole(&hole), 0.01);
  const TriangulationProgress quiet;
  ASSERT_EQ(triangulation_verify_stage(engine, &errors, quiet), 1);
  ASSERT_EQ(create_surface_triangulation(engine, buffers.data(), n, quiet), 0);
  const std::vector<Triangle> tris = faces_of(buffers[0]);
  ASSERT_FALSE(tris.empty());
  // The area wanted: the square less the k-gon through the float corners.
  const double want = 100 - std::fabs(twice_polygon_area(hole)) / 2;
  double area = 0;
  int degenerate = 0;
  for (const Triangle& t : tris) {
    const double e[2] = {double{t.p[3]} - t.p[0], double{t.p[4]} - t.p[1]};
    const double f[2] = {double{t.p[6]} - t.p[0], double{t.p[7]} - t.p[1]};
    const double a = (e[0] * f[1] - e[1] * f[0]) / 2;
    if (!(std::fabs(a) > 1e-12)) ++degenerate;
    area += std::fabs(a);
  }
  EXPECT_EQ(degenerate, 0);
  EXPECT_NEAR(area, want, 1e-9 * want);
  // Edges used once form two closed loops; none is used more than twice.
  EXPECT_EQ(border_loops(tris), 2);
}

// Twice the signed xy areas of the triangles facing up and facing down.
std::pair<double, double> facing_areas(const std::vector<Triangle>& tris) {
  double up = 0, down = 0;
  for (const Triangle& t : tris) {
    const double a = (double{t.p[3]} - t.p[0]) * (double{t.p[7]} - t.p[1]) -
                     (double{t.p[4]} - t.p[1]) * (double{t.p[6]} - t.p[0]);
    (a > 0 ? up : down) += std::fabs(a);
  }
  return {up, down};
}

// The triangles along the trim loops turn the same way as those inside the
// cells, and as an untrimmed plane's, whichever way the loops were given:
// a flat face has one facing.
TEST_F(DriverTest, TrimmedAndUntrimmedFacesHaveOneFacing) {
  const std::vector<float> square = {1, 1, 9, 1, 9, 9, 1, 9};
  const std::vector<float> hole = polygon(16, 5, 2);
  std::vector<float> square_cw, hole_cw;
  for (std::size_t i = square.size(); i >= 2; i -= 2) square_cw.insert(square_cw.end(), {square[i - 2], square[i - 1]});
  for (std::size_t i = hole.size(); i >= 2; i -= 2) hole_cw.insert(hole_cw.end(), {hole[i - 2], hole[i - 1]});
  // An untrimmed plane, a ring and the ring with its loops given the other way.
  const Words all = group_of({flat_patches(10, 20), flat_patches(10), trim_group({square, hole}),
                              flat_patches(10, 40), trim_group({hole_cw, square_cw})});
  load(all, 0.01);
  ASSERT_EQ(n, 3);
  const TriangulationProgress quiet;
  ASSERT_EQ(triangulation_verify_stage(engine, &errors, quiet), 1);
  ASSERT_EQ(create_surface_triangulation(engine, buffers.data(), n, quiet), 0);
  int up_faces = 0, down_faces = 0;
  for (int i = 0; i < n; ++i) {
    const auto [up, down] = facing_areas(faces_of(buffers[static_cast<std::size_t>(i)]));
    ASSERT_GT(up + down, 0) << i;
    EXPECT_TRUE(up == 0 || down == 0) << i << " up " << up << " down " << down;
    (up > 0 ? up_faces : down_faces)++;
  }
  EXPECT_TRUE(up_faces == 0 || down_faces == 0);
}

// A loop with many points along straight stretches (as sampled glyph
// outlines have) leaves no triangle without area along them, and the face
// keeps its area.
TEST_F(DriverTest, StraightLoopStretchesLeaveNoTriangleWithoutArea) {
  // A triangle with slanted sides, 13 points a side.
  std::vector<float> square;
  const int steps = 13;
  const float corners[3][2] = {{1.1f, 1.3f}, {8.7f, 2.9f}, {3.3f, 8.9f}};
  for (int side = 0; side < 3; ++side)
    for (int i = 0; i < steps; ++i) {
      const float t = static_cast<float>(i) / steps;
      const float* a = corners[side];
      const float* b = corners[(side + 1) % 3];
      square.insert(square.end(), {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
    }
  load(group_of({flat_patches(10), trim_group({square})}), 0.01);
  const TriangulationProgress quiet;
  ASSERT_EQ(triangulation_verify_stage(engine, &errors, quiet), 1);
  ASSERT_EQ(create_surface_triangulation(engine, buffers.data(), n, quiet), 0);
  double area = 0;
  int flat = 0;
  for (const Triangle& t : faces_of(buffers[0])) {
    const double a = ((double{t.p[3]} - t.p[0]) * (double{t.p[7]} - t.p[1]) -
                      (double{t.p[4]} - t.p[1]) * (double{t.p[6]} - t.p[0])) / 2;
    if (std::fabs(a) < 1e-6) ++flat;
    area += std::fabs(a);
  }
  EXPECT_EQ(flat, 0);
  EXPECT_NEAR(area, std::fabs(twice_polygon_area(square)) / 2, 1e-4);
  EXPECT_EQ(border_loops(faces_of(buffers[0])), 1);
}

// Stops at the first percentage step above 0.
int stop_at_first_surface(void*, int percent) { return percent > 0 ? 0 : 1; }

TEST_F(DriverTest, StopInTheCreationStageEndsBeforeThatSurfacesTriangles) {
  const Words square = flat_patches(1);
  load(group_of({square, square}), 0.01);
  TriangulationProgress stop;
  stop.step = &stop_at_first_surface;
  ASSERT_EQ(triangulation_verify_stage(engine, &errors, TriangulationProgress{}), 1);
  EXPECT_EQ(create_surface_triangulation(engine, buffers.data(), n, stop), -2);
  for (const RecordBuffer& b : buffers) EXPECT_TRUE(faces_of(b).empty());
}

TEST_F(DriverTest, StopInTheVerificationFailsIt) {
  load(group_of({flat_patches(1)}), 0.01);
  TriangulationProgress stop;
  stop.step = [](void*, int) { return 0; };
  EXPECT_EQ(triangulation_verify_stage(engine, &errors, stop), 0);
  EXPECT_EQ(errors.root, nullptr);
}

TEST_F(DriverTest, SurfacesApartAreEachTriangulatedIntoTheirOwnBuffer) {
  // Two squares far apart (each its own group), both whole.
  load(group_of({flat_patches(1), flat_patches(1, 5)}), 0.01);
  const TriangulationProgress quiet;
  ASSERT_EQ(triangulation_verify_stage(engine, &errors, quiet), 1);
  ASSERT_EQ(create_surface_triangulation(engine, buffers.data(), n, quiet), 0);
  ASSERT_EQ(n, 2);
  for (const RecordBuffer& b : buffers) {
    EXPECT_EQ(faces_of(b).size(), 2u);
    // The registration of the current list is gone.
    EXPECT_EQ(b.current, nullptr);
  }
  // Each square's border is one closed gap polygon.
  int polygons = 0;
  rec_for_each_child(errors.root, [&](const int32_t* p) {
    polygons += rec_listtype(p) == POLYG3;
    return true;
  });
  EXPECT_EQ(polygons, 2);
}

TEST(GapPolyline, EndsThatAgreeCloseThePolygonOnePointShorter) {
  trimk::TrimXYZPoint pts[4];
  const double xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.0005, 0, 0}};
  trimk::TrimXYZPoint* list[4];
  for (int k = 0; k < 4; ++k) {
    pts[k].pos = {xyz[k][0], xyz[k][1], xyz[k][2]};
    list[k] = &pts[k];
  }
  struct Case {
    int count;
    int32_t listtype;
    int points;
  };
  // All four: the last agrees with the first; three: open.
  for (const Case c : {Case{4, POLYG3, 3}, Case{3, POLYL3, 3}}) {
    RecordBuffer b;
    ASSERT_NE(buffer_append_new_record(&b, NODE, INTERSET3, nullptr), nullptr);
    trimk::TrimGapRun run;
    run.points = list;
    run.count = c.count;
    ASSERT_EQ(append_gap_polyline(&b, run), 1);
    const int32_t* rec = b.root + rec_headlen(b.root);
    EXPECT_EQ(rec_listtype(rec), c.listtype);
    EXPECT_EQ(rec_subtype(rec), PDATA);
    EXPECT_EQ(get_point3d_count(rec), c.points);
    EXPECT_EQ(rec_datalen(b.root), rec_totlen(rec));
    free_record_buffer(&b);
  }
}

TEST(GapPolyline, TheListFollowsTheBuffersCurrentListWithoutJoiningIt) {
  RecordBuffer b;
  ASSERT_EQ(open_surface_result_buffer(&b), 1);
  trimk::TrimContext* kernel = trimk::trim_context_new();
  ASSERT_NE(kernel, nullptr);
  // No loop, no run: an empty INTERSET3 list behind the POLYHD list.
  ASSERT_EQ(output_gap_polylines(kernel, &b), 1);
  const std::vector<int32_t*> kids = child_records(b.root);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(rec_subtype(kids[0]), POLYHD);
  EXPECT_EQ(rec_datalen(kids[0]), 0);
  EXPECT_EQ(rec_subtype(kids[1]), INTERSET3);
  EXPECT_EQ(b.current, kids[0]);
  trimk::trim_context_free(kernel);
  free_record_buffer(&b);
}

TEST(SurfaceResults, EveryListThatHoldsTrianglesReachesTheTarget) {
  RecordBuffer a, b, target;
  const double p[3] = {0, 0, 0}, q[3] = {1, 0, 0}, r[3] = {0, 1, 0};
  ASSERT_EQ(open_surface_result_buffer(&a), 1);
  ASSERT_EQ(open_surface_result_buffer(&b), 1);
  ASSERT_EQ(append_face_triangle(&a, p, q, r), 1);
  // A second list in a: both lists count their FACE records.
  release_buffer_pointer(&a, &a.current);
  ASSERT_NE(buffer_append_new_record(&a, NODE, POLYHD, &a.current), nullptr);
  ASSERT_EQ(append_face_triangle(&a, p, r, q), 1);
  ASSERT_EQ(append_face_triangle(&a, q, r, p), 1);
  ASSERT_EQ(buffer_append_new_record(&target, NODE, GROUP, nullptr), target.root);
  RecordBuffer both[2] = {a, b};
  // b's list is empty and is left out.
  EXPECT_EQ(append_surface_results(&target, both, 2), 2);
  EXPECT_EQ(faces_of(target).size(), 3u);
  const std::vector<Triangle> t = faces_of(target);
  EXPECT_EQ(t[1].p[3], 0.0f);
  EXPECT_EQ(t[1].p[4], 1.0f);
  free_record_buffer(&a);
  free_record_buffer(&b);
  free_record_buffer(&target);
}

TEST(ShellProgress, AStopAtThePollIsLatchedAndANewTitleClearsIt) {
  ShellServices services = shell_services_headless();
  static int answer = 1;
  services.progress_poll = [] { return answer; };
  shell_services_install(services);
  const TriangulationProgress p = shell_triangulation_progress();
  p.title(p.data, "t");
  EXPECT_EQ(p.step(p.data, 10), 1);
  answer = 0;
  EXPECT_EQ(p.step(p.data, 20), 0);
  EXPECT_EQ(progress_stop_flag, 1);
  answer = 1;
  EXPECT_EQ(p.step(p.data, 30), 0);
  p.title(p.data, "t");
  EXPECT_EQ(progress_stop_flag, 0);
  EXPECT_EQ(p.step(p.data, 40), 1);
  p.close(p.data);
  shell_services_reset();
}

}  // namespace

}  // namespace triangulate_surface_triangulation_test

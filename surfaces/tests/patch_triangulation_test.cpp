#include "surfaces/patch_triangulation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core_state.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "surfaces/surface_services.h"

namespace surfaces_patch_triangulation_test {

namespace {

// A recording engine: keeps what it was given, answers 2 triangles a call,
// or fails on the call numbered fail_at.
struct Recorded {
  int calls = 0;
  int fail_at = 0;
  int cut_short = 0;  // cells a call reports left with holes
  std::vector<PatchLoops> loops;
  std::vector<double> tolerances;
  int patch_rows = 0, patch_cols = 0;
};
Recorded g_rec;

int recording_engine(const std::vector<double>& points, int pr, int pc, const PatchLoops* loops,
                     double tol, double, bool normals, PatchTriangles* out) {
  ++g_rec.calls;
  g_rec.patch_rows = pr, g_rec.patch_cols = pc;
  g_rec.loops.push_back(loops ? *loops : PatchLoops{});
  g_rec.tolerances.push_back(tol);
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 9; ++k) {
      out->corners.push_back(points[static_cast<std::size_t>(k)] + g_rec.calls);
      if (normals) out->normals.push_back(k % 3 == 2 ? 1 : 0);
    }
  out->cells_cut_short += g_rec.cut_short;
  return g_rec.calls == g_rec.fail_at ? 0 : 1;
}

class PatchTriangulation : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = Recorded{};
    set_patch_triangulation_engine(recording_engine);
  }
  void TearDown() override {
    set_patch_triangulation_engine(nullptr);
    core_state_reset();
  }
};

Words patch(int32_t subtype = SURFACE) {
  std::vector<Words> rows;
  for (int i = 0; i < 4; ++i) {
    std::vector<float> xs;
    for (int j = 0; j < 8; ++j) xs.insert(xs.end(), {float(j), float(i), 0});
    rows.push_back(point_list(BEZ_CTRL3, CONTROL, 12, xs));
  }
  return node_list(subtype, 99, rows);
}

Words square(float x0, float y0, float s) {
  return point_list(POLYG2, PDATA, 12, {x0, y0, x0 + s, y0, x0 + s, y0 + s, x0, y0 + s});
}

}  // namespace

TEST_F(PatchTriangulation, LoopListsHoldClosedLoops) {
  const Words trims = node_list(INTERSET2, 99, {square(0.1f, 0.1f, 0.5f),
                                                 point_list(POLYL2, PDATA, 12, {0, 0, 1, 1}),
                                                 point_list(POLYG2, PDATA, 12, {0, 0, 1, 1})});
  const PatchLoops l = patch_loops_of_trim_group(trims.data());
  ASSERT_EQ(l.loops.size(), 1u);  // open polylines and short loops are left out
  ASSERT_EQ(l.loops[0].size(), 5u);  // k points and the first again
  EXPECT_EQ(l.loops[0].front(), l.loops[0].back());
  EXPECT_FLOAT_EQ(static_cast<float>(l.loops[0][1][0]), 0.6f);  // column first
}

TEST_F(PatchTriangulation, UntrimmedAndBlendSurfaces) {
  PatchTriangles t;
  TriangulationResult r = triangulation(patch().data(), nullptr, 0.5f, 50, false, &t);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.triangles, 2);
  EXPECT_EQ(g_rec.patch_rows, 1);
  EXPECT_EQ(g_rec.patch_cols, 2);
  EXPECT_TRUE(g_rec.loops[0].loops.empty());
  r = triangulation(patch(BLEND).data(), nullptr, 0.5f, 50, false, &t);
  EXPECT_DOUBLE_EQ(g_rec.tolerances.back(), 0.1);
}

TEST_F(PatchTriangulation, FailedCallKeepsEarlierTrianglesAndSaysSo) {
  // Two outer loops, the first with a hole: two regions, two calls.
  const Words trims = node_list(INTERSET2, 99, {square(0.1f, 0.1f, 0.8f), square(1.1f, 0.1f, 0.8f),
                                                 square(0.3f, 0.3f, 0.2f)});
  PatchTriangles t;
  g_rec.fail_at = 2;
  const TriangulationResult r = triangulation(patch().data(), trims.data(), 0.5f, 50, false, &t);
  EXPECT_EQ(g_rec.calls, 2);
  ASSERT_EQ(g_rec.loops.size(), 2u);
  EXPECT_EQ(g_rec.loops[0].loops.size(), 2u);  // outer and its hole
  EXPECT_EQ(g_rec.loops[1].loops.size(), 1u);
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.triangles, 2);  // the first call's
  EXPECT_EQ(t.count(), 2);

  // No engine: not available, failure and no triangles.
  set_patch_triangulation_engine(nullptr);
  const TriangulationResult none = triangulation(patch().data(), nullptr, 0.5f, 50, false, &t);
  EXPECT_TRUE(none.failed);
  EXPECT_EQ(none.triangles, 0);
}

// Cells an engine call left with holes are summed over the regions: the
// result succeeds with its triangles but says so.
TEST_F(PatchTriangulation, CutShortCellsReachTheResult) {
  const Words trims = node_list(INTERSET2, 99, {square(0.1f, 0.1f, 0.8f), square(1.1f, 0.1f, 0.8f)});
  PatchTriangles t;
  g_rec.cut_short = 3;
  const TriangulationResult r = triangulation(patch().data(), trims.data(), 0.5f, 50, false, &t);
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(r.triangles, 4);
  EXPECT_EQ(r.cells_cut_short, 6);
  g_rec.cut_short = 0;
  EXPECT_EQ(triangulation(patch().data(), nullptr, 0.5f, 50, false, &t).cells_cut_short, 0);
}

TEST_F(PatchTriangulation, FacetSetsOfTriangles) {
  PatchTriangles t;
  triangulation(patch().data(), nullptr, 0.5f, 50, true, &t);
  for (int extended : {0, 1}) {
    extended_face_headers = extended;
    const int h = extended ? 17 : 7;
    const std::vector<int32_t> set = facet_set_of_triangles(t, false);
    EXPECT_EQ(rec_listtype(set.data()), NODE);
    EXPECT_EQ(rec_subtype(set.data()), POLYHD);
    EXPECT_EQ(rec_datalen(set.data()), extended ? 52 : 32);
    const int32_t* f = set.data() + rec_headlen(set.data());
    EXPECT_EQ(rec_headlen(f), h);
    EXPECT_EQ(rec_listtype(f), POLYG3);
    EXPECT_EQ(rec_subtype(f), FACE);
    const std::vector<int32_t> normals = facet_set_of_triangles(t, true);
    EXPECT_EQ(rec_datalen(normals.data()), rec_datalen(set.data()));
    EXPECT_EQ(word_float(normals[static_cast<std::size_t>(rec_headlen(normals.data()) + h + 2)]), 1.0f);
  }
  extended_face_headers = 0;

  // Into a record buffer's root list.
  RecordBuffer buf;
  ASSERT_NE(buffer_append_new_record(&buf, NODE, ROOT, nullptr), nullptr);
  ASSERT_EQ(triangulate_surface_to_facets(patch().data(), nullptr, 0.5, 50, &buf), 1);
  const int32_t* set = buf.root + rec_headlen(buf.root);
  EXPECT_EQ(rec_subtype(set), POLYHD);
  EXPECT_EQ(rec_datalen(set), 32);
  set_patch_triangulation_engine(nullptr);
  EXPECT_EQ(triangulate_surface_to_facets(patch().data(), nullptr, 0.5, 50, &buf), 0);
  free_record_buffer(&buf);
}

namespace {

// A planar triangulator that keeps its loop list and fans the loop's points.
std::vector<int32_t> g_planar_words;
bool g_planar_fails = false;

double word_double(const int32_t* w) {
  double v;
  std::memcpy(&v, w, sizeof v);
  return v;
}

int fan_triangulator(const int32_t* words, std::size_t count, int* tri_count, std::vector<double>* out) {
  g_planar_words.assign(words, words + count);
  const int k = words[2] - 1;  // the closing repeat is no corner
  out->clear();
  for (int t = 1; t + 1 < k; ++t)
    for (int corner : {0, t, t + 1})
      for (int c = 0; c < 3; ++c) out->push_back(word_double(words + 4 + 6 * corner + 2 * c));
  *tri_count = k - 2;
  return g_planar_fails ? 0 : 1;
}

std::vector<PatchLoops> two_fixed_regions(const int32_t*, const int32_t*) {
  PatchLoops a, b;
  a.loops.push_back({{0, 0}, {1, 0}, {1, 1}, {0, 0}});
  b.loops.push_back({{1, 0}, {2, 0}, {2, 1}, {1, 0}});
  return {a, b};
}

}  // namespace

TEST_F(PatchTriangulation, ClosedPolygonGoesToThePlanarTriangulator) {
  set_planar_loop_triangulator(fan_triangulator);
  const Words quad = point_list(POLYG3, PDATA, 12, {0, 0, 1, 2, 0, 1, 2, 2, 1, 0, 2, 1});
  PatchTriangles t;
  ASSERT_NE(triangulate_closed_polygon_3d(quad.data(), &t), 0);
  // One loop of 4 points and the first again, counts in 8-byte slots.
  ASSERT_EQ(g_planar_words.size(), 4u + 6 * 5);
  EXPECT_EQ(g_planar_words[0], 1);
  EXPECT_EQ(g_planar_words[2], 5);
  EXPECT_EQ(word_double(g_planar_words.data() + 4 + 6 * 4), 0.0);
  EXPECT_EQ(word_double(g_planar_words.data() + 4 + 6 * 4 + 4), 1.0);
  EXPECT_EQ(t.count(), 2);
  for (int extended : {0, 1}) {
    extended_face_headers = extended;
    const std::vector<int32_t> set = triangulate_polygon_to_facets(quad.data());
    EXPECT_EQ(rec_subtype(set.data()), POLYHD);
    EXPECT_EQ(rec_datalen(set.data()), extended ? 52 : 32);
  }
  extended_face_headers = 0;

  // Other listtypes, a failing triangulator and none at all: nothing.
  const Words open = point_list(POLYL3, PDATA, 12, {0, 0, 1, 2, 0, 1, 2, 2, 1});
  EXPECT_EQ(triangulate_closed_polygon_3d(open.data(), &t), 0);
  const Words two = point_list(POLYG3, PDATA, 12, {0, 0, 1, 2, 0, 1});
  EXPECT_EQ(triangulate_closed_polygon_3d(two.data(), &t), 0);
  g_planar_fails = true;
  EXPECT_EQ(triangulate_closed_polygon_3d(quad.data(), &t), 0);
  EXPECT_EQ(t.count(), 0);
  EXPECT_TRUE(triangulate_polygon_to_facets(quad.data()).empty());
  g_planar_fails = false;
  set_planar_loop_triangulator(nullptr);
  EXPECT_EQ(triangulate_closed_polygon_3d(quad.data(), &t), 0);
}

TEST_F(PatchTriangulation, InstalledPreparerGivesTheRegions) {
  set_trim_region_preparer(two_fixed_regions);
  const Words trims = node_list(INTERSET2, 99, {square(0.1f, 0.1f, 0.5f)});
  PatchTriangles t;
  const TriangulationResult r = triangulation(patch().data(), trims.data(), 0.5f, 50, false, &t);
  set_trim_region_preparer(nullptr);
  EXPECT_EQ(g_rec.calls, 2);
  ASSERT_EQ(g_rec.loops.size(), 2u);
  EXPECT_EQ(g_rec.loops[1].loops[0][1][0], 2.0);
  EXPECT_EQ(r.triangles, 4);
  EXPECT_FALSE(r.failed);
}

}  // namespace surfaces_patch_triangulation_test

#include "mesh/slit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/cap.h"
#include "mesh/sections.h"
#include "mesh/tests/mesh_test_util.h"

namespace mesh_slit_test {

namespace {

// Summed area of the triangles seen along z.
double area_along_z(const TriCell* list, int* count = nullptr) {
  double sum = 0.0;
  int n = 0;
  for (const TriCell* c = list; c; c = c->next, ++n) {
    const TopoTriangle* t = c->tri->topo;
    const float* a = vertex_point(t->v[0]);
    const float* b = vertex_point(t->v[1]);
    const float* d = vertex_point(t->v[2]);
    sum += std::fabs((double(b[0]) - a[0]) * (double(d[1]) - a[1]) -
                     (double(d[0]) - a[0]) * (double(b[1]) - a[1])) /
           2;
  }
  if (count) *count = n;
  return sum;
}

void expect_all_closed(const PolygonNode* list) {
  for (const PolygonNode* n = list; n; n = n->next) {
    const IntersectionPolygon* p = n->polygon;
    if (p->count == 0) continue;
    EXPECT_EQ(plg_is_closed(p), 1) << "a polygon of " << p->count << " points is open";
    for (int a = 0; a < 3; ++a) EXPECT_EQ(p->points[0].pos[a], p->points[p->count - 1].pos[a]);
  }
}

class SlitTest : public PolygonListTest {};

TEST_F(SlitTest, CapsHandMadeOutlines) {
  struct Case {
    const char* what;
    std::vector<std::vector<Pt>> polygons;  // as given (open unless the last repeats the first)
    int polygons_after;
    double area;
  } cases[] = {
      {"two open halves of one loop",
       {{{0, 0, 1}, {4, 0, 1}, {4, 4, 1}}, {{4, 4, 1}, {0, 4, 1}, {0, 0, 1}}},
       1,
       16.0},
      {"halves given end to end the other way",
       {{{4, 4, 1}, {0, 4, 1}, {0, 0, 1}}, {{4, 4, 1}, {4, 0, 1}, {0, 0, 1}}},
       1,
       16.0},
      {"a repeated point",
       {{{0, 0, 1}, {4, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}, {0, 0, 1}}},
       1,
       16.0},
      {"an open loop without its closing point",
       {{{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}}},
       1,
       16.0},
      {"an outline with a hole",
       {{{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}, {0, 0, 1}},
        {{1, 1, 1}, {1, 3, 1}, {3, 3, 1}, {3, 1, 1}, {1, 1, 1}}},
       2,
       12.0},
      {"no polygons", {}, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& pts : c.polygons) polygon(pts);
    int err = 0;
    EXPECT_EQ(meshslit(&polys, &out, &err, &ctx), 1);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(plg_list_count(polys), c.polygons_after);
    EXPECT_NEAR(area_along_z(out), c.area, 1e-5);
    expect_all_closed(polys);
    trilist_free(&out, &ctx);
    plg_list_free(&polys);
  }
}

TEST_F(SlitTest, RefusedTriangulationWarnsAndStillCloses) {
  // A bow tie crosses itself: the cap is refused, the call succeeds.
  polygon({{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}});
  int err = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(meshslit(&polys, &out, &err, &ctx), 1);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, 0);
  EXPECT_EQ(text,
            "meshslit(WARNING): polygon triangulation error, possible holes in the cut plane.\n"
            "meshslit(WARNING): check the original model with meshmend.\n");
  expect_all_closed(polys);
}

TEST_F(SlitTest, CloseLeavesClosedAndEmptyPolygonsAlone) {
  IntersectionPolygon* closed = polygon({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
  IntersectionPolygon* empty = polygon({});
  IntersectionPolygon* open = polygon({{5, 5, 0}, {6, 5, 0}});
  EXPECT_EQ(meshslit_close(&polys, 0, &ctx), 1);
  EXPECT_EQ(closed->count, 4);
  EXPECT_EQ(empty->count, 0);
  ASSERT_EQ(open->count, 3);
  EXPECT_EQ(open->points[2].code, 1);
  EXPECT_EQ(open->points[2].second, nullptr);
}

// Sections of real models cut into two open halves each: the cap joins the
// halves first and fills what the whole sections bound.
TEST(SlitModels, HalvedSectionsCapLikeWholeOnes) {
  const char* data = std::getenv("RV_TEST_DATA");
  if (!data) GTEST_SKIP() << "RV_TEST_DATA not set";
  for (const char* file : {"admesh/hourglass.stl", "openscad/example010.stl"}) {
    SCOPED_TRACE(file);
    std::vector<std::array<float, 9>> facets;
    const long n = stl_read_facets(std::filesystem::path(data) / file, [&](const float* v) {
      std::array<float, 9> f;
      for (int i = 0; i < 9; ++i) f[i] = v[i];
      facets.push_back(f);
    });
    ASSERT_GT(n, 0);
    mesh_state_reset();
    MeshContext* ctx = linked_facets_context(facets, true);
    const float* box = ctx->tree->box;
    SlicePlane plane{2, (double(box[2]) + box[5]) / 2 + 1e-3, 0};
    PolygonNode* whole = nullptr;
    int err = 0;
    ASSERT_EQ(slice_mesh_at_plane(&plane, &whole, 0, &err, ctx), 1);
    slice_state_reset();
    const int sections = plg_list_count(whole);
    ASSERT_GT(sections, 0);
    PolygonNode* halves = nullptr;
    for (const PolygonNode* w = whole; w; w = w->next) {
      const IntersectionPolygon* p = w->polygon;
      ASSERT_EQ(plg_is_closed(p), 1);
      const int32_t mid = p->count / 2;
      IntersectionPolygon* a = nullptr;
      IntersectionPolygon* b = nullptr;
      ASSERT_NE(plg_list_new(&a, &halves, 0, 0, &err), nullptr);
      ASSERT_EQ(plg_append_range(p, a, 0, mid), 1);
      ASSERT_NE(plg_list_new(&b, &halves, 0, 0, &err), nullptr);
      ASSERT_EQ(plg_append_range(p, b, mid, p->count - 1), 1);
    }
    TriCell* expected = nullptr;
    int refused = 0;
    ASSERT_EQ(triangulate_plg_list(2, whole, &expected, &refused, &err, ctx), 1);
    TriCell* cap = nullptr;
    EXPECT_EQ(meshslit(&halves, &cap, &err, ctx), 1);
    EXPECT_EQ(plg_list_count(halves), sections);
    expect_all_closed(halves);
    int made = 0, wanted = 0;
    const double got = area_along_z(cap, &made);
    const double want = area_along_z(expected, &wanted);
    EXPECT_GT(want, 0.0);
    EXPECT_NEAR(got, want, 1e-6 * want);
    EXPECT_EQ(made, wanted);
    trilist_free(&cap, ctx);
    trilist_free(&expected, ctx);
    plg_list_free(&halves);
    plg_list_free(&whole);
    mesh_context_free(ctx);
    mesh_state_reset();
  }
}

}  // namespace

}  // namespace mesh_slit_test

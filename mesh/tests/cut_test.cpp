#include "mesh/cut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/pool.h"
#include "mesh/tests/mesh_test_util.h"

namespace {

class CutTest : public MeshTest {
 protected:
  std::vector<IntersectionPolygon*> polys;
  TopoTriangle* tri = nullptr;
  TriIntersections entry{};

  void SetUp() override {
    MeshTest::SetUp();
    point_tolerance = 1e-3f;
    tri = toptri_addref(make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    entry.tri = tri;
  }
  void TearDown() override {
    for (IntersectionPolygon* p : polys) plg_destroy(p);
    toptri_release(tri);
    MeshTest::TearDown();
  }

  // A polygon from corner 0 into the triangle at angle deg from edge 0.
  IntersectionPolygon* from_corner0(double deg) {
    IntersectionPolygon* p = nullptr;
    EXPECT_EQ(plg_new(&p, 0), 1);
    const float a[3] = {0, 0, 0};
    const float b[3] = {float(0.2 * std::cos(deg * M_PI / 180)),
                        float(0.2 * std::sin(deg * M_PI / 180)), 0};
    plg_add_point(p, a, nullptr, 3);
    plg_add_point(p, b, nullptr, -1);
    polys.push_back(p);
    entry.polygons = polys.data();
    entry.polygon_count = int32_t(polys.size());
    return p;
  }
};

TEST_F(CutTest, EndsAtOneCornerSpreadAlongTheEdge) {
  IntersectionPolygon* near = from_corner0(10);
  IntersectionPolygon* far = from_corner0(60);
  IntersectionPolygon* mid = from_corner0(30);
  spread_vertex_cuts(&entry);
  const double tol = point_tolerance;
  struct Case {
    IntersectionPolygon* p;
    double moved;
  } cases[] = {{far, tol / 5}, {mid, 2 * tol / 5}, {near, 4 * tol / 5}};
  for (const Case& c : cases) {
    EXPECT_NEAR(c.p->points[0].pos[0], c.moved, 1e-9);
    EXPECT_EQ(c.p->points[0].pos[1], 0.0f);
    EXPECT_EQ(c.p->points[0].code, 0);
  }
}

TEST_F(CutTest, TenEndsAreReportedAndStay) {
  for (int k = 0; k < 10; ++k) from_corner0(5 + 8 * k);
  testing::internal::CaptureStderr();
  spread_vertex_cuts(&entry);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "move_vtx_cuts: internal error, too many cuts in one tr vtx: 10\n");
  for (IntersectionPolygon* p : polys) {
    EXPECT_EQ(p->points[0].pos[0], 0.0f);
    EXPECT_EQ(p->points[0].code, 3);
  }
}

TEST_F(CutTest, OneEndPerCornerStays) {
  IntersectionPolygon* p = from_corner0(45);
  spread_vertex_cuts(&entry);
  EXPECT_EQ(p->points[0].code, 3);
  EXPECT_EQ(p->points[0].pos[0], 0.0f);
}

TEST_F(CutTest, PieceTextureAndColours) {
  tri->tex = pool_new<TexCorners>(POOL_TEX);
  *tri->tex = TexCorners{5, {0, 0, 1, 0, 0, 1}};
  tri->shell = 7;
  tri->corner_rgb[0] = 0x11111100u;
  tri->corner_rgb[1] = 0x22222200u;
  tri->corner_rgb[2] = 0x33333300u;
  struct Case {
    Pt a, b, c;
    int texture;
    float uv[6];
  } cases[] = {
      // corner, edge, interior: all mapped
      {{0, 0, 0}, {0.5f, 0, 0}, {0.25f, 0.25f, 0}, 5, {0, 0, 0.5f, 0, 0.25f, 0.25f}},
      // the last corner off the plane takes the nearer of parent corners 0 and 1
      {{0, 0.5f, 0}, {0, 1, 0}, {0.9f, 0, 1}, -1, {0, 0.5f, 0, 1, 1, 0}},
      // one mapped corner: the others copy it
      {{0, 0, 0}, {0, 0, 1}, {1, 1, 1}, -1, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TriCell* pieces = nullptr;
    int err = 0;
    TopoTriangle* piece = make_tri(c.a, c.b, c.c);
    trilist_push_topo(piece, nullptr, &pieces, &err, &ctx);
    EXPECT_EQ(pieces_texture_coords(tri, pieces), 1);
    pieces_copy_colours(tri, pieces);
    ASSERT_NE(piece->tex, nullptr);
    EXPECT_EQ(piece->tex->texture, c.texture);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(piece->tex->uv[k], c.uv[k], 1e-6) << k;
    EXPECT_EQ(piece->shell, c.texture == 5 ? 7 : 0);
    EXPECT_EQ(piece->corner_rgb[2], 0x33333300u);
    trilist_free(&pieces, &ctx);
  }
}

}  // namespace

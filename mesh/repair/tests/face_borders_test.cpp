#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "mesh/repair/face_groups.h"
#include "mesh/repair/tests/face_fixture.h"

namespace mesh_repair_face_borders_test {

namespace {

// A square face (two triangles) with a spike on its top edge, whose apex lies
// h above the edge, and four triangles wrapping the spike's other two edges;
// coordinates scaled by `scale`. The triangles into ts, square first, spike
// third.
class SpikeFixture : public FaceTest {
 protected:
  void spike_mesh(float h, float scale, TopoTriangle* ts[7]) {
    auto p = [&](float x, float y) { return Pt{x * scale, y * scale, 0}; };
    const Pt a = p(0, 0), b = p(10, 0), c = p(10, 10), d = p(0, 10), e = p(5, 10 + h),
             f = p(20, 10 + h), g = p(-10, 10 + h), q = p(5, 20 + h);
    const Pt corners[7][3] = {{a, b, c}, {a, c, d}, {d, c, e}, {e, c, f},
                              {d, e, g}, {e, f, q}, {e, q, g}};
    for (const auto& t : corners) tri(t[0], t[1], t[2]);
    ASSERT_NO_FATAL_FAILURE(build());
    for (int i = 0; i < 7; ++i) ts[i] = find(corners[i][0], corners[i][1], corners[i][2]);
  }
};
using FaceBordersTest = SpikeFixture;

TEST_F(FaceBordersTest, OneTriangleGivesItsOutline) {
  TopoTriangle* t = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ASSERT_NO_FATAL_FAILURE(build());
  make_face({t});
  int err = 0;
  ASSERT_EQ(faces_border_polygons(&params, &set, &err, &ctx), 1);
  ASSERT_EQ(set.faces[0].plg_count, 1);
  const IntersectionPolygon* p = set.faces[0].plgs->polygon;
  EXPECT_EQ(p->count, 4);
  EXPECT_EQ(plg_is_closed(p), 1);
  EXPECT_EQ(border_face, 0);
}

TEST_F(FaceBordersTest, RingGivesOuterAndInnerBorder) {
  const Pt o[4] = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
  const Pt i[4] = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
  for (int k = 0; k < 4; ++k) {
    tri(o[k], o[(k + 1) % 4], i[(k + 1) % 4]);
    tri(o[k], i[(k + 1) % 4], i[k]);
  }
  // A second face beside the ring, linked to it along x = 3.
  tri({3, 0, 0}, {6, 0, 0}, {3, 3, 0});
  ASSERT_NO_FATAL_FAILURE(build());
  std::vector<TopoTriangle*> ring, other;
  for (TopoTriangle* t : tris())
    (t->v[0]->x + t->v[1]->x + t->v[2]->x > 9.5f ? other : ring).push_back(t);
  ASSERT_EQ(ring.size(), 8u);
  MeshFace* f = make_face({ring[0]});
  for (std::size_t k = 1; k < ring.size(); ++k) {
    TriCell* c = trilist_push(&f->tris, 0, &ctx);
    c->tri = tri_addref(ring[k]->rec);
    ++f->tri_count;
    toptri_set_bit(ring[k], FACE_BIT_ASSIGNED);
    ring[k]->group = 1;
  }
  make_face({other[0]});
  int err = 0;
  ASSERT_EQ(faces_border_polygons(&params, &set, &err, &ctx), 1);
  ASSERT_EQ(set.faces[0].plg_count, 2);
  double length = 0;
  for (const PolygonNode* n = set.faces[0].plgs; n; n = n->next) {
    EXPECT_EQ(n->polygon->count, 5);
    EXPECT_EQ(plg_is_closed(n->polygon), 1);
    length += plg_length(n->polygon);
  }
  EXPECT_NEAR(length, 12 + 4, 1e-5);
  EXPECT_EQ(set.faces[1].plg_count, 1);
}

// A square face F (two triangles) with a spike T on its top edge, whose apex
// e lies h above the edge; a face G of four triangles wraps T's other two
// edges. Coordinates are scaled by `scale`.
struct SpikeCase {
  const char* what;
  float h, scale;
  int32_t g_kind;
  float g_cos;         // cosine between G's normal and T's
  bool g_first;        // G before F in the set
  bool moves;          // T ends in G
};

class SpikeTest : public SpikeFixture, public ::testing::WithParamInterface<SpikeCase> {};

TEST_P(SpikeTest, SpikeTriangleGoesToTheFittingFace) {
  const SpikeCase& k = GetParam();
  TopoTriangle* ts[7];
  ASSERT_NO_FATAL_FAILURE(spike_mesh(k.h, k.scale, ts));
  MeshFace* ff = nullptr;
  MeshFace* gf = nullptr;
  if (k.g_first) {
    gf = make_face({ts[3], ts[4], ts[5], ts[6]}, k.g_kind);
    ff = make_face({ts[0], ts[1], ts[2]});
  } else {
    ff = make_face({ts[0], ts[1], ts[2]});
    gf = make_face({ts[3], ts[4], ts[5], ts[6]}, k.g_kind);
  }
  const int32_t g_number = gf->number, f_number = ff->number;
  gf->normal[0] = 0;
  gf->normal[1] = std::sqrt(1 - k.g_cos * k.g_cos);
  gf->normal[2] = k.g_cos;
  int err = 0;
  ASSERT_EQ(faces_smooth_borders(&set, &params, &err, &ctx), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ts[2]->group, k.moves ? g_number : f_number) << k.what;
  EXPECT_EQ(set.faces[f_number - 1].tri_count, k.moves ? 2 : 3) << k.what;
  EXPECT_EQ(set.faces[g_number - 1].tri_count, k.moves ? 5 : 4) << k.what;
  expect_consistent();
  EXPECT_EQ(border_face, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpikeTest,
    ::testing::Values(SpikeCase{"sharp spike", 20, 1, FACE_KIND_OK, 1, false, true},
                      SpikeCase{"sharp notch", 20, 1, FACE_KIND_OK, 1, true, true},
                      SpikeCase{"overlapping neighbour", 20, 1, FACE_KIND_OVERLAPPING, 1, false,
                                false},
                      SpikeCase{"duplicate neighbour", 20, 1, FACE_KIND_DUPLICATE, 1, false,
                                false},
                      SpikeCase{"normal just close enough", 20, 1, FACE_KIND_OK, 0.61f, false,
                                true},
                      SpikeCase{"normal too far", 20, 1, FACE_KIND_OK, 0.60f, false, false},
                      SpikeCase{"notch normal too far", 20, 1, FACE_KIND_OK, 0.60f, true, false},
                      SpikeCase{"corner cosine 0.6", 10, 1, FACE_KIND_OK, 1, false, false},
                      SpikeCase{"corner cosine 0.66", 11, 1, FACE_KIND_OK, 1, false, true},
                      SpikeCase{"thin spike, far normal", 20, 0.001f, FACE_KIND_OK, 0, false,
                                true}),
    [](const ::testing::TestParamInfo<SpikeCase>& info) {
      std::string s = info.param.what;
      for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(FaceBordersTest, SpikeGoesToTheNeighbourOfClosestNormal) {
  // The spike of SpikeTest, its two outer edges bordering two faces: R across
  // edge 1, L across edge 2.
  struct Case {
    float r_cos, l_cos;
    char to;  // 'R', 'L' or 'F' (stays)
  };
  const Case cases[] = {{0.9f, 0.95f, 'L'}, {0.95f, 0.9f, 'R'}, {0.9f, 0.9f, 'L'},
                        {0.62f, 0.5f, 'R'}, {0.5f, 0.5f, 'F'}};
  for (const Case& k : cases) {
    TopoTriangle* ts[7];
    ASSERT_NO_FATAL_FAILURE(spike_mesh(20, 1, ts));
    make_face({ts[0], ts[1], ts[2]});
    MeshFace* r = make_face({ts[3], ts[5]});
    MeshFace* l = make_face({ts[4], ts[6]});
    for (auto [face, cs] : {std::pair{r, k.r_cos}, std::pair{l, k.l_cos}}) {
      face->normal[0] = std::sqrt(1 - cs * cs);
      face->normal[1] = 0;
      face->normal[2] = cs;
    }
    int err = 0;
    ASSERT_EQ(faces_smooth_borders(&set, &params, &err, &ctx), 1);
    EXPECT_EQ(ts[2]->group, k.to == 'R' ? 2 : k.to == 'L' ? 3 : 1) << k.r_cos << " " << k.l_cos;
    expect_consistent();
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceBordersTest, SharpIslandJoinsTheFaceAroundIt) {
  // A sharp triangle U (a face of its own) inside a ring of six triangles.
  const Pt u0{0, 0, 0}, u1{4, 0, 0}, u2{2, 10, 0}, o0{-4, -2, 0}, o1{8, -2, 0}, o2{2, 16, 0};
  const Pt ring[6][3] = {{o0, o1, u1}, {o0, u1, u0}, {o1, o2, u2},
                         {o1, u2, u1}, {o2, o0, u0}, {o2, u0, u2}};
  for (bool island_first : {false, true}) {
    tri(u0, u1, u2);
    for (const auto& t : ring) tri(t[0], t[1], t[2]);
    ASSERT_NO_FATAL_FAILURE(build());
    TopoTriangle* u = find(u0, u1, u2);
    std::vector<TopoTriangle*> r;
    for (const auto& t : ring) r.push_back(find(t[0], t[1], t[2]));
    if (island_first) make_face({u});
    MeshFace* f = make_face({r[0], r[1], r[2], r[3], r[4], r[5]});
    if (!island_first) make_face({u});
    const int32_t ring_number = f->number;
    int err = 0;
    if (island_first) {
      // U's own outline: a spike handed to the ring.
      ASSERT_EQ(faces_smooth_borders(&set, &params, &err, &ctx), 1);
    } else {
      // The ring's hole: a notch filled by the island, whose three points go.
      PolygonNode* borders = nullptr;
      int32_t n = 0;
      ASSERT_EQ(face_border_polygons(f, &borders, &n, &err, &ctx), 1);
      ASSERT_EQ(n, 2);
      EXPECT_EQ(plg_smooth_face_border(borders, &err, &params, &set, f), 1);
      int emptied = 0;
      for (PolygonNode* b = borders; b; b = b->next) emptied += b->polygon->count == 0;
      EXPECT_EQ(emptied, 1);
      plg_list_free(&borders);
    }
    EXPECT_EQ(u->group, ring_number) << island_first;
    EXPECT_EQ(set.faces[ring_number - 1].tri_count, 7) << island_first;
    expect_consistent();
    face_set_free(&set);
    set.context = &ctx;
    clear_tree();
  }
}

TEST_F(FaceBordersTest, CornerQuantities) {
  IntersectionPolygon* plg = nullptr;
  ASSERT_EQ(plg_new(&plg, 1), 1);
  // A closed triangle-shaped border, counter-clockwise seen from +z: its
  // corners turn +1 against the normal +z.
  const float pts[4][3] = {{0, 0, 0}, {10, 0, 0}, {5, 30, 0}, {0, 0, 0}};
  for (const auto& q : pts) ASSERT_NE(plg_add_point(plg, q, nullptr, 0), nullptr);
  const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
  EXPECT_TRUE(border_corner_sharp(plg, 2));   // apex
  EXPECT_FALSE(border_corner_sharp(plg, 0));  // wide base corner (cos 0.164)
  EXPECT_EQ(corner_turn(plg, 2, up), 1);
  EXPECT_EQ(corner_turn(plg, 2, down), -1);
  EXPECT_EQ(corner_turn(plg, 0, up), 1);  // point 0 looks back to point count - 2
  plg_destroy(plg);
}

}  // namespace

}  // namespace mesh_repair_face_borders_test

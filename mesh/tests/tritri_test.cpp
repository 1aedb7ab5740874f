#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "mesh/tests/mesh_test_util.h"
#include "mesh/tritri.h"

namespace mesh_tritri_test {

namespace {

class TriPairTest : public MeshTest {
 protected:
  TriCell* list = nullptr;

  void SetUp() override {
    MeshTest::SetUp();
    tritri_state_reset();
  }
  void TearDown() override {
    trilist_free(&list, &ctx);
    tritri_state_reset();
    MeshTest::TearDown();
  }

  static MeshVertex* V(Pt p) { return new_vertex(p); }
  // A triangle on shared vertices, held by the test's list; status bit 9 when
  // no normal can be computed.
  TopoTriangle* T(MeshVertex* a, MeshVertex* b, MeshVertex* c) {
    TopoTriangle* t = push_tri_on(&list, a, b, c)->topo;
    if (!toptri_compute_normal(t)) toptri_set_bit(t, TRI_BIT_DEGENERATE);
    return t;
  }
  TopoTriangle* T(Pt a, Pt b, Pt c) { return T(V(a), V(b), V(c)); }
};

// ---- Edge neighbours -----------------------------------------------------------------

struct FoldCase {
  const char* name;
  bool reversed_edge;  // b runs the shared edge opposite to a (consistent)
  Pt third;            // b's third corner
  int overlap;
  int substantial;
};

TEST_F(TriPairTest, FoldOverlapOfEdgeNeighbours) {
  const FoldCase cases[] = {
      {"folded back", true, {0.3f, 0.3f, 0}, 1, 0},
      {"flat continuation", true, {0.3f, -0.5f, 0}, 0, 0},
      {"inconsistent, equal normals", false, {0.3f, 0.3f, 0}, 1, 1},
      {"inconsistent, flat", false, {0.3f, -0.5f, 0}, 0, 0},
      {"at an angle", true, {0.3f, -0.5f, 0.5f}, 0, 0},
  };
  for (const FoldCase& c : cases) {
    MeshVertex* p = V({0, 0, 0});
    MeshVertex* q = V({1, 0, 0});
    TopoTriangle* a = T(p, q, V({0, 1, 0}));
    TopoTriangle* b = c.reversed_edge ? T(q, p, V(c.third)) : T(p, q, V(c.third));
    int ea = -1, eb = -1;
    ASSERT_EQ(tripair_shared_edge(a, b, &ea, &eb), 1) << c.name;
    EXPECT_EQ(ea, 0);
    EXPECT_EQ(tripair_edge_opposed(a, b, ea, eb), c.reversed_edge ? 1 : 0) << c.name;
    int substantial = 0;
    EXPECT_EQ(tripair_overlap(a, b, 0, &substantial), c.overlap) << c.name;
    EXPECT_EQ(substantial, c.substantial) << c.name;
    // Edge neighbours never intersect.
    int hit = -1;
    EXPECT_EQ(tripair_intersect(a, b, &hit, nullptr), 1);
    EXPECT_EQ(hit, 0) << c.name;
  }
}

TEST_F(TriPairTest, FoldTooThinIsNotReported) {
  MeshVertex* p = V({0, 0, 0});
  MeshVertex* q = V({1, 0, 0});
  TopoTriangle* a = T(p, q, V({0.5f, 1e-4f, 0}));
  TopoTriangle* b = T(q, p, V({0.4f, 0.5f, 0}));
  EXPECT_EQ(tripair_fold_overlap(a, b, 0, 0, 0.0, nullptr), 1);
  EXPECT_EQ(tripair_fold_overlap(a, b, 0, 0, 1e-3, nullptr), 0);
}

// ---- Unconnected and vertex neighbours ---------------------------------------------------

TEST_F(TriPairTest, CoincidentTrianglesWithSeparateVerticesOverlap) {
  TopoTriangle* a = T({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* same = T({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* flipped = T({0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  int substantial = 0;
  EXPECT_EQ(tripair_overlap(a, same, 0, &substantial), 1);
  EXPECT_EQ(substantial, 1);
  substantial = 0;
  EXPECT_EQ(tripair_overlap(a, flipped, 0, &substantial), 1);
  EXPECT_EQ(substantial, 0);
  // Only the centroid lies strictly inside: the corners are on the boundary.
  MeshVertex* v = nullptr;
  const TopoTriangle* pair[2] = {nullptr, nullptr};
  ASSERT_EQ(tripair_vertex_inside(a, same, a->normal, -1, -1, 1, &v, pair), 1);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(pair[0], same);
  EXPECT_EQ(pair[1], a);
}

TEST_F(TriPairTest, TouchingAtABoundaryPointIsNoOverlap) {
  TopoTriangle* a = T({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  TopoTriangle* corner = T({1, 0, 0}, {2, 0, 0}, {1, 1, 0});
  TopoTriangle* on_edge = T({0.5f, 0.5f, 0}, {1.5f, 0.5f, 0}, {1.5f, 1.5f, 0});
  for (TopoTriangle* b : {corner, on_edge}) {
    EXPECT_EQ(tripair_overlap(a, b, 1, nullptr), 0);
    EXPECT_EQ(tripair_overlap(b, a, 0, nullptr), 0);
  }
}

TEST_F(TriPairTest, CrossingWithinTheToleranceOfAnEndIsTouching) {
  // b's apex sits just above a's apex: its edge crosses a's edge at once.
  struct Case {
    float apex;
    int expected;
  } cases[] = {{1e-8f, 0}, {0.01f, 1}};
  for (const Case& c : cases) {
    TopoTriangle* a = T({0, 0, 0}, {1, 0, 0}, {1, 0.1f, 0});
    TopoTriangle* b = T({0, c.apex, 0}, {1, 0.06f, 0}, {1, 0.2f, 0});
    EXPECT_EQ(tripair_overlap(a, b, 1, nullptr), c.expected) << c.apex;
  }
}

// Pairs parted by more than the gap along a normal, or only along the cross
// product of an edge of each (two skew edges one over the other), and the
// same pairs closer than the gap or crossing.
TEST_F(TriPairTest, ApartOnlyBeyondTheGap) {
  const float gap = 1e-3f;
  struct Case {
    const char* name;
    float lift;
    int apart;
  } cases[] = {{"beyond", 2 * gap, 1}, {"within", gap / 2, 0}, {"crossing", -0.5f, 0}};
  for (const Case& c : cases) {
    const float d = c.lift;
    TopoTriangle* a = T({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    TopoTriangle* above = T({0, 0, d}, {1, 0, d}, {0, 1, d});
    TopoTriangle* x_edge = T({-1, 0, 0}, {1, 0, 0}, {0, -1, -1});
    TopoTriangle* y_edge = T({0, -1, d}, {0, 1, d}, {0.5f, 0, 1 + d});
    if (c.lift > 0) {
      EXPECT_EQ(tripair_apart(a, above, gap), c.apart) << c.name;
      EXPECT_EQ(tripair_apart(above, a, gap), c.apart) << c.name;
    }
    EXPECT_EQ(tripair_apart(x_edge, y_edge, gap), c.apart) << c.name << " skew edges";
    EXPECT_EQ(tripair_apart(y_edge, x_edge, gap), c.apart) << c.name << " skew edges";
    int crossing = 0;
    ASSERT_EQ(tripair_intersect(x_edge, y_edge, &crossing, nullptr), 1);
    EXPECT_EQ(crossing, c.lift < 0 ? 1 : 0) << c.name;
  }
}

TEST_F(TriPairTest, PartialCoplanarOverlapAndPlaneDistance) {
  point_tolerance = 1e-3f;
  TopoTriangle* a = T({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  // Shifted sideways; then lifted by 5 tolerances: close only without the tight flag.
  TopoTriangle* b = T({0.5f, 0.5f, 0}, {2.5f, 0.5f, 0}, {0.5f, 2.5f, 0});
  TopoTriangle* lifted = T({0.5f, 0.5f, 5e-3f}, {2.5f, 0.5f, 5e-3f}, {0.5f, 2.5f, 5e-3f});
  int substantial = 0;
  EXPECT_EQ(tripair_overlap(a, b, 1, &substantial), 1);
  EXPECT_EQ(substantial, 1);
  EXPECT_EQ(tripair_planes_close(a, lifted, nullptr, 1), 0);
  EXPECT_EQ(tripair_planes_close(a, lifted, nullptr, 0), 1);
  EXPECT_EQ(tripair_overlap(a, lifted, 1, nullptr), 0);
  EXPECT_EQ(tripair_overlap(a, lifted, 0, nullptr), 1);
}

TEST_F(TriPairTest, CornerCoincidence) {
  struct Case {
    Pt b1, b2;
    int expected;
  } cases[] = {
      {{2, 0, 0}, {0, 3, 0}, 1},  // both edges along a's
      {{0, 3, 0}, {2, 0, 0}, 1},  // the other pairing
      {{2, 0, 0}, {1, 1, 0}, 0},  // one edge along a's only
      {{2, 0, 0}, {3, 0, 0}, 0},  // a collapsed corner
  };
  for (const Case& c : cases) {
    MeshVertex* p = V({0, 0, 0});
    TopoTriangle* a = T(p, V({1, 0, 0}), V({0, 1, 0}));
    TopoTriangle* b = T(p, V(c.b1), V(c.b2));
    EXPECT_EQ(tripair_corner_coincide(a, b, 0, 0), c.expected);
  }
}

TEST_F(TriPairTest, VertexNeighbourOverlap) {
  MeshVertex* p = V({0, 0, 0});
  TopoTriangle* a = T(p, V({2, 0, 0}), V({0, 2, 0}));
  TopoTriangle* inside = T(p, V({1, 0.2f, 0}), V({0.2f, 1, 0}));  // within a, same facing
  TopoTriangle* beside = T(p, V({0, -1, 0}), V({-1, 0, 0}));      // the opposite quadrant
  TopoTriangle* tilted = T(p, V({1, 0.2f, 0.5f}), V({0.2f, 1, 0}));
  int substantial = 0;
  EXPECT_EQ(tripair_overlap(a, inside, 0, &substantial), 1);
  EXPECT_EQ(substantial, 1);
  EXPECT_EQ(tripair_overlap(a, beside, 0, nullptr), 0);
  EXPECT_EQ(tripair_overlap(a, tilted, 0, nullptr), 0);
}

TEST_F(TriPairTest, DegenerateTriangleNeverOverlapsButIsPierced) {
  TopoTriangle* a = T({-1, -1, 0}, {1, -1, 0}, {0, 1, 0});
  // A needle through a's plane: its corners are in a line (no normal).
  TopoTriangle* needle = T({0, 0, -1}, {0, 0, 1}, {0, 0, 0.5f});
  TopoTriangle* flat = T({-1, -1, 0}, {1, -1, 0}, {0, 1, 0});
  toptri_set_bit(flat, TRI_BIT_DEGENERATE);
  ASSERT_TRUE(toptri_bit(needle, TRI_BIT_DEGENERATE));
  EXPECT_EQ(tripair_overlap(a, flat, 0, nullptr), 0);
  EXPECT_EQ(tripair_overlap(flat, a, 0, nullptr), 0);
  int hit = 0;
  EXPECT_EQ(tripair_intersect(needle, a, &hit, nullptr), 1);
  EXPECT_EQ(hit, 1);
  hit = 0;
  EXPECT_EQ(tripair_intersect(a, needle, &hit, nullptr), 1);
  EXPECT_EQ(hit, 1);
}

// ---- Projected crossings ----------------------------------------------------------------

TEST_F(TriPairTest, ProjectedCrossingsByMode) {
  // Two triangles forming a six-pointed star: six crossings.
  TopoTriangle* a = T({0, 0, 0}, {2, 0, 0}, {1, 2, 0});
  TopoTriangle* b = T({0, 1.5f, 0}, {1, -0.5f, 0}, {2, 1.5f, 0});
  EXPECT_EQ(tr2tr_proj_inters(a, b, a->normal, -1, -1, 1), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(tr2tr_proj_inters(a, b, a->normal, -1, -1, 3), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "tr2tr_proj_inters: ERROR, not valid for edge-to-edge neigbors.\n";
  std::string six;
  for (int i = 0; i < 6; ++i) six += line;
  EXPECT_EQ(err, six);
  const float zero[3] = {0, 0, 0};
  EXPECT_EQ(tr2tr_proj_inters(a, b, zero, -1, -1, 1), 0);
}

// ---- Piercing --------------------------------------------------------------------------------

TEST_F(TriPairTest, PiercingNearTheEndIsNoIntersection) {
  struct Case {
    float depth;      // how far a's corner reaches below b's plane
    double min_size;  // error_min_size
    int expected;
  } cases[] = {
      {1e-3f, 1e-4, 0},   // clearance about 1.4e-3 < sqrt(1e-4)
      {1e-3f, 1e-10, 1},  // no practical minimum
      {0.05f, 1e-4, 1},   // clearance 0.05 > 0.01
  };
  for (const Case& c : cases) {
    error_min_size = c.min_size;
    TopoTriangle* b = T({-10, -10, 0}, {10, -10, 0}, {0, 10, 0});
    TopoTriangle* a = T({0, 0, -c.depth}, {0, 0, 1}, {1, 0, 1});
    int hit = -1;
    EXPECT_EQ(tripair_intersect(a, b, &hit, nullptr), 1);
    EXPECT_EQ(hit, c.expected) << c.depth << " " << c.min_size;
    hit = -1;
    EXPECT_EQ(tripair_intersect(b, a, &hit, nullptr), 1);
    EXPECT_EQ(hit, c.expected) << c.depth << " " << c.min_size;
  }
}

TEST_F(TriPairTest, PierceClearanceComparesSquaredDistances) {
  const float p[3] = {0, 0, 0}, q[3] = {1, 0, 0}, x[3] = {0.1f, 0, 0};
  EXPECT_EQ(pierce_clearance(p, q, x, 0.0), 1);
  EXPECT_EQ(pierce_clearance(p, q, x, 0.009), 1);
  EXPECT_EQ(pierce_clearance(p, q, x, 0.011), 0);
}

TEST_F(TriPairTest, CrossingSubstantialOnlyWhenClearOfBothPlanes) {
  error_distance = 0.01f;
  // b crosses a's plane well on both sides; a's edge pierces b with both ends far away.
  TopoTriangle* a = T({-0.5f, 0, -1}, {0.5f, 0, -1}, {0, 0, 1});
  TopoTriangle* b = T({-1, -1, 0}, {1, -1, 0}, {0, 1, 0});
  int hit = 0, substantial = 0;
  EXPECT_EQ(tripair_intersect(a, b, &hit, &substantial), 1);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(substantial, 1);
  // A corner of the piercing triangle barely reaches through: not substantial.
  TopoTriangle* shallow = T({-1, 0, 0.5f}, {1, 0, 0.5f}, {0, 0, -0.005f});
  hit = substantial = 0;
  EXPECT_EQ(tripair_intersect(shallow, b, &hit, &substantial), 1);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(substantial, 0);
}

TEST_F(TriPairTest, VertexNeighboursIgnoreEdgesAtTheSharedCorner) {
  MeshVertex* p = V({0, 0, 0});
  TopoTriangle* a = T(p, V({1, 0, 0}), V({0, 1, 0}));
  // Shares p and rises steeply out of a's plane: touching only at p.
  TopoTriangle* up = T(p, V({0.5f, -0.5f, 1}), V({-0.5f, 0.5f, 1}));
  // Shares p and passes through a: its far edge dips under a.
  TopoTriangle* through = T(p, V({0.6f, 0.1f, -0.5f}), V({0.1f, 0.6f, 0.5f}));
  int hit = -1;
  EXPECT_EQ(tripair_intersect(a, up, &hit, nullptr), 1);
  EXPECT_EQ(hit, 0);
  hit = -1;
  EXPECT_EQ(tripair_intersect(a, through, &hit, nullptr), 1);
  EXPECT_EQ(hit, 1);
}

TEST_F(TriPairTest, NearParallelTouchingPairsNeverIntersect) {
  TopoTriangle* a = T({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  TopoTriangle* b = T({0.5f, 0.5f, 0}, {2.5f, 0.5f, 0}, {0.5f, 2.5f, 0});
  int hit = -1;
  EXPECT_EQ(tripair_intersect(a, b, &hit, nullptr), 1);
  EXPECT_EQ(hit, 0);
}

// Crossings whose pierce points all lie on boundaries (within the tolerance):
// a crossing from edge to edge whose middle runs inside both triangles is an
// intersection; a single touching point or an edge lying along the other
// triangle's boundary is not.
struct BoundaryCrossCase {
  const char* name;
  Pt b0, b1, b2;
  int intersecting;
};

TEST_F(TriPairTest, CrossingFromBoundaryToBoundary) {
  // The checker's sizes for a point tolerance of 1e-5: boundary hits alone
  // are no intersection.
  error_distance = 1e-3f;
  error_min_size = 1e-4;
  // a lies in z = 0; b's edges meet a's edges where they cross a's plane.
  const BoundaryCrossCase cases[] = {
      // b (in y = 0.5) crosses a from its edge x = 0 to its long edge, each
      // end an edge-edge contact.
      {"edge to edge through the inside",
       {0.75f, 0.5f, -1}, {2.25f, 0.5f, 1}, {-0.75f, 0.5f, 1}, 1},
      // b touches a in one point: its corner on a's edge.
      {"corner on an edge", {0.5f, 0, 0}, {0.5f, -1, 1}, {0.5f, -1, -1}, 0},
      // b stands on a's edge y = 0: its bottom edge lies along a's boundary.
      {"standing on an edge", {0.2f, 0, 0}, {1.2f, 0, 0}, {0.7f, 0, 1}, 0},
      // b crosses a's plane along a's edge only (grazing from outside).
      {"grazing along an edge", {0.2f, 0, 0}, {1.2f, 0, 0}, {0.7f, -1, 1}, 0},
  };
  for (const BoundaryCrossCase& c : cases) {
    SCOPED_TRACE(c.name);
    TopoTriangle* a = T({0, 0, 0}, {2, 0, 0}, {0, 2, 0});
    TopoTriangle* b = T(c.b0, c.b1, c.b2);
    int hit = -1, err = 0, sub = 0;
    // No single edge pierces the other's inside.
    EXPECT_EQ(tripair_edge_pierce(a, b, -1, -1, 1, error_min_size, &err, &hit, nullptr), 1);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(tripair_edge_pierce(b, a, -1, -1, 1, error_min_size, &err, &hit, nullptr), 1);
    EXPECT_EQ(hit, 0);
    EXPECT_EQ(tripair_intersect(a, b, &hit, &sub), 1);
    EXPECT_EQ(hit, c.intersecting);
    EXPECT_EQ(tripair_intersect(b, a, &hit, nullptr), 1);
    EXPECT_EQ(hit, c.intersecting);
  }
}

}  // namespace

// ---- Order of corners and pairs -------------------------------------------------------

namespace {

// The six orders of three corners: turned, then read backwards.
constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};

using Answer = std::tuple<int, int, int, int>;  // return, crossing, substantial, shallow

Answer cross(const TopoTriangle* a, const TopoTriangle* b) {
  int crossing = -1, substantial = 0, shallow = 0;
  const int r = tripair_intersect(a, b, &crossing, &substantial, &shallow);
  return {r, crossing, substantial, shallow};
}

}  // namespace

TEST_F(TriPairTest, CrossingAnswersFollowNeitherCornerOrderNorPairOrder) {
  // Grid steps a little off a power of two, so that sums round.
  constexpr float kStep = 0.3f;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto corner = [&] {
    return Pt{kStep * static_cast<float>(next() % 4), kStep * static_cast<float>(next() % 4),
              kStep * static_cast<float>(next() % 3)};
  };
  // Corners welded by place, so that many pairs touch, share a corner or
  // cross barely.
  std::map<Pt, MeshVertex*> at;
  auto W = [&at](Pt p) {
    MeshVertex*& v = at[p];
    if (!v) v = new_vertex(p);
    return v;
  };
  int crossings = 0, substantial = 0, shallow = 0;
  for (int pair = 0; pair < 300; ++pair) {
    std::array<Pt, 3> p{corner(), corner(), corner()}, q{corner(), corner(), corner()};
    if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2] || q[0] == q[1] || q[1] == q[2] ||
        q[0] == q[2])
      continue;
    std::array<TopoTriangle*, 6> as{}, bs{};
    for (int k = 0; k < 6; ++k) {
      as[k] = T(W(p[kOrders[k][0]]), W(p[kOrders[k][1]]), W(p[kOrders[k][2]]));
      bs[k] = T(W(q[kOrders[k][0]]), W(q[kOrders[k][1]]), W(q[kOrders[k][2]]));
    }
    const Answer first = cross(as[0], bs[0]);
    crossings += std::get<1>(first);
    substantial += std::get<2>(first);
    shallow += std::get<3>(first);
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(cross(as[i], bs[j]), first) << "pair " << pair << " orders " << i << ", " << j;
        EXPECT_EQ(cross(bs[j], as[i]), first) << "pair " << pair << " orders " << j << ", " << i;
      }
  }
  // The pairs hold every kind of answer.
  EXPECT_GT(crossings, 0);
  EXPECT_GT(substantial, 0);
  EXPECT_GT(shallow, 0);
}


}  // namespace mesh_tritri_test

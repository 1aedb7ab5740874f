#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <tuple>

#include "mesh/tests/mesh_test_util.h"
#include "mesh/tri_order.h"
#include "mesh/tritri.h"

namespace mesh_tri_order_test {

namespace {

// Pairs of triangles on a small grid, corners welded by place, so that many
// of them touch, share a corner or cross barely.
class TriOrderTest : public MeshTest {
 protected:
  TriCell* list = nullptr;
  std::map<Pt, MeshVertex*> at;

  void SetUp() override {
    MeshTest::SetUp();
    tritri_state_reset();
  }
  void TearDown() override {
    trilist_free(&list, &ctx);
    tritri_state_reset();
    MeshTest::TearDown();
  }
  MeshVertex* V(Pt p) {
    MeshVertex*& v = at[p];
    if (!v) v = new_vertex(p);
    return v;
  }
  TopoTriangle* T(MeshVertex* a, MeshVertex* b, MeshVertex* c) {
    TopoTriangle* t = push_tri_on(&list, a, b, c)->topo;
    if (!toptri_compute_normal(t)) toptri_set_bit(t, TRI_BIT_DEGENERATE);
    return t;
  }
};

// The six orders of three corners: turned, then read backwards.
constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};

using Answer = std::tuple<int, int, int, int>;  // return, crossing, substantial, shallow

Answer cross(const TopoTriangle* a, const TopoTriangle* b) {
  int crossing = -1, substantial = 0, shallow = 0;
  const int r = tripair_intersect(a, b, &crossing, &substantial, &shallow);
  return {r, crossing, substantial, shallow};
}

}  // namespace

TEST_F(TriOrderTest, CrossingAnswersFollowNeitherCornerOrderNorPairOrder) {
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
  int crossings = 0, substantial = 0, shallow = 0;
  for (int pair = 0; pair < 300; ++pair) {
    std::array<Pt, 3> p{corner(), corner(), corner()}, q{corner(), corner(), corner()};
    if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2] || q[0] == q[1] || q[1] == q[2] ||
        q[0] == q[2])
      continue;
    std::array<TopoTriangle*, 6> as{}, bs{};
    for (int k = 0; k < 6; ++k) {
      as[k] = T(V(p[kOrders[k][0]]), V(p[kOrders[k][1]]), V(p[kOrders[k][2]]));
      bs[k] = T(V(q[kOrders[k][0]]), V(q[kOrders[k][1]]), V(q[kOrders[k][2]]));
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

}  // namespace mesh_tri_order_test

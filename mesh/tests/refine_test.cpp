#include "mesh/refine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace mesh_refine_test {

namespace {

using Facet = std::array<float, 12>;

struct Sink {
  std::vector<Facet> facets;
  int answer = 1;       // what the callback answers
  int fail_at = -1;     // answer 0 on this call (0-based)
};

int collect(void* data, const float* f) {
  auto* s = static_cast<Sink*>(data);
  Facet x;
  for (int i = 0; i < 12; ++i) x[i] = f[i];
  s->facets.push_back(x);
  if (static_cast<int>(s->facets.size()) - 1 == s->fail_at) return 0;
  return s->answer;
}

Facet make_facet(std::array<float, 3> n, std::array<float, 3> a, std::array<float, 3> b,
                 std::array<float, 3> c) {
  return {n[0], n[1], n[2], a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
}

// Signed area vector (twice the area) of a facet's corners.
std::array<double, 3> area_vec(const float* f) {
  double u[3], v[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = double(f[6 + i]) - f[3 + i];
    v[i] = double(f[9 + i]) - f[3 + i];
  }
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

double max_edge(const float* f) {
  double m = 0;
  for (int i = 0; i < 3; ++i) {
    double d = retri_distance(f + 3 + 3 * i, f + 3 + 3 * ((i + 1) % 3));
    if (d > m) m = d;
  }
  return m;
}

class RefineTest : public ::testing::Test {
 protected:
  Sink sink;
  void SetUp() override {
    retri_reset();
    retri_settings().target_length = 1.0;
    retri_settings().emit_cb = collect;
    retri_settings().emit_data = &sink;
  }
  void TearDown() override { retri_reset(); }
};

// Points inserted on edge 0 (corner 0 to corner 1) of a given length with
// target 1; the pieces cover the triangle.
TEST_F(RefineTest, EdgeSplitCounts) {
  struct Case {
    float len;
    int points;
  } cases[] = {{1.0000005f, 0}, {2.5f, 2}, {2.0f, 1}, {1.5f, 1}, {3.0f, 2}};
  for (const Case& c : cases) {
    // Right triangle: the 0.5 leg is never split, the hypotenuse may be.
    Facet f = make_facet({0, 0, 1}, {0, 0, 0}, {c.len, 0, 0}, {0, 0.5f, 0});
    RingNode* ring = nullptr;
    sink.facets.clear();
    EXPECT_EQ(retri_triangle(f.data(), &ring), 1) << c.len;
    ASSERT_NE(ring, nullptr) << c.len;
    int on_edge1 = 0;
    RingNode* p = ring;
    do {
      if (p->edge == 1) ++on_edge1;
      p = p->next;
    } while (p != ring);
    EXPECT_EQ(on_edge1, c.points) << c.len;
    ring_free(ring);
    double want = area_vec(f.data())[2];
    double got = 0;
    for (const Facet& o : sink.facets) got += area_vec(o.data())[2];
    EXPECT_NEAR(got, want, 1e-5) << c.len;
  }
}

TEST_F(RefineTest, ShortTriangleGoesOutUnchanged) {
  Facet f = make_facet({0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0.5f, 0.8f, 0});
  RingNode* ring = reinterpret_cast<RingNode*>(&sink);  // must be cleared
  sink.answer = 7;
  EXPECT_EQ(retri_triangle(f.data(), &ring), 7);
  EXPECT_EQ(ring, nullptr);
  ASSERT_EQ(sink.facets.size(), 1u);
  EXPECT_EQ(sink.facets[0], f);
}

TEST_F(RefineTest, EquilateralSideTwoGivesFourTriangles) {
  const float h = std::sqrt(3.0f);
  Facet f = make_facet({0, 0, 1}, {0, 0, 0}, {2, 0, 0}, {1, h, 0});
  RingNode* ring = nullptr;
  EXPECT_EQ(retri_triangle(f.data(), &ring), 1);
  ASSERT_NE(ring, nullptr);
  int n = 0;
  RingNode* p = ring;
  do {
    ++n;
    p = p->next;
  } while (p != ring);
  EXPECT_EQ(n, 6);
  ring_free(ring);
  ASSERT_EQ(sink.facets.size(), 4u);
  for (const Facet& o : sink.facets) {
    EXPECT_EQ(o[0], 0.0f);
    EXPECT_EQ(o[1], 0.0f);
    EXPECT_EQ(o[2], 1.0f);
    EXPECT_GT(area_vec(o.data())[2], 0.0);  // input orientation
    EXPECT_NEAR(max_edge(o.data()), 1.0, 1e-5);
  }
}

// Random triangles and targets: the pieces cover the input (area sums up with
// the input orientation) and no piece is flipped.
TEST_F(RefineTest, PiecesCoverTheTriangleWithItsOrientation) {
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> coord(-5.0f, 5.0f);
  std::uniform_real_distribution<double> target(0.3, 4.0);
  for (int iter = 0; iter < 400; ++iter) {
    Facet f = make_facet({0, 0, 1}, {coord(rng), coord(rng), 0}, {coord(rng), coord(rng), 0},
                         {coord(rng), coord(rng), 0});
    double want = area_vec(f.data())[2];
    if (std::fabs(want) < 1e-3) continue;
    retri_settings().target_length = target(rng);
    sink.facets.clear();
    ASSERT_EQ(retri_triangle(f.data(), nullptr), 1);
    double got = 0;
    for (const Facet& o : sink.facets) {
      double a = area_vec(o.data())[2];
      EXPECT_GE(a * (want > 0 ? 1 : -1), -1e-4) << iter;
      got += a;
    }
    EXPECT_NEAR(got, want, 1e-3 * std::fabs(want) + 1e-4) << iter;
  }
}

TEST_F(RefineTest, CollinearCornersUseTheFan) {
  // Corners on one line: edge 0 of length 4 and edge 1 of length 2 are split.
  Facet f = make_facet({0, 0, 1}, {0, 0, 0}, {4, 0, 0}, {2, 0, 0});
  EXPECT_TRUE(corners_collinear(f.data()));
  EXPECT_EQ(retri_triangle(f.data(), nullptr), 1);
  EXPECT_GE(sink.facets.size(), 1u);
  for (const Facet& o : sink.facets)
    for (int i = 3; i < 12; ++i) EXPECT_TRUE(std::isfinite(o[i]));
}

TEST_F(RefineTest, CallbackFailureStopsWithZero) {
  Facet f = make_facet({0, 0, 1}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  ASSERT_EQ(retri_triangle(f.data(), nullptr), 1);  // fills the free list
  sink.facets.clear();
  sink.fail_at = 1;
  std::size_t before = ring_free_list_size();
  EXPECT_EQ(retri_triangle(f.data(), nullptr), 0);
  EXPECT_EQ(sink.facets.size(), 2u);
  // The ring went back to the free list all the same.
  EXPECT_EQ(ring_free_list_size(), before);
}

TEST_F(RefineTest, DegenerateSettingsAndInput) {
  Facet f = make_facet({0, 0, 1}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  for (double t : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
    retri_settings().target_length = t;
    sink.facets.clear();
    EXPECT_EQ(retri_triangle(f.data(), nullptr), 1) << t;
    EXPECT_EQ(sink.facets.size(), 1u) << t;
  }
  // An edge that would need more points than allowed fails instead of
  // exhausting memory.
  retri_settings().target_length = 1e-7;
  EXPECT_EQ(retri_triangle(f.data(), nullptr), 0);
  // A corner with NaN coordinates never crashes.
  retri_settings().target_length = 1.0;
  Facet g = make_facet({0, 0, 1}, {0, 0, 0}, {4, 0, 0}, {std::nanf(""), 4, 0});
  retri_triangle(g.data(), nullptr);
  // No callback: the pieces are dropped.
  retri_settings().emit_cb = nullptr;
  EXPECT_EQ(retri_triangle(f.data(), nullptr), 1);
}

TEST_F(RefineTest, RingNodesAreReused) {
  Facet f = make_facet({0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  RingNode* r = ring_from_facet(f.data());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->is_corner, 1);
  EXPECT_EQ(r->next->next->next, r);
  EXPECT_EQ(r->prev->point[1], 1.0f);
  float p[3] = {0.5f, 0, 0};
  RingNode* m = ring_insert_after(r, p, 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->is_corner, 0);
  EXPECT_EQ(m->edge, 1);
  EXPECT_EQ(r->next, m);
  EXPECT_EQ(m->next->prev, m);
  std::size_t before = ring_free_list_size();
  ring_free(r);
  EXPECT_EQ(ring_free_list_size(), before + 4);
  RingNode* again = ring_from_facet(f.data());
  EXPECT_EQ(ring_free_list_size(), before + 1);
  EXPECT_EQ(again->free_next, nullptr);
  ring_free(again);
}

TEST(RefineMeasures, AnglesAndLengths) {
  float o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 2, 0};
  EXPECT_NEAR(corner_angle(o, x, y), M_PI / 2, 1e-12);
  EXPECT_EQ(corner_angle(o, o, y), M_PI);
  float f[12] = {0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 4, 0};
  EXPECT_NEAR(facet_mean_edge(f), 4.0, 1e-12);
  EXPECT_FALSE(corners_collinear(f));
  EXPECT_EQ(retri_distance(x, y), std::sqrt(5.0));
}

}  // namespace

}  // namespace mesh_refine_test

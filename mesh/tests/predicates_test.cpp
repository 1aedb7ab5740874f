#include "mesh/predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/tests/mesh_test_util.h"

namespace mesh_predicates_test {

namespace {

bool near3(const float* a, Pt b, float eps = 1e-6f) {
  return std::fabs(a[0] - b[0]) <= eps && std::fabs(a[1] - b[1]) <= eps &&
         std::fabs(a[2] - b[2]) <= eps;
}

struct PipCase {
  const char* name;
  std::vector<float> poly;
  float u, v;
  int want, edge;
};

TEST(PointInPolygon, Table) {
  const std::vector<float> square = {0, 0, 1, 0, 1, 1, 0, 1};
  const std::vector<float> diamond = {0, -1, 1, 0, 0, 1, -1, 0};
  const std::vector<float> diamond_on_line = {-1, 0, 0, -1, 1, 0, 0, 1};  // starts on v = 0
  const std::vector<float> tent = {0, 0, 1, 1, 2, 0};
  const PipCase cases[] = {
      {"inside", square, 0.5f, 0.5f, 1, -1},
      {"outside", square, 1.5f, 0.5f, 0, -1},
      {"right edge", square, 1.0f, 0.5f, 2, 1},
      {"left edge", square, 0.0f, 0.5f, 2, 3},
      {"corner", square, 0.0f, 0.0f, 2, 0},
      {"bottom edge", square, 0.5f, 0.0f, 2, 0},
      {"top edge", square, 0.5f, 1.0f, 2, 2},
      {"through a vertex that continues", diamond, -0.5f, 0.0f, 1, -1},
      {"through two continuing vertices", diamond, -2.0f, 0.0f, 0, -1},
      {"start on the line", diamond_on_line, -0.5f, 0.0f, 1, -1},
      {"start on the line, outside", diamond_on_line, -2.0f, 0.0f, 0, -1},
      {"through a vertex that turns back", tent, -1.0f, 1.0f, 0, -1},
      {"below a turning vertex", tent, 0.9f, 0.5f, 1, -1},
      {"apex", tent, 1.0f, 1.0f, 2, 1},
  };
  for (const PipCase& k : cases) {
    int edge = -1;
    EXPECT_EQ(point_in_polygon_uv(k.u, k.v, k.poly.data(), int(k.poly.size() / 2), &edge), k.want)
        << k.name;
    if (k.want == 2) {
      EXPECT_EQ(edge, k.edge) << k.name;
    }
  }
}

TEST(RayPlane, ParallelWithinOneMillionth) {
  const float p0[3] = {0, 0, 3}, e1[3] = {2, 0, 0}, e2[3] = {0, 5, 0}, q[3] = {0, 0, 0};
  double t = -7;
  const float d1[3] = {1, 0, 5e-7f};
  EXPECT_EQ(ray_plane_param(p0, e1, e2, q, d1, &t), 0);
  EXPECT_EQ(t, -7);
  const float d2[3] = {1, 0, 2e-6f};
  ASSERT_EQ(ray_plane_param(p0, e1, e2, q, d2, &t), 1);
  EXPECT_NEAR(t, 3 / 2e-6, 1.0);
  const float zero[3] = {0, 0, 0};
  EXPECT_EQ(ray_plane_param(p0, zero, e2, q, d2, &t), 0);  // degenerate plane
}

class PolygonHitTest : public ::testing::Test {
 protected:
  const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  float hit[3] = {9, 9, 9};
  int err = 0, edge = -1, cls = 0;
  double t = -1;

  int seg(Pt q, Pt r, const float* normal = nullptr) {
    return segment_polygon_hit(tri, 3, normal, nullptr, q.data(), r.data(), hit, &err, &edge,
                               &cls, &t);
  }
};

TEST_F(PolygonHitTest, Classes) {
  const float n[3] = {0, 0, 1};
  ASSERT_EQ(seg({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, n), 1);
  EXPECT_EQ(cls, HIT_INSIDE);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_TRUE(near3(hit, {0.2f, 0.2f, 0}));

  ASSERT_EQ(seg({0.5f, 0, 1}, {0.5f, 0, -1}), 1);
  EXPECT_EQ(cls, HIT_ON_BOUNDARY);
  EXPECT_EQ(edge, 0);
  ASSERT_EQ(seg({0.5f, 0.5f, 1}, {0.5f, 0.5f, -1}), 1);
  EXPECT_EQ(cls, HIT_ON_BOUNDARY);
  EXPECT_EQ(edge, 1);
  ASSERT_EQ(seg({2, 2, 1}, {2, 2, -1}), 1);
  EXPECT_EQ(cls, HIT_NONE);

  // Ends just short of the plane: t slightly above 1, no hit point.
  hit[0] = hit[1] = hit[2] = 9;
  ASSERT_EQ(seg({0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.001f}), 1);
  EXPECT_EQ(cls, HIT_NONE);
  EXPECT_GT(t, 1.0);
  EXPECT_TRUE(near3(hit, {9, 9, 9}));
  // The whole line does reach it.
  const float* ptrs[3] = {tri, tri + 3, tri + 6};
  const float q[3] = {0.2f, 0.2f, 1}, r[3] = {0.2f, 0.2f, 0.001f};
  ASSERT_EQ(line_polygon_hit(ptrs, 3, nullptr, nullptr, q, r, hit, &err, &edge, &cls, &t), 1);
  EXPECT_EQ(cls, HIT_INSIDE);
  EXPECT_TRUE(near3(hit, {0.2f, 0.2f, 0}));

  // Parallel segment and degenerate segment.
  ASSERT_EQ(seg({0, 0, 1}, {1, 0, 1}), 1);
  EXPECT_EQ(cls, HIT_NONE);
  ASSERT_EQ(seg({0, 0, 1}, {0, 0, 1}), 1);
  EXPECT_EQ(cls, HIT_NONE);
  EXPECT_EQ(err, 0);
}

TEST_F(PolygonHitTest, ExhaustedMemory) {
  mesh_alloc_fail_after(0);
  EXPECT_EQ(seg({0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}), 0);
  mesh_alloc_fail_after(-1);
  EXPECT_EQ(err, 1);
}

TEST(PlanePoint, SegmentAndLine) {
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  const float* pts[3] = {a, b, c};
  const float q[3] = {0.3f, 0.3f, -1}, r[3] = {0.3f, 0.3f, 3};
  float hit[3];
  double t = 0;
  ASSERT_EQ(segment_plane_point(pts, q, r, hit, &t), 1);
  EXPECT_DOUBLE_EQ(t, 0.25);
  EXPECT_TRUE(near3(hit, {0.3f, 0.3f, 0}));
  const float r2[3] = {0.3f, 0.3f, -0.5f};
  EXPECT_EQ(segment_plane_point(pts, q, r2, hit, &t), 0);
  const float* flat[3] = {a, b, b};
  EXPECT_EQ(segment_plane_point(flat, q, r, hit, &t), 0);
  const float e1[3] = {1, 0, 0}, e2[3] = {0, 0, 1}, p0[3] = {0, 2, 0};
  const float la[3] = {0, 0, 0}, lb[3] = {0, 4, 0};
  ASSERT_EQ(line_plane_point(la, lb, p0, e1, e2, hit, &t), 1);
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_TRUE(near3(hit, {0, 2, 0}));
}

TEST(ProjectionAxis, Table) {
  struct Case {
    float box[6];
    bool with_normal;
    float n[3];
    int want;
  };
  const Case cases[] = {
      {{0, 0, 1, 5, 5, 1}, true, {1, 0, 0}, 2},     // flat in z: at once
      {{3, 0, 0, 3, 1, 1}, false, {0, 0, 0}, 0},    // flat in x
      {{0, 0, 0, 1, 2, 3}, false, {0, 0, 0}, 0},    // A0 = 6 largest
      {{0, 0, 0, 3, 2, 1}, false, {0, 0, 0}, 2},    // A2 = 6 largest
      {{0, 0, 0, 2, 2, 1}, false, {0, 0, 0}, 2},    // A0 = A1 = 2 < A2 = 4
      {{0, 0, 0, 2, 1, 2}, false, {0, 0, 0}, 1},    // A1 = 4
      {{0, 0, 0, 1, 2, 3}, true, {0.9f, 0.3f, 0.3f}, 0},
      {{0, 0, 0, 1, 2, 3}, true, {0.05f, 0.05f, 0.99f}, 2},
      {{0, 0, 0, 3, 1, 2}, true, {0.05f, 0.99f, 0.05f}, 1},
      {{0, 0, 0, 1, 1, 1}, true, {0.05f, 0.09f, 0.08f}, 1},
      {{0, 0, 0, 1, 1, 1}, true, {0.09f, 0.05f, 0.05f}, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(projection_axis(k.box, k.with_normal ? k.n : nullptr), k.want)
        << k.box[3] << k.box[4] << k.box[5];
}

TEST(BoxFace, Corners) {
  const float box[6] = {0, 1, 2, 3, 4, 5};
  float out[12];
  box_face_corners(0, box, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[3 * k], 3.0f);
  EXPECT_TRUE(near3(out, {3, 1, 2}));
  EXPECT_TRUE(near3(out + 6, {3, 4, 5}));
  box_face_corners(5, box, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[3 * k + 2], 2.0f);
  // Cyclic: consecutive corners differ in one coordinate.
  for (int k = 0; k < 4; ++k) {
    const float* p = out + 3 * k;
    const float* q = out + 3 * ((k + 1) % 4);
    EXPECT_EQ((p[0] != q[0]) + (p[1] != q[1]) + (p[2] != q[2]), 1);
  }
}

TEST(Segments2d, MayOverlap) {
  const float a0[3] = {0, 0, 0}, a1[3] = {1, 1, 0};
  const float b0[3] = {2, 0, 5}, b1[3] = {3, 1, 5};
  EXPECT_EQ(segments_may_overlap(a0, a1, b0, b1, 2), 0);  // apart in x
  EXPECT_EQ(segments_may_overlap(a0, a1, b0, b1, 0), 0);  // apart in z
  const float c0[3] = {1, 0, 0}, c1[3] = {2, 0, 0};
  EXPECT_EQ(segments_may_overlap(a0, a1, c0, c1, 2), 1);  // touching at x = 1
  EXPECT_EQ(segments_may_overlap(a0, a1, b0, b1, 7), 1);
}

TEST(Segments2d, Crossings) {
  double x, y, s, t;
  const float a0[2] = {0, 0}, a1[2] = {2, 2}, b0[2] = {0, 2}, b1[2] = {2, 0};
  ASSERT_EQ(lines2d_intersect(a0, a1, b0, b1, &x, &y, &s, &t), 1);
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_DOUBLE_EQ(t, 0.5);
  // Parallel lines.
  const float c0[2] = {0, 1}, c1[2] = {2, 3};
  EXPECT_EQ(lines2d_intersect(a0, a1, c0, c1, &x, &y, &s, &t), 0);
  // Vertical a, horizontal b, and the reverse.
  const float v0[2] = {1, 0}, v1[2] = {1, 4}, h0[2] = {0, 2}, h1[2] = {4, 2};
  ASSERT_EQ(lines2d_intersect(v0, v1, h0, h1, &x, &y, &s, &t), 1);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_DOUBLE_EQ(s, 0.5);
  EXPECT_DOUBLE_EQ(t, 0.25);
  ASSERT_EQ(lines2d_intersect(h0, h1, v0, v1, &x, &y, &s, &t), 1);
  EXPECT_DOUBLE_EQ(s, 0.25);
  EXPECT_DOUBLE_EQ(t, 0.5);

  // Crossing of the lines beyond the segments.
  const float d0[2] = {3, 0}, d1[2] = {3.5f, 1};
  EXPECT_EQ(segments2d_intersect(0, a0, a1, d0, d1, &x, &y), 1);
  EXPECT_EQ(segments2d_intersect(1, a0, a1, d0, d1, &x, &y), 0);
  EXPECT_EQ(segments2d_intersect(1, a0, a1, b0, b1, &x, &y), 1);
  const float h2[2] = {1.5f, 2}, h3[2] = {4, 2};
  EXPECT_EQ(segments2d_intersect(1, v0, v1, h2, h3, &x, &y), 0);  // x = 1 is left of h2
  EXPECT_EQ(segments2d_intersect(1, v0, v1, h0, h1, &x, &y), 1);
}

TEST(RayBox, Exit) {
  const float box[6] = {0, 0, 0, 1, 1, 1};
  struct Case {
    Pt p, d;
    double t;
    Pt out;
  };
  const Case cases[] = {
      {{0.5f, 0.5f, 0.5f}, {1, 0, 0}, 0.5, {1, 0.5f, 0.5f}},
      {{0.5f, 0.5f, 0.5f}, {-1, -2, 0}, 0.25, {0.25f, 0, 0.5f}},
      {{2, 0.5f, 0.5f}, {1, 0, 0}, 0.0, {2, 0.5f, 0.5f}},  // beyond the face: t raised to 0
  };
  for (const Case& k : cases) {
    Pt p = k.p;
    double t = -1;
    ray_box_exit(box, p.data(), k.d.data(), &t);
    EXPECT_DOUBLE_EQ(t, k.t);
    EXPECT_TRUE(near3(p.data(), k.out));
  }
  Pt p = {0.5f, 0.5f, 0.5f};
  const float none[3] = {0, 0, 0};
  double t = 0;
  ray_box_exit(box, p.data(), none, &t);
  EXPECT_EQ(t, 1e30);
  EXPECT_TRUE(near3(p.data(), {0.5f, 0.5f, 0.5f}));
}

TEST(Distances, PointToSegment) {
  struct Case {
    Pt a, b, p;
    double want;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1.0},    // beyond b
      {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, 1.0}, // the foot
      {{0, 0, 0}, {1, 0, 0}, {-3, 4, 0}, 5.0},   // behind a
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, 0.0},    // on a
      {{1, 1, 1}, {1, 1, 1}, {1, 1, 3}, 2.0},    // degenerate segment
  };
  for (const Case& k : cases)
    EXPECT_NEAR(point_segment_distance(k.a.data(), k.b.data(), k.p.data()), k.want, 1e-7);

  float c[3];
  double t;
  const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, p[3] = {2, 1, 0};
  EXPECT_NEAR(point_line_closest(a, b, p, c, &t), 1.0, 1e-7);
  EXPECT_NEAR(t, 2.0, 1e-7);
  EXPECT_TRUE(near3(c, {2, 0, 0}));
  EXPECT_EQ(point_line_closest(a, b, a, c, &t), 0.0);
  EXPECT_EQ(t, 0.0);
  const float p2[3] = {0, 3, 0};
  EXPECT_NEAR(point_line_closest(a, a, p2, c, &t), 3.0, 1e-7);
  EXPECT_EQ(t, 3.4028234663852886e38);

  const float q0[3] = {0.5f, 0.1f, 0}, q1[3] = {0.5f, 2, 0}, q2[3] = {5, 0, 0};
  const float* pts[3] = {q0, q1, q2};
  int flags[3];
  EXPECT_EQ(points_near_segment(a, b, 0.2, pts, flags), 1);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 0);
  EXPECT_EQ(points_near_segment(a, b, 0.05, pts, flags), 0);
}

class TriangleDistanceTest : public MeshTest {
 protected:
  TopoTriangle* t = nullptr;
  void SetUp() override {
    MeshTest::SetUp();
    t = make_tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    toptri_addref(t);
    toptri_compute_normal(t);
  }
  void TearDown() override {
    toptri_release(t);
    MeshTest::TearDown();
  }
};

TEST_F(TriangleDistanceTest, HeightAndDistance) {
  struct Case {
    Pt p;
    int inside;
    double value;
  };
  const Case cases[] = {
      {{0.2f, 0.2f, 2}, 1, 2.0},       // above the inside
      {{0.2f, 0.2f, -1}, 1, -1.0},     // below
      {{2, 0.5f, 0}, 0, std::sqrt(1.25)},  // beside edge 1, nearest to its start
      {{0.5f, -1, 1}, 0, std::sqrt(2.0)},  // beside edge 0
      {{1, 0, 0}, 1, 0.0},             // a corner
      {{1, 0, 3}, 1, 3.0},             // foot on a corner
  };
  for (const Case& k : cases) {
    int inside = -1;
    double value = 0;
    ASSERT_EQ(point_triangle_distance(t, k.p.data(), &inside, &value), 1);
    EXPECT_EQ(inside, k.inside) << k.p[0] << " " << k.p[1] << " " << k.p[2];
    if (k.inside == 0 || k.p[2] != 0) {
      EXPECT_NEAR(value, k.value, 1e-6);
    }
  }
  double h = 0;
  const float above[3] = {5, 5, -2}, corner[3] = {0, 1, 0.0000005f};
  ASSERT_EQ(point_triangle_height(t, above, &h), 1);
  EXPECT_NEAR(h, -2.0, 1e-7);
  ASSERT_EQ(point_triangle_height(t, corner, &h), 1);
  EXPECT_NEAR(h, 5e-7, 1e-9);

  toptri_set_bit(t, TRI_BIT_DEGENERATE);
  int inside = -1;
  EXPECT_EQ(point_triangle_distance(t, above, &inside, &h), 0);
  const float side[3] = {0.5f, -2, 0};
  EXPECT_EQ(point_triangle_height(t, side, &h), 0);
  EXPECT_NEAR(h, 2.0, 1e-7);
}

TEST_F(TriangleDistanceTest, EdgeVectorsAndNormals) {
  float e[3], n[3];
  toptri_edge_vector(t, 1, e);
  EXPECT_TRUE(near3(e, {-1, 1, 0}));
  ASSERT_EQ(toptri_edge_normal(t, 0, n), 1);
  EXPECT_TRUE(near3(n, {0, 1, 0}));
  ASSERT_EQ(toptri_edge_normal(t, 1, n), 1);
  EXPECT_TRUE(near3(n, {-std::sqrt(0.5f), -std::sqrt(0.5f), 0}));
  TopoTriangle* d = make_tri({0, 0, 0}, {0, 0, 0}, {0, 1, 0});
  toptri_addref(d);
  EXPECT_EQ(toptri_edge_normal(d, 0, n), 0);
  toptri_release(d);
}

TEST(PlaneFit, ThroughThreePoints) {
  fit_plane_state_reset();
  const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
  const float* pts[3] = {a, b, c};
  double pl[4];
  ASSERT_EQ(fit_plane(pts, pl), 1);
  EXPECT_LT(plane_max_residual(pl, pts), 1e-9);
  EXPECT_DOUBLE_EQ(pl[3], 1.0);
  EXPECT_DOUBLE_EQ(pl[0], -1.0);
  EXPECT_EQ(fit_plane_poor, 0);
  ASSERT_EQ(fit_plane_lsq(pts, pl), 1);
  EXPECT_LT(plane_max_residual(pl, pts), 1e-9);
  EXPECT_EQ(fit_plane_axis(pts, pl), 0);

  const float d[3] = {0, 0, 7}, e[3] = {1, 0, 7.0001f}, f[3] = {0, 1, 7};
  const float* flat[3] = {d, e, f};
  ASSERT_EQ(fit_plane_axis(flat, pl), 1);
  EXPECT_EQ(pl[2], 1.0);
  EXPECT_NEAR(pl[3], -7.0000333, 1e-6);
  const float* line[3] = {a, a, c};
  EXPECT_EQ(fit_plane(line, pl), 0);

  const float facets[18] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1};
  EXPECT_DOUBLE_EQ(facet_area(facets), 2.0);
  EXPECT_DOUBLE_EQ(facets_area(facets, 2), 3.5);
}

}  // namespace

}  // namespace mesh_predicates_test

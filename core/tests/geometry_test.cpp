#include "core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/core_state.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tests/curve_service_fakes.h"
#include "core/tests/record_fixture.h"

namespace core_geometry_test {

namespace {

// A surface-like record with an invalid cached box.
Words surface_like(int32_t st, const std::vector<Words>& kids) {
  Words w = node_list(st, 99, kids);
  invalidate_record_bbox(w.data());
  return w;
}

Words face(std::vector<float> xs) { return point_list(POLYG3, FACE, 7, std::move(xs)); }

void expect_box(const float* got, std::vector<float> want) {
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << "k=" << k;
}

class GeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    geometry_reset();
    install_curve_service_fakes();
  }
  void TearDown() override {
    core_state_reset();
  }
};

TEST_F(GeometryTest, PointsAreCountedFromOne) {
  Words l = point_list(POLYL3, PDATA, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  int32_t* r = l.data();
  EXPECT_EQ(get_point3d(r, 1), get_record_data(r));
  EXPECT_EQ(first_point3d(r), r + 12);
  EXPECT_EQ(last_point3d(r), get_record_data(r) + 6);
  EXPECT_EQ(get_point3d_count(r), 3);
  EXPECT_EQ(get_point2d_count(r), 4);
  EXPECT_EQ(last_point2d(r), get_record_data(r) + 7);
  float p[3];
  copy_point3d(p, get_point3d(r, 2));
  expect_box(p, {4, 5, 6});
}

TEST_F(GeometryTest, FirstPoint2dIsTheAnchor) {
  Words l = point_list(POLYL2, TEXT, 26, {1, 2, 3, 4});
  set_first_point2d(l.data(), 7, 8);
  float p[2];
  copy_point2d(p, get_point2d(l.data(), 1));
  EXPECT_EQ(p[0], 7.0f);
  EXPECT_EQ(p[1], 8.0f);
  copy_point2d(p, get_point2d(l.data(), 2));
  EXPECT_EQ(p[0], 3.0f);
  Words empty = point_list(POLYL2, TEXT, 26, {});
  const Words before = empty;
  set_first_point2d(empty.data(), 7, 8);  // no point: nothing
  EXPECT_EQ(empty, before);
}

TEST_F(GeometryTest, PointEqualityTolerances) {
  struct Case {
    float dx;
    bool equal;
  } cases[] = {{0.0009f, true}, {0.001f, false}, {-0.0009f, true}, {0.002f, false}};
  for (const Case& c : cases) {
    const float a[3] = {0, 0, 0}, b[3] = {c.dx, 0, 0};
    EXPECT_EQ(points3d_equal(a, b), c.equal) << c.dx;
    EXPECT_EQ(points2d_equal(a, b), c.equal) << c.dx;
    Words la = point_list(POLYL3, PDATA, 12, {0, 0, 0}), lb = point_list(POLYL3, PDATA, 12, {c.dx, 0, 0});
    EXPECT_EQ(points3d_equal(get_point3d(la.data(), 1), get_point3d(lb.data(), 1)), c.equal);
    EXPECT_EQ(points3d_lists_equal(la.data(), lb.data()), c.equal);
  }
  // The raw data compare accepts a difference of exactly 0.001.
  Words a = point_list(POLYL3, PDATA, 12, {0, 0, 0}), b = point_list(POLYL3, PDATA, 12, {0.001f, 0, 0});
  EXPECT_TRUE(record_data_equal(a.data(), b.data()));
  Words c = point_list(POLYL3, PDATA, 12, {0.0011f, 0, 0});
  EXPECT_FALSE(record_data_equal(a.data(), c.data()));
  Words d = point_list(POLYL3, PDATA, 12, {0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(record_data_equal(a.data(), d.data()));
}

TEST_F(GeometryTest, VectorsAndRounding) {
  float v3[3] = {0, 0, 0};
  normalize3d(v3);
  expect_box(v3, {0, 0, 1});
  float v2[2] = {0, 0};
  normalize2d(v2);
  expect_box(v2, {0, 1});
  float w[3] = {3, 0, 4};
  normalize3d(w);
  expect_box(w, {0.6f, 0, 0.8f});

  struct R {
    float x;
    int32_t to_int;
    float rounded;
  } rounds[] = {{-2.5f, -3, -2}, {2.5f, 3, 3}, {-0.4f, 0, 0}, {1.49f, 1, 1}};
  for (const R& r : rounds) {
    EXPECT_EQ(round_to_int(r.x), r.to_int) << r.x;
    EXPECT_FLOAT_EQ(round_float(r.x), r.rounded) << r.x;
  }
  EXPECT_EQ(round_to_int(1e20f), INT32_MAX);

  const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  float c[3];
  cross3(c, a, b);
  expect_box(c, {0, 0, 1});
  EXPECT_FLOAT_EQ(dot3(a, b), 0);
  const float p[3] = {1, 2, 3}, q[3] = {4, -2, 3};
  EXPECT_FLOAT_EQ(distance3d(p, q), 5);
  EXPECT_FLOAT_EQ(manhattan_distance3d(p, q), 7);
  EXPECT_FLOAT_EQ(max_coordinate_difference3d(p, q), 4);
  EXPECT_TRUE(is_zero_vector3d(std::vector<float>{0, 5e-9f, -5e-9f}.data()));
  EXPECT_FALSE(is_zero_vector3d(std::vector<float>{0, 2e-8f, 0}.data()));
  EXPECT_NEAR(deg_to_rad(180), 3.1415927f, 1e-6);
}

TEST_F(GeometryTest, PointLineDistance) {
  struct Case {
    float p[2], a[2], b[2], d;
  } cases[] = {
      {{0, 1}, {0, 0}, {2, 0}, 1},
      {{5, -3}, {0, 0}, {2, 0}, 3},
      {{4, 5}, {1, 1}, {1, 1}, 5},  // equal end points: the distance to that point
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(point_line_distance2d(c.p, c.a, c.b), c.d);
}

TEST_F(GeometryTest, NearestPointIsManhattan) {
  Words l = point_list(POLYL2, PDATA, 12, {3, 0, 2, 2});
  const float p[2] = {0, 0};
  int n = -1;
  EXPECT_EQ(find_nearest_point2d(p, l.data(), &n), 2);
  EXPECT_EQ(n, 1);
  Words e = point_list(POLYL2, PDATA, 12, {});
  EXPECT_EQ(find_nearest_point2d(p, e.data(), &n), 0);
  EXPECT_EQ(n, 0);
}

TEST_F(GeometryTest, NearestPointIn3DIsManhattanAndTheFirstOnTies) {
  // (3, 0, 0) and (1, 1, 1) are both 3 away by |dx| + |dy| + |dz|; (2, 2, 0) is 4.
  const float p[3] = {0, 0, 0};
  struct Case {
    std::vector<float> xyz;
    int index, count;
  } cases[] = {
      {{2, 2, 0, 3, 0, 0, 1, 1, 1}, 2, 3},  // a tie: the first
      {{2, 2, 0, 1, 1, 0.5f}, 2, 2},        // Euclid would pick the same; 2.5 < 4
      {{0, 0, 2.5f, 1, 1, 1}, 1, 2},        // Euclid would pick the second
      {{9, 9, 9}, 1, 1},                    // one point
  };
  for (const Case& c : cases) {
    Words l = point_list(POLYL3, PDATA, 12, c.xyz);
    int n = -1;
    EXPECT_EQ(nearest_point_index_manhattan_3d(p, l.data(), &n), c.count);
    EXPECT_EQ(n, c.index);
  }
}

TEST_F(GeometryTest, LineIntersection) {
  const float a1[2] = {0, 0}, a2[2] = {2, 0}, b1[2] = {1, -1}, b2[2] = {1, 3};
  float s, t;
  ASSERT_TRUE(intersect_lines2d(a1, a2, b1, b2, &s, &t));
  EXPECT_FLOAT_EQ(s, 0.5f);
  EXPECT_FLOAT_EQ(t, 0.25f);
  // Collinear lines are parallel: no crossing, both parameters 0.5.
  const float c1[2] = {3, 0}, c2[2] = {5, 0};
  s = t = 9;
  EXPECT_FALSE(intersect_lines2d(a1, a2, c1, c2, &s, &t));
  EXPECT_EQ(s, 0.5f);
  EXPECT_EQ(t, 0.5f);
  EXPECT_FALSE(intersect_lines2d(a1, a1, b1, b2, &s, &t));
}

TEST_F(GeometryTest, SegmentPolylineFirstHit) {
  const std::vector<float> square = {0, 0, 4, 0, 4, 4, 0, 4};
  Words closed = point_list(POLYG2, PDATA, 12, square);
  Words open = point_list(POLYL2, PDATA, 12, square);
  const float a[2] = {-1, 2}, b[2] = {5, 2};
  float s = -1;
  ASSERT_TRUE(segment_polyline_first_hit2d(a, b, closed.data(), &s));
  EXPECT_FLOAT_EQ(s, 1.0f / 6);  // the closing edge x = 0
  ASSERT_TRUE(segment_polyline_first_hit2d(a, b, open.data(), &s));
  EXPECT_FLOAT_EQ(s, 5.0f / 6);  // no closing edge: only x = 4

  hit_collection_switch = 1;
  ASSERT_TRUE(segment_polyline_first_hit2d(b, a, closed.data(), &s));
  ASSERT_EQ(hit_collection_count, 2);
  sort_global_float_list();
  EXPECT_FLOAT_EQ(hit_collection_list[0], 1.0f / 6);
  EXPECT_FLOAT_EQ(hit_collection_list[1], 5.0f / 6);

  const float far_a[2] = {10, 10}, far_b[2] = {11, 11};
  EXPECT_FALSE(segment_polyline_first_hit2d(far_a, far_b, closed.data(), &s));
}

TEST_F(GeometryTest, SegmentBoxEntry) {
  const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  struct Case {
    float p[3], q[3];
    bool hit;
    float t;
  } cases[] = {
      {{-1, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, true, 0.25f},
      {{0.5f, 0.5f, 0.5f}, {3, 0.5f, 0.5f}, false, 0},  // starts inside
      {{-1, 5, 0.5f}, {3, 5, 0.5f}, false, -1},          // passes beside the box
  };
  for (const Case& c : cases) {
    float t = 7;
    EXPECT_EQ(segment_box_entry(c.p, c.q, lo, hi, &t), c.hit);
    if (c.hit || c.t < 0) {
      EXPECT_FLOAT_EQ(t, c.t);
    }
  }
}

TEST_F(GeometryTest, InsertAndDeletePoints) {
  Words l = point_list(POLYL2, PDATA, 12, {1, 1, 2, 2});
  l.resize(l.size() + 10, 0);
  int32_t* r = l.data();
  const float p[2] = {9, 9};
  EXPECT_EQ(insert_record_point2d(r, 1, p), 1);
  EXPECT_EQ(insert_record_point2d(r, 4, p), 1);  // appends
  EXPECT_EQ(insert_record_point2d(r, 6, p), 0);
  ASSERT_EQ(get_point2d_count(r), 4);
  float q[2];
  const float want[4][2] = {{9, 9}, {1, 1}, {2, 2}, {9, 9}};
  for (int i = 0; i < 4; ++i) {
    copy_point2d(q, get_point2d(r, i + 1));
    expect_box(q, {want[i][0], want[i][1]});
  }
  EXPECT_EQ(delete_record_point2d(r, 1), 1);
  EXPECT_EQ(delete_record_point2d(r, 4), 0);
  EXPECT_EQ(get_point2d_count(r), 3);
  copy_point2d(q, get_point2d(r, 1));
  expect_box(q, {1, 1});
}

TEST_F(GeometryTest, ReverseAndSurfacePoints) {
  Words t = node_list(CURVESET, 99, {point_list(POLYL2, PDATA, 12, {1, 1, 2, 2, 3, 3}),
                                point_list(POLYL3, PDATA, 12, {1, 1, 1, 2, 2, 2})});
  reverse_record_points(t.data());
  float p[3];
  int32_t* first = get_record_data(t.data());
  copy_point2d(p, get_point2d(first, 1));
  expect_box(p, {3, 3});
  copy_point3d(p, get_point3d(rec_end(first), 1));
  expect_box(p, {2, 2, 2});

  Words s = node_list(SURFACE, 99, {point_list(BSP_CTRL3, CONTROL, 12, {0, 0, 0, 1, 0, 0}),
                               point_list(BSP_CTRL3, CONTROL, 12, {0, 1, 0, 1, 1, 5})});
  EXPECT_EQ(get_surface_row_count(s.data()), 2);
  EXPECT_EQ(get_surface_row_length(s.data(), 3), 2);
  ASSERT_NE(get_surface_control_point(s.data(), 2, 2), nullptr);
  copy_point3d(p, get_surface_control_point(s.data(), 2, 2));
  expect_box(p, {1, 1, 5});
  EXPECT_EQ(get_surface_control_point(s.data(), 3, 1), nullptr);
  EXPECT_EQ(get_surface_control_point(s.data(), 1, 3), nullptr);
}

TEST_F(GeometryTest, RectCorners) {
  Words r = point_list(POLYL2, PDATA, 12, {0, 0, 0.05f, 5, 3, 5});
  float a[2], b[2];
  get_rect_corners(r.data(), a, b);
  expect_box(a, {0, 0});
  expect_box(b, {3, 5});
}

TEST_F(GeometryTest, Dimension) {
  std::vector<Words> kids(11, point_list(POLYL3, PDATA, 12, {0, 0, 0}));
  kids.push_back(point_list(POLYL2, PDATA, 12, {0, 0}));
  EXPECT_EQ(get_record_dimension(node_list(CURVESET, 99, kids).data()), 3);
  EXPECT_EQ(get_record_dimension(
                node_list(CURVESET, 99, {point_list(POLYL3, PDATA, 12, {0, 0, 0}), point_list(POLYL2, PDATA, 12, {0, 0})})
                    .data()),
            0);
  struct Empty {
    int32_t st;
    int dim;
  } empties[] = {{INTERSET2, 2}, {POLYHD, 3}, {SURFACE, 0}, {LINESET, 2}, {CURVESET, 2},
                 {ROOT, 3},      {GROUP, 3},  {INTERSET3, 3}, {MATERIAL, 0}};
  for (const Empty& e : empties)
    EXPECT_EQ(get_record_dimension(node_list(e.st, 99, {}).data()), e.dim) << e.st;
  EXPECT_EQ(get_record_dimension(surface_like(POLYHD, {face({0, 0, 0, 1, 0, 0, 0, 1, 0})}).data()),
            3);
}

TEST_F(GeometryTest, EmptyBoxes) {
  Words n = node_list(CURVESET, 99, {point_list(POLYL3, PDATA, 12, {})});
  float box[6];
  EXPECT_FALSE(get_record_bbox3d(n.data(), box, 1));
  expect_box(box, {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f});
  float r[4];
  EXPECT_FALSE(get_record_bbox2d(n.data(), r));
  expect_box(r, {1e30f, 1e30f, -1e30f, -1e30f});
  // An empty surface without a cached box answers an invalid box.
  Words s = surface_like(SURFACE, {});
  EXPECT_FALSE(get_record_bbox3d(s.data(), box, 1));
}

TEST_F(GeometryTest, TreeBoxWithPolylineAndPolyhedron) {
  Words tree = node_list(GROUP, 99,
                    {node_list(CURVESET, 99, {point_list(POLYL3, PDATA, 12, {-1, 0, 0, 2, 3, 1})}),
                     surface_like(POLYHD, {face({0, 0, 0, 1, 0, 5, 0, 1, 0}),
                                           face({0, 0, 0, 1, 0, 0, 0, -4, 0})})});
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(tree.data(), box, 1));
  expect_box(box, {-1, -4, 0, 2, 3, 5});

  // The polyhedron's box was cached and is used while the recompute switch is off.
  int32_t* polyhd = rec_end(get_record_data(tree.data()));
  ASSERT_EQ(rec_subtype(polyhd), POLYHD);
  float cached[6];
  ASSERT_TRUE(get_record_cached_bbox(polyhd, cached));
  expect_box(cached, {0, -4, 0, 1, 1, 5});
  const float planted[6] = {-50, -50, -50, 50, 50, 50};
  set_record_cached_bbox(polyhd, planted);
  ASSERT_TRUE(get_record_bbox3d(tree.data(), box, 1));
  expect_box(box, {-50, -50, -50, 50, 50, 50});

  // With the switch on the box is measured again and the cache refilled.
  set_bbox_force_recompute(1);
  ASSERT_TRUE(get_record_bbox3d(tree.data(), box, 1));
  expect_box(box, {-1, -4, 0, 2, 3, 5});
  set_bbox_force_recompute(0);
  ASSERT_TRUE(get_record_cached_bbox(polyhd, cached));
  expect_box(cached, {0, -4, 0, 1, 1, 5});
}

TEST_F(GeometryTest, SurfaceWithCachedBoxIsNotEvaluated) {
  Words s = surface_like(SURFACE, {point_list(BEZ_CTRL3, CONTROL, 12, {0, 0, 0, 1, 1, 1})});
  const float planted[6] = {-3, -3, -3, 3, 3, 3};
  set_record_cached_bbox(s.data(), planted);
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(s.data(), box, 0));
  expect_box(box, {-3, -3, -3, 3, 3, 3});
}

TEST_F(GeometryTest, MeshObjectWithoutBoxGetsDefault) {
  Words g = node_list(ICKTXT, 99, {surface_like(ICSURF, {})});
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(g.data(), box, 1));
  expect_box(box, {-100.1f, -100.1f, -100.1f, 100.1f, 100.1f, 100.1f});
  float cached[6];
  EXPECT_TRUE(get_record_cached_bbox(get_record_data(g.data()), cached));
}

TEST_F(GeometryTest, SampledXYBox) {
  std::vector<float> xs;
  for (int i = 0; i < 40; ++i) xs.insert(xs.end(), {float(i), float(-i), 7});
  Words l = point_list(POLYL3, PDATA, 12, xs);
  float r[4];
  ASSERT_TRUE(get_record_xy_box_sampled(l.data(), r));
  expect_box(r, {0, -39, 39, 0});  // the last point always counts
  Words e = point_list(POLYL3, PDATA, 12, {});
  EXPECT_FALSE(get_record_xy_box_sampled(e.data(), r));
}

Words light(const float pos[3], const float target[3]) {
  Words w = node_list(LIGHTOBJ, 99, {});
  for (int k = 0; k < 3; ++k) {
    w[18 + k] = float_word(pos[k]);
    w[21 + k] = float_word(target[k]);
  }
  return w;
}

TEST_F(GeometryTest, SceneBox) {
  const float o[3] = {1, 1, 1}, far[3] = {5, 1, 1};
  auto model = [](const float* eye, const float* target, const float* lp) {
    Words scene = node_list(SCENE, 99, {light(lp, lp)});
    for (int k = 0; k < 3; ++k) {
      scene[18 + k] = float_word(eye[k]);
      scene[21 + k] = float_word(target[k]);
    }
    std::strcpy(reinterpret_cast<char*>(scene.data() + 6), "SCENE");
    return node_list(ROOT, 99, {scene});
  };
  float box[6];
  EXPECT_FALSE(get_scene_bbox(model(o, o, o).data(), box));
  ASSERT_TRUE(get_scene_bbox(model(o, o, far).data(), box));
  expect_box(box, {1, 1, 1, 5, 1, 1});
  EXPECT_FALSE(get_scene_bbox(node_list(ROOT, 99, {}).data(), box));
}

TEST_F(GeometryTest, SurfaceNetLength) {
  Words s = node_list(SURFACE, 99, {point_list(BSP_CTRL3, CONTROL, 12, {0, 0, 0, 3, 0, 0}),
                               point_list(BSP_CTRL3, CONTROL, 12, {0, 1, 0, 3, 1, 0})});
  float len = 0;
  EXPECT_TRUE(get_surface_max_net_length(s.data(), &len, 0));
  EXPECT_FLOAT_EQ(len, 3);
  EXPECT_TRUE(get_surface_max_net_length(s.data(), &len, 1));
  EXPECT_FLOAT_EQ(len, 3);
  EXPECT_TRUE(get_surface_max_net_length(s.data(), &len, 2));
  EXPECT_FLOAT_EQ(len, 1);
}

}  // namespace

}  // namespace core_geometry_test

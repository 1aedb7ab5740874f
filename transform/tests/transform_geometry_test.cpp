// The user plane, the pane mapping and the geometry of the interactive
// transforms, on panes made in code.
#include "transform/transform_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/transform.h"
#include "transform/operations.h"
#include "transform/tests/pane_fixture.h"
#include "transform/tests/transform_fixture.h"
#include "transform/user_plane.h"
#include "transform/view_plane.h"

namespace transform_transform_geometry_test {

namespace {

using namespace pane_fixture;

class TransformGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    user_plane_reset();
    transform_geometry_reset();
    preview_draw_reset();
    install_recorder();
    use_panes(top_pane());
  }
  void TearDown() override { transform_view_services_reset(); }
};

void expect_vec(const double* got, std::array<double, 3> want, const char* what) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-6) << what << " [" << k << "]";
}

TEST_F(TransformGeometry, UserPlaneAxesByKind) {
  struct Case {
    const char* what;
    int kind;
    std::array<double, 3> p1, p2, p3, u, v, n;
  } cases[] = {
      {"XY", 1, {}, {}, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {"ZX", 2, {}, {}, {}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"YZ", 3, {}, {}, {}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {"other kinds as XY", 9, {}, {}, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      // Top view: E (0, 0, 1), W (0, 1, 0); V = E x W, U = V x E.
      {"viewing plane", 4, {}, {}, {}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
      {"three points", 5, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
      {"three points off the origin", 5, {3, 2, 7}, {2, 2, 7}, {2, 2, 9}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
      // N falls back to (0, 0, 1); V = normalise(U x N).
      {"collinear points", 5, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    user_plane_reset();
    EXPECT_FALSE(is_user_plane_defined());
    set_user_plane_points(c.p1.data(), c.p2.data(), c.p3.data());
    set_user_plane_from(c.kind);
    EXPECT_TRUE(is_user_plane_defined()) << c.what;
    expect_vec(user_plane().u, c.u, c.what);
    expect_vec(user_plane().v, c.v, c.what);
    expect_vec(user_plane().n, c.n, c.what);
  }
}

TEST_F(TransformGeometry, CoordinatePlaneKeepsThePickedPoints) {
  const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 10};
  set_user_plane_points(a, b, c);
  set_user_plane_from(5);
  set_user_plane_from(1);
  expect_vec(user_plane().p2, {4, 5, 6}, "P2");
  expect_vec(user_plane().n, {0, 0, 1}, "N");
  double o[3];
  user_plane_origin(o);
  expect_vec(o, {0, 0, 0}, "origin of kind 1");
}

class MirrorMatrix : public TransformModelTest {};

TEST_F(MirrorMatrix, AboutTheSelectionFacesTheFixPointAndLines) {
  const Off g = add_group("g");
  const Off cube = add_cube(g, 1, 2);  // [1, 3] on every axis
  build_list();
  select_only(cube);
  ASSERT_EQ(set_object_fixpoint(1, 2, 3, 0), 1);
  struct Case {
    const char* what;
    int direction, type;
    float offset;
    int pivot;
    std::array<float, 3> in, want;
  } cases[] = {
      {"-X plane: x min stays", 1, 1, 0, 0, {1, 5, 6}, {1, 5, 6}},
      {"-X plane: x max to 2 x min - x max", 1, 1, 0, 0, {3, 5, 6}, {-1, 5, 6}},
      {"-X plane, offset 5", 1, 1, 5, 0, {3, 5, 6}, {-6, 5, 6}},
      {"+X plane, offset 5", 4, 1, 5, 0, {1, 5, 6}, {10, 5, 6}},
      {"+Z plane about the z max face", 6, 1, 0, 0, {0, 0, 1}, {0, 0, 5}},
      {"point mirror: Q to 2P - Q", 2, 3, 0, 2, {4, -1, 0}, {-2, 5, 6}},
      {"line mirror along Y keeps X", 5, 2, 0, 2, {4, -1, 0}, {4, 5, 6}},
      {"line mirror along X keeps Y", 1, 2, 0, 2, {4, -1, 0}, {-2, -1, 6}},
  };
  for (const Case& c : cases) {
    float m[12];
    set_identity_3x4(m);
    transform_services().build_mirror_matrix(m, c.direction, c.type, c.offset, c.pivot);
    float p[3] = {c.in[0], c.in[1], c.in[2]};
    transform_point3d(p, m);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], c.want[k], 1e-5) << c.what << " [" << k << "]";
  }
  for (int direction : {0, 7}) {
    float m[12];
    set_identity_3x4(m);
    build_mirror_matrix(m, direction, 1, 5, 0);
    float id[12];
    set_identity_3x4(id);
    for (int k = 0; k < 12; ++k) EXPECT_EQ(m[k], id[k]) << direction;
  }
}

TEST_F(TransformGeometry, NearestHandleTiesAndViewKinds) {
  set_fixpoint_handles(0, 0, 0, 2, 4, 6);
  project_fixpoint_handles();
  struct Case {
    const char* what;
    int kind, mx, my, ok;
    std::array<double, 3> point;
    double distance;
  } cases[] = {
      // In the top view handles of all three z share a pixel: only the
      // middle Z plane is a candidate.
      {"view along Z picks the middle Z plane", 5, 100, 100, 1, {0, 0, 3}, 0},
      {"free view: the lowest index of a shared pixel", -1, 100, 100, 1, {0, 0, 0}, 0},
      // Halfway between handle 3 (x 0) and handle 4 (x 1), z middle.
      {"a tie goes to the lower index", 5, 105, 100, 1, {0, 0, 3}, 5},
      {"far away: none", 5, 100000, 100000, 0, {0, 0, 0}, 50000},
  };
  for (const Case& c : cases) {
    use_panes(top_pane(0, c.kind));
    draw_fixpoint_handle_box();
    double x = -1, y = -1, z = -1, d = -1;
    EXPECT_EQ(nearest_fixpoint_handle(c.mx, c.my, &x, &y, &z, &d), c.ok) << c.what;
    expect_vec(std::array<double, 3>{x, y, z}.data(), c.point, c.what);
    EXPECT_NEAR(d, c.distance, 1e-9) << c.what;
  }
  // The handle box drawn twice is gone.
  install_recorder();
  draw_fixpoint_handle_box();
  EXPECT_EQ(g_shown.size(), 6u);  // middle rectangle and two centre lines
  draw_fixpoint_handle_box();
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(TransformGeometry, DragsAreMeasuredAlongTheScreenImagesOfTheAxes) {
  set_user_plane_from(1);
  const double c[3] = {0, 0, 0};
  project_gizmo_units(c);
  double u, v, n;
  // U's image is (10, 0), V's (0, -10), N's a point.
  drag_along_plane_axes(100, 100, 125, 100, &u, &v, &n);
  EXPECT_DOUBLE_EQ(u, 25);
  EXPECT_DOUBLE_EQ(v, 0);
  EXPECT_DOUBLE_EQ(n, 0);
  drag_along_plane_axes(100, 100, 97, 104, &u, &v, &n);
  EXPECT_DOUBLE_EQ(u, -3);
  EXPECT_DOUBLE_EQ(v, -4);
}

TEST_F(TransformGeometry, ScreenPointsMeetTheCurrentUserPlane) {
  double p[3] = {7, 7, 7};
  EXPECT_EQ(screen_point_on_user_plane(120, 80, p), 0) << "no plane yet";
  expect_vec(p, {7, 7, 7}, "untouched");
  // Kind 5 through P2 at z 5; the picked points alone would give the same
  // plane, a coordinate plane through the origin must not.
  const double a[3] = {1, 0, 5}, b[3] = {0, 0, 5}, c[3] = {0, 1, 5};
  set_user_plane_points(a, b, c);
  set_user_plane_from(5);
  ASSERT_EQ(screen_point_on_user_plane(120, 80, p), 1);
  expect_vec(p, {2, 2, 5}, "on the plane through P2");
  ASSERT_EQ(view_line_on_user_plane(p), 1);
  expect_vec(p, {0, 0, 5}, "line of sight");
  // The XY plane after the pick: through the origin, the points kept.
  set_user_plane_from(1);
  ASSERT_EQ(screen_point_on_user_plane(120, 80, p), 1);
  expect_vec(p, {2, 2, 0}, "on XY through the origin");
  // ZX seen from the top is edge-on.
  set_user_plane_from(2);
  p[0] = p[1] = p[2] = 7;
  EXPECT_EQ(view_line_on_user_plane(p), 0);
  EXPECT_EQ(screen_point_on_user_plane(120, 80, p), 0);
  expect_vec(p, {7, 7, 7}, "edge-on leaves the point");
}

TEST_F(TransformGeometry, LineAndPlaneThroughThreePoints) {
  const double a[3] = {0, 0, 2}, b[3] = {1, 0, 2}, c[3] = {1, 1, 2};
  const double l0[3] = {3, 4, 10}, l1[3] = {3, 4, 9}, flat[3] = {4, 4, 10};
  double p[3] = {9, 9, 9};
  ASSERT_EQ(intersect_line_with_plane3(a, b, c, l0, l1, p), 1);
  expect_vec(p, {3, 4, 2}, "crossing");
  p[0] = 9;
  EXPECT_EQ(intersect_line_with_plane3(a, b, c, l0, flat, p), 0);
  EXPECT_EQ(p[0], 9);
}

TEST_F(TransformGeometry, PlaneNormalAnglesStayFiniteAtTheLimits) {
  double angle = -1, axis[3];
  EXPECT_EQ(angle_from_z_to_plane_normal(&angle, axis), 0) << "no plane yet";
  set_user_plane_from(1);
  // A dot product a hair above 1 would give no arc cosine.
  const double along[3] = {0, 0, 1.0000002};
  ASSERT_EQ(angle_to_plane_normal(along, &angle, axis), 1);
  EXPECT_EQ(angle, 0);
  const double against[3] = {0, 0, -1.0000002};
  ASSERT_EQ(angle_to_plane_normal(against, &angle, axis), 1);
  EXPECT_NEAR(angle, 180, 1e-4);
  set_user_plane_from(3);  // N = X
  ASSERT_EQ(angle_from_z_to_plane_normal(&angle, axis), 1);
  EXPECT_NEAR(angle, 90, 1e-4);
  expect_vec(axis, {0, 1, 0}, "Z x X");
}

TEST_F(TransformGeometry, PaneMappingBothWaysAndPickDepths) {
  float m[12];
  map_record_to_view_plane(m);
  float p[3] = {2, 3, 4};
  transform_point3d(p, m);
  EXPECT_NEAR(p[0], 120, 1e-4);
  EXPECT_NEAR(p[1], 70, 1e-4);  // y grows downwards
  float back[12];
  EXPECT_EQ(view_plane_matrix(back), 1);
  transform_point3d(p, back);
  EXPECT_NEAR(p[0], 2, 1e-5);
  EXPECT_NEAR(p[1], 3, 1e-5);
  EXPECT_NEAR(p[2], 4, 1e-5);
  // Depth 0 without a box; the scene box's mean, deepest and nearest depth.
  TransformPanes ps = transform_panes();
  ps.scene_box = {0, 0, -2, 1, 1, 6};
  ps.has_scene_box = 1;
  set_transform_panes(ps);
  struct Case {
    int kind;
    float z;
  } cases[] = {{0, 0}, {2, 0}, {1, 2}, {3, -2}, {4, 6}};
  for (const Case& c : cases) {
    float w[3];
    init_pick_plane(120, 80, w, c.kind);
    EXPECT_NEAR(w[0], 2, 1e-5) << c.kind;
    EXPECT_NEAR(w[1], 2, 1e-5) << c.kind;
    EXPECT_NEAR(w[2], c.z, 1e-5) << c.kind;
  }
  float q[3] = {1, 1, 1};
  EXPECT_EQ(point_to_view_coords(q), q);
  EXPECT_NEAR(q[0], 110, 1e-4);
  EXPECT_NEAR(q[1], 90, 1e-4);
  EXPECT_NEAR(q[2], -1, 1e-4);
}

TEST_F(TransformGeometry, PlaceMarkerMovesItsSquares) {
  const double a[3] = {1, 1, 0}, b[3] = {2, 1, 0};
  set_place_marker_point(a);
  move_place_marker();
  EXPECT_EQ(g_shown.size(), 4u);
  EXPECT_TRUE(shown({108, 88, 108, 92}));
  set_place_marker_point(b);
  move_place_marker();
  EXPECT_EQ(g_shown.size(), 4u);
  EXPECT_TRUE(shown({118, 88, 118, 92}));
  EXPECT_TRUE(place_marker_shown());
  // After a full redraw nothing is on the screen: a move draws only anew.
  set_place_marker_shown(0);
  g_shown.clear();
  move_place_marker();
  EXPECT_EQ(g_shown.size(), 4u);
}

}  // namespace

}  // namespace transform_transform_geometry_test

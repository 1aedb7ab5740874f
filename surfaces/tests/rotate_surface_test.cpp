#include "surfaces/rotate_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "curves/bezier_basis.h"
#include "surfaces/tests/grid_fixture.h"
#include "surfaces/tests/surface_command_fixture.h"

namespace surfaces_rotate_surface_test {

struct RotateScript {
  int centre = 0;
  int axis = 0;  // 0 the preset
  int offered_axis = 0, calls = 0;
};
RotateScript& rs() {
  static RotateScript s;
  return s;
}
int fake_rotate(int* axis, int* centre, int* faceted) {
  ++rs().calls;
  rs().offered_axis = *axis;
  if (rs().axis) *axis = rs().axis;
  *centre = rs().centre;
  if (*faceted < 0) *faceted = 0;
  return 1;
}

class RotateTest : public SurfaceCommandFixture {
 protected:
  void SetUp() override {
    SurfaceCommandFixture::SetUp();
    init_bezier_basis_tables();
    rs() = RotateScript{};
    shell_services().surface_dialogs.rotate_surface_dialog = fake_rotate;
  }
  // A group with a 3D curve set holding the one section; the section's offset.
  static std::ptrdiff_t add_section(const Words& section) {
    const auto set = add(add_group(), curve_set(CURVESET3D, "profile"));
    return add(set, section);
  }
  // Every 3D point of the tree.
  static std::vector<const float*> points(int32_t* tree) {
    std::vector<const float*> out;
    if (rec_listtype(tree) == NODE) {
      for (int32_t* c : rec_children(tree)) {
        auto more = points(c);
        out.insert(out.end(), more.begin(), more.end());
      }
    } else if (get_record_point_dim(tree) == 3) {
      for (int i = 0; i + 2 < rec_datalen(tree); i += 3)
        out.push_back(reinterpret_cast<const float*>(rec_data(tree) + i));
    }
    return out;
  }
  // Whether p lies at one of the (radius, height) pairs about the z-parallel
  // line through (cx, 0), within a relative tolerance.
  static bool on_section(const float* p, const std::vector<std::pair<float, float>>& rz,
                         float cx = 0) {
    const double r = std::hypot(double{p[0]} - cx, double{p[1]});
    for (const auto& [radius, z] : rz)
      if (std::fabs(r - radius) <= radius * 5e-4 && std::fabs(p[2] - z) < 1e-3) return true;
    return false;
  }
};

TEST_F(RotateTest, SectionsTurnAFullCircleAboutZ) {
  const std::vector<std::pair<float, float>> rz = {{10, 0}, {20, 5}, {15, 10}};
  // In the xz plane, and the same section lying in the xy plane (stood up).
  const Words upright = point_list(POLYL3, PDATA, 12, {10, 0, 0, 20, 0, 5, 15, 0, 10});
  const Words lying = point_list(POLYL3, PDATA, 12, {10, 0, 0, 20, 5, 0, 15, 10, 0});
  for (const Words* section : {&upright, &lying}) {
    const auto s = add_section(*section);
    int faceted = 0;
    int32_t* r = rotate_section_surface(at(s), &faceted);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rs().offered_axis, 3);
    EXPECT_EQ(rec_subtype(r), POLYHD);
    EXPECT_EQ(faceted, 2);
    const auto ps = points(r);
    ASSERT_GT(ps.size(), 24u * 3);
    double most = 0, least = 0;
    for (const float* p : ps) {
      EXPECT_TRUE(on_section(p, rz)) << p[0] << " " << p[1] << " " << p[2];
      most = std::max(most, std::atan2(double{p[1]}, double{p[0]}));
      least = std::min(least, std::atan2(double{p[1]}, double{p[0]}));
    }
    // All the way round, in steps of 15 degrees.
    EXPECT_NEAR(most, M_PI * 165 / 180, 1e-3);
    EXPECT_NEAR(least, -M_PI, 1e-3);
  }
}

TEST_F(RotateTest, BezierSectionJointsLieOnTheCircle) {
  const auto s = add_section(point_list(BEZ_CURV3, PDATA, 12, {10, 0, 0, 12, 0, 3, 14, 0, 6, 16, 0, 9}));
  int faceted = 0;
  int32_t* r = rotate_section_surface(at(s), &faceted);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(is_grid_surface(r));
  EXPECT_EQ(rec_subtype(r), ROTATE);
  const std::vector<std::pair<float, float>> rz = {{10, 0}, {12, 3}, {14, 6}, {16, 9}};
  const int cols = grid_row_length(r);
  for (int row = 1; row <= grid_row_count(r); ++row)
    for (int c = 1; c <= cols; c += 4) {
      const float* p = reinterpret_cast<const float*>(grid_row(r, row) + 12) + 3 * (c - 1);
      EXPECT_TRUE(on_section(p, rz)) << row << " " << c;
    }
}

TEST_F(RotateTest, FixpointTurnsAboutTheSectionsFixPoint) {
  Words section = point_list(POLYL3, PDATA, 12, {40, 0, 0, 50, 0, 5});
  const auto s = add_section(section);
  set_record_vector23(at(s), 30, 0, 0);
  rs().centre = 1;
  int faceted = 0;
  int32_t* r = rotate_section_surface(at(s), &faceted);
  ASSERT_NE(r, nullptr);
  for (const float* p : points(r)) EXPECT_TRUE(on_section(p, {{10, 0}, {20, 5}}, 30));
}

TEST_F(RotateTest, RotatingAgainReplacesOnlyItsOwnResult) {
  const auto s = add_section(point_list(POLYL3, PDATA, 12, {10, 0, 0, 20, 0, 5}));
  const std::ptrdiff_t group = find_parent_record(find_parent_record(at(s), model_buffer), model_buffer) - model_buffer;
  int faceted = 0;
  ASSERT_NE(rotate_section_surface(at(s), &faceted), nullptr);
  add(group, grid_surface(BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) {
    p[0] = float(c), p[1] = float(r), p[2] = 50;
  }));
  ASSERT_NE(rotate_section_surface(at(s), &faceted), nullptr);
  const auto kids = rec_children(at(group));
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(rec_subtype(kids[1]), POLYHD);
  EXPECT_EQ(rec_subtype(kids[2]), SURFACE);
}

TEST_F(RotateTest, NoSectionIsRefused) {
  const auto g = add_group();
  const auto set = add(g, curve_set(CURVESET, "flat"));
  add(set, point_list(POLYL2, PDATA, 12, {0, 0, 1, 1}));
  int faceted = 0;
  EXPECT_EQ(rotate_section_surface(at(set), &faceted), nullptr);
  EXPECT_TRUE(shown(2703));
  EXPECT_EQ(rotate_section_surface(model_buffer, &faceted), nullptr);
  EXPECT_TRUE(shown(186));
  EXPECT_EQ(rs().calls, 0);
}

TEST_F(RotateTest, PathsAreCheckedBeforeAnythingIsAsked) {
  // A section set of two paths, and a polyline section with a curve path.
  for (const int paths : {2, 1}) {
    const auto g = add_group();
    const auto set = add(g, curve_set(CURVESET, "profile"));
    const auto s = add(set, point_list(POLYL3, PDATA, 12, {10, 0, 0, 20, 0, 5}));
    add(g, curve_set(CURVESET3D, "a"));
    add(g, curve_set(CURVESET3D, "b"));
    const auto sections = add(g, curve_set(SECTIONSET, "paths"));
    for (int k = 0; k < paths; ++k)
      add(sections, point_list(BEZ_CURV2, SECTION, 12, {50, 0, 50, 20, 20, 50, 0, 50}));
    const Words before(at(g), rec_end(at(g)));
    int faceted = 0;
    EXPECT_EQ(rotate_section_surface(at(s), &faceted), nullptr);
    EXPECT_TRUE(shown(paths == 2 ? 3647 : 256)) << paths;
    EXPECT_EQ(Words(at(g), rec_end(at(g))), before);
  }
  EXPECT_EQ(rs().calls, 0);
}

}  // namespace surfaces_rotate_surface_test

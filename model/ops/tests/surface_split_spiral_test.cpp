#include "model/ops/surface_split_spiral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "curves/bezier_basis.h"
#include "model/ops/tests/surface_trim_fixture.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/surfaces_init.h"

namespace model_ops_surface_split_spiral_test {

class SplitSpiral : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    init_bezier_basis_tables();
    init_bspline_basis_tables();
    surfaces_init();
    group = add_group("shell");
  }
  void TearDown() override {
    bezier_basis_tables_reset();
    bspline_basis_tables_reset();
    SurfaceTrimTest::TearDown();
  }
  Off group = -1;
  // x along the rows, y across them: 1 unit a Bezier patch.
  static void plane(int r, int c, float p[3]) {
    p[0] = float((c - 1) / 4) + float((c - 1) % 4) / 3, p[1] = float((r - 1) / 4) + float((r - 1) % 4) / 3, p[2] = 0;
  }
  // The same for a B-spline grid: 1 unit a span.
  static void bspline_plane(int r, int c, float p[3]) { p[0] = float(c - 1), p[1] = float(r - 1), p[2] = 0; }
  static float y_of(const int32_t* s, int r) { return word_float(get_surface_control_point(s, r, 1)[1]); }
};

TEST_F(SplitSpiral, ABezierSurfaceSplitsAtThePickedParameter) {
  const Off s = add_surface(group, BEZ_CTRL3, 16, 4, plane);
  int32_t* first = split_surface_at(at(s), 2.3);
  ASSERT_NE(first, nullptr);
  const auto kids = children(at(group));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(rec_subtype(kids[0]), PART);
  EXPECT_EQ(rec_subtype(kids[1]), PART);
  EXPECT_EQ(grid_row_count(kids[0]), 12);
  EXPECT_EQ(grid_row_count(kids[1]), 8);
  // The cut runs at v = 2.3 (the split point at its table step).
  EXPECT_NEAR(y_of(kids[0], 12), 2.3f, 1e-3);
  EXPECT_EQ(y_of(kids[1], 1), y_of(kids[0], 12));
}

TEST_F(SplitSpiral, ATrimmedSurfaceSplitsAtTheNearestBoundary) {
  const Off s = add_surface(group, BEZ_CTRL3, 16, 4, plane);
  add_after(s, set_of(INTERSET2, {loop2d(POLYG2, {0.2f, 0.5f, 0.8f, 0.5f, 0.8f, 3.5f, 0.2f, 3.5f})}));
  ASSERT_NE(split_surface_at(at(s), 2.3), nullptr);
  const auto kids = children(at(group));
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(grid_row_count(kids[0]), 8);
  EXPECT_EQ(rec_subtype(kids[1]), INTERSET2);
  EXPECT_EQ(grid_row_count(kids[2]), 8);
  EXPECT_EQ(rec_subtype(kids[3]), INTERSET2);
  // The second part's trims are moved down by the cut: a loop from its
  // bottom edge up to 1.5.
  bool found = false;
  for (const int32_t* c : children(kids[3])) {
    float box[4];
    if (get_record_bbox2d(c, box) && std::fabs(box[3] - 1.5f) < 0.01f && box[1] < 0.01f) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(SplitSpiral, APickNearAnEndIsRefused) {
  const Off s = add_surface(group, BEZ_CTRL3, 16, 4, plane);
  const Words before = model_words();
  EXPECT_EQ(split_surface_at(at(s), 0.4), nullptr);
  EXPECT_EQ(split_surface_at(at(s), 3.6), nullptr);
  EXPECT_EQ(model_words(), before);
}

TEST_F(SplitSpiral, ABsplineSurfaceKeepsThreeSharedRows) {
  const Off s = add_surface(group, BSP_CTRL3, 7, 5, bspline_plane);
  ASSERT_NE(split_surface_at(at(s), 1.2), nullptr);
  const auto kids = children(at(group));
  ASSERT_EQ(kids.size(), 2u);
  ASSERT_EQ(grid_row_count(kids[0]), 4);
  ASSERT_EQ(grid_row_count(kids[1]), 6);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(y_of(kids[0], 2 + k), y_of(kids[1], 1 + k));
}

TEST_F(SplitSpiral, ThreeLoopsOnATubeJoinIntoOneSpiral) {
  // A tube of 4 quarter arcs a row and 3 patch rows.
  const Off s = add_surface(group, BEZ_CTRL3, 12, 16, [](int r, int c, float p[3]) {
    const double kk = 4.0 / 3 * std::tan(M_PI / 8);
    const int q = (c - 1) / 4, m = (c - 1) % 4;
    const double a = q * M_PI / 2, b = a + M_PI / 2;
    double x = 0, y = 0;
    if (m == 0) x = std::cos(a), y = std::sin(a);
    if (m == 1) x = std::cos(a) - kk * std::sin(a), y = std::sin(a) + kk * std::cos(a);
    if (m == 2) x = std::cos(b) + kk * std::sin(b), y = std::sin(b) - kk * std::cos(b);
    if (m == 3) x = std::cos(b), y = std::sin(b);
    const int pr = (r - 1) / 4, k = (r - 1) % 4;
    p[0] = float(5 * x), p[1] = float(5 * y), p[2] = float(3 * pr + k);
  });
  ShellServices& sh = shell_services();
  sh.surface_dialogs.run_surface_spiral_dialog = [](float* tolerance, int* loops) {
    *tolerance = 0.05f, *loops = 3;
    return 1;
  };
  int32_t* set = surface_spiral(at(s));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(rec_subtype(set), TMPSET);
  int open = 0;
  float lo = 1e9f, hi = -1e9f;
  for (const int32_t* c : children(set)) {
    EXPECT_EQ(rec_listtype(c), BEZ_CURV3);
    if (!points3d_equal(get_point3d(c, 1), last_point3d(c))) {
      ++open;
      lo = std::min({lo, word_float(get_point3d(c, 1)[2]), word_float(last_point3d(c)[2])});
      hi = std::max({hi, word_float(get_point3d(c, 1)[2]), word_float(last_point3d(c)[2])});
    }
  }
  // One spiral from the bottom to the top; the rest closed boundary curves.
  EXPECT_EQ(open, 1);
  EXPECT_NEAR(lo, 0, 0.05);
  EXPECT_NEAR(hi, 9, 0.05);
}

}  // namespace model_ops_surface_split_spiral_test

#include "surfaces/surfaces_init.h"

#include <gtest/gtest.h>

#include "core/core_hooks.h"
#include "curves/bezier_basis.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_wireframe.h"
#include "surfaces/trim_curves.h"

namespace {

class SurfacesInit : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { reset_all(); }
  static void reset_all() {
    bezier_basis_tables_reset();
    bspline_basis_tables_reset();
    core_hooks_reset();
  }
};

}  // namespace

TEST_F(SurfacesInit, FillsTheBasisTables) {
  ASSERT_EQ(bernstein_table(0, 1024), 0.0f);
  ASSERT_EQ(bspline_basis_table(2, 0), 0.0f);
  surfaces_init();
  EXPECT_EQ(bernstein_table(3, 0), 1.0f);
  EXPECT_EQ(bernstein_table(0, 1024), 1.0f);
  EXPECT_FLOAT_EQ(bernstein_table(1, 512), 0.375f);
  EXPECT_FLOAT_EQ(bspline_basis_table(1, 0), 1.0f / 6);
  EXPECT_FLOAT_EQ(bspline_basis_table(2, 0), 4.0f / 6);
  EXPECT_FLOAT_EQ(bspline_basis_table(0, 1024), 1.0f / 6);
}

TEST_F(SurfacesInit, InstallsTheCurveAndSurfaceServices) {
  surfaces_init();
  EXPECT_EQ(core_hooks().tessellate_bezier_curve_3d, &tessellate_bezier_curve_3d);
  EXPECT_EQ(core_hooks().tessellate_bspline_curve_3d, &tessellate_bspline_curve_3d);
  EXPECT_EQ(core_hooks().bspline_surface_wireframe, &bspline_surface_wireframe);
  EXPECT_EQ(core_hooks().trim_curve_to_3d, &trim_curve_to_3d);
}

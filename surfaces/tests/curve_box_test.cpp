#include <gtest/gtest.h>

#include <vector>

#include "core/core_hooks.h"
#include "core/core_state.h"
#include "core/geometry.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"
#include "curves/bezier_basis.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/surfaces_init.h"

namespace {

// The core measures curve records on the curve and surface libraries' samplers.
class CurveBox : public ::testing::Test {
 protected:
  void SetUp() override {
    geometry_reset();
    surfaces_init();
  }
  void TearDown() override {
    core_state_reset();
    bezier_basis_tables_reset();
    bspline_basis_tables_reset();
  }
};

}  // namespace

TEST_F(CurveBox, CurveFormsAreSampledBeforeMeasuring) {
  // A cubic Bezier segment whose hull reaches y = 4 peaks at y = 3.
  Words bez = point_list(BEZ_CURV2, PDATA, 12, {0, 0, 1, 4, 3, 4, 4, 0});
  float r[4];
  ASSERT_TRUE(get_record_bbox2d(bez.data(), r));
  EXPECT_FLOAT_EQ(r[0], 0);
  EXPECT_FLOAT_EQ(r[2], 4);
  EXPECT_NEAR(r[3], 3, 1e-3);
  Words bsp = point_list(BSP_CURV3, PDATA, 12, {0, 0, 0, 6, 0, 0, 6, 6, 0, 0, 6, 6});
  // One uniform cubic span.
  float box[6];
  ASSERT_TRUE(get_record_bbox3d(bsp.data(), box, 1));
  // The curve runs from (P0 + 4 P1 + P2) / 6 to (P1 + 4 P2 + P3) / 6.
  EXPECT_NEAR(box[0], 5, 1e-4);
  EXPECT_NEAR(box[1], 1, 1e-4);
  EXPECT_NEAR(box[2], 0, 1e-4);
  EXPECT_LT(box[3], 6.0f);
  EXPECT_NEAR(box[4], 5, 1e-4);
  EXPECT_NEAR(box[5], 1, 1e-4);
}

// Shared set-up of the basis modules for the spline tests.
#pragma once

#include <gtest/gtest.h>

#include "util/bezier.h"
#include "util/bspl.h"
#include "util/patchstore.h"

class BasisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_basis_registry();
    free_bernstein_caches();
    reset_patch_scratch();
    bspline_basis_init();
    bezier_basis_init();
    power_basis_init();
  }
  void TearDown() override {
    free_bernstein_caches();
    reset_patch_scratch();
  }

  static int set_int(UtilHandle* h, int property, int value) { return set_spline_property(h, property, &value); }

  // Sets degree, segments and breakpoints (copied) of one direction.
  static void describe(UtilHandle* ctx, int direction, int degree, int segments, const BreakpointVector* bv) {
    ASSERT_EQ(set_int(ctx, SPLINE_DIRECTION, direction), UTIL_OK);
    ASSERT_EQ(set_int(ctx, SPLINE_SEGMENTS, segments), UTIL_OK);
    ASSERT_EQ(set_int(ctx, SPLINE_DEGREE, degree), UTIL_OK);
    ASSERT_EQ(set_spline_property(ctx, SPLINE_BREAKPOINTS, bv), UTIL_OK);
  }

  // One interval per segment of kind 1 (one segment) or kind 2.
  static void describe_uniform(UtilHandle* ctx, int direction, int degree, int segments) {
    ASSERT_EQ(set_int(ctx, SPLINE_DIRECTION, direction), UTIL_OK);
    ASSERT_EQ(set_int(ctx, SPLINE_SEGMENTS, segments), UTIL_OK);
    ASSERT_EQ(set_int(ctx, SPLINE_DEGREE, degree), UTIL_OK);
    ASSERT_EQ(set_int(ctx, SPLINE_BREAKPOINT_KIND, segments == 1 ? BREAKPOINTS_INTERVAL : BREAKPOINTS_UNIFORM),
              UTIL_OK);
  }
};

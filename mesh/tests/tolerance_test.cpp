#include "mesh/tolerance.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "mesh/errors.h"
#include "mesh/mesh_state.h"
#include "mesh/tritri.h"

namespace mesh_tolerance_test {

namespace {

class ToleranceTest : public ::testing::Test {
 protected:
  void TearDown() override { tolerance_state_reset(); }
};

TEST_F(ToleranceTest, StartsAtOneMillionth) { EXPECT_EQ(point_tolerance, 1e-6f); }

TEST_F(ToleranceTest, NoModelGivesSize100AndTheFloor) {
  EXPECT_EQ(set_model_size_tolerance(nullptr), 0);
  EXPECT_EQ(model_size, 100.0f);
  EXPECT_EQ(point_tolerance, 0.0001f);
}

TEST_F(ToleranceTest, LargestSideSetsTheTolerance) {
  // A 3D polyline record from (0,0,0) to (2,30,5): size 30.
  std::vector<int32_t> rec(64, 0);
  init_record(rec.data(), POLYL3, INTER);
  int32_t h = rec_headlen(rec.data());
  const float pts[6] = {0, 0, 0, 2, 30, 5};
  rec[W_DATALEN] = 6;
  for (int i = 0; i < 6; ++i) rec[static_cast<size_t>(h + i)] = float_word(pts[i]);
  EXPECT_EQ(set_model_size_tolerance(rec.data()), 1);
  EXPECT_EQ(model_size, 30.0f);
  EXPECT_EQ(point_tolerance, 0.00003f);

  // Small models are raised to 1e-5.
  rec[static_cast<size_t>(h + 4)] = float_word(3.0f);
  rec[static_cast<size_t>(h + 5)] = float_word(1.0f);
  EXPECT_EQ(set_model_size_tolerance(rec.data()), 1);
  EXPECT_EQ(model_size, 3.0f);
  EXPECT_EQ(point_tolerance, 0.00001f);
}

// The settings' names are the fields of the one kernel record, and the state
// reset puts all of them back at once.
TEST_F(ToleranceTest, SettingsLiveInTheKernelRecordAndResetTogether) {
  MeshKernelState& k = mesh_kernel();
  EXPECT_EQ(&point_tolerance, &k.point_tolerance);
  EXPECT_EQ(&model_size, &k.model_size);
  EXPECT_EQ(&STG_ED_ERROR_FILTER, &k.STG_ED_ERROR_FILTER);
  EXPECT_EQ(&STG_ED_ERROR_FILTER_COEFF, &k.STG_ED_ERROR_FILTER_COEFF);
  EXPECT_EQ(&STG_ED_REPAIR_TYPE, &k.STG_ED_REPAIR_TYPE);
  EXPECT_EQ(&check_group_min, &k.check_group_min);
  EXPECT_EQ(&duplicate_sort_min, &k.duplicate_sort_min);
  EXPECT_EQ(&check_skip_crossed, &k.check_skip_crossed);
  EXPECT_EQ(&error_distance, &k.error_distance);
  EXPECT_EQ(&error_min_size, &k.error_min_size);

  set_size_tolerance(500.0f);
  STG_ED_ERROR_FILTER = 4;
  STG_ED_ERROR_FILTER_COEFF = 7;
  STG_ED_REPAIR_TYPE = 1;
  check_group_min = 3;
  duplicate_sort_min = 1;
  check_skip_crossed = 0;
  error_distance = 0.5f;
  error_min_size = 0.25;
  mesh_state_reset();
  const MeshKernelState start;
  EXPECT_EQ(point_tolerance, 1e-6f);
  EXPECT_EQ(model_size, start.model_size);
  EXPECT_EQ(STG_ED_ERROR_FILTER, 2);
  EXPECT_EQ(STG_ED_ERROR_FILTER_COEFF, 100);
  EXPECT_EQ(STG_ED_REPAIR_TYPE, 2);
  EXPECT_EQ(check_group_min, 8);
  EXPECT_EQ(duplicate_sort_min, 16);
  EXPECT_EQ(check_skip_crossed, 1);
  EXPECT_EQ(error_distance, 0.0001f);
  EXPECT_EQ(error_min_size, 1e-10);
}

}  // namespace

}  // namespace mesh_tolerance_test

#include "curveedit/curveedit_values.h"

#include <gtest/gtest.h>

#include "app/core_values.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"

namespace curveedit_curveedit_values_test {

namespace {

TEST(CurveEditValues, SplitTypeCopiedInAndBack) {
  ASSERT_EQ(settings_build(settings_catalogue()), 1);
  curveedit_values_reset();
  core_values_uninstall_all();
  curveedit_values_install();
  settings_set_int(stg::STG_CE_SPLIT_CURVE_TYPE, 2);
  settings_copy_to_core();
  EXPECT_EQ(get_split_curve_type(), 2);
  set_split_curve_type(1);
  copy_core_values_to_settings(nullptr);
  int v = 0;
  settings_get_int(stg::STG_CE_SPLIT_CURVE_TYPE, v);
  EXPECT_EQ(v, 1);
  core_values_uninstall_all();
}

}  // namespace

}  // namespace curveedit_curveedit_values_test

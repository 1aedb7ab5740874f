#include "curveedit/curveedit_values.h"

#include "app/core_values.h"
#include "app/settings_ids.h"

namespace {

int g_split_curve_type = 0;

void copy_in() { core_value_get(stg::STG_CE_SPLIT_CURVE_TYPE, g_split_curve_type); }
void copy_back() { core_value_set(stg::STG_CE_SPLIT_CURVE_TYPE, g_split_curve_type); }

}  // namespace

int NewCurveType = 2;
int NewCurveKind = 3;

void set_split_curve_type(int type) { g_split_curve_type = type; }
int get_split_curve_type() { return g_split_curve_type; }

void curveedit_values_install() {
  core_values_install(UpperValues::kCurveEditor, {copy_in, copy_back});
}

void curveedit_values_reset() {
  g_split_curve_type = 0;
  NewCurveType = 2;
  NewCurveKind = 3;
}

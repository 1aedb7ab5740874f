#include "prefs/pref_values.h"

#include "app/core_values.h"
#include "app/display_colors.h"
#include "app/settings_ids.h"
#include "core/edition.h"
#include "model/operation_values.h"

PropertySheetValues g_property_sheet_values;

namespace {

int g_result_fit = 0;
std::array<NumberField, kSliceRepairFields> g_slice_fields;

// The pages the Sizvet Veltra and Prinzo Veltra variants always show.
bool forces_first_pages() { return IsSizvetEdition() || IsPrinzoEdition(); }

template <typename F>
void each_page(F f) {
  PropertySheetValues& p = g_property_sheet_values;
  f(stg::STG_PP_SHOW_SRF_INPUT, p.show_surface_input);
  f(stg::STG_PP_SHOW_STL_VERIFY, p.show_stl_verify);
  f(stg::STG_PP_SHOW_SRF_VERIFY, p.show_surface_verify);
  f(stg::STG_PP_SHOW_STL_REPAIR, p.show_stl_repair);
  f(stg::STG_PP_SHOW_TRIANGULATE, p.show_triangulate);
  f(stg::STG_PP_SHOW_DROP_GAP, p.show_drop_gap);
  f(stg::STG_PP_SHOW_FIT_SURFACE, p.show_fit_surface);
  f(stg::STG_PP_SHOW_STL_OFFSET, p.show_stl_offset);
  f(stg::STG_PP_SHOW_STL_SHELL, p.show_stl_shell);
  f(stg::STG_PP_SHOW_STL_REDUCE, p.show_stl_reduce);
  f(stg::STG_PP_SHOW_STL_REFINE, p.show_stl_refine);
  f(stg::STG_PP_SHOW_STL_SEPARATE, p.show_stl_separate);
  f(stg::STG_PP_SHOW_EOSLICER, p.show_slicer);
  f(stg::STG_PP_SHOW_STL_DRAFT, p.show_stl_draft);
}

void property_sheet_in() {
  each_page([](int32_t id, int& v) { core_value_get(id, v); });
  if (forces_first_pages()) {
    PropertySheetValues& p = g_property_sheet_values;
    p.show_surface_input = p.show_stl_verify = p.show_surface_verify = p.show_stl_repair = 1;
  }
}

void property_sheet_back() {
  each_page([](int32_t id, int& v) { core_value_set(id, v); });
}

void result_fit_in() {
  int v = 0;
  if (core_value_get(stg::STG_RESULT_FIT, v)) pref_value_a_set(v);
}
void result_fit_back() { core_value_set(stg::STG_RESULT_FIT, pref_value_a_get()); }

void slice_fields_in() {
  for (NumberField& f : g_slice_fields) push_special_value(f.specials, &special_value_default());
  push_special_value(g_slice_fields[4].specials, &special_value_exact());
  MeshOperationValues& m = operation_values().mesh;
  apply_field_value(&m.slice_repair_gaps, g_slice_fields[0]);
  apply_field_value(&m.slice_repair_distance, g_slice_fields[1]);
  apply_field_value(&m.slice_repair_smoothing, g_slice_fields[2]);
}

}  // namespace

void pref_value_a_set(int flag) { g_result_fit = flag; }
int pref_value_a_get() { return g_result_fit; }

std::array<NumberField, kSliceRepairFields>& slice_repair_fields() { return g_slice_fields; }

void prefs_values_install() {
  core_values_install(UpperValues::kColours, {load_display_colors, nullptr});
  core_values_install(UpperValues::kPropertySheet, {property_sheet_in, property_sheet_back});
  core_values_install(UpperValues::kResultFit, {result_fit_in, result_fit_back});
  core_values_install(UpperValues::kSliceRepairFields, {slice_fields_in, nullptr});
}

void prefs_values_reset() {
  g_property_sheet_values = PropertySheetValues{};
  g_result_fit = 0;
  g_slice_fields = {};
}

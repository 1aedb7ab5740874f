// Values of the preferences pages: which pages the operation property sheet
// shows, the result-fit switch and the number fields of the slice repair
// page. prefs_values_install hands their
// copies from and to the settings to the application shell
// (app/core_values.h).
#pragma once

#include <array>

#include "app/number_fields.h"

// Pages of the operation property sheet.
struct PropertySheetValues {
  int show_surface_input = 1;    // STG_PP_SHOW_SRF_INPUT
  int show_stl_verify = 1;       // STG_PP_SHOW_STL_VERIFY
  int show_surface_verify = 1;   // STG_PP_SHOW_SRF_VERIFY
  int show_stl_repair = 1;       // STG_PP_SHOW_STL_REPAIR
  int show_triangulate = 1;      // STG_PP_SHOW_TRIANGULATE
  int show_drop_gap = 1;         // STG_PP_SHOW_DROP_GAP
  int show_fit_surface = 1;      // STG_PP_SHOW_FIT_SURFACE
  int show_stl_offset = 1;       // STG_PP_SHOW_STL_OFFSET
  int show_stl_shell = 1;        // STG_PP_SHOW_STL_SHELL
  int show_stl_reduce = 1;       // STG_PP_SHOW_STL_REDUCE
  int show_stl_refine = 1;       // STG_PP_SHOW_STL_REFINE
  int show_stl_separate = 1;     // STG_PP_SHOW_STL_SEPARATE
  int show_slicer = 1;           // STG_PP_SHOW_EOSLICER
  int show_stl_draft = 1;        // STG_PP_SHOW_STL_DRAFT
};

extern PropertySheetValues g_property_sheet_values;
inline PropertySheetValues& property_sheet_values() { return g_property_sheet_values; }

// Fit the view to an operation's result.
void pref_value_a_set(int flag);
int pref_value_a_get();

// The slice repair page's five number fields: gaps, distance, smoothing and
// two more; each offers "default" (-1), the fifth also "exact" (-2).
constexpr int kSliceRepairFields = 5;
std::array<NumberField, kSliceRepairFields>& slice_repair_fields();

// Installs the copies of the values above into the settings copy of the shell.
void prefs_values_install();

// Back to the start values.
void prefs_values_reset();

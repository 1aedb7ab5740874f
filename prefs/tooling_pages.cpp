#include "prefs/tooling_pages.h"

#include <limits>
#include <string>

#include "app/number_fields.h"
#include "app/settings_ids.h"
#include "curves/triangulation_values.h"
#include "model/io/file_input.h"
#include "model/operation_values.h"
#include "model/ops/separation.h"
#include "prefs/number_text.h"
#include "prefs/operation_pages.h"

using namespace stg;

namespace {

const float kNoSkip = std::numeric_limits<float>::quiet_NaN();

DraftPageValues g_draft;
bool g_surface_input_advanced = false;

// The recent lists of the values no setting keeps, for the run.
struct RunLists {
  RecentValues draft[9];
  RecentInts draft_ints[9];
  RecentValues vertical_tol;
};
RunLists& run_lists() {
  static RunLists lists;
  return lists;
}

PageNumber run_number(float value, const RecentValues& list) {
  return {pref_number_text(value), pref_recent_texts(list, kNoSkip)};
}

// The draft page's values in the order of its fields; null for an integer.
float* draft_float(int i) {
  float* floats[9] = {&g_draft.angle_w,       &g_draft.profile_p,    nullptr,
                      &g_draft.thinness_c,    &g_draft.verticality_n, nullptr,
                      &g_draft.area_ratio_r,  &g_draft.curvature_u,  &g_draft.distance_e};
  return floats[i];
}
int* draft_int(int i) { return i == 2 ? &g_draft.min_triangles_m : i == 5 ? &g_draft.max_degree_l : nullptr; }

}  // namespace

void parting_page_load(PartingPageData& d) {
  d.angle = page_number_of(operation_values().mesh.draft_angle, STG_PL_DRAFT_ANGLE);
}

bool parting_page_store(PartingPageData& d, PageCheckError* error) {
  float angle = 0.0f;
  if (!page_unit_check(d.angle.text, tooling_ids::IDC_PL_DRAFT_ANGLE, tooling_ids::IDS_DRAFT_ANGLE,
                       "draft angle", kRuleZeroOrMore, &angle, error))
    return false;
  operation_values().mesh.draft_angle = angle;
  push_recent_value(angle, field_recent_values(STG_PL_DRAFT_ANGLE));
  return true;
}

DraftPageValues& draft_page_values() { return g_draft; }

void draft_page_load(DraftPageData& d) {
  RunLists& lists = run_lists();
  d.interactive = operation_values().mesh.draft_interactive ? 1 : 0;
  for (int i = 0; i < 9; ++i) {
    if (const int* n = draft_int(i))
      d.numbers[i] = {std::to_string(*n), pref_recent_texts(lists.draft_ints[i])};
    else
      d.numbers[i] = run_number(*draft_float(i), lists.draft[i]);
  }
}

void draft_page_store(DraftPageData& d) {
  // The fields in the order the values are taken: -w, -p, -m, -n, -c, -l,
  // -r, -u, -e.
  static constexpr int kOrder[9] = {0, 1, 2, 4, 3, 5, 6, 7, 8};
  RunLists& lists = run_lists();
  operation_values().mesh.draft_interactive = d.interactive ? 1 : 0;
  for (int i : kOrder) {
    if (int* n = draft_int(i))
      pref_int_read(d.numbers[i].text, n);
    else
      pref_number_read(d.numbers[i].text, draft_float(i));
  }
  for (int i : kOrder) {
    if (const int* n = draft_int(i))
      push_recent_int(*n, lists.draft_ints[i]);
    else
      push_recent_value(*draft_float(i), lists.draft[i]);
  }
}

void split_parting_page_load(SplitPartingPageData& d) {
  d.top = separation_split_top() == 1 ? 1 : 0;
  d.tolerance = run_number(separation_vertical_area_tol(), run_lists().vertical_tol);
}

bool split_parting_page_store(SplitPartingPageData& d, PageCheckError* error) {
  float tolerance = 0.0f;
  if (!page_unit_check(d.tolerance.text, tooling_ids::IDC_SPLIT_VERTICAL_TOL, 0,
                       "vertical area tolerance", kRulePositive, &tolerance, error))
    return false;
  operation_values().mesh.separate_mode = 2;  // parallel areas
  separation_split_top() = d.top ? 1 : 0;
  separation_vertical_area_tol() = tolerance;
  push_recent_value(tolerance, run_lists().vertical_tol);
  return true;
}

void connect_page_load(ConnectPageData& d) {
  const PrintPrepValues& pp = operation_values().print;
  const int radio = connector_radio_of_code(pp.connect_type);
  d.shape = radio >= 0 ? radio : kConnectCone;
  d.scale = pp.connect_scale ? 1 : 0;
  d.diameter = page_number_of(pp.connect_diameter, STG_CONNECT_DIA);
  d.length = page_number_of(pp.connect_length, STG_CONNECT_LEN);
}

void connect_scale_clicked(ConnectPageData& d, int on) {
  d.scale = on ? 1 : 0;
  operation_values().print.connect_scale = d.scale;
}

void connect_page_store(ConnectPageData& d) {
  PrintPrepValues& pp = operation_values().print;
  pp.connect_type = connector_type_code(d.shape);
  pref_number_read_pushed(d.diameter.text, &pp.connect_diameter, field_recent_values(STG_CONNECT_DIA));
  pref_number_read_pushed(d.length.text, &pp.connect_length, field_recent_values(STG_CONNECT_LEN));
}

void surface_input_page_load(SurfaceInputPageData& d) {
  SurfaceInputSettings& s = surface_input_settings;
  if (s.units > 2) s.units = 2;
  d.units = s.units == 2 ? 0 : s.units == 1 ? 1 : 2;
  d.tolerance = page_number_of(s.tolerance, STG_FWI_S_APPTOL);
  d.recompute = s.recompute ? 1 : 0;
  d.check = s.check ? 1 : 0;
  d.vdasets = s.read_vdasets_as_groups ? 1 : 0;
}

bool surface_input_page_store(SurfaceInputPageData& d, PageCheckError* error) {
  float tolerance = 0.0f;
  if (!page_unit_check(d.tolerance.text, tooling_ids::IDC_SRF_INPUT_TOL, tooling_ids::IDS_CONVERSION_TOL,
                       "conversion tolerance", kRulePositive, &tolerance, error))
    return false;
  SurfaceInputSettings& s = surface_input_settings;
  static constexpr int kUnits[3] = {2, 1, 0};
  s.units = kUnits[d.units >= 0 && d.units <= 2 ? d.units : 2];
  s.tolerance = tolerance;
  push_recent_value(tolerance, field_recent_values(STG_FWI_S_APPTOL));
  s.recompute = d.recompute ? 1 : 0;
  s.check = d.check ? 1 : 0;
  s.read_vdasets_as_groups = d.vdasets ? 1 : 0;
  return true;
}

bool& surface_input_advanced() { return g_surface_input_advanced; }

void marrant_triangulate_page_load(MarrantTriangulatePageData& d) {
  const MedicalTriangulationValues& m = medical_triangulation_values();
  d.fill_gaps = m.fill_gaps ? 1 : 0;
  d.limit_edge_length = m.limit_edge_length ? 1 : 0;
  d.orient = m.orient ? 1 : 0;
  d.accuracy = page_number_of(m.triangle_tolerance, STG_MARRANT_TRITOL);
  d.gap_size = page_number_of(m.fill_gap_tolerance, STG_MARRANT_FILLGAPTOL);
  d.max_size = page_number_of(m.edge_length_tolerance, STG_MARRANT_EDGELENTOL);
}

void marrant_triangulate_page_store(MarrantTriangulatePageData& d) {
  MedicalTriangulationValues& m = medical_triangulation_values();
  m.fill_gaps = d.fill_gaps ? 1 : 0;
  m.limit_edge_length = d.limit_edge_length ? 1 : 0;
  m.orient = d.orient ? 1 : 0;
  pref_number_read_pushed(d.accuracy.text, &m.triangle_tolerance, field_recent_values(STG_MARRANT_TRITOL));
  pref_number_read_pushed(d.gap_size.text, &m.fill_gap_tolerance, field_recent_values(STG_MARRANT_FILLGAPTOL));
  pref_number_read_pushed(d.max_size.text, &m.edge_length_tolerance, field_recent_values(STG_MARRANT_EDGELENTOL));
}

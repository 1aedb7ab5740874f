// The tooling, connector, surface input and medical triangulation pages'
// data: what a page shows for the stored values (the settings read at
// start-up where they decide), what OK stores, the refusals, and that a
// page that is not stored changes nothing but the values it stores at once.
#include "prefs/tooling_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core_values.h"
#include "app/number_fields.h"
#include "app/settings_catalogue.h"
#include "app/settings_ids.h"
#include "app/settings_store.h"
#include "curves/triangulation_values.h"
#include "model/io/file_input.h"
#include "model/operation_values.h"
#include "model/ops/separation.h"

namespace prefs_tooling_pages_test {

namespace {

using namespace tooling_ids;

class ToolingPages : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    operation_values_reset();
    file_input_reset();
    number_fields_reset();
    medical_triangulation_values() = MedicalTriangulationValues{};
    draft_page_values() = DraftPageValues{};
    separation_split_top() = 0;
    separation_vertical_area_tol() = 1.0f;
    surface_input_advanced() = false;
  }
};

TEST_F(ToolingPages, DraftAngleTakesZeroAndRefusesBelow) {
  struct Case {
    const char* text;
    bool stored;
    float angle;
  };
  for (const Case& c : {Case{"0", true, 0.0f}, Case{"12.5", true, 12.5f}, Case{"-1", false, 1.0f},
                        Case{"steep", false, 1.0f}}) {
    operation_values().mesh.draft_angle = 1.0f;
    PartingPageData d;
    parting_page_load(d);
    EXPECT_EQ(d.angle.text, "1.");
    d.angle.text = c.text;
    PageCheckError error;
    EXPECT_EQ(parting_page_store(d, &error), c.stored) << c.text;
    EXPECT_EQ(operation_values().mesh.draft_angle, c.angle) << c.text;
    if (!c.stored) {
      EXPECT_EQ(error.control, IDC_PL_DRAFT_ANGLE);
      EXPECT_NE(error.message.find("draft angle"), std::string::npos) << error.message;
    }
  }
  EXPECT_EQ(field_recent_values(stg::STG_PL_DRAFT_ANGLE).values[0], 12.5f);
}

TEST_F(ToolingPages, DraftPageShowsItsStartValuesAndReadsWholeNumbers) {
  DraftPageData d;
  draft_page_load(d);
  const char* shown[9] = {"1.", "0.08", "0", "0.079", "0.05", "20", "0.0001", "0.0001", "0."};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(d.numbers[i].text, shown[i]) << kDraftFields[i];
  d.interactive = 1;
  d.numbers[2].text = "7.9";   // the whole number in front
  d.numbers[5].text = "many";  // not a number: kept
  d.numbers[8].text = "0.5";
  draft_page_store(d);
  EXPECT_EQ(operation_values().mesh.draft_interactive, 1);
  EXPECT_EQ(draft_page_values().min_triangles_m, 7);
  EXPECT_EQ(draft_page_values().max_degree_l, 20);
  EXPECT_EQ(draft_page_values().distance_e, 0.5f);
  DraftPageData again;
  draft_page_load(again);
  EXPECT_EQ(again.numbers[2].list, std::vector<std::string>{"7"});
  EXPECT_EQ(again.numbers[5].list, std::vector<std::string>{"20"});
  EXPECT_EQ(again.numbers[8].list, std::vector<std::string>{"0.5"});
}

TEST_F(ToolingPages, SplitAtPartingLineSetsParallelAreas) {
  operation_values().mesh.separate_mode = 0;
  SplitPartingPageData d;
  split_parting_page_load(d);
  EXPECT_EQ(d.top, 0);
  EXPECT_EQ(d.tolerance.text, "1.");
  d.top = 1;
  d.tolerance.text = "0";
  PageCheckError error;
  EXPECT_FALSE(split_parting_page_store(d, &error));
  EXPECT_EQ(error.control, IDC_SPLIT_VERTICAL_TOL);
  EXPECT_EQ(operation_values().mesh.separate_mode, 0) << "a refusal stores nothing";
  d.tolerance.text = "2.5";
  EXPECT_TRUE(split_parting_page_store(d, &error));
  EXPECT_EQ(operation_values().mesh.separate_mode, 2);
  EXPECT_EQ(separation_split_top(), 1);
  EXPECT_EQ(separation_vertical_area_tol(), 2.5f);
  SplitPartingPageData again;
  split_parting_page_load(again);
  EXPECT_EQ(again.top, 1);
  EXPECT_EQ(again.tolerance.list, std::vector<std::string>{"2.5"});
}

TEST_F(ToolingPages, ConnectTypesMapBothWays) {
  struct Case {
    int stored, shape, after_ok;
  };
  for (const Case& c : {Case{1, 1, 4}, Case{0, 1, 4}, Case{3, 0, 3}, Case{4, 1, 4}, Case{2, 2, 2}}) {
    operation_values().print.connect_type = c.stored;
    ConnectPageData d;
    connect_page_load(d);
    EXPECT_EQ(d.shape, c.shape) << c.stored;
    connect_page_store(d);
    EXPECT_EQ(operation_values().print.connect_type, c.after_ok) << c.stored;
  }
}

TEST_F(ToolingPages, ConnectScaleIsStoredOnClickAndSizesOnOk) {
  ConnectPageData d;
  connect_page_load(d);
  EXPECT_EQ(d.diameter.text, "10.");
  connect_scale_clicked(d, 1);
  EXPECT_EQ(operation_values().print.connect_scale, 1) << "no OK needed";
  d.diameter.text = "6";
  d.length.text = "none";
  connect_page_store(d);
  EXPECT_EQ(operation_values().print.connect_diameter, 6.0f);
  EXPECT_EQ(operation_values().print.connect_length, 10.0f);
  EXPECT_EQ(field_recent_values(stg::STG_CONNECT_DIA).values[0], 6.0f);
}

// Start-up as the program does it: the settings table, then the copy into
// the program's values.
class SurfaceInputFromSettings : public ToolingPages {
 protected:
  void SetUp() override {
    ToolingPages::SetUp();
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    core_values_uninstall_all();
  }
};

TEST_F(SurfaceInputFromSettings, UnitCodeAboveTwoBecomesMillimetres) {
  settings_set_int(stg::STG_FWI_S_UNITS, 5);
  settings_copy_to_core();
  SurfaceInputPageData d;
  surface_input_page_load(d);
  EXPECT_EQ(d.units, 0) << "MM";
  EXPECT_EQ(surface_input_settings.units, 2) << "stored at opening, Cancel or not";
}

TEST_F(SurfaceInputFromSettings, NegativeToleranceShowsTheDefault) {
  settings_set_float(stg::STG_FWI_S_APPTOL, -1.0f);
  settings_copy_to_core();
  SurfaceInputPageData d;
  surface_input_page_load(d);
  EXPECT_EQ(d.tolerance.text, "0.01");
}

TEST_F(ToolingPages, SurfaceInputStoresUnitsAndChecks) {
  struct Case {
    int radio, code;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 0}}) {
    SurfaceInputPageData d;
    surface_input_page_load(d);
    d.units = c.radio;
    d.tolerance.text = "0.05";
    d.recompute = 1;
    d.check = 0;
    d.vdasets = 1;
    PageCheckError error;
    ASSERT_TRUE(surface_input_page_store(d, &error)) << error.message;
    EXPECT_EQ(surface_input_settings.units, c.code);
    SurfaceInputPageData again;
    surface_input_page_load(again);
    EXPECT_EQ(again.units, c.radio);
  }
  EXPECT_EQ(surface_input_settings.tolerance, 0.05f);
  EXPECT_EQ(surface_input_settings.recompute, 1);
  EXPECT_EQ(surface_input_settings.check, 0);
  EXPECT_EQ(surface_input_settings.read_vdasets_as_groups, 1);
}

TEST_F(ToolingPages, SurfaceInputRefusesToleranceNotAboveZero) {
  for (const char* text : {"0", "-0.5", "fine"}) {
    surface_input_settings.units = 1;
    SurfaceInputPageData d;
    surface_input_page_load(d);
    d.units = 0;
    d.tolerance.text = text;
    PageCheckError error;
    EXPECT_FALSE(surface_input_page_store(d, &error)) << text;
    EXPECT_EQ(error.control, IDC_SRF_INPUT_TOL);
    EXPECT_NE(error.message.find("conversion tolerance"), std::string::npos) << error.message;
    EXPECT_EQ(surface_input_settings.units, 1) << "nothing stored";
  }
}

TEST_F(ToolingPages, TriangulateShowsNumbersAndStoresGreyedFields) {
  MedicalTriangulationValues& m = medical_triangulation_values();
  m.edge_length_tolerance = 2.0f;
  m.limit_edge_length = 1;
  MarrantTriangulatePageData d;
  marrant_triangulate_page_load(d);
  EXPECT_EQ(d.accuracy.text, "0.1");
  EXPECT_EQ(d.max_size.text, "2.");
  EXPECT_EQ(d.limit_edge_length, 1);
  d.limit_edge_length = 0;
  d.max_size.text = "3.5";
  d.gap_size.text = "wide";
  d.orient = 1;
  marrant_triangulate_page_store(d);
  EXPECT_EQ(m.limit_edge_length, 0);
  EXPECT_EQ(m.edge_length_tolerance, 3.5f) << "the unchecked size is still stored";
  EXPECT_EQ(m.fill_gap_tolerance, 0.1f) << "not a number: kept";
  EXPECT_EQ(m.orient, 1);
  EXPECT_EQ(field_recent_values(stg::STG_MARRANT_EDGELENTOL).values[0], 3.5f);
}

}  // namespace

}  // namespace prefs_tooling_pages_test

// The slicing and mesh tool pages' data: the slice file names a page
// proposes, the platform's thickness, the enabling rules, the words that
// stand for special values, the refusals, and that opening a page stores
// nothing.
#include "prefs/tool_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "app/core_values.h"
#include "app/number_fields.h"
#include "app/settings_ids.h"
#include "core/header_fields.h"
#include "curves/triangulation_values.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/fit_to_curves.h"
#include "model/ops/slicing_ops.h"
#include "model/ops/support_ops.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/selection.h"
#include "prefs/operation_pages.h"
#include "prefs/platforms.h"

namespace prefs_tool_pages_test {

namespace {

int32_t* g_part = nullptr;
int32_t* g_support = nullptr;
std::string g_told;

class ToolPages : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    operation_values_reset();
    triangulation_values_reset();
    number_fields_reset();
    slicing_values() = SlicingValues{};
    fit_to_curves_settings() = FitToCurvesSettings{};
    tool_page_values() = ToolPageValues{};
    tool_page_values().slice_part = [] { return g_part; };
    tool_page_values().slice_support = [] { return g_support; };
    tool_page_values().tell = [](const std::string& text) { g_told = text; };
    g_part = g_support = nullptr;
    g_told.clear();
    platform_list().clear();
    core_value_set(stg::STG_SLICE_DIRECTORY, std::string());
  }
  void TearDown() override {
    selection_clear();
    current_node = nullptr;
    tool_page_values() = ToolPageValues{};
    core_value_set(stg::STG_SLICE_DIRECTORY, std::string());
    platform_list().clear();
    number_fields_reset();
    triangulation_values_reset();
    operation_values_reset();
    ModelTreeTest::TearDown();
  }
  // "bracket (Sliced)" as the current node with a part and a support group
  // after it; tagged: the support group holds generated supports.
  void bracket(bool support, bool tagged) {
    const Off part = add_group("bracket (Sliced)");
    const Off obj = add_child(part, NODE, POLYHD);
    Off sup_obj = -1;
    if (support) {
      const Off sup = add_group("bracket supports");
      sup_obj = add_child(sup, NODE, POLYHD);
      if (tagged) {
        set_record_word20(at(sup_obj), kKindSupport);
        set_record_word22_bit0(at(sup), 1);
      }
    }
    build_list();
    current_node = model_node_find(at(part));
    g_part = at(obj);
    g_support = support ? at(sup_obj) : nullptr;
  }
  static void select_200_100_50() {
    const Off g = add_group("box");
    selection_rebuild_top_level(at(g));
    ModelNode* n = selection_first_node();
    ASSERT_NE(n, nullptr);
    const float lo[3] = {-100, 0, 10}, hi[3] = {100, 100, 60};
    for (int a = 0; a < 3; ++a) {
      n->box_min[a] = lo[a];
      n->box_max[a] = hi[a];
    }
  }
};

TEST(FileNameStem, CutsFolderUnderscoreAndExtension) {
  const struct {
    const char* name;
    const char* stem;
  } cases[] = {{"part.slc", "part"},       {"/tmp/out/part_v.cli", "v"}, {"C:\\slices\\a.b.sli", "a.b"},
               {"noext", "noext"},         {"dir/", ""},                 {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(file_name_stem(c.name), c.stem) << c.name;
}

TEST_F(ToolPages, SliceNamesFollowTheModelAndTheSupportKind) {
  const Off part = add_group("bracket (Sliced)");
  const Off obj = add_child(part, NODE, POLYHD);
  const Off plain = add_child(add_group("supports"), NODE, POLYHD);
  const Off tagged_group = add_group("generated");
  const Off tagged = add_child(tagged_group, NODE, POLYHD);
  set_record_word20(at(tagged), kKindSupport);
  set_record_word22_bit0(at(tagged_group), 1);
  build_list();
  current_node = model_node_find(at(part));
  g_part = at(obj);
  const struct {
    int32_t* support;
    const char* supp;
  } cases[] = {{at(plain), "bracket_v.cli"}, {at(tagged), "bracket_s.cli"}, {nullptr, "Not defined"}};
  for (const auto& c : cases) {
    g_support = c.support;
    StlSlicePageData d;
    stl_slice_page_load(d);
    d.on_disk = 1;
    EXPECT_EQ(d.part_file, "bracket.cli");
    EXPECT_EQ(d.support_file, c.supp);
    EXPECT_EQ(stl_slice_enabled(d, IDC_STL_SLICE_SUPP), c.support != nullptr) << "greyed without a support";
    EXPECT_TRUE(slicing_values().part_file.empty()) << "opening stores no name";
  }
}

TEST_F(ToolPages, SliceWithoutCurrentNodeIsUntitled) {
  int32_t part[1] = {0};
  g_part = part;
  StlSlicePageData d;
  stl_slice_page_load(d);
  EXPECT_EQ(d.part_file, "Untitled.cli");
  EXPECT_EQ(d.support_file, "Not defined");
}

TEST_F(ToolPages, BrowsedSlcNameSetsBothNamesAndTheFormat) {
  bracket(true, false);
  StlSlicePageData d;
  stl_slice_page_load(d);
  EXPECT_TRUE(stl_slice_browsed(d, "part.slc", 4));
  EXPECT_EQ(d.part_file, "part.slc");
  EXPECT_EQ(d.support_file, "part_v.slc");
  EXPECT_EQ(d.format, 9);
  EXPECT_EQ(tool_page_values().slice_filter_index, 4);
  EXPECT_FALSE(stl_slice_browsed(d, "other.cli", 5)) << "no such filter";
  EXPECT_EQ(d.part_file, "part.slc");
  stl_slice_folder_chosen("/tmp/slices");
  d.on_disk = 1;
  stl_slice_page_store(d);
  EXPECT_EQ(slicing_values().format, 9);
  EXPECT_EQ(slicing_values().to_disk, 1);
  EXPECT_EQ(slicing_values().part_file, "/tmp/slices/part.slc");
  EXPECT_EQ(slicing_values().support_file, "/tmp/slices/part_v.slc");
  EXPECT_EQ(slice_browse_filter(), "CLI (.cli)|*.cli|SLI (.sli)|*.sli|SSL (.ssl)|*.ssl|SLC (.slc)|*.slc");
}

TEST_F(ToolPages, NotDefinedNamesNoSliceFile) {
  bracket(false, false);
  StlSlicePageData d;
  stl_slice_page_load(d);
  stl_slice_page_store(d);
  EXPECT_EQ(slicing_values().part_file, "bracket.cli");
  EXPECT_EQ(slicing_values().support_file, "");
}

TEST_F(ToolPages, PlatformThicknessIsShownAndStoredOnOkOnly) {
  operation_values().print.slice_thickness = 0.2f;
  CPlatform p = new_platform();
  p.values[6] = 0.1f;
  platform_list().push_back(p);
  operation_values().print.platform_index = 0;
  StlSlicePageData d;
  stl_slice_page_load(d);
  EXPECT_EQ(d.thickness.text, "0.1");
  EXPECT_FLOAT_EQ(operation_values().print.slice_thickness, 0.2f) << "opening stores nothing";
  stl_slice_page_store(d);
  EXPECT_FLOAT_EQ(operation_values().print.slice_thickness, 0.1f);
  EXPECT_FLOAT_EQ(slicing_values().thickness, 0.1f) << "the slicer takes it";
}

TEST_F(ToolPages, OutputToDiskAndReduceGovernTheirControls) {
  bracket(true, false);
  StlSlicePageData d;
  stl_slice_page_load(d);
  d.on_disk = 1;
  d.reduce = 0;
  for (int id : {IDC_SLICE_BROWSE, IDC_STL_SLICE_PART, IDC_STL_SLICE_SUPP})
    EXPECT_TRUE(stl_slice_enabled(d, id)) << id;
  EXPECT_FALSE(stl_slice_enabled(d, IDC_STL_SLICE_TOL));
  d.on_disk = 0;
  d.reduce = 1;
  for (int id : {IDC_SLICE_BROWSE, IDC_STL_SLICE_PART, IDC_STL_SLICE_SUPP})
    EXPECT_FALSE(stl_slice_enabled(d, id)) << id;
  EXPECT_TRUE(stl_slice_enabled(d, IDC_STL_SLICE_TOL));
}

TEST_F(ToolPages, ZcompensationKeepsAValueWhoseTextIsNoNumber) {
  ZcompenPageData d;
  zcompen_page_load(d);
  EXPECT_EQ(d.distance.text, "0.01");
  EXPECT_EQ(d.distance.list, std::vector<std::string>{"0.01"});
  d.distance.text = "0.05";
  d.angle.text = "steep";
  zcompen_page_store(d);
  EXPECT_FLOAT_EQ(operation_values().print.z_compensation, 0.05f);
  EXPECT_FLOAT_EQ(operation_values().print.z_compensation_angle, 1.0f);
  zcompen_page_load(d);
  EXPECT_EQ(d.distance.list, (std::vector<std::string>{"0.05", "0.01"}));
}

TEST_F(ToolPages, ThinTrianglesGreysCornersButStoresTheirText) {
  ReducePageData d;
  reduce_page_load(d);
  EXPECT_TRUE(reduce_corner_enabled(0));
  EXPECT_FALSE(reduce_corner_enabled(1));
  d.mode = 1;
  d.sharp_corner.text = "40";
  ASSERT_TRUE(reduce_page_store(d, nullptr));
  EXPECT_EQ(operation_values().reduction.mode, 1);
  EXPECT_FLOAT_EQ(operation_values().reduction.sharp_corner, 40.0f);
  d.sharp_corner.text = "0";
  const float before = operation_values().reduction.max_distance;
  d.max_distance.text = "7";
  PageCheckError error;
  EXPECT_FALSE(reduce_page_store(d, &error)) << "a greyed field is still checked";
  EXPECT_EQ(error.control, IDC_REDU_PRESERVE);
  EXPECT_NE(error.message.find("sharp corners"), std::string::npos) << error.message;
  EXPECT_FLOAT_EQ(operation_values().reduction.max_distance, before) << "a refusal stores nothing";
}

TEST_F(ToolPages, RefineModeZeroChoosesEdgeLength) {
  operation_values().mesh.refine_mode = 0;
  RefinePageData d;
  refine_page_load(d);
  EXPECT_EQ(d.choice, 1);
  d.choice = 0;
  d.edge_length.text = "x";
  refine_page_store(d);
  EXPECT_EQ(operation_values().mesh.refine_mode, 1);
  EXPECT_FLOAT_EQ(operation_values().mesh.refine_edge_length, 1.0f);
}

TEST_F(ToolPages, HollowShowsTheSizeAndProposesATwentiethWithoutStoringIt) {
  select_200_100_50();
  operation_values().mesh.shell_min_distance = 3.0f;
  HollowPageData d;
  hollow_page_load(d);
  EXPECT_EQ(d.extents, "Extents:   X: 200.0000 mm   Y: 100.0000 mm   Z: 50.0000 mm");
  EXPECT_EQ(d.min_distance.text, "10.");
  EXPECT_FLOAT_EQ(operation_values().mesh.shell_min_distance, 3.0f) << "opening stores nothing";
  ASSERT_TRUE(hollow_page_store(d, nullptr));
  EXPECT_FLOAT_EQ(operation_values().mesh.shell_min_distance, 10.0f);
}

TEST_F(ToolPages, HollowWithoutSelectionKeepsTheStoredThickness) {
  operation_values().mesh.shell_min_distance = 4.5f;
  HollowPageData d;
  hollow_page_load(d);
  EXPECT_EQ(d.extents, "Extents:   X: 0.0000 mm   Y: 0.0000 mm   Z: 0.0000 mm");
  EXPECT_EQ(d.min_distance.text, "4.5");
}

TEST_F(ToolPages, HollowAccuracyTakesTheWordAndRefusesZero) {
  operation_values().mesh.shell_accuracy = 0.5f;
  HollowPageData d;
  hollow_page_load(d);
  EXPECT_EQ(d.accuracy.text, "0.5");
  ASSERT_FALSE(d.accuracy.list.empty());
  EXPECT_EQ(d.accuracy.list.front(), "default");
  const int before = field_recent_values(stg::STG_SH_ACCURACY).count;
  d.accuracy.text = "Default";
  ASSERT_TRUE(hollow_page_store(d, nullptr));
  EXPECT_FLOAT_EQ(operation_values().mesh.shell_accuracy, -1.0f);
  EXPECT_EQ(field_recent_values(stg::STG_SH_ACCURACY).count, before) << "a word is not a recent value";
  d.accuracy.text = "0";
  PageCheckError error;
  EXPECT_FALSE(hollow_page_store(d, &error));
  EXPECT_EQ(error.control, IDC_SHELL_ACCURACY);
  d.accuracy.text = "not restricted";
  EXPECT_FALSE(hollow_page_store(d, &error)) << "only the field's own word";
  hollow_page_load(d);
  EXPECT_EQ(d.accuracy.text, "default");
}

TEST_F(ToolPages, HollowDirectionBits) {
  operation_values().mesh.shell_direction = 2;
  HollowPageData d;
  hollow_page_load(d);
  if (d.advanced_shown) {
    EXPECT_EQ(d.inside, 0);
    EXPECT_EQ(d.outside, 1);
  }
  d.inside = d.outside = 1;
  ASSERT_TRUE(hollow_page_store(d, nullptr));
  EXPECT_EQ(operation_values().mesh.shell_direction, 3);
}

TEST_F(ToolPages, TriangulateWordsAndRefusals) {
  TriangulatePageData d;
  triangulate_page_load(d);
  EXPECT_EQ(d.boundary_accuracy.text, "default");
  EXPECT_EQ(d.max_edge.text, "not restricted");
  EXPECT_EQ(d.max_edge.list.front(), "not restricted");
  EXPECT_EQ(d.repair_items[1], "Repair always");
  d.max_edge.text = "2.5";
  d.repair_tolerance.text = "0";  // zero or more
  d.repair = 0;
  ASSERT_TRUE(triangulate_page_store(d, nullptr));
  TriangulationValues& tv = triangulation_values();
  EXPECT_FLOAT_EQ(tv.max_edge_length, 2.5f);
  EXPECT_FLOAT_EQ(tv.triangle_error_tolerance, 0.0f);
  EXPECT_EQ(tv.pages_control, 0);
  d.max_edge.text = "NOT RESTRICTED";
  ASSERT_TRUE(triangulate_page_store(d, nullptr));
  EXPECT_FLOAT_EQ(tv.max_edge_length, -2.0f);
  const struct {
    const char* boundary;
    const char* gaps;
    int control;
  } refused[] = {{"0", "default", IDC_TRI_TC2}, {"default", "-1", IDC_TRI_GAPS2}};
  for (const auto& c : refused) {
    d.boundary_accuracy.text = c.boundary;
    d.repair_tolerance.text = c.gaps;
    PageCheckError error;
    EXPECT_FALSE(triangulate_page_store(d, &error)) << c.boundary << " " << c.gaps;
    EXPECT_EQ(error.control, c.control);
  }
}

TEST_F(ToolPages, FitToleranceBelowTheMinimumIsRaisedWithItsMessage) {
  const struct {
    const char* text;
    float stored;
    bool told;
  } cases[] = {{"0.001", 0.002f, true}, {"0.002", 0.002f, false}, {"0.5", 0.5f, false}};
  for (const auto& c : cases) {
    g_told.clear();
    FitPageData d;
    fit_page_load(d);
    d.tolerance.text = c.text;
    d.surface = 2;
    fit_page_store(d);
    EXPECT_FLOAT_EQ(operation_values().mesh.fit_tolerance, c.stored) << c.text;
    EXPECT_EQ(!g_told.empty(), c.told) << c.text;
    EXPECT_EQ(fit_to_curves_settings().surface_mode, 2);
  }
  EXPECT_EQ(field_recent_values(stg::STG_PF_TOLERANCE).values[0], 0.5f);
}

}  // namespace

}  // namespace prefs_tool_pages_test

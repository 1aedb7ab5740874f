// The Separate, Extrude Gap, Offset STL and Split STL pages' data: what a
// page shows when it opens, what OK stores, and that opening or Cancel
// leaves the stored values alone.
#include "prefs/operation_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "app/number_fields.h"
#include "app/settings_ids.h"
#include "core/edition.h"
#include "model/model_list.h"
#include "model/operation_values.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/selection.h"
#include "prefs/number_text.h"

namespace prefs_operation_pages_test {

namespace {

std::string g_warning;
int g_warnings = 0;

class OperationPages : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    operation_values_reset();
    number_fields_reset();
    operation_page_values() = OperationPageValues{};
    operation_page_values().warn_offset = [](const std::string& text) {
      g_warning = text;
      ++g_warnings;
    };
    g_warnings = 0;
  }
  void TearDown() override {
    selection_clear();
    operation_page_values() = OperationPageValues{};
    number_fields_reset();
    operation_values_reset();
    ModelTreeTest::TearDown();
  }
  // A group whose cached box is lo..hi, alone in the model list and selected.
  static void select_box(const float lo[3], const float hi[3]) {
    const Off g = add_group("box");
    selection_rebuild_top_level(at(g));
    ModelNode* n = selection_first_node();
    ASSERT_NE(n, nullptr);
    for (ModelNode* m : {n, model_list_head})  // the first model as well
      for (int a = 0; a < 3; ++a) {
        m->box_min[a] = lo[a];
        m->box_max[a] = hi[a];
      }
  }
  static void select_200_100_50() {
    const float lo[3] = {-100, 0, 10}, hi[3] = {100, 100, 60};
    select_box(lo, hi);
  }
};

TEST_F(OperationPages, OffsetShowsTheSizeAndProposesAHundredthWithoutStoringIt) {
  select_200_100_50();
  operation_values().mesh.offset_distance = 3.5f;
  for (int opening = 0; opening < 2; ++opening) {
    OffsetPageData d;
    offset_page_load(d);
    EXPECT_EQ(d.extents, "Extents:   X: 200.0000 mm   Y: 100.0000 mm   Z: 50.0000 mm");
    EXPECT_EQ(d.thickness.text, "2.");
    EXPECT_FLOAT_EQ(operation_values().mesh.offset_distance, 3.5f) << "opening stores nothing";
  }
  OffsetPageData d;
  offset_page_load(d);
  ASSERT_TRUE(offset_page_store(d, nullptr));
  EXPECT_FLOAT_EQ(operation_values().mesh.offset_distance, 2.0f);
  EXPECT_EQ(field_recent_values(stg::STG_OF_DIST).count, 1);
}

TEST_F(OperationPages, OffsetWithoutSelectionProposesZeroWhichOkRefuses) {
  operation_values().mesh.offset_distance = 1.5f;
  OffsetPageData d;
  offset_page_load(d);
  EXPECT_EQ(d.extents, "Extents:   X: 0.0000 mm   Y: 0.0000 mm   Z: 0.0000 mm");
  EXPECT_EQ(d.thickness.text, "0.");
  PageCheckError error;
  EXPECT_FALSE(offset_page_store(d, &error));
  EXPECT_EQ(error.control, IDC_OFFSET_THICKNESS);
  EXPECT_NE(error.message.find("offset distance"), std::string::npos) << error.message;
  EXPECT_FLOAT_EQ(operation_values().mesh.offset_distance, 1.5f);
}

TEST_F(OperationPages, OffsetStoresSideAndOptionsOnOk) {
  select_200_100_50();
  operation_values().mesh.offset_direction = 7;  // any other than 1 is back faces
  OffsetPageData d;
  offset_page_load(d);
  EXPECT_EQ(d.back_faces, 1);
  d.back_faces = 0;
  d.round = 1;
  d.check_intersections = 0;
  d.thickness.text = "0.75";
  ASSERT_TRUE(offset_page_store(d, nullptr));
  const MeshOperationValues& mv = operation_values().mesh;
  EXPECT_EQ(mv.offset_direction, 1);
  EXPECT_EQ(mv.offset_round, 1);
  EXPECT_EQ(mv.offset_repair_intersections, 0);
  EXPECT_FLOAT_EQ(mv.offset_distance, 0.75f);
}

TEST_F(OperationPages, ThicknessAboveAHundredthOfTheFirstModelWarns) {
  select_200_100_50();
  const struct {
    const char* text;
    bool warns;
  } cases[] = {{"5", true}, {"2", false}, {"2.01", true}, {"abc", false}};
  for (const auto& c : cases) {
    g_warnings = 0;
    EXPECT_EQ(offset_thickness_check(c.text), c.warns) << c.text;
    EXPECT_EQ(g_warnings, c.warns ? 1 : 0) << c.text;
  }
  EXPECT_NE(g_warning.find("Larger than default offset distance"), std::string::npos);
}

TEST_F(OperationPages, ThicknessCheckWithoutModelDoesNothing) {
  EXPECT_FALSE(offset_thickness_check("500"));
  EXPECT_EQ(g_warnings, 0);
}

TEST_F(OperationPages, SeparateEnablesTheFieldsOfItsMethod) {
  const struct {
    int mode;
    bool angle, faces;
  } cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, true, false},
               {4, false, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(separate_field_enabled(c.mode, IDC_SEP_ATOL), c.angle) << c.mode;
    EXPECT_EQ(separate_field_enabled(c.mode, IDC_SEP_FACES_ANGLE), c.faces) << c.mode;
    EXPECT_EQ(separate_field_enabled(c.mode, IDC_SEP_FACES_DEVIATION), c.faces) << c.mode;
  }
}

TEST_F(OperationPages, SeparateRefusesAZeroAngleAndStoresNothing) {
  operation_values().mesh.separate_mode = 4;
  SeparatePageData d;
  separate_page_load(d);
  EXPECT_EQ(d.mode, 4);
  EXPECT_EQ(d.angle.text, "10.");
  EXPECT_EQ(d.faces_angle.text, "1.");
  d.mode = 3;
  d.angle.text = "0";
  PageCheckError error;
  EXPECT_FALSE(separate_page_store(d, &error));
  EXPECT_EQ(error.control, IDC_SEP_ATOL);
  EXPECT_EQ(operation_values().mesh.separate_mode, 4);
  d.angle.text = "12.5";
  d.faces_deviation.text = "0.2";
  d.result = 1;
  ASSERT_TRUE(separate_page_store(d, &error));
  EXPECT_EQ(operation_values().mesh.separate_mode, 3);
  EXPECT_EQ(operation_values().mesh.separate_result, 1);
  EXPECT_FLOAT_EQ(operation_values().mesh.separate_angle, 12.5f);
  EXPECT_FLOAT_EQ(operation_page_values().sep_faces_deviation, 0.2f);
  SeparatePageData again;
  separate_page_load(again);
  EXPECT_EQ(again.faces_deviation.text, "0.2");
  ASSERT_FALSE(again.faces_deviation.list.empty());
  EXPECT_EQ(again.faces_deviation.list.front(), "0.2");
}

TEST_F(OperationPages, ExtrudeGapShowsTheStoredAxisAndAClickStoresItAtOnce) {
  DropGapPageData d;
  drop_gap_page_load(d);
  EXPECT_EQ(d.axis, 2);
  drop_gap_axis_clicked(d, 0);  // then Cancel: the page's store never runs
  EXPECT_EQ(operation_page_values().drop_gap_axis, 0);
  DropGapPageData next;
  drop_gap_page_load(next);
  EXPECT_EQ(next.axis, 0) << "the page shows the axis the operation uses";
}

TEST_F(OperationPages, ExtrudeGapLevelThatIsNoNumberKeepsTheStoredLevel) {
  operation_values().mesh.drop_level = 4.0f;
  DropGapPageData d;
  drop_gap_page_load(d);
  EXPECT_EQ(d.level.text, "4.");
  d.level.text = "abc";
  d.fill = 0;
  drop_gap_page_store(d);
  EXPECT_FLOAT_EQ(operation_values().mesh.drop_level, 4.0f);
  EXPECT_EQ(operation_values().mesh.drop_fill, 0);
  d.level.text = "-2.5";
  drop_gap_page_store(d);
  EXPECT_FLOAT_EQ(operation_values().mesh.drop_level, -2.5f);
}

TEST_F(OperationPages, SplitFromAPerspectiveViewFallsBackToPolyline) {
  operation_page_values().split_curve_type = 3;
  operation_page_values().split_planar_allowed = 0;
  SplitPageData d;
  split_page_load(d);
  EXPECT_FALSE(d.planar);
  EXPECT_EQ(d.method, 0);
  EXPECT_EQ(d.axis_label, "Z :");
  EXPECT_EQ(operation_page_values().split_curve_type, 3) << "opening stores nothing";
  ASSERT_TRUE(split_page_store(d, nullptr));
  EXPECT_EQ(operation_page_values().split_curve_type, 0);
}

TEST_F(OperationPages, SplitInAnAxisViewKeepsTheCoordinateMethod) {
  operation_page_values().split_curve_type = 3;
  operation_page_values().split_planar_allowed = 1;
  operation_page_values().split_axis = 'Y';
  operation_page_values().split_coordinate = 12.5;
  SplitPageData d;
  split_page_load(d);
  EXPECT_EQ(d.method, 3);
  EXPECT_EQ(d.coordinate, "12.5");
  EXPECT_EQ(d.axis_label, "Y :");
  const struct {
    const char* text;
    bool ok;
    double stored;
  } cases[] = {{"-40", true, -40.0}, {"2e9", false, -40.0}, {"abc", false, -40.0}};
  for (const auto& c : cases) {
    d.coordinate = c.text;
    PageCheckError error;
    EXPECT_EQ(split_page_store(d, &error), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(operation_page_values().split_coordinate, c.stored) << c.text;
  }
}

}  // namespace

}  // namespace prefs_operation_pages_test

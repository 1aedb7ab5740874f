// The connector and drain-hole placement state without a window: toggled
// positions, the pick radius and markers following the diameter, the
// drain hole's proposals stored on OK only, and the end states.
#include "dialogs/placement_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/number_fields.h"
#include "app/placement_tools.h"
#include "app/settings_ids.h"
#include "model/operation_values.h"
#include "model/ops/connect_pins.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/selection.h"

namespace dialogs_placement_dialogs_test {

namespace {

int g_loop_ends = 0;

class PlacementDialogs : public ModelTreeTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    saved_ = operation_values().print;
    placement_tool_hooks_reset();
    placement_tool_hooks().end_picking = [] { ++g_loop_ends; };
    g_loop_ends = 0;
  }
  void TearDown() override {
    for (int kind : {kPlaceConnectors, kPlaceDrainHoles}) placement_close(kind);
    selection_clear();
    operation_values().print = saved_;
    number_fields_reset();
    placement_tool_hooks_reset();
    ModelTreeTest::TearDown();
  }
  // A selected model of two faces.
  void select_model() {
    const Off g = add_group("M");
    add_polyhd(g, 2);
    build_list();
    selection_set(model_node_find(at(g)));
  }
  static int toggle(int kind, double x, double y, double z) {
    const double v[6] = {x, y, z, 0, 0, 1};
    return placement_toggle(kind, v);
  }
  PrintPrepValues saved_;
};

TEST_P(PlacementDialogs, ASecondClickAtTheSamePlaceRemovesThePositionAndGreysOk) {
  const int kind = GetParam();
  operation_values().print.connect_diameter = 4.0f;
  placement_open(kind);
  placement_set_diameter(kind, "4");
  EXPECT_FALSE(placement_ok_enabled(kind));
  EXPECT_EQ(toggle(kind, 1, 2, 3), 1);
  EXPECT_TRUE(placement_ok_enabled(kind));
  ASSERT_NE(placement_state(kind).head, nullptr);
  EXPECT_EQ(placement_state(kind).head->v[5], 1.0);
  EXPECT_EQ(toggle(kind, 1, 2, 3), 1);
  EXPECT_EQ(placement_count(kind), 0);
  EXPECT_FALSE(placement_ok_enabled(kind));
}

TEST_P(PlacementDialogs, AClickWithinOneDiameterRemovesAndANewDiameterMovesTheRadiusAndMarkers) {
  const int kind = GetParam();
  placement_open(kind);
  placement_set_diameter(kind, "2");
  toggle(kind, 0, 0, 0);
  toggle(kind, 3, 0, 0);  // 3 apart: beyond one diameter, a second position
  EXPECT_EQ(placement_count(kind), 2);
  toggle(kind, 1.5f, 0, 0);  // 1.5 from both: the first in the list goes
  ASSERT_EQ(placement_count(kind), 1);
  EXPECT_EQ(placement_state(kind).head->v[0], 3.0);
  // The markers are cubes of side 2 now, 12 edges and three strokes each.
  std::vector<float> lines = placement_marker_lines(kind);
  ASSERT_EQ(lines.size(), 15u * 6u);
  EXPECT_FLOAT_EQ(*std::max_element(lines.begin(), lines.end()), 4.0f);
  placement_set_diameter(kind, "10 mm");
  lines = placement_marker_lines(kind);
  EXPECT_FLOAT_EQ(*std::max_element(lines.begin(), lines.end()), 8.0f);
  toggle(kind, 7.5, 0, 0);  // within 10 now
  EXPECT_EQ(placement_count(kind), 0);
  // A text that is no number leaves the radius as it was.
  placement_set_diameter(kind, "abc");
  EXPECT_EQ(placement_state(kind).marker_size, 10.0);
}

TEST_P(PlacementDialogs, OkAndCancelSetTheEndStateAndEndThePickLoop) {
  const int kind = GetParam();
  placement_open(kind);
  EXPECT_EQ(placement_state(kind).end_state, kPlacementRunning);
  placement_cancel(kind);
  EXPECT_EQ(placement_state(kind).end_state, kPlacementCancel);
  placement_open(kind);
  placement_ok(kind);
  EXPECT_EQ(placement_state(kind).end_state, kPlacementOk);
  EXPECT_EQ(g_loop_ends, 2);
}

INSTANTIATE_TEST_SUITE_P(BothWindows, PlacementDialogs, ::testing::Values(kPlaceConnectors, kPlaceDrainHoles));

TEST_F(PlacementDialogs, SphereGreysLengthAndTheStoredTypeCodesMapToTheRadios) {
  EXPECT_TRUE(connector_length_enabled(kConnectCylinder));
  EXPECT_TRUE(connector_length_enabled(kConnectCone));
  EXPECT_FALSE(connector_length_enabled(kConnectSphere));
  struct Case {
    int code, radio;
  } cases[] = {{3, kConnectCylinder}, {4, kConnectCone}, {2, kConnectSphere}, {7, kConnectCone}, {0, kConnectCone}};
  for (const Case& c : cases) {
    operation_values().print.connect_type = c.code;
    placement_open(kPlaceConnectors);
    EXPECT_EQ(placement_state(kPlaceConnectors).fields.type, c.radio) << c.code;
  }
}

TEST_F(PlacementDialogs, ConnectorOkStoresTypeSizesAndRecentValues) {
  PrintPrepValues& pp = operation_values().print;
  pp.connect_scale = 1;
  placement_open(kPlaceConnectors);
  EXPECT_EQ(pp.connect_scale, 0);
  PlacementFields& f = placement_state(kPlaceConnectors).fields;
  EXPECT_EQ(f.diameter, "10.");
  f.type = kConnectSphere;
  f.length = "abc";  // no number: the old value stays
  f.scale = "1.25";
  placement_set_diameter(kPlaceConnectors, "6.5");
  placement_ok(kPlaceConnectors);
  EXPECT_EQ(pp.connect_type, 2);
  EXPECT_EQ(pp.connect_diameter, 6.5f);
  EXPECT_EQ(pp.connect_length, 10.0f);
  EXPECT_EQ(connect_hole_scale(), 1.25f);
  EXPECT_EQ(field_recent_values(stg::STG_CONNECT_DIA).values[0], 6.5f);
  connect_hole_scale() = 1.1f;
}

TEST_F(PlacementDialogs, TheConnectorProposalIsStoredOnOkOnlyAndServesOneOpening) {
  PrintPrepValues& pp = operation_values().print;
  pp.connect_diameter = 3.0f;
  pp.connect_length = 4.0f;
  PlacementState& s = placement_state(kPlaceConnectors);
  s.proposal = 10.0f;
  placement_open(kPlaceConnectors);
  EXPECT_EQ(s.fields.diameter, "10.");
  EXPECT_EQ(s.fields.length, "10.");
  EXPECT_EQ(s.marker_size, 10.0);
  placement_cancel(kPlaceConnectors);
  EXPECT_EQ(pp.connect_diameter, 3.0f);
  EXPECT_EQ(pp.connect_length, 4.0f);
  // Without a new proposal the stored values again; OK stores the fields.
  placement_open(kPlaceConnectors);
  EXPECT_EQ(s.fields.diameter, "3.");
  s.proposal = 10.0f;
  placement_open(kPlaceConnectors);
  placement_ok(kPlaceConnectors);
  EXPECT_EQ(pp.connect_diameter, 10.0f);
  EXPECT_EQ(pp.connect_length, 10.0f);
}

TEST_F(PlacementDialogs, WithoutASelectionTheDrainHoleProposesZero) {
  placement_open(kPlaceDrainHoles);
  const PlacementState& s = placement_state(kPlaceDrainHoles);
  EXPECT_EQ(s.fields.diameter, "0.");
  EXPECT_EQ(s.fields.thickness, "0.");
  EXPECT_EQ(s.marker_size, 0.0);
  EXPECT_EQ(s.size_text.rfind("Extents:   X: 0.0000 ", 0), 0u) << s.size_text;
}

TEST_F(PlacementDialogs, TheDrainHoleProposalIsStoredOnOkOnlyAndCancelKeepsTheStoredDiameter) {
  select_model();
  PrintPrepValues& pp = operation_values().print;
  pp.drain_diameter = 7.0f;
  pp.drain_thickness = 3.0f;
  placement_open(kPlaceDrainHoles);
  PlacementState& s = placement_state(kPlaceDrainHoles);
  float lo[3], hi[3];
  int32_t* first = nullptr;
  selection_box(lo, hi, &first);
  const float largest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  ASSERT_GT(largest, 0.0f);
  EXPECT_EQ(s.fields.diameter, combo_number_text(largest / 10));
  EXPECT_FLOAT_EQ(static_cast<float>(s.marker_size), largest / 10);
  EXPECT_EQ(pp.drain_diameter, 7.0f);
  placement_cancel(kPlaceDrainHoles);
  EXPECT_EQ(pp.drain_diameter, 7.0f);
  EXPECT_EQ(pp.drain_thickness, 3.0f);
  placement_open(kPlaceDrainHoles);
  s.fields.thickness = "0.5";
  placement_ok(kPlaceDrainHoles);
  EXPECT_FLOAT_EQ(pp.drain_diameter, largest / 10);
  EXPECT_EQ(pp.drain_thickness, 0.5f);
}

TEST_F(PlacementDialogs, FreeingEmptiesTheListThatTheCommandWalks) {
  placement_open(kPlaceConnectors);
  placement_set_diameter(kPlaceConnectors, "1");
  for (int i = 0; i < 5; ++i) toggle(kPlaceConnectors, 10.0 * i, 0, 0);
  int n = 0;
  for (const PlacementPosition* p = placement_state(kPlaceConnectors).head.get(); p; p = p->next.get())
    EXPECT_EQ(p->v[0], 10.0 * n++);
  EXPECT_EQ(n, 5);
  placement_free(kPlaceConnectors);
  EXPECT_EQ(placement_state(kPlaceConnectors).head, nullptr);
}

}  // namespace

}  // namespace dialogs_placement_dialogs_test

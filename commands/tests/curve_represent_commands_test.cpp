// Representation..., Parametric..., Spline... and Approximate through their
// menu items: the dialogs reached through the curve dialog table, the curves
// replaced in the model, the update rules by the current record's kind.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_ids.h"
#include "app/curve_dialog_hooks.h"
#include "app/shell_doc.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "view/view_camera.h"

namespace commands_curve_represent_commands_test {

namespace {

int g_target = 3, g_shape = 1, g_current = -1, g_points = 10, g_smooth_calls = 0;

int representation(int current, int* target, int* shape, float*, int*, int*) {
  g_current = current;
  *target = g_target;
  *shape = g_shape;
  return 1;
}

int smoothing(int, int* control, float*, int* points, int*, float*) {
  ++g_smooth_calls;
  *control = 2;
  *points = g_points;
  return 1;
}

class CurveRepresentCommands : public DocumentCommandTest {
 protected:
  CurveRepresentCommands() : DocumentCommandTest("curve_represent_commands_test", {192, 249, 2135}) {}

  void SetUp() override {
    current_view_kind = 5;
    DocumentCommandTest::SetUp();
    curve_dialog_hooks().representation = representation;
    curve_dialog_hooks().smoothing = smoothing;
    g_current = -1;
    g_smooth_calls = 0;
  }
  void TearDown() override {
    curve_dialog_hooks() = CurveDialogHooks{};
    DocumentCommandTest::TearDown();
  }
  bool enabled(int command) { return menu_command_enabled(handler_, command); }

  // A part with a curve set holding one curve; the curve current.
  static int32_t* add_curve(int32_t listtype, const std::vector<float>& xyz) {
    int32_t* group = add(model_buffer, NODE, GROUP);
    set_record_name(group, "Part");
    int32_t* set = add(group, NODE, TMPSET);
    entity_set_kind(set, 31);
    std::vector<int32_t> c(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)) + 4);
    init_record(c.data(), listtype, PDATA);
    c.resize(static_cast<std::size_t>(rec_headlen(c.data())));
    for (float v : xyz) c.push_back(float_word(v));
    c[W_DATALEN] = static_cast<int32_t>(xyz.size());
    set_record_name(c.data(), "edge");
    int32_t* curve = lastinsert(rec_data(rec_data(model_buffer)), model_buffer, c.data());
    current_document()->RebuildModelTree(1, 0, curve, 1, 1);
    return curve;
  }
  static int32_t* add(int32_t* parent, int32_t listtype, int32_t subtype) {
    std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(r.data(), listtype, subtype);
    return lastinsert(parent, model_buffer, r.data());
  }
  static int32_t* the_curve() { return rec_data(rec_data(rec_data(model_buffer))); }
};

const std::vector<float> kLine = {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 0, 4, 0, 0, 5, 0, 0};

}  // namespace

TEST_F(CurveRepresentCommands, RepresentationMakesTheCurrentPolylineASplineWithOneUndoStep) {
  add_curve(POLYL3, kLine);
  ASSERT_TRUE(enabled(ID_CURVE_REPRESENTATION));
  ASSERT_TRUE(enabled(ID_CURVE_REPRESENTATION_CVL));
  run_menu_command(handler_, ID_CURVE_REPRESENTATION_CVL);
  EXPECT_EQ(g_current, 1);  // the dialog is told the curve is a polyline
  EXPECT_EQ(rec_listtype(the_curve()), BSP_CURV3);
  EXPECT_EQ(rec_datalen(the_curve()), 3 * 18);
  EXPECT_STREQ(get_record_name(the_curve()), "edge");
  EXPECT_EQ(undo_name(), "Representation");
  // Back to a polyline: Default converts by tessellation.
  g_target = 1;
  run_menu_command(handler_, ID_CURVE_REPRESENTATION);
  EXPECT_EQ(rec_listtype(the_curve()), POLYL3);
  g_target = 3;
}

TEST_F(CurveRepresentCommands, SplineOnAPolylineInterpolatesTheResampledPoints) {
  add_curve(POLYL3, kLine);
  ASSERT_TRUE(enabled(ID_CURVEEDITABLE));
  g_points = 6;
  run_menu_command(handler_, ID_CURVEEDITABLE);
  EXPECT_EQ(g_smooth_calls, 1);
  EXPECT_EQ(rec_listtype(the_curve()), BSP_CURV3);
  EXPECT_EQ(rec_datalen(the_curve()), 3 * 10);  // 6 points, ends tripled
}

TEST_F(CurveRepresentCommands, UpdateRulesFollowTheCurrentCurvesKind) {
  struct Case {
    int32_t listtype;
    bool usable, editable, approximate, representation;
  };
  const Case cases[] = {
      {POLYL3, true, true, true, true},
      {BSP_CURV3, false, true, false, true},
      {BEZ_CURV3, false, false, false, true},
  };
  for (const Case& c : cases) {
    model_block_init();
    model_list_reset();
    add_curve(c.listtype, kLine);
    EXPECT_EQ(enabled(ID_CURVEUSABLE), c.usable) << c.listtype;
    EXPECT_EQ(enabled(ID_CURVEEDITABLE), c.editable) << c.listtype;
    EXPECT_EQ(enabled(ID_CURVE_APPROXIMATE), c.approximate) << c.listtype;
    EXPECT_EQ(enabled(ID_CURVE_REPRESENTATION), c.representation) << c.listtype;
  }
  current_node = nullptr;
  EXPECT_FALSE(enabled(ID_CURVE_REPRESENTATION));
}

}  // namespace commands_curve_represent_commands_test

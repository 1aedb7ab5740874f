// The Split tool's state without a window: a cutting curve's bounds on the
// sliders, the depth label, the straight split line's questions, a
// perspective pane and a split value outside the object.
#include "dialogs/split_tool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/message_boxes.h"
#include "app/placement_tools.h"
#include "app/undo_history.h"
#include "core/entity.h"
#include "core/records.h"
#include "core/shell.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "model/selection.h"
#include "view/cutter_curves.h"
#include "view/scene.h"

namespace dialogs_split_tool_test {

namespace {

int g_picks = 0;
std::vector<int> g_answers;
std::vector<std::string> g_boxes;

class SplitTool : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    view_panes_reset();
    ViewPanes& v = view_panes();
    v.camera[0].eye = {0, -10, 0};
    v.camera[0].target = {0, 0, 0};
    v.camera[0].up = {0, 0, 1};
    placement_tool_hooks_reset();
    placement_tool_hooks().pick_point = [](int* x, int* y) {
      *x = 10, *y = 10;
      return ++g_picks, 1;
    };
    g_picks = 0;
    g_answers.clear();
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_yes_no_cancel = [](const char* text) {
      g_boxes.emplace_back(text);
      if (g_answers.empty()) return IDCANCEL;
      const int a = g_answers.front();
      g_answers.erase(g_answers.begin());
      return a;
    };
    s.msg_box_ok = [](const char* text) {
      g_boxes.emplace_back(text);
      return 1;
    };
    shell_services_install(s);
    group_ = add_group("M");
    add_polyhd(group_, 2);
  }
  void TearDown() override {
    split_end(false);
    selection_clear();
    undo_history().ClearAll();
    shell_services_reset();
    placement_tool_hooks_reset();
    view_panes_reset();
    ModelTreeTest::TearDown();
  }
  // A cutting curve (a square outline) under the model, bounded or not.
  void add_cutter(bool bounded, float near_depth, float far_depth) {
    std::vector<int32_t> outline(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
    init_record(outline.data(), POLYG3, PDATA);
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.f, 1.f, 0.f, 0.f, 1.f}) outline.push_back(float_word(v));
    outline[W_DATALEN] = 12;
    std::vector<int32_t> rec = cutter_curve_record(outline.data());
    ASSERT_FALSE(rec.empty());
    set_cutter_depths(rec.data(), bounded, near_depth, far_depth);
    ASSERT_NE(lastinsert(at(group_), model_buffer, rec.data()), nullptr);
  }
  void start_on_model() {
    build_list();
    current_node = model_node_find(at(group_));
  }
  int32_t model_words() const { return rec_totlen(model_buffer); }
  Off group_ = 0;
};

TEST_F(SplitTool, ABoundedCuttingCurveOpensWithItsBoundsOnTheSliderAndBoundedSet) {
  add_cutter(true, -0.2f, 0.3f);
  start_on_model();
  ASSERT_TRUE(split_start());
  const SplitToolState& s = split_tool_state();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.low, 304);   // -0.2 x 980 + 500
  EXPECT_EQ(s.high, 794);  // 0.3 x 980 + 500
  EXPECT_TRUE(s.bounded);
  EXPECT_TRUE(s.slider_enabled);
  EXPECT_TRUE(s.ok_enabled);
  EXPECT_FALSE(s.depth_label.empty());
}

TEST_F(SplitTool, AnUnboundedCurveOpensWithTheFullRangeAndBoundedOff) {
  add_cutter(false, 0.0f, 0.0f);
  start_on_model();
  ASSERT_TRUE(split_start());
  const SplitToolState& s = split_tool_state();
  EXPECT_EQ(s.low, 0);
  EXPECT_EQ(s.high, kSplitSliderMax);
  EXPECT_FALSE(s.bounded);
  EXPECT_FALSE(s.slider_enabled);
  EXPECT_TRUE(s.depth_label.empty());
}

TEST_F(SplitTool, SliderMovesUpdateTheDepthLabelAndBoundedOffUnboundsTheCurve) {
  add_cutter(true, -0.2f, 0.3f);
  start_on_model();
  ASSERT_TRUE(split_start());
  split_set_range(400, 700);
  int32_t* curve = split_cutting_curve();
  ASSERT_NE(curve, nullptr);
  float n = 0, f = 0, a[3], b[3];
  EXPECT_TRUE(get_cutter_depths(curve, &n, &f));
  EXPECT_FLOAT_EQ(n, split_depth_of_slider(400));
  EXPECT_FLOAT_EQ(f, split_depth_of_slider(700));
  cutter_depth_offsets(curve, 2, &n, &f, a, b);
  char expected[64];
  const float distance = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  std::snprintf(expected, sizeof expected, "%f", static_cast<double>(distance));
  EXPECT_EQ(split_tool_state().depth_label, expected);
  EXPECT_NE(split_tool_state().depth_label, "0.000000");
  split_set_bounded(false);
  EXPECT_FALSE(get_cutter_depths(split_cutting_curve(), &n, &f));
  EXPECT_FALSE(split_tool_state().slider_enabled);
}

TEST_F(SplitTool, NoToTheSplitLinePicksAgainAndCancelChangesNothing) {
  build_list();
  current_node = model_node_find(at(group_));
  view_panes().view_kind[0] = 1;
  const int32_t words = model_words();
  g_answers = {IDNO, IDCANCEL};
  split_straight_line();
  EXPECT_EQ(g_picks, 2);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0], "Accept this split line?");
  EXPECT_FALSE(IsSplitToolRunning());
  EXPECT_EQ(model_words(), words);
  EXPECT_EQ(undo_history().count(), 0);
  EXPECT_TRUE(split_line_segments().empty());
}

TEST_F(SplitTool, YesToALineAboveTheObjectSaysPointOutsideAndChangesNothing) {
  build_list();
  current_node = model_node_find(at(group_));
  ViewPanes& v = view_panes();
  v.view_kind[0] = 1;  // along X at the click's z
  v.window_to_world[0] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 500};
  const int32_t words = model_words();
  g_answers = {IDYES};
  split_straight_line();
  EXPECT_EQ(g_picks, 1);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[1], "Point outside the object.");
  EXPECT_FALSE(IsSplitToolRunning());
  EXPECT_EQ(model_words(), words);
}

TEST_F(SplitTool, APerspectivePaneEndsTheStraightSplitAtOnce) {
  build_list();
  current_node = model_node_find(at(group_));
  view_panes().view_kind[0] = 6;
  split_straight_line();
  EXPECT_EQ(g_picks, 0);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(IsSplitToolRunning());
}

TEST_F(SplitTool, ASplitValueOutsideTheObjectIsRefusedAndChangesNothing) {
  build_list();
  current_node = model_node_find(at(group_));
  view_panes().view_kind[0] = 1;
  const int32_t words = model_words();
  split_value(1.0e6);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Value outside the object.");
  EXPECT_FALSE(IsSplitToolRunning());
  EXPECT_EQ(model_words(), words);
}

TEST_F(SplitTool, SliderPositionsStandForDepths) {
  EXPECT_EQ(split_slider_of_depth(0.0f), 500);
  EXPECT_EQ(split_slider_of_depth(-kCutterNoLimitDepth), 0);
  EXPECT_EQ(split_slider_of_depth(kCutterNoLimitDepth), kSplitSliderMax);
  EXPECT_FLOAT_EQ(split_depth_of_slider(990), 0.5f);
}

}  // namespace

}  // namespace dialogs_split_tool_test

#include "app/tools_window.h"

#include <gtest/gtest.h>

#include <string>

#include "app/model_bar.h"
#include "app/owner_draw_button.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "model/model_list.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace app_tools_window_test {

TEST(ColourBytes, ComponentsTurnIntoBytesByTheirIntegerPart) {
  struct Case {
    float component;
    int byte;
  } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {0.25f, 63}};
  for (const Case& c : cases) EXPECT_EQ(colour_component_byte(c.component), c.byte) << c.component;
  // Every byte comes back from its component.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(colour_component_byte(colour_byte_component(b)), b) << b;
}

TEST(ColourBytes, PresetsOneToEightOnly) {
  int bytes[3] = {-1, -1, -1};
  EXPECT_FALSE(owner_draw_preset(0, bytes));
  EXPECT_FALSE(owner_draw_preset(9, bytes));
  EXPECT_EQ(bytes[0], -1);
  ASSERT_TRUE(owner_draw_preset(8, bytes));
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 128);
  EXPECT_EQ(bytes[2], 0);
}

class ModelColourTest : public ModelTreeTest {};

TEST_F(ModelColourTest, PresetEightColoursTheCurrentNodeOrange) {
  const Off g = add_group("g");
  const Off o = add_polyhd(g, 1);
  ModelNode* node = ModelListAdd(nullptr, at(o), "o");
  current_node = node;
  int bytes[3];
  ASSERT_TRUE(owner_draw_preset(8, bytes));
  const float rgb[3] = {colour_byte_component(bytes[0]), colour_byte_component(bytes[1]),
                        colour_byte_component(bytes[2])};
  EXPECT_EQ(CModelDialogBar::ChangeModelColor(rgb), 1);
  uint8_t got[3] = {0, 0, 0};
  get_record_rgb_bytes(at(o), got);
  EXPECT_EQ(got[0], 255);
  EXPECT_EQ(got[1], 128);
  EXPECT_EQ(got[2], 0);
  current_node = nullptr;
  EXPECT_EQ(CModelDialogBar::ChangeModelColor(rgb), 0);  // no current node
}

TEST(ToolsHints, PopOnAnEmptyStackKeepsTheText) {
  ToolsHintStack s;
  s.Set("mode help");
  EXPECT_EQ(s.Pop(), "mode help");
  EXPECT_EQ(s.text, "mode help");
  EXPECT_EQ(s.Push("pick a point"), "mode help");
  EXPECT_EQ(s.Push("click to take the colour"), "pick a point");
  EXPECT_EQ(s.Pop(), "click to take the colour");
  EXPECT_EQ(s.text, "pick a point");
  EXPECT_EQ(s.Set("other"), "pick a point");  // a set empties the stack
  EXPECT_EQ(s.Pop(), "other");
  EXPECT_EQ(s.text, "other");
}

TEST(ToolsHints, StepHelpOfTheModes) {
  const std::string full = tools_mode_step_help(3, false);
  const std::string reduced = tools_mode_step_help(3, true);
  EXPECT_NE(reduced.find("a) "), std::string::npos);
  EXPECT_NE(reduced.find("\r\nb) "), std::string::npos);
  EXPECT_EQ(reduced.find("c) "), std::string::npos);
  EXPECT_NE(full.find("\r\nc) "), std::string::npos);
  EXPECT_NE(full.find("\r\ne) "), std::string::npos);
  EXPECT_NE(tools_mode_step_help(2, true).find("\r\nc) "), std::string::npos);
  EXPECT_TRUE(tools_mode_step_help(1, false).empty());
}

TEST(ToolsLayout, HelpPaneTwentyPixelsBelowTheLastGroup) {
  struct Case {
    int mode, bottom, top;
  } cases[] = {{1, 334, 354}, {2, 344, 364}, {3, 100, 120}, {2, -1, 382}, {1, -1, 319}, {3, -1, 319}};
  for (const Case& c : cases) EXPECT_EQ(tools_help_top(c.mode, c.bottom), c.top) << c.mode << " " << c.bottom;
}

TEST(ToolsState, ModeAndLevelKeepTheirRanges) {
  const int mode = get_operation_mode(), level = get_selection_level();
  set_operation_mode(3);
  EXPECT_EQ(get_operation_mode(), 3);
  set_operation_mode(7);
  EXPECT_EQ(get_operation_mode(), 3);
  set_selection_level(4);
  EXPECT_EQ(get_selection_level(), 4);
  set_selection_level(-1);
  EXPECT_EQ(get_selection_level(), 4);
  // Without the window the hint calls answer empty text.
  EXPECT_EQ(tools_push_hint("x"), "");
  EXPECT_EQ(tools_pop_hint(), "");
  EXPECT_EQ(tools_set_paint_colour(nullptr, nullptr), 0);
  set_operation_mode(mode);
  set_selection_level(level);
}

}  // namespace app_tools_window_test

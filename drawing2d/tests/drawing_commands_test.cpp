#include "drawing2d/drawing_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/language.h"
#include "app/markup_link_dialog.h"
#include "core/shell.h"
#include "drawing2d/drawing_editor.h"
#include "drawing2d/sheet/editor_view.h"
#include "drawing2d/sheet/section_lines.h"
#include "drawing2d/sheet/sheet_hooks.h"
#include "drawing2d/sheet/view_layout.h"
#include "drawing2d/tests/measure_fixture.h"

namespace drawing2d_drawing_commands_test {

namespace {

std::vector<std::string> g_questions, g_warnings;
int g_answer = 0;

int question(const char* text, int) {
  g_questions.emplace_back(text);
  return g_answer;
}
int warn(const char* text) {
  g_warnings.emplace_back(text);
  return 1;
}

std::string text(int32_t id) { return GetLangString(id, 1); }
const std::string& prompt() { return drawing_bar_texts().prompt; }
DrawingEditorState& st() { return drawing_editor(); }

class DrawingCommandsTest : public measure_fixture::MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    ShellServices s = shell_services_headless();
    s.msg_box_question = question;
    s.msg_box_warn = warn;
    shell_services_install(s);
    g_questions.clear();
    g_warnings.clear();
    g_answer = 0;
    st() = DrawingEditorState{};
    st().editor_active = 1;
    drawing_command_hooks() = DrawingCommandHooks{};
  }
  void TearDown() override {
    set_annotation_dialog_runner(nullptr);
    drawing_command_hooks() = DrawingCommandHooks{};
    st() = DrawingEditorState{};
    shell_services_reset();
    MeasureTest::TearDown();
  }
};

TEST_F(DrawingCommandsTest, KeysAreCaseSensitive) {
  struct Case {
    int key;
    int32_t id;
  };
  for (const Case c : {Case{'S', IDC_2DD_SETTINGS_BTN}, Case{'s', IDC_2DD_SAVE_BTN},
                       Case{'R', IDC_2DD_ROUND_RADIUS}, Case{'r', IDC_2DD_HOLE_RADIUS},
                       Case{'X', IDC_2DD_DRAWLPAN_BTN}, Case{'x', IDC_2DD_CONTPAN_BTN},
                       Case{'Z', IDC_2DD_RUBBERBZOOM_BTN}, Case{'z', IDC_2DD_CONTZOOM_BTN},
                       Case{'+', IDC_2DD_ZOOMIN_BTN}, Case{'Q', 0}, Case{'1', 0}})
    EXPECT_EQ(drawing_key_command(c.key), c.id) << char(c.key);
}

// A key during a tool is ignored; the button starts its tool at once.
TEST_F(DrawingCommandsTest, KeyDuringToolIgnoredButtonStartsAtOnce) {
  EXPECT_TRUE(drawing_key('u'));
  EXPECT_EQ(st().tool_state, kDistanceHorizontal);
  EXPECT_EQ(prompt(), text(41337));
  drawing_tool_left_press(10, 10);
  EXPECT_EQ(st().measure_step, 2);
  EXPECT_FALSE(drawing_key('w'));
  EXPECT_EQ(st().tool_state, kDistanceHorizontal);
  run_drawing_command(IDC_2DD_VERT_DIST);
  EXPECT_EQ(st().tool_state, kDistanceVertical);
  EXPECT_EQ(st().measure_step, 1);
}

TEST_F(DrawingCommandsTest, QuitWithUnsavedMeasuresAsksAndNoKeepsTheEditor) {
  st().drawing_modified = 1;
  EXPECT_TRUE(drawing_key('q'));
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_EQ(g_questions[0], text(kMsgNoSaveQuit));
  EXPECT_EQ(st().editor_active, 1);
  EXPECT_EQ(st().tool_state, kToolSelect);
}

TEST_F(DrawingCommandsTest, EditMeasureWithoutPickedTextIsReadyAtOnce) {
  int runs = 0;
  static int* counter = &runs;
  set_annotation_dialog_runner([](AnnotationDialogData&) {
    ++*counter;
    return true;
  });
  EXPECT_TRUE(drawing_key('m'));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(st().tool_state, kToolSelect);
  EXPECT_EQ(prompt(), text(kMsgDrawingReady));
}

// An annotation dialog closed with OK and no text: back to the selection.
TEST_F(DrawingCommandsTest, AnnotationWithEmptyTextIsReady) {
  set_annotation_dialog_runner([](AnnotationDialogData& d) {
    d.text.clear();
    return true;
  });
  run_drawing_command(IDC_2DD_ANNOTATION);
  EXPECT_EQ(st().tool_state, kToolSelect);
  EXPECT_EQ(prompt(), text(kMsgDrawingReady));
}

TEST_F(DrawingCommandsTest, ZoomInThenOutRestoresTheView) {
  editor_view().view_window = {-100, 100, -50, 50};
  const SheetRect before = editor_view().view_window;
  run_drawing_command(IDC_2DD_ZOOMIN_BTN);
  EXPECT_NEAR(editor_view().view_window.x1 - editor_view().view_window.x0, 100, 1e-9);
  run_drawing_command(IDC_2DD_ZOOMOUT_BTN);
  EXPECT_NEAR(editor_view().view_window.x0, before.x0, 1e-9);
  EXPECT_NEAR(editor_view().view_window.x1, before.x1, 1e-9);
  EXPECT_NEAR(editor_view().view_window.y0, before.y0, 1e-9);
  EXPECT_NEAR(editor_view().view_window.y1, before.y1, 1e-9);
}

// Save and open forget the changes only after a good write or read.
TEST_F(DrawingCommandsTest, SaveAndOpenClearModifiedOnlyWhenTheFileWorked) {
  const std::string path = (dir_ / "drawing.rvd").string();
  drawing_command_hooks().choose_file = [&](bool) { return std::optional<std::string>(path); };
  st().drawing_modified = 1;
  run_drawing_command(IDC_2DD_SAVE_BTN);  // an empty table writes nothing
  EXPECT_EQ(st().drawing_modified, 1);
  EXPECT_NE(prompt(), text(kMsgDrawingReady));
  measure_fixture::add_view({{{0, 0}, {10, 0}, {10, 10}}});
  run_drawing_command(IDC_2DD_SAVE_BTN);
  EXPECT_EQ(st().drawing_modified, 0);
  EXPECT_EQ(prompt(), text(kMsgDrawingReady));
  EXPECT_EQ(st().tool_state, kToolSelect);

  const std::string bad = (dir_ / "bad.rvd").string();
  put_bytes(dir_ / "bad.rvd", "not a drawing", 13);
  drawing_command_hooks().choose_file = [&](bool) { return std::optional<std::string>(bad); };
  st().drawing_modified = 1;
  g_answer = 1;  // open anyway
  run_drawing_command(IDC_2DD_OPEN_BTN);
  EXPECT_EQ(st().drawing_modified, 1);
  EXPECT_EQ(drawing_count(), 1);
  int greyed = 0;
  static int* grey = &greyed;
  drawing_command_hooks().disable_model_buttons = [] { ++*grey; };
  drawing_command_hooks().choose_file = [&](bool) { return std::optional<std::string>(path); };
  run_drawing_command(IDC_2DD_OPEN_BTN);
  EXPECT_EQ(st().drawing_modified, 0);
  EXPECT_EQ(greyed, 1);
  EXPECT_EQ(prompt(), text(kMsgDrawingReady));
}

// A failed print says so instead of "Ready.".
TEST_F(DrawingCommandsTest, FailedPrintIsReported) {
  drawing_command_hooks().print = [](std::string* e) {
    *e = "no printer";
    return -1;
  };
  EXPECT_TRUE(drawing_key('p'));
  EXPECT_EQ(g_warnings, std::vector<std::string>{"no printer"});
  EXPECT_NE(prompt(), text(kMsgDrawingReady));
  EXPECT_EQ(st().tool_state, kToolSelect);
  drawing_command_hooks().print = [](std::string*) { return 0; };
  run_drawing_command(IDC_2DD_PRINT_BTN);
  EXPECT_EQ(prompt(), text(kMsgDrawingCancelled));
}

TEST_F(DrawingCommandsTest, RightPressAfterFirstHolePickCancels) {
  run_drawing_command(IDC_2DD_HOLE_RADIUS);
  drawing_tool_left_press(5, 5);
  EXPECT_EQ(st().measure_step, 2);
  EXPECT_EQ(prompt(), text(41350));
  drawing_tool_right_press(5, 5);
  EXPECT_EQ(prompt(), text(kMsgDrawingCancelled));
  EXPECT_EQ(st().tool_state, kToolSelect);
  EXPECT_EQ(st().measure_step, 1);
  EXPECT_EQ(st().drawing_modified, 0);
  run_drawing_command(IDC_2DD_HOLE_RADIUS);
  EXPECT_EQ(prompt(), text(41349));
}

// Press, move, press: the balloon commits on its second press.
TEST_F(DrawingCommandsTest, BalloonCommitsOnItsSecondPress) {
  run_drawing_command(IDC_2DD_BALLOON);
  drawing_tool_left_press(5, 5);
  EXPECT_EQ(st().measure_step, 2);
  drawing_tool_move(20, 20);
  drawing_tool_left_release(20, 20);
  EXPECT_EQ(st().tool_state, 20);
  drawing_tool_left_press(20, 20);
  EXPECT_EQ(st().tool_state, kToolSelect);
  EXPECT_EQ(st().drawing_modified, 1);
  EXPECT_EQ(prompt(), text(kMsgDrawingReady));
}

// Extents and balloon start at their first step after an unfinished tool.
TEST_F(DrawingCommandsTest, ExtentsAndBalloonStartAtStepOne) {
  for (const int32_t id : {IDC_2DD_BBOX_EXTENTS, IDC_2DD_BALLOON}) {
    run_drawing_command(IDC_2DD_LINE_ANGLE);
    drawing_tool_left_press(1, 1);
    drawing_tool_left_press(2, 2);
    ASSERT_EQ(st().measure_step, 3);
    run_drawing_command(id);
    EXPECT_EQ(st().measure_step, 1) << id;
  }
}

// A moved view stays after a right press; the drawing is not modified.
TEST_F(DrawingCommandsTest, ViewMoveCancelledIsNotModified) {
  run_drawing_command(IDC_2DD_MOVEVIEW_HOR_BTN);
  EXPECT_EQ(st().cursor_index, 10);
  drawing_tool_left_press(10, 10);
  drawing_tool_move(30, 10);
  EXPECT_EQ(st().drag_last_x, 30);
  drawing_tool_right_press(30, 10);
  EXPECT_EQ(prompt(), text(kMsgDrawingCancelled));
  EXPECT_EQ(st().tool_state, kToolSelect);
  EXPECT_EQ(st().drawing_modified, 0);
}

// The horizontal distance's preview does not follow the mouse in step 3.
TEST_F(DrawingCommandsTest, DistancePreviewStaysUntilTheNextPress) {
  run_drawing_command(IDC_2DD_HOR_DIST);
  drawing_tool_left_press(1, 1);
  drawing_tool_left_press(9, 1);
  EXPECT_EQ(st().measure_step, 3);
  EXPECT_EQ(st().cursor_index, 11);
  drawing_tool_move(9, 30);
  drawing_tool_left_release(9, 30);
  EXPECT_EQ(st().measure_step, 3);
  drawing_tool_left_press(9, 30);
  EXPECT_EQ(st().measure_step, 4);
  drawing_tool_left_release(9, 40);
  EXPECT_EQ(st().tool_state, kToolSelect);
  EXPECT_EQ(prompt(), text(kMsgDrawingReady));
}

// Settings: every control on with the editor closed; in the editor the
// template off and, with measures, the scale off.
TEST_F(DrawingCommandsTest, SettingsFlagsFollowTheEditor) {
  static int flags[2];
  drawing_command_hooks().settings = [](DrawingSettingsFields& f) {
    flags[0] = f.template_on;
    flags[1] = f.scale_on;
    return false;
  };
  st().editor_active = 0;
  drawing_settings_command();
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(prompt(), text(kMsgDrawingCancelled));
  st().editor_active = 1;
  EXPECT_TRUE(drawing_key('S'));
  EXPECT_EQ(flags[0], 0);
  EXPECT_EQ(flags[1], 1);
  EXPECT_EQ(st().tool_state, kToolSelect);
}

TEST_F(DrawingCommandsTest, PaperSizesAndScaleInputs) {
  EXPECT_EQ(paper_size_texts(3), (std::array<std::string, 2>{"420.0", "297.0"}));
  EXPECT_EQ(paper_size_texts(0), (std::array<std::string, 2>{"1189.0", "841.0"}));
  EXPECT_EQ(paper_size_texts(9), (std::array<std::string, 2>{"297.0", "210.0"}));
  EXPECT_EQ(scale_inputs_enabled(0), (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(scale_inputs_enabled(1), (std::array<bool, 3>{false, false, false}));
  EXPECT_EQ(scale_inputs_enabled(2), (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(scale_inputs_enabled(3), (std::array<bool, 3>{false, false, true}));
}

// The dialog shows the line width cut to a whole number and keeps N of a
// numeric scale 1 : N; OK stores them back.
TEST_F(DrawingCommandsTest, SettingsShowWholeWidthAndKeepNumericN) {
  set_line_width(kLineVisible, 2.7);
  set_scale_type(3);
  set_scale_numeric(250);
  static DrawingSettingsFields seen;
  drawing_command_hooks().settings = [](DrawingSettingsFields& f) {
    seen = f;
    f.margin_x = 12;
    return true;
  };
  drawing_settings_command();
  EXPECT_EQ(seen.line_width, 2);
  EXPECT_DOUBLE_EQ(seen.numeric, 250);
  EXPECT_DOUBLE_EQ(get_line_width(kLineVisible), 2.0);
  EXPECT_DOUBLE_EQ(get_scale_numeric(), 250);
  EXPECT_DOUBLE_EQ(get_drawing_scale(), 1.0 / 250);
  EXPECT_DOUBLE_EQ(get_margin_x(), 12);
  EXPECT_EQ(prompt(), text(kMsgDrawingReady));
  EXPECT_EQ(st().drawing_modified, 0);
}

// Header texts: OK sets the cells and marks the drawing modified.
TEST_F(DrawingCommandsTest, HeaderInfoSetsTheCells) {
  measure_fixture::add_view({{{0, 0}, {10, 0}}});
  drawing_command_hooks().header = [](std::array<std::string, 25>& cells) {
    cells[2 * 5 + 1] = "Part 7";
    return true;
  };
  EXPECT_TRUE(drawing_key('t'));
  ASSERT_NE(get_header_text(2, 1), nullptr);
  EXPECT_STREQ(get_header_text(2, 1), "Part 7");
  EXPECT_EQ(st().drawing_modified, 1);
  EXPECT_EQ(st().tool_state, kToolSelect);
}

// Insert view starts with Front chosen; refused on a drawing read from a file.
TEST_F(DrawingCommandsTest, InsertViewOffersFrontAndIsRefusedOnAFileDrawing) {
  static int offered = -2, runs = 0;
  drawing_command_hooks().view_type = [](int& d) {
    offered = d;
    ++runs;
    d = 6;
    return false;
  };
  set_drawing_mode(1);
  EXPECT_TRUE(drawing_key('i'));
  EXPECT_EQ(offered, 0);
  EXPECT_EQ(prompt(), text(kMsgDrawingCancelled));
  set_drawing_mode(2);
  run_drawing_command(IDC_2DD_INSERT_VIEW);
  EXPECT_EQ(runs, 1);
}

}  // namespace

// The section's slide: the line drawn by two presses on a view, dragged
// sideways, and its distance from the view's left side on the bar.
TEST_F(DrawingCommandsTest, SectionSlideShowsTheLinesPosition) {
  const SheetHooks kept = sheet_hooks();
  // Half a record unit a pixel, from the view's origin.
  sheet_hooks().window_to_sheet = [](int px, int py, double* x, double* y) {
    record_to_sheet(px * 0.5, py * 0.5, x, y);
    return 1;
  };
  place_new_view(0, measure_fixture::add_view({{{-50, -30}, {50, -30}, {50, 30}, {-50, 30}, {-50, -30}}}));
  set_drawing_mode(1);  // generated from the model
  run_drawing_command(IDC_2DD_SECTION);
  drawing_tool_left_press(-80, -40);
  drawing_tool_left_press(-80, 40);
  drawing_tool_left_release(-80, 40);
  EXPECT_EQ(st().measure_step, 4);
  drawing_tool_left_press(-80, 0);
  drawing_tool_move(-75, 0);
  EXPECT_EQ(prompt(), std::string("Section position : 12.500"));
  drawing_tool_move(-70, 0);
  EXPECT_EQ(prompt(), std::string("Section position : 15.000"));
  sheet_hooks() = kept;
}

// The information bar names the selected view's kind; an empty table and
// kinds outside the table are "Unknown".
TEST_F(DrawingCommandsTest, InformationBarNamesTheSelectedView) {
  update_status_fields();
  EXPECT_EQ(drawing_bar_texts().selected_view, "Selected view : Unknown");
  const struct {
    int32_t kind;
    const char* shown;
  } cases[] = {{0, "Front"},  {6, "3D"}, {7, "Header"}, {9, "Horizontal section"}, {11, "Floating view"},
               {12, "Front (floating)"}, {18, "3D (floating)"}, {19, "Unknown"}};
  for (const auto& c : cases) {
    measure_fixture::add_view({{{0, 0}, {10, 0}}}, c.kind);
    update_status_fields();
    EXPECT_EQ(drawing_bar_texts().selected_view, std::string("Selected view : ") + c.shown) << c.kind;
  }
}

}  // namespace drawing2d_drawing_commands_test

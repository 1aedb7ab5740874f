#include "drawing2d/drawing_editor.h"

#include <gtest/gtest.h>

#include "core/shell.h"

namespace drawing2d_drawing_editor_test {

namespace {

int g_answer = 0;
int g_asked = 0;
int g_yes_default = -1;

int question(const char*, int yes_default) {
  ++g_asked;
  g_yes_default = yes_default;
  return g_answer;
}

class DrawingEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellServices s = shell_services_headless();
    s.msg_box_question = question;
    shell_services_install(s);
    g_asked = 0;
    g_yes_default = -1;
  }
  void TearDown() override {
    shell_services_reset();
    drawing_editor() = DrawingEditorState{};
  }
};

// The close box's quit step asks only with unsaved changes, No by default;
// No keeps the editor, and the changes stay marked either way.
TEST_F(DrawingEditorTest, QuitAsksOnlyForUnsavedChangesAndNoKeepsTheEditor) {
  struct Case {
    int modified, answer;
    int asked;
    bool ended;
  };
  for (const Case c : {Case{0, 0, 0, true}, Case{1, 0, 1, false}, Case{1, 1, 1, true}}) {
    SCOPED_TRACE(c.modified * 10 + c.answer);
    g_asked = 0;
    g_yes_default = -1;
    g_answer = c.answer;
    drawing_editor().editor_active = 1;
    drawing_editor().drawing_modified = c.modified;
    EXPECT_EQ(quit_editor(), c.ended);
    EXPECT_EQ(g_asked, c.asked);
    EXPECT_EQ(g_yes_default, c.asked ? 0 : -1);
    EXPECT_EQ(drawing_editor().editor_active, c.ended ? 0 : 1);
    EXPECT_EQ(drawing_editor().drawing_modified, c.modified);
  }
}

TEST_F(DrawingEditorTest, WithoutTheWindowTheMapsAnswerZeroAndChangeNothing) {
  ASSERT_EQ(drawing_editor_window(), nullptr);
  double x = 7, y = 8;
  EXPECT_EQ(window_to_sheet(10, 10, &x, &y), 0);
  EXPECT_EQ(sheet_to_window_pixels(1, 1, &x, &y), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(redraw_drawing_editor(), 0);
}

}  // namespace

}  // namespace drawing2d_drawing_editor_test

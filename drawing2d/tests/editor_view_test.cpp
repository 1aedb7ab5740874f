#include "drawing2d/sheet/editor_view.h"

#include <gtest/gtest.h>

#include "drawing2d/sheet/drawing2d_values.h"

namespace drawing2d_editor_view_test {

namespace {

class EditorViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor_view_reset();
    drawing2d_values_reset();
  }
  void TearDown() override {
    editor_view_reset();
    drawing2d_values_reset();
  }
  static const SheetRect& window() { return editor_view().view_window; }
  static double width() { return window().x1 - window().x0; }
  static double height() { return window().y1 - window().y0; }
};

// A4 is 297 x 210 mm: a fifth of 297 (59.4 mm) goes onto the side that
// decides, the other side follows the window's proportions, the paper centred.
TEST_F(EditorViewTest, FitPaperAddsAFifthOfTheLongSideAndCentres) {
  struct Case {
    int w, h;
    bool height_decides;
  };
  for (const Case c : {Case{800, 500, true}, Case{800, 800, false}, Case{300, 100, true}}) {
    SCOPED_TRACE(c.w);
    set_viewport_size(c.w, c.h);
    fit_paper();
    if (c.height_decides) {
      EXPECT_DOUBLE_EQ(height(), 210 + 59.4);
      EXPECT_GE(width(), 297 + 59.4);
    } else {
      EXPECT_DOUBLE_EQ(width(), 297 + 59.4);
      EXPECT_GE(height(), 210 + 59.4);
    }
    EXPECT_DOUBLE_EQ(width() / height(), double(c.w) / c.h);
    EXPECT_DOUBLE_EQ(window().x0 + window().x1, 0);
    EXPECT_DOUBLE_EQ(window().y0 + window().y1, 0);
  }
}

TEST_F(EditorViewTest, WheelZoomsFivePercentAboutTheCentreAndZoomsUndo) {
  editor_view().view_window = {10, 110, -20, 30};
  wheel_zoom(120);  // away from the user
  EXPECT_DOUBLE_EQ(width(), 105);
  EXPECT_DOUBLE_EQ(height(), 52.5);
  EXPECT_DOUBLE_EQ(window().x0 + window().x1, 120);
  EXPECT_DOUBLE_EQ(window().y0 + window().y1, 10);
  wheel_zoom(-120);
  EXPECT_DOUBLE_EQ(width(), 100);
  wheel_zoom(0);
  EXPECT_DOUBLE_EQ(width(), 100 / 1.05);

  editor_view().view_window = {10, 110, -20, 30};
  zoom_view(2, true);
  EXPECT_DOUBLE_EQ(width(), 50);
  zoom_view(2, false);
  EXPECT_EQ(window(), (SheetRect{10, 110, -20, 30}));
  zoom_view(1e-7, true);  // ignored
  EXPECT_EQ(window(), (SheetRect{10, 110, -20, 30}));
}

TEST_F(EditorViewTest, ResizeKeepsTheDrawingsSizeInPixels) {
  editor_view().view_window = {10, 110, -20, 30};
  resize_view(400, 300, 800, 300);
  EXPECT_EQ(window(), (SheetRect{-40, 160, -20, 30}));
  resize_view(0, 300, 800, 300);  // no old size: nothing
  EXPECT_EQ(window(), (SheetRect{-40, 160, -20, 30}));
}

TEST_F(EditorViewTest, PixelsAndSheetMapBothWays) {
  set_viewport_size(800, 500);
  editor_view().view_window = {-200, 200, -125, 125};
  double x = 0, y = 0;
  pixel_to_sheet(0, 500, &x, &y);  // lower left
  EXPECT_DOUBLE_EQ(x, -200);
  EXPECT_DOUBLE_EQ(y, -125);
  pixel_to_sheet(600, 100, &x, &y);
  EXPECT_DOUBLE_EQ(x, 100);
  EXPECT_DOUBLE_EQ(y, 75);
  double px = 0, py = 0;
  sheet_to_pixels(x, y, &px, &py);
  EXPECT_DOUBLE_EQ(px, 600);
  EXPECT_DOUBLE_EQ(py, 400);  // from the bottom
}

TEST_F(EditorViewTest, ContinuousZoomFollowsTheDragAndKeepsAMinimumWidth) {
  set_viewport_size(800, 400);
  editor_view().view_window = editor_view().saved_view_window = {-100, 100, -50, 50};
  // A quarter of the window height upward: the saved width plus half its height.
  continuous_zoom(400, 200, 401, 100);
  EXPECT_DOUBLE_EQ(width(), 200 + 50);
  EXPECT_DOUBLE_EQ(height(), 125);
  EXPECT_DOUBLE_EQ(window().x0 + window().x1, 0);
  continuous_zoom(400, 200, 400, 100);  // the start's x: unchanged
  EXPECT_DOUBLE_EQ(width(), 250);
  // Far down: not 0 or mirrored.
  editor_view().view_window = editor_view().saved_view_window;
  continuous_zoom(400, 0, 401, 399);
  EXPECT_DOUBLE_EQ(width(), kMinViewWidth);
  EXPECT_GT(height(), 0);
}

// The sheet point under the press stays under the mouse.
TEST_F(EditorViewTest, PansMoveTheSheetWithTheMouse) {
  set_viewport_size(800, 400);
  const SheetRect start{-100, 100, -50, 50};
  editor_view().view_window = editor_view().saved_view_window = start;
  double x0 = 0, y0 = 0;
  pixel_to_sheet(100, 100, &x0, &y0);
  continuous_pan(100, 100, 300, 250);
  double x = 0, y = 0;
  pixel_to_sheet(300, 250, &x, &y);
  EXPECT_DOUBLE_EQ(x, x0);
  EXPECT_DOUBLE_EQ(y, y0);
  editor_view().view_window = start;
  drawline_pan(100, 100, 300, 250);
  pixel_to_sheet(300, 250, &x, &y);
  EXPECT_DOUBLE_EQ(x, x0);
  EXPECT_DOUBLE_EQ(y, y0);
}

TEST_F(EditorViewTest, RubberBandZoomWidensTheRectangleToTheWindowsProportions) {
  set_viewport_size(800, 400);
  editor_view().view_window = {-100, 100, -50, 50};  // 4 pixels a millimetre
  EXPECT_FALSE(rubber_band_zoom(100, 100, 100, 300));
  EXPECT_EQ(window(), (SheetRect{-100, 100, -50, 50}));
  ASSERT_TRUE(rubber_band_zoom(400, 200, 480, 360));  // 20 x 40 mm: widened in x
  EXPECT_EQ(window(), (SheetRect{-30, 50, -40, 0}));
  editor_view().view_window = {-100, 100, -50, 50};
  ASSERT_TRUE(rubber_band_zoom(480, 360, 400, 340));  // 20 x 5 mm: widened in y
  EXPECT_EQ(window(), (SheetRect{0, 20, -42.5, -32.5}));
}

}  // namespace

}  // namespace drawing2d_editor_view_test

#include <gtest/gtest.h>

#include "app/range_slider.h"

namespace app_range_slider_test {

namespace {

SliderRange make(int low, int high) {
  SliderRange r;
  r.SetRange(0, 100);
  r.InitSelection(low, high);
  return r;
}

}  // namespace

TEST(RangeSlider, APressNearAnEndDragsThatEnd) {
  struct Case {
    int value;
    bool shift;
    SliderPart part;
    int cursor;
  } cases[] = {
      {21, false, 1, 30010}, {24, false, 1, 30010}, {59, false, 2, 30011}, {56, false, 2, 30011},
      {40, false, 0, 30012}, {25, false, 0, 30012}, {21, true, 0, 30012},
  };
  for (const Case& c : cases) {
    SliderRange r = make(20, 60);
    EXPECT_EQ(r.HitPart(c.shift, c.value), 1);
    EXPECT_EQ(r.drag_part, c.part) << c.value;
    EXPECT_EQ(r.cursor, c.cursor) << c.value;
    EXPECT_EQ(r.anchor, c.value);
  }
}

TEST(RangeSlider, TheLeftEndStopsBelowTheRightEnd) {
  SliderRange r = make(20, 60);
  r.HitPart(false, 21);
  r.DragTo(80, 80, 21);
  EXPECT_EQ(r.low, 59);
  EXPECT_EQ(r.high, 60);
  // Pushed on at one unit wide, the left end takes the right end along.
  r.DragTo(81, 81, 80);
  EXPECT_EQ(r.low, 60);
  EXPECT_EQ(r.high, 61);
}

TEST(RangeSlider, TheWholeRangeKeepsItsWidthUntilItMeetsTheMaximum) {
  SliderRange r = make(20, 60);
  r.HitPart(false, 40);
  r.DragTo(70, 70, 40);
  EXPECT_EQ(r.low, 50);
  EXPECT_EQ(r.high, 90);
  r.DragTo(90, 90, 70);
  EXPECT_EQ(r.low, 70);
  EXPECT_EQ(r.high, 100);
  r.DragTo(200, 200, 90);
  EXPECT_EQ(r.high, 100);
  EXPECT_EQ(r.low, 99);
}

TEST(RangeSlider, AtOneUnitWideTheRightEndDraggedLeftMovesBoth) {
  SliderRange r = make(30, 60);
  r.HitPart(false, 59);
  ASSERT_EQ(r.drag_part, 2);
  r.DragTo(31, 100, 200);
  ASSERT_EQ(r.low, 30);
  ASSERT_EQ(r.high, 31);
  r.DragTo(29, 90, 100);  // on to the left
  EXPECT_EQ(r.low, 29);
  EXPECT_EQ(r.high, 30);
  EXPECT_EQ(r.drag_part, 2);
  r.DragTo(28, 80, 90);
  EXPECT_EQ(r.low, 28);
  EXPECT_EQ(r.high, 29);
}

TEST(RangeSlider, KeysMoveTheChosenEndAndShiftBoth) {
  SliderRange r = make(20, 60);
  r.HitPart(false, 59);
  r.drag_part = -1;  // released
  r.last_part = 2;
  EXPECT_EQ(r.KeyDown('S'), 0);
  EXPECT_EQ(r.KeyDown('L'), 1);
  EXPECT_LT(r.low, 20);
  EXPECT_LT(r.high, 60);
  EXPECT_EQ(r.high - r.low, 40);
  r.KeyUp('S');
  EXPECT_EQ(r.shift_held, 0);

  SliderRange k = make(20, 60);
  k.drag_part = 1;
  EXPECT_EQ(k.KeyDown('R'), 1);
  EXPECT_EQ(k.low, 21);
  EXPECT_EQ(k.high, 60);
  EXPECT_EQ(k.KeyDown('H'), 1);
  EXPECT_EQ(k.low, 0);
  EXPECT_EQ(k.KeyDown('x'), 0);
}

TEST(RangeSlider, APlainSliderTakesOnlyHomeEndAndArrows) {
  SliderRange r;
  r.range_mode = 0;
  r.SetRange(0, 100);
  r.thumb = 50;
  EXPECT_EQ(r.KeyDown('R'), 1);
  EXPECT_EQ(r.thumb, 51);
  EXPECT_EQ(r.KeyDown('E'), 1);
  EXPECT_EQ(r.thumb, 100);
  EXPECT_EQ(r.KeyDown('q'), 0);
}

}  // namespace app_range_slider_test

#include <gtest/gtest.h>

#include <string>

#include "app/toolbar_tips.h"

namespace app_toolbar_tips_test {

TEST(ToolbarTips, CommandTextsSplitAtBackslashNFirstThenANewline) {
  struct Case {
    std::string text, status, tip;
    int result;
  } cases[] = {
      {"A\\nB", "A", "B", 1},
      {"A\nB", "A", "B", 1},
      {"A\nx\\nB", "A\nx", "B", 1},
      {"Zoom in", "Zoom in", "No tip string found", 1},
      {"", "No status string found", "No tip string found", 0},
      {"\\n", "", "", 1},
  };
  for (const Case& c : cases) {
    std::string status, tip;
    EXPECT_EQ(split_command_text(c.text, status, tip), c.result) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(tip, c.tip) << c.text;
  }
}

TEST(ToolbarTips, TheStatusLineNamesBothButtonsAndIsNotCut) {
  EXPECT_EQ(tip_status_line("Fit all", ""), "Fit all");
  EXPECT_EQ(tip_status_line("Fit all", "Fit object"), "Left: Fit all, Right: Fit object");
  const std::string long_text(400, 'x');
  EXPECT_EQ(tip_status_line(long_text, long_text).size(), 2 * 400 + 15);
}

TEST(ToolbarTips, ATipAtTheScreenEdgeMovesInside) {
  EXPECT_EQ(tip_window_origin(100, 100, 80, 20, 1280, 1024), wxPoint(100, 100));
  EXPECT_EQ(tip_window_origin(1250, 100, 80, 20, 1280, 1024), wxPoint(1200, 100));
  EXPECT_EQ(tip_window_origin(100, 1020, 80, 20, 1280, 1024), wxPoint(100, 1004));
  EXPECT_EQ(tip_window_origin(1279, 1023, 80, 20, 1280, 1024), wxPoint(1200, 1004));
}

TEST(ToolbarTips, OneAndTwoLineSizes) {
  EXPECT_EQ(tip_window_size(1, wxSize(50, 13), wxSize()), wxSize(56, 19));
  int line = 0;
  EXPECT_EQ(tip_window_size(2, wxSize(50, 10), wxSize(70, 11), &line), wxSize(91, 35));
  EXPECT_EQ(line, 12);
  EXPECT_EQ(tip_window_size(2, wxSize(50, 15), wxSize(40, 14), &line), wxSize(71, 41));
  EXPECT_EQ(line, 15);
}

}  // namespace app_toolbar_tips_test

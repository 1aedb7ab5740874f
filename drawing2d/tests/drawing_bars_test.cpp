#include "drawing2d/drawing_bars.h"

#include <gtest/gtest.h>

#include "app/language.h"
#include "app/text_format.h"
#include "drawing2d/drawing_commands.h"

namespace drawing2d_drawing_bars_test {

namespace {

TEST(DrawingBarsTest, ZoomInSplitsIntoStatusAndTip) {
  const ButtonTexts t = split_button_text(GetLangString(IDC_2DD_ZOOMIN_BTN, 1));
  EXPECT_EQ(t.status, "Zoom in");
  EXPECT_EQ(t.tip, "Zoom in (+)");
  const ButtonTexts none = split_button_text("no break");
  EXPECT_EQ(none.status, "no break");
  EXPECT_EQ(none.tip, "");
}

// Every button has its text, and its tooltip names its key.
TEST(DrawingBarsTest, EveryButtonTipNamesItsKey) {
  for (const auto* bar : {&view_bar_buttons(), &measure_bar_buttons()}) {
    ASSERT_EQ(bar->size(), 16u);
    for (const int32_t id : *bar) {
      const ButtonTexts t = split_button_text(GetLangString(id, 1));
      ASSERT_GE(t.tip.size(), 4u) << id;
      const int key = static_cast<unsigned char>(t.tip[t.tip.size() - 2]);
      EXPECT_EQ(drawing_key_command(key), id) << t.tip;
    }
  }
}

// A 300-character text is cut at 255 before the split; a UTF-8 sequence is
// never cut in two.
TEST(DrawingBarsTest, LongTextsCutAt255WithoutBreakingASequence) {
  const std::string long_text(300, 'a');
  EXPECT_EQ(split_button_text(long_text).status.size(), 255u);
  EXPECT_EQ(split_button_text(std::string(250, 'a') + "\n" + std::string(49, 'b')).tip,
            std::string(4, 'b'));
  std::string wide(254, 'a');
  wide += "\xC3\xA9tail";  // the two bytes of one character across the cut
  EXPECT_EQ(cut_utf8(wide, 255), std::string(254, 'a'));
  EXPECT_EQ(cut_utf8("short", 255), "short");
}

TEST(DrawingBarsTest, BarsMoveOntoADisplay) {
  const std::vector<BarRect> two = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
  struct Case {
    BarRect in;
    int x, y;
  };
  for (const Case c : {Case{{483, 10, 260, 60}, 483, 10}, Case{{5000, 5000, 100, 50}, 1180, 974},
                       Case{{-300, -20, 100, 50}, 0, 0}, Case{{3100, 100, 200, 50}, 3000, 100}}) {
    const BarRect r = bar_on_displays(c.in, two);
    EXPECT_EQ(r.x, c.x) << c.in.x;
    EXPECT_EQ(r.y, c.y) << c.in.y;
  }
  const BarRect kept = bar_on_displays({-50, -50, 10, 10}, {});
  EXPECT_EQ(kept.x, -50);
}

}  // namespace

}  // namespace drawing2d_drawing_bars_test

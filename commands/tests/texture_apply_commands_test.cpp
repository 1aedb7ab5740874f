// The texture application's frame size: an image under 70 % of the pane
// keeps its pixel size, a larger one is fitted into 70 % with its
// proportions.
#include "commands/texture_apply_commands.h"

#include <gtest/gtest.h>

namespace commands_texture_apply_commands_test {

struct FrameCase {
  int w, h, pane_w, pane_h;
  float want_w, want_h;
};

TEST(TextureFrameSize, SmallImagesKeepTheirSizeLargeOnesFitIntoSeventyPercent) {
  const FrameCase cases[] = {
      {64, 64, 800, 600, 64, 64},        // well inside
      {559, 419, 800, 600, 559, 419},    // just under 70 %
      {1600, 800, 800, 600, 560, 280},   // too wide: 70 % of the width
      {300, 1200, 800, 600, 105, 420},   // too tall: 70 % of the height
  };
  for (const FrameCase& c : cases) {
    float w = 0, h = 0;
    texture_frame_size(c.w, c.h, c.pane_w, c.pane_h, &w, &h);
    EXPECT_NEAR(w, c.want_w, 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(h, c.want_h, 1e-3) << c.w << "x" << c.h;
  }
}

}  // namespace commands_texture_apply_commands_test

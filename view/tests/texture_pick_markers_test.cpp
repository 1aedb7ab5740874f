// The texture page's pick markers: forgotten by every redraw of the views,
// and by erasing them, also where no view can draw.
#include "view/texture_pick_markers.h"

#include <gtest/gtest.h>

#include "view/redraw.h"

namespace view_texture_pick_markers_test {

TEST(TexturePickMarkers, ARedrawAndAnEraseForgetBoth) {
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how);
    move_texture_pick_marker(1, 10, 20);
    move_texture_pick_marker(2, 30, 40);
    move_texture_pick_marker(3, 50, 60);  // no such marker
    TexturePickMarkers& m = texture_pick_markers();
    EXPECT_EQ(m.x[0], 10);
    EXPECT_EQ(m.y[1], 40);
    if (how == 0) redraw_all_views("test");
    else erase_texture_pick_markers();
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(m.x[k], -1);
      EXPECT_EQ(m.y[k], -1);
    }
  }
}

}  // namespace view_texture_pick_markers_test

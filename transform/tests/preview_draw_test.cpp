// The previews drawn over the panes, on panes made in code: which edges each
// view draws, the clip per pane, and that a second drawing removes the first.
#include "transform/preview_draw.h"

#include <gtest/gtest.h>

#include "transform/tests/pane_fixture.h"

namespace transform_preview_draw_test {

namespace {

using namespace pane_fixture;

void set_box(double c[8][3], double x0, double y0, double z0, double x1, double y1, double z1) {
  const double xs[2] = {x0, x1}, ys[2] = {y0, y1}, zs[2] = {z0, z1};
  static const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                   {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int i = 0; i < 8; ++i) {
    c[i][0] = xs[corner[i][0]];
    c[i][1] = ys[corner[i][1]];
    c[i][2] = zs[corner[i][2]];
  }
}

class PreviewDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    preview_draw_reset();
    install_recorder();
  }
  void TearDown() override { transform_view_services_reset(); }
};

TEST_F(PreviewDraw, BoxEdgesByViewKindAndTwiceRemoves) {
  struct Case {
    const char* what;
    TransformPane pane;
    std::size_t lines;
  } cases[] = {
      {"top view: one rectangle", top_pane(0, 5), 4},
      {"bottom view: one rectangle", top_pane(0, 2), 4},
      // Along X the X edges are four points; Y and Z draw two edges each.
      {"free view along X", side_pane(-1), 8},
      {"free view from the top: the Z edges fall on four points", top_pane(0, -1), 8},
      {"an unknown view kind draws nothing", top_pane(0, 7), 0},
  };
  for (const Case& c : cases) {
    use_panes(c.pane);
    set_box(preview_shapes().working, 0, 0, 0, 1, 2, 3);
    project_working_box();
    g_shown.clear();
    g_drawn = 0;
    draw_preview_box();
    EXPECT_EQ(g_shown.size(), c.lines) << c.what;
    EXPECT_EQ(static_cast<std::size_t>(g_drawn), c.lines) << c.what << ": no line drawn twice";
    draw_preview_box();
    EXPECT_TRUE(g_shown.empty()) << c.what;
  }
  use_panes(top_pane(0, 5));
  project_working_box();
  draw_preview_box();
  EXPECT_TRUE(shown({100, 100, 110, 100}));
  EXPECT_TRUE(shown({100, 80, 110, 80}));
}

TEST_F(PreviewDraw, FourPanesDrawOnlyPanesOneToFourEachInItsClip) {
  use_panes(top_pane(0, 5), 1);
  set_box(preview_shapes().working, 0, 0, 0, 1, 2, 3);
  project_working_box();
  draw_preview_box();
  EXPECT_EQ(g_shown.size(), 16u);
  for (const Line& l : g_shown) EXPECT_GE(l[0], 340) << "nothing in pane 0";
  for (const auto& c : g_clips) EXPECT_EQ(c[0], 0) << "no regions, no clip";
  g_clips.clear();
  create_pane_clip_regions();
  draw_preview_box();
  EXPECT_TRUE(g_shown.empty());
  ASSERT_EQ(g_clips.size(), 8u);
  EXPECT_EQ(g_clips[0], (std::array<int, 5>{1, 250, 0, 450, 200}));
  EXPECT_EQ(g_clips[1][0], 0);
  EXPECT_EQ(g_clips[6], (std::array<int, 5>{1, 1000, 0, 1200, 200}));
  delete_pane_clip_regions();
  g_clips.clear();
  select_pane_clip(1);
  EXPECT_TRUE(g_clips.empty()) << "no regions after the drag";
}

TEST_F(PreviewDraw, MirrorImageSharesTheTouchingFace) {
  set_box(preview_shapes().reference, 0, 0, 0, 1, 1, 1);
  // The +X mirror at the face x = 1: corner i of the image is the image of
  // corner i.
  set_box(preview_shapes().mirrored, 2, 0, 0, 1, 1, 1);
  project_reference_box();
  project_mirrored_box();
  use_panes(top_pane(0, 5));
  project_reference_box();
  project_mirrored_box();
  draw_mirror_preview();
  EXPECT_EQ(g_drawn, 7);
  EXPECT_EQ(g_shown.size(), 7u);
  EXPECT_TRUE(shown({110, 90, 110, 100})) << "the shared edge stays, drawn once";
  draw_mirror_preview();
  EXPECT_TRUE(g_shown.empty());
  use_panes(side_pane(-1));
  project_reference_box();
  project_mirrored_box();
  g_drawn = 0;
  draw_mirror_preview();
  draw_mirror_preview();
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(PreviewDraw, RotationHandOnAnEdgeIsLeftOut) {
  use_panes(top_pane(0, 5));
  PreviewShapes& s = preview_shapes();
  set_box(s.working, 0, 0, 0, 1, 1, 1);
  // Turned about Z with the fix point at corner 0; the working hand runs
  // along +X on edge 0-1, the reference hand elsewhere.
  const double wh[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  const double rh[3][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      s.working_hand[i][k] = wh[i][k];
      s.reference_hand[i][k] = rh[i][k];
    }
  s.rotate_axis_kind = 3;
  project_working_box();
  project_rotation_hands();
  draw_rotation_preview();
  EXPECT_EQ(g_drawn, 2 + 2 + 4 + 1) << "two X and two Y edges, four Z points, the reference hand";
  EXPECT_TRUE(shown({100, 100, 105, 95}));
  draw_rotation_preview();
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(PreviewDraw, ArrowsGizmoAndMarkers) {
  draw_arrow(0, 0, 100, 0, 12, 8, 0);
  EXPECT_EQ(g_shown.size(), 3u);
  EXPECT_TRUE(shown({0, 0, 100, 0}));
  EXPECT_TRUE(shown({88, 8, 100, 0}));
  EXPECT_TRUE(shown({88, -8, 100, 0}));
  g_shown.clear();
  draw_arrow(0, 0, 100, 0, 12, 8, 1);
  EXPECT_EQ(g_shown.size(), 2u);

  use_panes(top_pane(0, 5));
  PreviewShapes& s = preview_shapes();
  set_box(s.reference, 0, 0, 0, 1, 1, 1);
  s.arrow[0][0] = 0;
  s.arrow[1][0] = 5;
  s.mirror_pivot_mode = 2;
  s.shown_fixpoint[0] = 1;  // corner 1 of the reference box
  project_mirror_arrow();
  g_shown.clear();
  draw_mirror_arrow();
  EXPECT_EQ(g_shown.size(), 2u) << "no shaft from a corner";
  s.shown_fixpoint[1] = 0.5;
  g_shown.clear();
  draw_mirror_arrow();
  EXPECT_EQ(g_shown.size(), 3u);

  for (int i = 0; i < 9; ++i) {
    s.gizmo[i][0] = i % 3;
    s.gizmo[i][1] = i / 3;
  }
  for (int a = 0; a < 3; ++a) {
    s.long_lines[a][0][a] = -4000;
    s.long_lines[a][1][a] = 4000;
    s.long_lines[a][1][(a + 1) % 3] = 1;
  }
  project_plane_gizmo();
  g_shown.clear();
  g_drawn = 0;
  draw_plane_gizmo(0, 0, 0);
  EXPECT_EQ(g_drawn, 6) << "square and centre lines";
  draw_plane_gizmo(0, 0, 0);
  EXPECT_TRUE(g_shown.empty());
  draw_plane_gizmo(1, 1, 1);
  EXPECT_EQ(g_shown.size(), 11u);

  g_shown.clear();
  const PanePixel at[5] = {{50, 60}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  draw_point_squares(at);
  EXPECT_EQ(g_shown.size(), 4u);
  EXPECT_TRUE(shown({48, 58, 48, 62}));
  draw_point_crosses(at);
  EXPECT_TRUE(shown({50, 60, 65, 60}));
  EXPECT_TRUE(shown({50, 45, 50, 60}));
  g_shown.clear();
  draw_pane_segments(at, at);
  draw_single_view_line(1, 2, 3, 4);
  EXPECT_TRUE(shown({1, 2, 3, 4}));
  use_panes(top_pane(0, 5), 1);
  draw_single_view_line(1, 2, 3, 4);
  EXPECT_TRUE(shown({1, 2, 3, 4})) << "not drawn in four panes";
}

TEST(SameSegment, EitherDirection) {
  EXPECT_TRUE(same_segment(1, 2, 3, 4, 1, 2, 3, 4));
  EXPECT_TRUE(same_segment(1, 2, 3, 4, 3, 4, 1, 2));
  EXPECT_FALSE(same_segment(1, 2, 3, 4, 1, 2, 3, 5));
  EXPECT_FALSE(same_segment(1, 2, 3, 4, 3, 4, 2, 1));
}

}  // namespace

}  // namespace transform_preview_draw_test

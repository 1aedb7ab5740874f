// The trim-curve editor's view window: pixel mappings, fits, zooms, resizing
// and the pan and zoom drags.
#include "dialogs/trim_editor_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace dialogs_trim_editor_view_test {

namespace {

std::vector<double> view_of(const TrimEditorView& t) { return {t.view[0], t.view[1], t.view[2], t.view[3]}; }

TrimEditorView sized(int w, int h) {
  TrimEditorView t;
  t.width = w;
  t.height = h;
  return t;
}

TEST(TrimEditorView, CornerPixelsAreTheViewsCorners) {
  TrimEditorView t = sized(300, 200);
  t.view[0] = -1, t.view[1] = 2, t.view[2] = 0.5, t.view[3] = 4;
  double u = 0, v = 0;
  tev_pixel_to_uv(t, 0, 200, &u, &v);
  EXPECT_DOUBLE_EQ(u, -1);
  EXPECT_DOUBLE_EQ(v, 0.5);
  tev_pixel_to_uv(t, 300, 0, &u, &v);
  EXPECT_DOUBLE_EQ(u, 2);
  EXPECT_DOUBLE_EQ(v, 4);
  double x = 0, y = 0;
  tev_uv_to_pixel(t, 2, 4, &x, &y);
  EXPECT_DOUBLE_EQ(x, 300);
  EXPECT_DOUBLE_EQ(y, 200);
}

TEST(TrimEditorView, FitAddsAFifthAndWidensToTheClientsAspect) {
  struct Case {
    int w, h;
    std::vector<double> want;
  };
  // [0, 3] x [0, 2] plus 0.6: 3.6 x 2.6, one side widened.
  const Case cases[] = {
      {360, 260, {-0.3, 3.3, -0.3, 2.3}},
      {720, 260, {1.5 - 3.6, 1.5 + 3.6, -0.3, 2.3}},
      {360, 520, {-0.3, 3.3, 1 - 2.6, 1 + 2.6}},
  };
  for (const Case& c : cases) {
    TrimEditorView t = sized(c.w, c.h);
    tev_fit_to_box(t, 0, 3, 0, 2);
    const std::vector<double> got = view_of(t);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.want[i], 1e-12) << c.w << "x" << c.h << " " << i;
  }
}

TEST(TrimEditorView, APointOrAnEmptyBoxFitsToAUsableView) {
  TrimEditorView t = sized(300, 200);
  t.min_extent = tev_min_extent(3, 2);
  EXPECT_DOUBLE_EQ(t.min_extent, 3e-6);
  tev_fit_to_box(t, 1, 1, 1, 1);
  EXPECT_GT(t.view[1] - t.view[0], 0);
  EXPECT_GT(t.view[3] - t.view[2], 0);
  double u = 0, v = 0;
  tev_pixel_to_uv(t, 150, 100, &u, &v);
  EXPECT_NEAR(u, 1, 1e-9);
  EXPECT_NEAR(v, 1, 1e-9);
  EXPECT_DOUBLE_EQ(tev_min_extent(0, 0), 1e-9);
}

TEST(TrimEditorView, ZoomInThenOutGivesTheViewBackExactly) {
  TrimEditorView t = sized(317, 211);
  tev_fit_to_box(t, 0.1, 2.7, -0.3, 1.9);
  const std::vector<double> before = view_of(t);
  tev_zoom_in(t);
  EXPECT_NEAR(t.view[1] - t.view[0], (before[1] - before[0]) / 2, 1e-12);
  tev_zoom_out(t);
  EXPECT_EQ(view_of(t), before);
  tev_zoom_out(t);
  tev_zoom_in(t);
  EXPECT_EQ(view_of(t), before);
}

TEST(TrimEditorView, BandAndZoomOnThePressRowOrColumnChangeNothing) {
  TrimEditorView t = sized(300, 200);
  tev_fit_to_box(t, 0, 3, 0, 2);
  const std::vector<double> before = view_of(t);
  tev_begin_drag(t);
  tev_rubber_band_zoom(t, 10, 20, 10, 80);
  tev_rubber_band_zoom(t, 10, 20, 90, 20);
  tev_continuous_zoom(t, 10, 20, 10, 80);
  tev_continuous_zoom(t, 10, 20, 90, 20);
  EXPECT_EQ(view_of(t), before);
}

TEST(TrimEditorView, ContinuousZoomThroughZeroKeepsAMinimumExtent) {
  TrimEditorView t = sized(300, 200);
  t.view[0] = 0, t.view[1] = 3, t.view[2] = 0, t.view[3] = 2;
  t.min_extent = 3e-6;
  tev_begin_drag(t);
  tev_continuous_zoom(t, 10, 0, 20, 200);  // dv = -2: width 3 - 4 < 0
  EXPECT_GE(t.view[1] - t.view[0], 3e-6 * (1 - 1e-9));
  EXPECT_GT(t.view[3] - t.view[2], 0);
}

TEST(TrimEditorView, ResizingKeepsTheScaleAndMinimisingChangesNothing) {
  TrimEditorView t = sized(300, 200);
  t.view[0] = 0, t.view[1] = 3, t.view[2] = 0, t.view[3] = 2;
  tev_resize(t, 300, 200, 600, 200);
  EXPECT_EQ(view_of(t), (std::vector<double>{-1.5, 4.5, 0, 2}));
  const std::vector<double> before = view_of(t);
  tev_resize(t, 600, 200, 0, 0);
  tev_resize(t, 600, 200, 600, 200);
  EXPECT_EQ(view_of(t), before);
}

TEST(TrimEditorView, PansKeepThePressedPointUnderTheCursor) {
  TrimEditorView t = sized(300, 200);
  t.view[0] = 0, t.view[1] = 3, t.view[2] = 0, t.view[3] = 2;
  double u0 = 0, v0 = 0;
  tev_pixel_to_uv(t, 100, 100, &u0, &v0);
  tev_begin_drag(t);
  tev_continuous_pan(t, 100, 100, 130, 80);
  double u1 = 0, v1 = 0;
  tev_pixel_to_uv(t, 130, 80, &u1, &v1);
  EXPECT_NEAR(u1, u0, 1e-12);
  EXPECT_NEAR(v1, v0, 1e-12);
  TrimEditorView d = sized(300, 200);
  d.view[0] = 0, d.view[1] = 3, d.view[2] = 0, d.view[3] = 2;
  tev_drawline_pan(d, 100, 100, 130, 80);
  EXPECT_NEAR(d.view[0], t.view[0], 1e-12);
  EXPECT_NEAR(d.view[2], t.view[2], 1e-12);
}

TEST(TrimEditorView, RubberBandWidensToTheViewsAspect) {
  TrimEditorView t = sized(300, 200);
  t.view[0] = 0, t.view[1] = 3, t.view[2] = 0, t.view[3] = 2;
  tev_rubber_band_zoom(t, 0, 200, 100, 100);  // (0, 0) .. (1, 1)
  EXPECT_NEAR(t.view[1] - t.view[0], 1.5, 1e-12);
  EXPECT_NEAR(t.view[3] - t.view[2], 1, 1e-12);
  EXPECT_NEAR(t.view[0] + t.view[1], 1, 1e-12);
}

}  // namespace

}  // namespace dialogs_trim_editor_view_test

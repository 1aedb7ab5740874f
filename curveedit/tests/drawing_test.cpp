#include "curveedit/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "curveedit/context_menus.h"
#include "curveedit/operations.h"
#include "curveedit/curve_core.h"
#include "curveedit/editor_view.h"
#include "curveedit/painter.h"
#include "curveedit/tests/ce_fixture.h"

namespace curveedit_drawing_test {

namespace {

using Op = RecordingPainter::Op;
using Call = RecordingPainter::Call;

class Drawing : public CurveEditorTest {
 protected:
  RecordingPainter painter_;

  void SetUp() override {
    CurveEditorTest::SetUp();
    set_ce_painter(&painter_);
  }
  void TearDown() override {
    CurveEditorTest::TearDown();
    set_ce_painter(nullptr);
    set_menu_tracker(nullptr);
    highlight_curve = -1;
  }
  EditorWindow window() const { return &window_; }

  // A top view whose model origin lies at pixel (ox, oy), one unit a pixel.
  static void set_offset_view(int v, float ox, float oy) {
    const float to_model[12] = {1, 0, 0, -ox, 0, -1, 0, oy, 0, 0, 0, 0};
    const float to_screen[12] = {1, 0, 0, ox, 0, -1, 0, oy, 0, 0, 1, 0};
    ASSERT_EQ(curveedit_set_view(v, to_model, to_screen, 0, 0, 200, 100), 1);
  }
  static int add_coloured(int type, int closed, float grey, const std::vector<float>& xyz) {
    return curveedit_add_curve(curve_count() + 1, static_cast<int>(xyz.size() / 3), type, grey, grey, grey, 6, closed,
                               xyz.data());
  }
  // The colour set last before call i.
  std::vector<float> colour_before(std::size_t i) const {
    for (std::size_t k = i; k-- > 0;)
      if (painter_.calls[k].op == Op::colour) return painter_.calls[k].values;
    return {1, 1, 1};
  }
  // The fill box centred at the pixel, and the colour it was filled with.
  bool fill_at(float x, float y, std::vector<float>& colour) const {
    for (std::size_t i = 0; i < painter_.calls.size(); ++i) {
      const Call& c = painter_.calls[i];
      if (c.op == Op::fill_box && (c.values[0] + c.values[2]) / 2 == x && (c.values[1] + c.values[3]) / 2 == y) {
        colour = colour_before(i);
        return true;
      }
    }
    return false;
  }
  // Centres of the outlined boxes (five-point strips) drawn.
  std::vector<PaintPoint> box_centres() const {
    std::vector<PaintPoint> out;
    for (const Call& c : painter_.of(Op::strip))
      if (c.points.size() == 5 && c.points[0] == c.points[4])
        out.push_back({(c.points[0].x + c.points[2].x) / 2, (c.points[0].y + c.points[2].y) / 2});
    return out;
  }
};

TEST_F(Drawing, RedrawViewsInvalidatesEachWindowOnce) {
  int a = 0, b = 0;
  struct Case {
    std::vector<EditorWindow> windows;
    std::vector<EditorWindow> invalidated;
  };
  const std::vector<Case> cases = {
      {{&a, &a, &a, &a}, {&a}},
      {{&a, &b, &a, &b}, {&a, &b}},
      {{&b}, {&b}},
  };
  for (const Case& c : cases) {
    curveedit_open(static_cast<int>(c.windows.size()), c.windows.data(), 1, 1, 1, 10, 0, 0);
    painter_.clear();
    EXPECT_EQ(redraw_views(1), static_cast<int>(c.windows.size()));
    std::vector<EditorWindow> got;
    for (const Call& call : painter_.of(Op::invalidate)) {
      got.push_back(call.window);
      EXPECT_EQ(call.values, std::vector<float>{1.0f});
    }
    EXPECT_EQ(got, c.invalidated);
    curveedit_close();
  }
  EXPECT_EQ(redraw_views(0), 0);
}

TEST_F(Drawing, ASelectedPointIsFilledWhiteOnADarkCurveAndBlackOnALightOne) {
  open_top_view();
  struct Case {
    float grey;
    bool selected;
    float fill;
  };
  for (const Case& c : {Case{0.2f, true, 1.0f}, Case{0.49f, true, 1.0f}, Case{0.5f, true, 0.0f}, Case{0.9f, true, 0.0f},
                        Case{0.2f, false, 0.2f}, Case{0.9f, false, 0.9f}}) {
    ASSERT_EQ(add_coloured(0, 0, c.grey, {10, 50, 0, 50, 50, 0, 90, 50, 0}), 1);
    const int32_t curve = curve_count() - 1;
    clear_point_selection();
    if (c.selected) {
      ASSERT_EQ(toggle_point_selection(curve, 1), 1);
    }
    painter_.clear();
    draw_curve_points(0, curve, 1);
    std::vector<float> fill;
    ASSERT_TRUE(fill_at(50, 50, fill)) << c.grey;
    EXPECT_EQ(fill, (std::vector<float>{c.fill, c.fill, c.fill})) << c.grey << " " << c.selected;
    // The marker drawn after a selection change fills alike.
    painter_.clear();
    draw_point_marker(window(), 0, curve, 1);
    ASSERT_TRUE(fill_at(50, 50, fill));
    EXPECT_EQ(fill, (std::vector<float>{c.fill, c.fill, c.fill})) << c.grey << " " << c.selected;
  }
}

TEST_F(Drawing, OpenSplinesHaveNoKnotAtTheStartAndNoCombOnTheEndSpans) {
  open_top_view();
  struct Case {
    int closed;
    int knots_from;
    int comb_spans_less;
  };
  for (const Case& c : {Case{0, 1, 2}, Case{1, 0, 0}}) {
    curveedit_close();
    open_top_view();
    // Open: the ends run three entries; closed: the three wrap entries.
    const std::vector<float> open{10, 50, 0, 10, 50, 0, 10, 50, 0, 40, 90, 0, 80, 70, 0,
                                  120, 20, 0, 160, 40, 0, 190, 80, 0, 190, 80, 0, 190, 80, 0};
    const std::vector<float> closed{10, 50, 0, 40, 90, 0, 80, 70, 0, 120, 20, 0, 160, 40, 0,
                                    190, 80, 0, 10, 50, 0, 40, 90, 0, 80, 70, 0};
    ASSERT_EQ(add(1, 1, c.closed, c.closed ? closed : open), 1);
    const EditorCurve& curve = curve_at(0);
    const int spans = curve.count() - 3;
    ASSERT_GT(spans, 4);
    painter_.clear();
    draw_spline(0, 0, 1);
    ASSERT_EQ(painter_.count(Op::strip), 1);
    draw_knots(0, 0, 1);
    std::vector<PaintPoint> starts;
    for (int i = 0; i < spans; ++i) {
      BandPixel p{};
      const auto& s = (*curve.span_cache[static_cast<std::size_t>(i)])[0];
      model_to_pixel(0, {s[0], s[1], s[2]}, &p);
      starts.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    }
    const std::vector<PaintPoint> expected(starts.begin() + c.knots_from, starts.end());
    EXPECT_EQ(box_centres(), expected) << c.closed;
    if (!c.closed) {
      BandPixel first{};
      model_to_pixel(0, {10, 50, 0}, &first);
      EXPECT_EQ(starts[0], (PaintPoint{static_cast<float>(first.x), static_cast<float>(first.y)}));
    }
    painter_.clear();
    draw_curvature_comb(0, 0);
    const auto lines = painter_.of(Op::lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.size(), static_cast<std::size_t>(20 * (spans - c.comb_spans_less))) << c.closed;
    // Combs start at the samples of the spans they cover.
    std::set<std::pair<float, float>> first_span, last_span;
    for (int j = 0; j < 10; ++j) {
      BandPixel p{};
      const auto& a = (*curve.span_cache[0])[static_cast<std::size_t>(j)];
      model_to_pixel(0, {a[0], a[1], a[2]}, &p);
      first_span.insert({static_cast<float>(p.x), static_cast<float>(p.y)});
    }
    BandPixel comb_start{};
    const auto& a = (*curve.span_cache[1])[0];
    model_to_pixel(0, {a[0], a[1], a[2]}, &comb_start);
    const PaintPoint expected_first = c.closed ? starts[0] : PaintPoint{static_cast<float>(comb_start.x), static_cast<float>(comb_start.y)};
    EXPECT_EQ(lines[0].points[0], expected_first);
  }
}

TEST_F(Drawing, EveryFifthGridLineIsMajorCountedFromTheOrigin) {
  open_top_view();
  struct Case {
    float ox, oy;
  };
  // The origin far left and below the view, inside it, and right above it.
  for (const Case& c : {Case{-1234, 777}, Case{57, 33}, Case{455, -61}}) {
    set_offset_view(0, c.ox, c.oy);
    painter_.clear();
    draw_grid(0);
    const auto& calls = painter_.calls;
    std::set<int> major_x, minor_x, major_y, minor_y;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].op != Op::lines) continue;
      const bool major = colour_before(i)[0] < 180.0f / 255.0f;
      const auto& p = calls[i].points;
      for (std::size_t k = 0; k + 1 < p.size(); k += 2) {
        if (p[k].y == p[k + 1].y) (major ? major_y : minor_y).insert(static_cast<int>(p[k].y));
        if (p[k].x == p[k + 1].x) (major ? major_x : minor_x).insert(static_cast<int>(p[k].x));
      }
    }
    std::set<int> want_major_x, want_minor_x, want_major_y, want_minor_y;
    for (int n = -400; n <= 400; ++n) {
      const int x = static_cast<int>(c.ox) + 10 * n, y = static_cast<int>(c.oy) - 10 * n;
      if (x > 0 && x < 200) (n % 5 == 0 ? want_major_x : want_minor_x).insert(x);
      if (y > 0 && y < 100) (n % 5 == 0 ? want_major_y : want_minor_y).insert(y);
    }
    EXPECT_EQ(major_x, want_major_x) << c.ox;
    EXPECT_EQ(minor_x, want_minor_x) << c.ox;
    EXPECT_EQ(major_y, want_major_y) << c.oy;
    EXPECT_EQ(minor_y, want_minor_y) << c.oy;
  }
  // -1234 + 10 n: the majors at n = 125, 130, 135, 140.
  set_offset_view(0, -1234, 777);
  painter_.clear();
  draw_grid(0);
  const auto lines = painter_.of(Op::lines);
  ASSERT_EQ(lines.size(), 2u);
  std::set<float> xs;
  for (const PaintPoint& p : lines[1].points) xs.insert(p.x);
  EXPECT_TRUE(xs.count(16) && xs.count(66) && xs.count(116) && xs.count(166));
}

TEST_F(Drawing, AStepUnderTwoPixelsOrNotAboveZeroDrawsNoGrid) {
  open_top_view();
  for (const float step : {1e-9f, -1.0f, 0.0f, 1.9f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()}) {
    ce_block().grid_step = step;
    painter_.clear();
    draw_grid(0);
    EXPECT_EQ(painter_.count(Op::lines), 0) << step;
  }
  ce_block().grid_step = 2.0f;
  painter_.clear();
  draw_grid(0);
  EXPECT_EQ(painter_.count(Op::lines), 2);
}

TEST_F(Drawing, NoGridInObliqueViewsUnlessAskedInASingleView) {
  open_top_view();
  const float to_model[12] = {0.8f, 0, 0, 0, 0.6f, 0, 0, 0, 0, -1, 0, 0};
  const float to_screen[12] = {0.8f, 0.6f, 0, 0, 0, 0, -1, 0, 0.6f, -0.8f, 0, 0};
  ASSERT_EQ(curveedit_set_view(0, to_model, to_screen, 0, 0, 200, 100), 1);
  ASSERT_EQ(ce_block().views[0].axis_view, 0);
  ce_block().GridOblique = 0;
  draw_grid(0);
  EXPECT_EQ(painter_.count(Op::lines), 0);
  ce_block().GridOblique = 1;
  draw_grid(0);
  EXPECT_GT(painter_.count(Op::lines), 0);
}

TEST_F(Drawing, AGuideShownTwiceAlikeIsDrawnOnce) {
  open_top_view();
  const PictureKey horizontal{PictureKind::horizontal_guide, 0, -1};
  show_horizontal_guide(window(), 40, 1);
  show_horizontal_guide(window(), 40, 1);
  EXPECT_EQ(painter_.transient_added, 1);
  EXPECT_EQ(painter_.transient_removed, 0);
  ASSERT_TRUE(painter_.showing(horizontal));
  const auto lines = painter_.of(Op::lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points, (std::vector<PaintPoint>{{0, 40}, {200, 40}}));
  EXPECT_TRUE(painter_.of(Op::stipple)[0].values[0] == 1.0f);
  EXPECT_FALSE(painter_.stippled());
  // A new place: the old line goes first.
  show_horizontal_guide(window(), 60, 1);
  EXPECT_EQ(painter_.transient_removed, 1);
  EXPECT_EQ(painter_.transient_added, 2);
  EXPECT_EQ(painter_.of(Op::lines).back().points[0], (PaintPoint{0, 60}));
  EXPECT_EQ(painter_.shown.at(horizontal).calls.size(), 3u);  // dashed on, the line, dashed off
  show_vertical_guide(window(), 30, 1);
  show_angle_guide(window(), 50, 50, 0.5f, 1);
  EXPECT_EQ(painter_.shown.size(), 3u);
  hide_guides();
  EXPECT_TRUE(painter_.shown.empty());
  hide_guides();
  EXPECT_EQ(painter_.transient_removed, 4);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(Drawing, GuidesAndTheBandRefuseAnotherWindow) {
  open_top_view();
  int other = 0;
  show_vertical_guide(&other, 30, 1);
  ce_state().band_state = 4;
  DoBand(&other);
  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0].text, "Topwindow error in DrawLock");
  EXPECT_EQ(boxes_.boxes[0].title, "Tavel Veltra");
  EXPECT_EQ(boxes_.boxes[1].text, "Topwindow error in DoBand");
  EXPECT_TRUE(painter_.shown.empty());
}

TEST_F(Drawing, TheBandDrawnTwiceIsGoneAndANegativeStateOnlyTurnsPositive) {
  open_top_view();
  EditorState& s = ce_state();
  s.band_state = -4;
  EXPECT_EQ(DoBand(window()), 0);
  EXPECT_EQ(s.band_state, 4);
  EXPECT_TRUE(painter_.calls.empty());
  s.band_points = {BandPixel{10, 10}, {50, 10}, {50, 40}, {10, 40}, {10, 10}};
  DoBand(window());
  const PictureKey band{PictureKind::band, 0, -1};
  ASSERT_TRUE(painter_.showing(band));
  EXPECT_EQ(painter_.of(Op::strip)[0].points.size(), 5u);
  EXPECT_EQ(band_window, window());
  DoBand(nullptr);
  EXPECT_FALSE(painter_.showing(band));
  // The rubber line: two points and the cursor's square.
  s.band_state = 1;
  s.band_points[1] = {30, 20};
  painter_.clear();
  DoBand(window());
  EXPECT_EQ(painter_.of(Op::strip)[0].points.size(), 2u);
  EXPECT_EQ(painter_.of(Op::fill_box)[0].values, (std::vector<float>{28, 18, 32, 22}));
}

TEST_F(Drawing, TheActiveViewsFrameIsRedTheOthersWhite) {
  int a = 0;
  const EditorWindow w[4] = {&a, &a, &a, &a};
  curveedit_open(4, w, 1, 1, 1, 10, 0, 0);
  for (int v = 0; v < 4; ++v) set_top_view(v);
  ce_block().active_view = 2;
  for (int v = 0; v < 4; ++v) {
    painter_.clear();
    draw_view_frame(v);
    const auto strips = painter_.of(Op::strip);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].points, (std::vector<PaintPoint>{{0, 0}, {199, 0}, {199, 99}, {0, 99}, {0, 0}}));
    EXPECT_EQ(colour_before(painter_.calls.size() - 1),
              (v == 2 ? std::vector<float>{1, 0, 0} : std::vector<float>{1, 1, 1}))
        << v;
  }
}

TEST_F(Drawing, AClosedPolygonsControlPolygonEndsAtItsFirstPoint) {
  open_top_view();
  for (const int closed : {0, 1}) {
    ASSERT_EQ(add(closed + 1, 0, closed, {10, 10, 0, 60, 10, 0, 60, 60, 0}), 1);
    painter_.clear();
    draw_control_polygon(0, curve_count() - 1, 1);
    const auto strip = painter_.of(Op::strip);
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(strip[0].points.size(), closed ? 4u : 3u);
    EXPECT_EQ(strip[0].points.back() == strip[0].points.front(), closed == 1);
    EXPECT_FALSE(painter_.stippled());
  }
  // Splines: dashed, without the closing wrap entries.
  ASSERT_EQ(add(9, 1, 1, {10, 10, 0, 60, 10, 0, 60, 60, 0, 10, 60, 0}), 1);
  painter_.clear();
  draw_control_polygon(0, curve_count() - 1, 1);
  EXPECT_EQ(painter_.of(Op::stipple)[0].values[0], 1.0f);
  EXPECT_EQ(painter_.of(Op::strip)[0].points.size(), static_cast<std::size_t>(curve_at(curve_count() - 1).count() - 2));
  EXPECT_FALSE(painter_.stippled());
}

TEST_F(Drawing, APaintKeepsTheCurvePicturesThatADragTakesAwayAndPutsBack) {
  open_top_view();
  EditorBlock& b = ce_block();
  b.PointVis = b.PolyVis = b.OrigVis = b.GridOn = 1;
  ASSERT_EQ(add(1, 1, 0, {10, 10, 0, 60, 10, 0, 60, 60, 0, 10, 60, 0}), 1);
  paint_view(0);
  const PictureKey spline{PictureKind::spline, 0, 0}, points{PictureKind::curve_points, 0, 0},
      polygon{PictureKind::control_polygon, 0, 0}, fixed{PictureKind::fixed_point, 0, -1};
  for (const PictureKey& k : {spline, points, polygon, fixed}) EXPECT_TRUE(painter_.showing(k));
  EXPECT_EQ(painter_.count(Op::begin), 1);
  EXPECT_EQ(painter_.count(Op::end), 1);
  // The drag step: erase, move, draw.
  draw_spline(0, 0, 0);
  draw_curve_points(0, 0, 0);
  EXPECT_FALSE(painter_.showing(spline));
  EXPECT_FALSE(painter_.showing(points));
  move_point(0, 3, 80, 20, 0);
  draw_spline(0, 0, 0);
  draw_curve_points(0, 0, 0);
  EXPECT_TRUE(painter_.showing(spline));
  EXPECT_TRUE(painter_.showing(points));
  // A paint of the view forgets what it does not draw again, also what the
  // drag drew; the guides stay.
  show_vertical_guide(window(), 30, 1);
  b.PointVis = 0;
  paint_view(0);
  EXPECT_FALSE(painter_.showing(points));
  EXPECT_TRUE(painter_.showing(spline));
  EXPECT_FALSE(painter_.shown.at(spline).calls.empty());
  EXPECT_TRUE(painter_.showing(PictureKey{PictureKind::vertical_guide, 0, -1}));
  hide_guides();
  // No curves: no fixed point; the fixed point's drag leaves it to the drag.
  curveedit_close();
  // The closed editor's pictures go with its views.
  EXPECT_TRUE(painter_.shown.empty());
  open_top_view();
  ce_block().OrigVis = 1;
  painter_.clear();
  paint_view(0);
  EXPECT_EQ(painter_.count(Op::marker), 0);
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 60, 10, 0}), 1);
  ce_block().edit_state = 9;
  paint_view(0);
  EXPECT_EQ(painter_.count(Op::marker), 0);
  ce_block().edit_state = 0;
  paint_view(0);
  ASSERT_EQ(painter_.count(Op::marker), 1);
  EXPECT_EQ(painter_.of(Op::marker)[0].points[0], (PaintPoint{0, 100}));
}

TEST_F(Drawing, AMarkerDrawnAfterASelectionChangeAmendsThePointsPicture) {
  open_top_view();
  ce_block().PointVis = 1;
  ASSERT_EQ(add(1, 0, 0, {10, 10, 0, 60, 10, 0}), 1);
  paint_view(0);
  const PictureKey points{PictureKind::curve_points, 0, 0};
  const std::size_t before = painter_.shown.at(points).calls.size();
  toggle_point_selection(0, 1);
  EXPECT_GT(painter_.shown.at(points).calls.size(), before);
  // Another window's view is left alone.
  int other = 0;
  painter_.clear();
  draw_point_marker(&other, 0, 0, 1);
  draw_point_marker(window(), 0, 0, 2);
  draw_point_marker(window(), 0, 5, 0);
  EXPECT_TRUE(painter_.calls.empty());
}

TEST_F(Drawing, TheFixedPointMarkerIsAQuarteredDisc) {
  const uint8_t* m = fixed_point_marker_image();
  auto at = [&](int row, int col) { return m + (row * kFixedMarkerSize + col) * 4; };
  EXPECT_EQ(at(10, 0)[3], 255);   // the horizontal line across
  EXPECT_EQ(at(0, 10)[3], 255);   // the vertical line across
  EXPECT_EQ(at(10, 0)[0], 0);
  EXPECT_EQ(at(6, 6)[0], 255);    // upper left quarter white
  EXPECT_EQ(at(14, 14)[0], 255);  // lower right quarter white
  EXPECT_EQ(at(6, 14)[0], 0);     // upper right black
  EXPECT_EQ(at(6, 14)[3], 255);
  EXPECT_EQ(at(0, 0)[3], 0);      // corners transparent
  EXPECT_EQ(at(20, 20)[3], 0);
}

// ---- Context menus ------------------------------------------------------------

struct Tracked {
  EditorWindow window = nullptr;
  BandPixel pixel{};
  ContextMenu menu;
  int answer = 0;
  int shown = 0;
};
Tracked g_tracked;

int tracker(EditorWindow window, BandPixel pixel, const ContextMenu& menu) {
  g_tracked.window = window;
  g_tracked.pixel = pixel;
  g_tracked.menu = menu;
  ++g_tracked.shown;
  return g_tracked.answer;
}

const MenuItem* find(const std::vector<MenuItem>& items, const std::string& text) {
  for (const MenuItem& i : items)
    if (i.text == text) return &i;
  return nullptr;
}

class ContextMenus : public Drawing {
 protected:
  void SetUp() override {
    Drawing::SetUp();
    g_tracked = Tracked{};
    set_menu_tracker(tracker);
    open_top_view();
    ce_block().PointVis = 1;
    ce_block().fixed_point = {150, 20, 0};
    ASSERT_EQ(add(1, 0, 0, {20, 50, 0, 80, 50, 0, 80, 90, 0}), 1);
  }
};

TEST_F(ContextMenus, APointsMenuOffersWeightAndMirror) {
  g_tracked.answer = 5115;
  EXPECT_EQ(show_context_menu(window(), {78, 52}), 1);
  ASSERT_EQ(g_tracked.shown, 1);
  EXPECT_EQ(g_tracked.menu.id, 5102);
  EXPECT_EQ(g_tracked.pixel, (BandPixel{80, 50}));
  EXPECT_EQ(g_tracked.window, window());
  const MenuItem* weight = find(g_tracked.menu.items, "&Weight Points");
  const MenuItem* mirror = find(g_tracked.menu.items, "&Mirror about");
  ASSERT_TRUE(weight && mirror);
  ASSERT_EQ(weight->items.size(), 3u);
  EXPECT_EQ(weight->items[1].id, 5115);
  EXPECT_TRUE(weight->items[1].enabled);
  ASSERT_EQ(mirror->items.size(), 2u);
  EXPECT_EQ(mirror->items[0].id, 5109);
  EXPECT_EQ(mirror->items[1].id, 5110);
  EXPECT_EQ(ce_state().point_selection, (std::vector<SelectedPoint>{{1, 0}}));
  // The chosen command ran (a polygon keeps its weights); a dialog command
  // that is not built says so.
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(curveedit_operation(5108, 0, 0), 0);
  EXPECT_EQ(boxes_.boxes.back().text, "Fillet Radius is not available.");
}

TEST_F(ContextMenus, LockedCurvesGreyTheEditingItems) {
  curve_for_edit(0).flags |= kCurveLocked;
  EXPECT_EQ(show_context_menu(window(), {20, 50}), 1);
  EXPECT_FALSE(find(g_tracked.menu.items, "&Delete")->enabled);
  EXPECT_FALSE(find(g_tracked.menu.items, "&Weight Points")->items[0].enabled);
  EXPECT_TRUE(find(g_tracked.menu.items, "&Mirror about")->items[0].enabled);
  // Dismissed: nothing runs.
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(ContextMenus, TheFixedPointComesFirstThenPointsThenTheCurve) {
  ce_block().LockZero = 1;
  ce_block().LockFixed = 0;
  EXPECT_EQ(show_context_menu(window(), {152, 78}), 1);
  EXPECT_EQ(g_tracked.menu.id, 5166);
  EXPECT_EQ(g_tracked.pixel, (BandPixel{150, 80}));
  EXPECT_FALSE(find(g_tracked.menu.items, "Lock to Fixed Point")->checked);
  EXPECT_TRUE(find(g_tracked.menu.items, "Lock to Zero")->checked);
  // On the segment between two points: the curve's menu at the foot.
  EXPECT_EQ(show_context_menu(window(), {50, 53}), 1);
  EXPECT_EQ(g_tracked.menu.id, 5101);
  EXPECT_EQ(g_tracked.pixel, (BandPixel{50, 50}));
  EXPECT_TRUE(find(g_tracked.menu.items, "Open or &Close")->enabled);
  // Off everything: no menu.
  EXPECT_EQ(show_context_menu(window(), {50, 80}), 0);
  EXPECT_EQ(g_tracked.shown, 2);
  // Without PointVis a point is only on the curve's line.
  ce_block().PointVis = 0;
  EXPECT_EQ(show_context_menu(window(), {80, 50}), 1);
  EXPECT_EQ(g_tracked.menu.id, 5101);
}

TEST_F(ContextMenus, ASplinesMenuOpensAtTheSampleBeforeThePixel) {
  ASSERT_EQ(add(2, 1, 0, {10, 20, 0, 60, 20, 0, 110, 20, 0, 160, 20, 0}), 1);
  ce_block().PointVis = 0;
  EXPECT_EQ(show_context_menu(window(), {85, 82}), 1);
  EXPECT_EQ(g_tracked.menu.id, 5101);
  EXPECT_EQ(g_tracked.pixel.y, 80);
  EXPECT_LE(g_tracked.pixel.x, 85);
  EXPECT_GT(g_tracked.pixel.x, 70);
}

}  // namespace

}  // namespace curveedit_drawing_test

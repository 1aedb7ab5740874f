#include "drawing2d/sheet/view_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/records.h"
#include "curves/curves_init.h"
#include "drawing2d/sheet/drawing2d_values.h"
#include "drawing2d/sheet/drawing_table.h"
#include "drawing2d/sheet/drawing_texts.h"
#include "drawing2d/tests/record_words.h"
#include "surfaces/surfaces_init.h"

namespace drawing2d_view_layout_test {

namespace {

using drawing2d_test_records::header;
using drawing2d_test_records::node;
using drawing2d_test_records::points;

using Words = std::vector<int32_t>;




// A view of the separation tool's form: a w x h rectangle from (x, y).
Words rectangle_view(float w, float h, float x = 0, float y = 0) {
  return node(COLLECTION, {node(CURVESET, {points(POLYG3, PDATA,
                                                  {x, y, 0, x + w, y, 0, x + w, y + h, 0,
                                                   x, y + h, 0})})});
}

// Adds and places a w x h view of the kind; its index.
int add_view(int kind, float w, float h) {
  const Words d = rectangle_view(w, h, -w / 2, -h / 2);
  EXPECT_EQ(add_drawing(kind, d.data(), nullptr, nullptr, nullptr), 1);
  const int i = drawing_count() - 1;
  place_new_view(kind, i);
  return i;
}

const DrawingEntry& at(int i) { return drawing_table().entries[static_cast<std::size_t>(i)]; }

double centre_x(int i) { return (at(i).sheet_rect[0] + at(i).sheet_rect[1]) / 2; }
double centre_y(int i) { return (at(i).sheet_rect[2] + at(i).sheet_rect[3]) / 2; }

struct Area {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  double w() const { return x1 - x0; }
  double h() const { return y1 - y0; }
  double cx() const { return (x0 + x1) / 2; }
  double cy() const { return (y0 + y1) / 2; }
};

Area view_area() {
  Area a;
  get_view_area(&a.x0, &a.x1, &a.y0, &a.y1);
  return a;
}

class ViewLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    drawing2d_values_reset();
    drawing_table_reset();
    drawing_texts_reset();
    clear_drawing_cache();
    curves_init();
    surfaces_init();
  }
  void TearDown() override {
    set_drawing_output(nullptr);
    clear_drawing_cache();
    drawing_texts_reset();
    drawing_table_reset();
    drawing2d_values_reset();
  }
};

// ---- Layout ----------------------------------------------------------------------------

TEST_F(ViewLayout, FourViewSetsPlaceTheStandardKindsInTheirQuarters) {
  const Area a = view_area();
  ASSERT_DOUBLE_EQ(a.w(), 277.0);  // A4 with 10 mm margins, header 30 high
  ASSERT_DOUBLE_EQ(a.h(), 160.0);
  struct Case {
    int set, kind;
    double fx, fy;  // centre as fractions of the view area
  };
  for (const Case c : {Case{0, 0, 0.25, 0.75}, Case{0, 2, 0.75, 0.75}, Case{0, 4, 0.75, 0.25},
                       Case{0, 6, 0.25, 0.25}, Case{1, 0, 0.75, 0.25}, Case{1, 2, 0.25, 0.25},
                       Case{1, 4, 0.25, 0.75}, Case{1, 6, 0.75, 0.75}, Case{2, 1, 0.875, 0.5},
                       Case{2, 2, 0.125, 0.5}, Case{2, 4, 0.375, 5.0 / 6},
                       Case{2, 6, 0.875, 1.0 / 6}, Case{2, 0, 0.375, 0.5}}) {
    SCOPED_TRACE(c.set * 10 + c.kind);
    drawing_table_reset();
    set_view_set(c.set);
    const int i = add_view(c.kind, 50, 30);
    EXPECT_NEAR(centre_x(i), a.x0 + a.w() * c.fx, 1e-9);
    EXPECT_NEAR(centre_y(i), a.y0 + a.h() * c.fy, 1e-9);
    EXPECT_NEAR(at(i).sheet_rect[1] - at(i).sheet_rect[0], 50, 1e-5);
    EXPECT_NEAR(at(i).sheet_rect[3] - at(i).sheet_rect[2], 30, 1e-5);
  }
  // Other kinds of sets 0 and 1 go to the sheet's centre.
  drawing_table_reset();
  set_view_set(0);
  const int i = add_view(3, 50, 30);
  EXPECT_NEAR(centre_x(i), 0, 1e-9);
  EXPECT_NEAR(centre_y(i), 0, 1e-9);
}

TEST_F(ViewLayout, AViewWiderThanHalfTheAreaEndsTenMillimetresFromTheCentre) {
  const Area a = view_area();
  const int front = add_view(0, 150, 100);  // wider and higher than half
  EXPECT_NEAR(at(front).sheet_rect[1], a.cx() - 10, 1e-5);
  EXPECT_NEAR(at(front).sheet_rect[2], a.cy() + 10, 1e-5);
  const int left = add_view(2, 150, 30);
  EXPECT_NEAR(at(left).sheet_rect[0], a.cx() + 10, 1e-5);
  EXPECT_NEAR(centre_y(left), a.y0 + 0.75 * a.h(), 1e-9);
}

TEST_F(ViewLayout, TheScaleSizesTheViewAndItsModelRectangle) {
  set_scale_type(0);  // 2 : 1
  compute_drawing_scale();
  const int i = add_view(0, 50, 30);
  EXPECT_FLOAT_EQ(at(i).scale, 2.0f);
  EXPECT_NEAR(at(i).model_rect[1] - at(i).model_rect[0], 100, 1e-5);
  EXPECT_NEAR(at(i).sheet_rect[1] - at(i).sheet_rect[0], 100, 1e-5);
  // The box on the sheet is where the view lies.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  ASSERT_EQ(get_view_sheet_box(i, &x0, &x1, &y0, &y1), 1);
  EXPECT_NEAR(x0, at(i).sheet_rect[0], 1e-4);
  EXPECT_NEAR(x1, at(i).sheet_rect[1], 1e-4);
  EXPECT_NEAR(y0, at(i).sheet_rect[2], 1e-4);
  EXPECT_NEAR(y1, at(i).sheet_rect[3], 1e-4);
  // fit_sheet_rects keeps the lower-left corner and takes the scale.
  set_scale_type(1);
  compute_drawing_scale();
  const double left = at(i).sheet_rect[0], bottom = at(i).sheet_rect[2];
  fit_sheet_rects();
  EXPECT_DOUBLE_EQ(at(i).sheet_rect[0], left);
  EXPECT_DOUBLE_EQ(at(i).sheet_rect[2], bottom);
  EXPECT_NEAR(at(i).sheet_rect[1] - left, 100, 1e-5);
}

TEST_F(ViewLayout, CustomSetGridsTheActiveViewsByColumnsAndRows) {
  set_view_set(2);
  for (int k = 0; k < kDrawing2dViews; ++k) set_custom_view(k, k == 0 || k == 2);
  apply_view_set();
  const int left = add_view(2, 40, 20);
  const int front = add_view(0, 60, 30);
  EXPECT_EQ(arrange_views(), 2);
  const Area a = view_area();
  const double grid_left = a.cx() - 130.0 / 2;  // 10 + 40 + 10 + 60 + 10
  EXPECT_NEAR(at(left).sheet_rect[0], grid_left + 10, 1e-5);
  EXPECT_NEAR(at(front).sheet_rect[0], grid_left + 60, 1e-5);
  // One row of height 30: both sit on its bottom.
  const double grid_bottom = a.cy() - 50.0 / 2;
  EXPECT_NEAR(at(left).sheet_rect[2], grid_bottom + 10, 1e-5);
  EXPECT_NEAR(at(front).sheet_rect[2], grid_bottom + 10, 1e-5);

  // Only the front view: centred in the area.
  drawing_table_reset();
  set_custom_view(2, 0);
  apply_view_set();
  const int only = add_view(0, 60, 30);
  arrange_views();
  EXPECT_NEAR(centre_x(only), a.cx(), 1e-5);
  EXPECT_NEAR(centre_y(only), a.cy(), 1e-5);
}

TEST_F(ViewLayout, FourViewSetsAreNotArranged) {
  const int i = add_view(0, 50, 30);
  const auto before = at(i).sheet_rect;
  EXPECT_EQ(arrange_views(), 0);
  EXPECT_EQ(at(i).sheet_rect, before);
}

// ---- Header block ----------------------------------------------------------------------

TEST_F(ViewLayout, HeaderBlockSitsInTheLowerRightWithAFiveByFiveGrid) {
  EXPECT_EQ(find_header_entry(), -1);
  add_view(0, 50, 30);
  ASSERT_EQ(make_header_block(), 1);
  const int h = find_header_entry();
  ASSERT_EQ(h, 1);
  const DrawingEntry& e = at(h);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  get_sheet_area(&x0, &x1, &y0, &y1);
  EXPECT_EQ(e.sheet_rect, (std::array<double, 4>{x1 - 180, x1, y0, y0 + 30}));
  EXPECT_EQ(e.model_rect, (std::array<double, 4>{0, 90, 0, 15}));
  EXPECT_EQ(e.record(DrawingSlot::kDrawing), nullptr);
  // Outline and 4 + 4 inner lines in the measures' DRAWING list.
  const int32_t* m = at(h).record(DrawingSlot::kMeasures);
  ASSERT_NE(m, nullptr);
  const auto lists = rec_children(const_cast<int32_t*>(m));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(rec_subtype(lists[0]), DRAWING);
  const auto lines = rec_children(lists[0]);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(rec_listtype(lines[0]), POLYG2);
  EXPECT_EQ(rec_datalen(lines[0]), 8);
  const float* p = reinterpret_cast<const float*>(rec_data(lines[1]));
  EXPECT_EQ((std::array<float, 4>{p[0], p[1], p[2], p[3]}), (std::array<float, 4>{0, 3, 90, 3}));
  p = reinterpret_cast<const float*>(rec_data(lines[8]));
  EXPECT_EQ((std::array<float, 4>{p[0], p[1], p[2], p[3]}), (std::array<float, 4>{72, 0, 72, 15}));

  const auto& cells = drawing2d_values().header_cells;
  const double xs[] = {1, 19, 37, 55, 73}, ys[] = {13, 10, 7, 4, 1};
  for (int i = 0; i < kHeaderRows; ++i)
    for (int j = 0; j < kHeaderColumns; ++j) {
      EXPECT_DOUBLE_EQ(cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)].x, xs[j]);
      EXPECT_DOUBLE_EQ(cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)].y, ys[i]);
    }
}

TEST_F(ViewLayout, HeaderTextsHoldTwentyFiveGroupsInCellOrderAndReadBack) {
  EXPECT_EQ(make_header_texts(), 0);
  ASSERT_EQ(make_header_block(), 1);
  set_header_text(0, 0, "Scale: 1 : 1");
  set_header_text(2, 3, "Part 7");
  ASSERT_EQ(make_header_texts(), 1);
  const int32_t* d = at(find_header_entry()).record(DrawingSlot::kDrawing);
  ASSERT_NE(d, nullptr);
  int texts = 0;
  for (int32_t* list : rec_children(const_cast<int32_t*>(d)))
    for (int32_t* r : rec_children(list)) texts += rec_listtype(r) == TEXT2 && rec_subtype(r) == TEXT;
  EXPECT_EQ(texts, 50);
  // The work list is left empty.
  ASSERT_NE(measure_scratch(), nullptr);
  EXPECT_EQ(rec_datalen(measure_scratch()), 0);

  clear_header_texts();
  clear_header_positions();
  read_header_cells();
  EXPECT_STREQ(get_header_text(0, 0), "Scale: 1 : 1");
  EXPECT_STREQ(get_header_text(2, 3), "Part 7");
  EXPECT_EQ(get_header_text(1, 1), nullptr);
  EXPECT_DOUBLE_EQ(drawing2d_values().header_cells[2][3].x, 55);
  EXPECT_DOUBLE_EQ(drawing2d_values().header_cells[2][3].y, 7);
}

// ---- View operations -------------------------------------------------------------------

TEST_F(ViewLayout, DraggingAViewMovesTheViewsAlignedWithIt) {
  std::array<int, 7> index{};
  for (int k : {0, 2, 4, 6}) index[static_cast<std::size_t>(k)] = add_view(k, 50, 30);
  auto xs = [&] {
    std::array<double, 7> r{};
    for (int k : {0, 2, 4, 6}) r[static_cast<std::size_t>(k)] = at(index[static_cast<std::size_t>(k)]).sheet_rect[0];
    return r;
  };
  auto ys = [&] {
    std::array<double, 7> r{};
    for (int k : {0, 2, 4, 6}) r[static_cast<std::size_t>(k)] = at(index[static_cast<std::size_t>(k)]).sheet_rect[2];
    return r;
  };
  struct Case {
    int kind;
    bool horizontal;
    std::vector<int> moved;
  };
  for (const Case& c : {Case{2, true, {2, 4}}, Case{4, true, {2, 4}}, Case{0, true, {0}},
                        Case{2, false, {0, 2}}, Case{6, false, {6}}}) {
    SCOPED_TRACE(c.kind * 10 + c.horizontal);
    drawing_table().current_drawing = index[static_cast<std::size_t>(c.kind)];
    const auto x0 = xs(), y0 = ys();
    drag_view_by(c.horizontal ? 7 : 99, c.horizontal ? 99 : 7, c.horizontal);
    const auto x1 = xs(), y1 = ys();
    for (int k : {0, 2, 4, 6}) {
      const bool moves = std::find(c.moved.begin(), c.moved.end(), k) != c.moved.end();
      const auto u = static_cast<std::size_t>(k);
      const double d = c.horizontal ? x1[u] - x0[u] : y1[u] - y0[u];
      EXPECT_NEAR(d, moves ? 7 : 0, 1e-9) << "kind " << k;
      EXPECT_EQ(c.horizontal ? y1[u] : x1[u], c.horizontal ? y0[u] : x0[u]);
    }
  }
}

TEST_F(ViewLayout, SectionViewsFollowTheirViewAndMoveAloneOnlyAlongTheirSide) {
  add_view(0, 50, 30);
  const int left = add_view(2, 50, 30);
  const Words d = rectangle_view(20, 10);
  drawing_table().current_drawing = left;
  ASSERT_EQ(add_drawing(8, d.data(), nullptr, nullptr, nullptr), 1);
  const int section = drawing_count() - 1;
  ASSERT_EQ(at(section).stamp, at(left).stamp);
  place_new_view(8, section);
  // The last entry, a vertical section: sideways alone, not up or down.
  const double sx = at(section).sheet_rect[0], sy = at(section).sheet_rect[2];
  const double lx = at(left).sheet_rect[0];
  drag_view_by(5, 0, true);
  EXPECT_DOUBLE_EQ(at(section).sheet_rect[0], sx + 5);
  EXPECT_DOUBLE_EQ(at(left).sheet_rect[0], lx);
  drag_view_by(0, 5, false);
  EXPECT_DOUBLE_EQ(at(section).sheet_rect[2], sy);
  // The view it was cut from takes its section along, and the front view
  // (its row) moves too.
  drawing_table().current_drawing = left;
  const double fy = at(0).sheet_rect[2], ly = at(left).sheet_rect[2];
  drag_view_by(0, 4, false);
  EXPECT_DOUBLE_EQ(at(left).sheet_rect[2], ly + 4);
  EXPECT_DOUBLE_EQ(at(section).sheet_rect[2], sy + 4);
  EXPECT_DOUBLE_EQ(at(0).sheet_rect[2], fy + 4);
  EXPECT_EQ(drawing_table().current_drawing, left);
}

TEST_F(ViewLayout, DeletingViewsClosesTheGapAndStepsTheSelectionBack) {
  EXPECT_EQ(delete_current_view(), 0);
  add_view(0, 50, 30);
  EXPECT_EQ(delete_current_view(), 0);
  EXPECT_EQ(drawing_count(), 0);
  EXPECT_EQ(drawing_table().current_drawing, 0);
  EXPECT_EQ(get_current_view_kind(), -1);
  double x0 = 0;
  EXPECT_EQ(get_current_sheet_rect(&x0, nullptr, nullptr, nullptr), 0);

  for (int k : {0, 2, 4}) add_view(k, 50, 30);
  drawing_table().current_drawing = 1;
  EXPECT_EQ(delete_current_view(), 2);
  EXPECT_EQ(drawing_table().current_drawing, 0);
  EXPECT_EQ(at(1).view_kind, 4);
  EXPECT_EQ(get_current_view_kind(), 0);
}

TEST_F(ViewLayout, NextAndPreviousWrapAtTheEnds) {
  select_next_view();
  EXPECT_EQ(drawing_table().current_drawing, 0);
  for (int k : {0, 2, 4}) add_view(k, 50, 30);
  drawing_table().current_drawing = 2;
  select_next_view();
  EXPECT_EQ(drawing_table().current_drawing, 0);
  select_previous_view();
  EXPECT_EQ(drawing_table().current_drawing, 2);
  select_previous_view();
  EXPECT_EQ(drawing_table().current_drawing, 1);
}

// ---- Display ---------------------------------------------------------------------------

struct Recorder {
  std::vector<DrawingPrimitive> drawn;
  void install() {
    set_drawing_output([this](const DrawingPrimitive& p) { drawn.push_back(p); });
  }
  int count(int index, int pen) const {
    int n = 0;
    for (const auto& p : drawn) n += p.index == index && p.pen == pen;
    return n;
  }
};

TEST_F(ViewLayout, EveryRecordIsDrawnWithThePenOfItsRoleButTexts) {
  // A view with visible lines, hidden lines and hatches, and a text group in
  // its measures; then the header block.
  const Words vis = rectangle_view(10, 10), hid = rectangle_view(4, 4), hat = rectangle_view(2, 2);
  ASSERT_EQ(add_drawing(0, vis.data(), hid.data(), hat.data(), nullptr), 1);
  place_new_view(0, 0);
  const float anchor[2] = {1, 1};
  reset_measure_scratch();
  add_drawing_text(anchor, 0, "x", 0);
  ASSERT_EQ(make_header_block(), 1);
  set_header_text(0, 0, "T");
  ASSERT_EQ(make_header_texts(), 1);
  drawing_table().current_drawing = 0;

  Recorder rec;
  rec.install();
  set_show_hidden(0);
  set_show_hatch(0);
  EXPECT_EQ(draw_drawing_entries(), 1);
  EXPECT_EQ(rec.count(0, kLineVisible), 1);
  EXPECT_EQ(rec.count(0, kLineHidden), 0);
  EXPECT_EQ(rec.count(0, kLineHatch), 0);
  EXPECT_EQ(rec.count(1, kLineHeader), 9);  // outline and inner lines; no text strokes without a font
  EXPECT_EQ(rec.drawn.size(), 10u);
  ASSERT_EQ(rec.drawn[0].mode, DrawingPrimitive::kLineLoop);
  EXPECT_EQ(rec.drawn[0].points, (std::vector<float>{0, 0, 10, 0, 10, 10, 0, 10}));

  rec.drawn.clear();
  set_show_hidden(1);
  set_show_hatch(1);
  draw_drawing_entries();
  EXPECT_EQ(rec.count(0, kLineHidden), 1);
  EXPECT_EQ(rec.count(0, kLineHatch), 1);
}

TEST_F(ViewLayout, ScaleMultipliesRecordPointsAndFacesAreFilled) {
  set_scale_type(0);
  compute_drawing_scale();
  const Words vis = rectangle_view(10, 10);
  ASSERT_EQ(add_drawing(0, vis.data(), nullptr, nullptr, nullptr), 1);
  place_new_view(0, 0);
  // A filled triangle (an arrowhead) in the work list.
  reset_measure_scratch();
  Words face = points(POLYG2, FACE, {0, 0, 1, 0, 0, 1});
  int32_t* w = measure_scratch();
  std::memcpy(w + rec_totlen(w), face.data(), face.size() * 4);
  w[W_DATALEN] += static_cast<int32_t>(face.size());

  Recorder rec;
  rec.install();
  draw_drawing_entries();
  ASSERT_EQ(rec.drawn.size(), 3u);
  EXPECT_EQ(rec.drawn[0].points, (std::vector<float>{0, 0, 20, 0, 20, 20, 0, 20}));
  EXPECT_EQ(rec.drawn[1].mode, DrawingPrimitive::kLineLoop);
  EXPECT_EQ(rec.drawn[1].pen, kLineMeasure);
  EXPECT_EQ(rec.drawn[2].mode, DrawingPrimitive::kTriangles);
  EXPECT_EQ(rec.drawn[2].points, (std::vector<float>{0, 0, 2, 0, 0, 2}));
}

TEST_F(ViewLayout, CurveFormsAreTessellatedOncePerRecordUntilItChanges) {
  const Words tool = node(COLLECTION, {node(CURVESET, {points(BSP_CURV3, PDATA,
                                                              {0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 0, 0,
                                                               4, 0, 0, 5, 1, 0})})});
  ASSERT_EQ(add_drawing(0, tool.data(), nullptr, nullptr, nullptr), 1);
  place_new_view(0, 0);
  Recorder rec;
  rec.install();
  const int before = drawing_tessellation_count();
  draw_drawing_entries();
  draw_drawing_entries();
  EXPECT_EQ(drawing_tessellation_count() - before, 1);
  ASSERT_EQ(rec.drawn.size(), 2u);
  EXPECT_GT(rec.drawn[0].points.size(), 12u);  // more than the control points
  EXPECT_EQ(rec.drawn[0].points, rec.drawn[1].points);

  const std::vector<float> first = rec.drawn[0].points;
  // Moving a control point makes a new polyline.
  int32_t* curve = rec_children(rec_children(drawing_table().entries[0].drawing())[0])[0];
  ASSERT_EQ(rec_listtype(curve), BSP_CURV2);
  get_point2d(curve, 3)[1] = float_word(2.0f);
  rec.drawn.clear();
  draw_drawing_entries();
  EXPECT_EQ(drawing_tessellation_count() - before, 2);
  ASSERT_EQ(rec.drawn.size(), 1u);
  EXPECT_NE(rec.drawn[0].points, first);
}

TEST_F(ViewLayout, BezierRecordsAreDrawnThroughTheirPolyline) {
  const Words tool = node(COLLECTION, {node(CURVESET, {points(BEZ_CURV3, PDATA,
                                                              {0, 0, 0, 1, 2, 0, 3, 2, 0, 4, 0, 0,
                                                               4, 0, 0, 5, -2, 0, 7, -2, 0, 8, 0, 0})})});
  ASSERT_EQ(add_drawing(0, tool.data(), nullptr, nullptr, nullptr), 1);
  place_new_view(0, 0);
  Recorder rec;
  rec.install();
  const int before = drawing_tessellation_count();
  draw_drawing_entries();
  EXPECT_EQ(drawing_tessellation_count() - before, 1);
  ASSERT_EQ(rec.drawn.size(), 1u);
  const std::vector<float>& p = rec.drawn[0].points;
  ASSERT_GT(p.size(), 16u);
  EXPECT_EQ(rec.drawn[0].mode, DrawingPrimitive::kLineStrip);
  EXPECT_FLOAT_EQ(p[0], 0);
  EXPECT_FLOAT_EQ(p[p.size() - 2], 8);
  EXPECT_FLOAT_EQ(p[p.size() - 1], 0);
}

}  // namespace

}  // namespace drawing2d_view_layout_test

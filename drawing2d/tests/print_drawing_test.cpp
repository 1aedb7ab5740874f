#include "drawing2d/sheet/print_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drawing2d/tests/measure_fixture.h"

namespace drawing2d_print_drawing_test {

namespace {

using measure_fixture::MeasureTest;
using Seg = RecordingPrintSink::Segment;

// A4 printable region at 10 pixels per millimetre.
RecordingPrintSink a4_sink() { return RecordingPrintSink(2970, 2100, 297, 210); }

// A sheet point on the recording page, back in millimetres.
double sheet_x(int dx) { return 138.5 - (2970 - (dx + 1)) / 10.0; }
double sheet_y(int dy) { return -95.0 + (2100 - (dy + 1)) / 10.0; }

bool is_pen(const Seg& s, int kind) { return s.pen == print_pen_of_kind(kind); }

class PrintDrawingTest : public MeasureTest {
 protected:
  void SetUp() override {
    MeasureTest::SetUp();
    set_paper_size(4);
    set_margin_x(10);
    set_margin_y(10);
    set_show_grid(0);
  }
};

TEST_F(PrintDrawingTest, NullSinkPrintsNothing) { EXPECT_EQ(print_drawing(nullptr), 0); }

// One document of one page; the frame's corner lands on the last pixel.
TEST_F(PrintDrawingTest, OnePageWithTheAreasLowerRightOnTheLastPixel) {
  RecordingPrintSink sink = a4_sink();
  ASSERT_EQ(print_drawing(&sink), 1);
  EXPECT_EQ(sink.document, "2D drawing");
  EXPECT_EQ(sink.pages, 1);
  EXPECT_EQ(sink.ended, 1);
  double x0, x1, y0, y1;
  get_sheet_area(&x0, &x1, &y0, &y1);
  EXPECT_DOUBLE_EQ(x1, 138.5);
  EXPECT_DOUBLE_EQ(y0, -95.0);
  int dx = 0, dy = 0;
  sheet_to_device(x1, y0, &dx, &dy);
  EXPECT_EQ(dx, 2969);
  EXPECT_EQ(dy, 2099);
  // The frame alone: four sides in the frame's pen.
  ASSERT_EQ(sink.segments.size(), 4u);
  for (const Seg& s : sink.segments) EXPECT_TRUE(is_pen(s, kLineFrame));
}

// Grid 10 on A4 with margins 10: it leaves out the header block's corner.
TEST_F(PrintDrawingTest, GridLeavesTheHeaderCornerOut) {
  set_show_grid(1);
  set_grid_step(10);
  RecordingPrintSink sink = a4_sink();
  print_drawing(&sink);
  std::vector<double> xs;
  for (const Seg& s : sink.segments) {
    if (!is_pen(s, kLineGrid)) continue;
    const double ax = sheet_x(s.x0), ay = sheet_y(s.y0), bx = sheet_x(s.x1), by = sheet_y(s.y1);
    if (s.x0 == s.x1) {
      xs.push_back(ax);
      EXPECT_NEAR(ay, ax > -41.5 ? -65.0 : -95.0, 0.11) << ax;
      EXPECT_NEAR(by, 95.0, 0.11);
    } else {
      EXPECT_NEAR(ax, -138.5, 0.11);
      EXPECT_NEAR(bx, ay < -65.0 ? -41.5 : 138.5, 0.11) << ay;
    }
  }
  ASSERT_EQ(xs.size(), 27u);
  EXPECT_NEAR(xs.front(), -130, 0.11);
  EXPECT_NEAR(xs.back(), 130, 0.11);
}

TEST_F(PrintDrawingTest, PenWidthIsTheLineWidthRoundedUp) {
  struct Case {
    double width;
    int pen;
  };
  for (const Case c : {Case{0.2, 1}, Case{1.5, 2}, Case{2.0, 2}}) {
    set_line_width(kLineVisible, c.width);
    EXPECT_EQ(print_pen_of_kind(kLineVisible).width, c.pen) << c.width;
  }
}

// A face of seven points: its outline through all seven, two triangles.
TEST_F(PrintDrawingTest, FaceOfSevenPointsGivesOutlineAndTwoTriangles) {
  using namespace font_fixture;
  Stroke s = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-5, 5}, {-5, 0}, {-2, -2}};
  std::vector<int32_t> face = stroke_record(s, POLYG3);
  face[W_SUBTYPE] = FACE;
  std::vector<int32_t> set = header(NODE, CURVESET);
  append(set, face);
  std::vector<int32_t> top = header(NODE, COLLECTION);
  append(top, set);
  const float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  ASSERT_EQ(add_drawing(0, top.data(), nullptr, nullptr, m), 1);
  RecordingPrintSink sink = a4_sink();
  print_drawing(&sink);
  const auto visible = std::count_if(sink.segments.begin(), sink.segments.end(),
                                     [](const Seg& g) { return is_pen(g, kLineVisible); });
  EXPECT_EQ(visible, 7);
  EXPECT_EQ(sink.triangles(), 2u);
  ASSERT_EQ(sink.polygons.size(), 2u);
  double r, g, b;
  get_line_colour(kLineMeasure, &r, &g, &b);
  EXPECT_EQ(sink.polygons[0].brush.red, static_cast<int>(r * 255));
}

// Hidden lines off and hatches on: no hidden lines printed.
TEST_F(PrintDrawingTest, HiddenLinesOnlyWhenShown) {
  using namespace font_fixture;
  auto tree = [](float y) {
    std::vector<int32_t> set = header(NODE, CURVESET);
    append(set, stroke_record({{0, y}, {10, y}}));
    std::vector<int32_t> top = header(NODE, COLLECTION);
    append(top, set);
    return top;
  };
  const auto drawing = tree(0), hidden = tree(5), hatch = tree(8);
  const float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  ASSERT_EQ(add_drawing(0, drawing.data(), hidden.data(), hatch.data(), m), 1);
  // Pens told apart by their widths.
  set_line_width(kLineHidden, 3);
  set_line_width(kLineHatch, 4);
  struct Case {
    int hidden, hatch;
    long hidden_lines, hatch_lines;
  };
  for (const Case c : {Case{0, 1, 0, 1}, Case{1, 0, 1, 0}}) {
    set_show_hidden(c.hidden);
    set_show_hatch(c.hatch);
    RecordingPrintSink sink = a4_sink();
    print_drawing(&sink);
    auto count = [&](int kind) {
      return std::count_if(sink.segments.begin(), sink.segments.end(),
                           [&](const Seg& g) { return is_pen(g, kind); });
    };
    EXPECT_EQ(count(kLineHidden), c.hidden_lines);
    EXPECT_EQ(count(kLineHatch), c.hatch_lines);
    EXPECT_EQ(count(kLineVisible), 1);
  }
}

}  // namespace

}  // namespace drawing2d_print_drawing_test

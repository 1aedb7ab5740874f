#include "view/view_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace view_view_print_test {

namespace {

PrintImage solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  PrintImage p;
  p.width = w;
  p.height = h;
  for (int i = 0; i < w * h; ++i) p.pixels.insert(p.pixels.end(), {r, g, b});
  return p;
}

struct LoggedCall {
  int page;
  char kind;  // 'i' image, 't' text
  int x, y, w, h;
  std::string text;
};

// Records what a page receives, page by page.
class LoggingPage : public PrintPage {
 public:
  int page = 1;
  std::vector<LoggedCall> calls;
  void put_image(int x, int y, const PrintImage& image) override {
    calls.push_back({page, 'i', x, y, image.width, image.height, {}});
  }
  void put_text(int x, int y, int height, const std::string& text) override {
    calls.push_back({page, 't', x, y, 0, height, text});
  }
};

}  // namespace

struct LayoutCase {
  const char* name;
  int paper_w, paper_h;          // 0: no page setup
  std::array<int, 4> margins;
  int pw, ph, bw, bh;
  int ox, oy, iw, ih, caption;
};

TEST(ViewPrintLayout, FitsTheBitmapBetweenTheMarginsKeepingItsProportions) {
  const LayoutCase cases[] = {
      // Wider than the page's proportions: full width, centred vertically.
      {"wide, no page setup", 0, 0, {0, 0, 0, 0}, 1000, 1400, 800, 400, 0, 450, 1000, 500, 18},
      // Taller: full height, centred horizontally.
      {"tall, no page setup", 0, 0, {0, 0, 0, 0}, 1000, 1400, 300, 900, 266, 0, 466, 1400, 52},
      // A4 in mm with margins on a page of 10 pixels a millimetre.
      {"wide, margins", 210, 297, {10, 20, 30, 40}, 2100, 2970, 800, 400, 100, 960, 1700, 850, 31},
      {"tall, margins", 210, 297, {10, 20, 30, 40}, 2100, 2970, 400, 800, 357, 200, 1185, 2370, 88},
  };
  for (const LayoutCase& c : cases) {
    PrintState s;
    s.paper_size = {c.paper_w, c.paper_h};
    s.page_margins = c.margins;
    ASSERT_TRUE(layout_print_page(s, c.pw, c.ph, c.bw, c.bh, true)) << c.name;
    EXPECT_EQ(s.print_origin[0], c.ox) << c.name;
    EXPECT_EQ(s.print_origin[1], c.oy) << c.name;
    EXPECT_EQ(s.print_image_size[0], c.iw) << c.name;
    EXPECT_EQ(s.print_image_size[1], c.ih) << c.name;
    EXPECT_EQ(s.caption_height, c.caption) << c.name;
  }
}

TEST(ViewPrintLayout, WithoutPageSetupThePaperIsThePageAndTheMarginsZero) {
  PrintState s;
  ASSERT_TRUE(layout_print_page(s, 4960, 7016, 1349, 1098, true));
  EXPECT_EQ(s.paper_size, (std::array<int, 2>{4960, 7016}));
  EXPECT_EQ(s.page_margins, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(s.print_origin[0], 0);
  EXPECT_EQ(s.print_image_size[0], 4960);
  // Centred vertically: as much room above as below.
  EXPECT_NEAR(s.print_origin[1], 7016 - s.print_origin[1] - s.print_image_size[1], 1);
}

TEST(ViewPrintLayout, NothingToPlaceForAnEmptyBitmapOrNoPrintableArea) {
  PrintState s;
  EXPECT_FALSE(layout_print_page(s, 1000, 1000, 0, 10, true));
  PrintState m;
  m.paper_size = {100, 100};
  m.page_margins = {50, 0, 50, 0};
  EXPECT_FALSE(layout_print_page(m, 1000, 1000, 10, 10, true));
}

TEST(ViewPrintLayout, SampleLayoutGivesThePaperAndMarginsOfTheSampleRectangle) {
  PrintState s;
  SetSampleLayout(s, 210, 297, PrintRect{5, 6, 105, 156}, PrintRect{10, 20, 30, 40});
  EXPECT_EQ(s.paper_size, (std::array<int, 2>{123, 187}));
  EXPECT_EQ(s.print_origin, (std::array<int, 2>{5, 6}));
  EXPECT_EQ(s.print_image_size, (std::array<int, 2>{100, 150}));
  EXPECT_EQ(s.page_margins, (std::array<int, 4>{5, 6, 18, 25}));
  // The sample page then places the bitmap from that origin, without print
  // info: 100 x 156 of room, a 2 : 1 bitmap centred vertically.
  ASSERT_TRUE(layout_print_page(s, 123, 187, 200, 100, false));
  EXPECT_EQ(s.print_origin, (std::array<int, 2>{5, 59}));
  EXPECT_EQ(s.print_image_size, (std::array<int, 2>{100, 50}));
}

TEST(ViewPrintPage, CaptionOnTheFirstPageOnlyAndInTheSample) {
  const PrintImage bitmap = solid(40, 20, 10, 20, 30);
  PrintState s;
  LoggingPage log;
  PrintPageJob job;
  job.page_width = 400;
  job.page_height = 600;
  job.title = "LetterBlock";
  job.date = "Wed Dec 30 21:00:00 2026";
  for (int page = 1; page <= 2; ++page) {
    log.page = job.page = page;
    EXPECT_TRUE(print_view_page(s, bitmap, job, log));
  }
  EXPECT_EQ(s.print_done, 1);
  std::vector<LoggedCall> texts, images;
  for (const LoggedCall& c : log.calls) (c.kind == 't' ? texts : images).push_back(c);
  ASSERT_EQ(images.size(), 2u);
  for (const LoggedCall& i : images) {
    EXPECT_EQ(i.x, 0);
    EXPECT_EQ(i.y, 200);
    EXPECT_EQ(i.w, 400);
    EXPECT_EQ(i.h, 200);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].page, 1);
  EXPECT_EQ(texts[0].text, "LetterBlock");
  EXPECT_EQ(texts[0].y, 0);
  EXPECT_EQ(texts[1].page, 1);
  EXPECT_EQ(texts[1].text, job.date);
  EXPECT_EQ(texts[1].y, texts[0].h);
  EXPECT_EQ(texts[0].h, 7);  // 200 x 75 / 2000

  // The page-setup sample always has its caption.
  LoggingPage sample;
  job.page = 2;
  job.with_info = false;
  print_view_page(s, bitmap, job, sample);
  EXPECT_EQ(std::count_if(sample.calls.begin(), sample.calls.end(), [](const LoggedCall& c) { return c.kind == 't'; }), 2);
}

TEST(ViewPrintPage, AnEmptyBitmapPrintsOnlyTheCaption) {
  PrintState s;
  LoggingPage log;
  PrintPageJob job;
  job.page_width = 400;
  job.page_height = 600;
  EXPECT_FALSE(print_view_page(s, PrintImage{}, job, log));
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[0].kind, 't');
}

TEST(BoxAverage, DownscaleAveragesEachBox) {
  // 4 x 2: left half 0 and 100 alternating columns, right half 200 / 40.
  PrintImage src;
  src.width = 4;
  src.height = 2;
  const uint8_t v[2][4] = {{0, 100, 200, 40}, {100, 0, 40, 200}};
  for (const auto& row : v)
    for (uint8_t x : row) src.pixels.insert(src.pixels.end(), {x, x, static_cast<uint8_t>(255 - x)});
  const PrintImage out = box_average_image(src, 2, 1, false);
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 1);
  ASSERT_EQ(out.channels, 3);
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{50, 50, 205, 120, 120, 135}));
}

TEST(BoxAverage, UpscaleRepeatsEachSource) {
  PrintImage src;
  src.width = 2;
  src.height = 1;
  src.pixels = {1, 2, 3, 4, 5, 6};
  const PrintImage out = box_average_image(src, 4, 2, false);
  ASSERT_EQ(out.pixels.size(), 24u);
  const std::vector<uint8_t> row = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
  EXPECT_EQ(std::vector<uint8_t>(out.pixels.begin(), out.pixels.begin() + 12), row);
  EXPECT_EQ(std::vector<uint8_t>(out.pixels.begin() + 12, out.pixels.end()), row);
}

TEST(BoxAverage, OverlappingBoxesOfANonIntegralRatioStayInside) {
  // 3 -> 2 columns: boxes 0-1 and 1-2 (the last column's box ends at the edge).
  PrintImage src;
  src.width = 3;
  src.height = 1;
  src.channels = 1;
  src.pixels = {0, 90, 180};
  const PrintImage out = box_average_image(src, 2, 1, false);
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{45, 135}));
}

TEST(BoxAverage, GreyWeighsRedGreenBlue) {
  PrintImage src;
  src.width = 3;
  src.height = 1;
  src.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  const PrintImage out = box_average_image(src, 3, 1, true);
  ASSERT_EQ(out.channels, 1);
  EXPECT_EQ(out.pixels, (std::vector<uint8_t>{76, 149, 29}));
}

TEST(BoxAverage, EmptyOrShortSourcesGiveNothing) {
  EXPECT_TRUE(box_average_image(PrintImage{}, 4, 4, false).empty());
  PrintImage shortened = solid(4, 4, 1, 2, 3);
  shortened.pixels.resize(10);
  EXPECT_TRUE(box_average_image(shortened, 2, 2, false).empty());
  EXPECT_TRUE(box_average_image(solid(4, 4, 1, 2, 3), 0, 2, false).empty());
}

TEST(CurvePageMap, FitAndScaledModesCentreTheCurves) {
  const double lo[2] = {0, 0}, hi[2] = {100, 50};
  const PrintRect area{0, 0, 1000, 1000};
  CurvePageMap m;
  ASSERT_TRUE(curve_page_map(lo, hi, 0, 1, area, 10, &m));
  EXPECT_DOUBLE_EQ(m.k, 10);
  EXPECT_DOUBLE_EQ(m.ox + m.k * lo[0], 0);      // the span fills the width
  EXPECT_DOUBLE_EQ(m.ox + m.k * hi[0], 1000);
  EXPECT_DOUBLE_EQ(m.oy - m.k * lo[1], 750);    // y up on the model, down on paper
  EXPECT_DOUBLE_EQ(m.oy - m.k * hi[1], 250);
  // Twice real size at 10 pixels a millimetre.
  ASSERT_TRUE(curve_page_map(lo, hi, 1, 2, area, 10, &m));
  EXPECT_DOUBLE_EQ(m.k, 20);
  EXPECT_DOUBLE_EQ(m.ox + m.k * 50, 500);
  EXPECT_FALSE(curve_page_map(lo, hi, 5, 0, area, 10, &m));
  EXPECT_FALSE(curve_page_map(lo, hi, 0, 1, PrintRect{}, 10, &m));
}

}  // namespace view_view_print_test

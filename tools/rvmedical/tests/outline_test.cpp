#include "tools/rvmedical/outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tools_rvmedical_outline_test {

namespace {

// A w x h image: 200 inside the rings r_in <= |p - centre| < r_out, else 0.
std::vector<double> ring(int w, int h, double cx, double cy, double r_in, double r_out) {
  std::vector<double> v(static_cast<std::size_t>(w * h), 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d >= r_in && d < r_out) v[static_cast<std::size_t>(y * w + x)] = 200;
    }
  return v;
}

double max_radius_error(const Outline& o, double cx, double cy, double r) {
  double e = 0;
  for (const OutlinePoint& p : o) e = std::max(e, std::fabs(std::hypot(p.x - cx, p.y - cy) - r));
  return e;
}

TEST(Outline, ADiscGivesOneCounterClockwiseCircle) {
  const std::vector<double> img = ring(40, 40, 20, 20, -1, 10);
  const std::vector<Outline> out = trace_outlines(img, 40, 40, 100);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_GT(outline_area2(out[0]), 0);
  // Half way between the last pixel in and the first out.
  EXPECT_NEAR(outline_area2(out[0]) / 2, M_PI * 100, 0.08 * M_PI * 100);
  EXPECT_LT(max_radius_error(out[0], 20, 20, 10), 1.0);
}

TEST(Outline, ARingHasAClockwiseHole) {
  const std::vector<double> img = ring(40, 40, 20, 20, 5, 12);
  const std::vector<Outline> out = trace_outlines(img, 40, 40, 100);
  ASSERT_EQ(out.size(), 2u);
  // The outer one is met first, scanning from the top row.
  EXPECT_GT(outline_area2(out[0]), 0);
  EXPECT_LT(outline_area2(out[1]), 0);
  EXPECT_GT(std::fabs(outline_area2(out[0])), std::fabs(outline_area2(out[1])));
}

TEST(Outline, TissueAtTheImageBorderIsClosedAndOnePixelIsASmallDiamond) {
  struct Case {
    std::vector<double> img;
    int w, h;
    double area2;
  };
  const Case cases[] = {
      {std::vector<double>(9, 200.0), 3, 3, -1},  // all tissue: closed round the border
      {{0, 0, 0, 0, 200, 0, 0, 0, 0}, 3, 3, 2 * 0.5},  // a diamond of half-pixel radius
  };
  for (const Case& c : cases) {
    const std::vector<Outline> out = trace_outlines(c.img, c.w, c.h, 100);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GT(outline_area2(out[0]), 0);
    if (c.area2 > 0) {
      EXPECT_NEAR(outline_area2(out[0]), c.area2, 1e-9);
    }
  }
}

TEST(Outline, DiagonalPixelsJoinWhenTheCellMeanIsTissue) {
  // Two pixels touching at a corner: apart at a threshold above the saddle's
  // mean, one outline at or below it.
  const std::vector<double> img = {200, 0, 0, 200};
  EXPECT_EQ(trace_outlines(img, 2, 2, 150).size(), 2u);
  EXPECT_EQ(trace_outlines(img, 2, 2, 90).size(), 1u);
}

TEST(Outline, ThinningKeepsTheCornersOfASquare) {
  Outline square;
  for (int i = 0; i < 10; ++i) square.push_back({double(i), 0});
  for (int i = 0; i < 10; ++i) square.push_back({10, double(i)});
  for (int i = 10; i > 0; --i) square.push_back({double(i), 10});
  for (int i = 10; i > 0; --i) square.push_back({0, double(i)});
  const Outline thin = thin_outline(square, 0.1);
  EXPECT_EQ(thin.size(), 4u);
  EXPECT_DOUBLE_EQ(outline_area2(thin), outline_area2(square));
}

TEST(Outline, TheBezierChainPassesThroughEveryPoint) {
  const Outline tri = {{0, 0}, {4, 0}, {0, 3}};
  const Outline chain = bezier_chain(tri);
  ASSERT_EQ(chain.size(), 12u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(chain[4 * i].x, tri[i].x);
    EXPECT_DOUBLE_EQ(chain[4 * i + 3].y, tri[(i + 1) % 3].y);
  }
  // The tangent at point 1 runs along point 2 - point 0.
  EXPECT_DOUBLE_EQ(chain[5].x - chain[4].x, (0 - 0) / 6.0);
  EXPECT_DOUBLE_EQ(chain[5].y - chain[4].y, (3 - 0) / 6.0);
}

class ParamFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "rvmedpar_XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& text) {
    const std::string p = (dir_ / "rvmedical.par").string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::filesystem::path dir_;
};

TEST_F(ParamFile, ReadsBothKeysWithCommentsAndCrLf) {
  SegmentParams p;
  ASSERT_TRUE(read_segment_params(write("# CT bone\r\nthreshold = 300.5\r\n\r\nmin_points=12 # noise\r\n"), &p));
  EXPECT_DOUBLE_EQ(p.threshold, 300.5);
  EXPECT_EQ(p.min_points, 12);
}

TEST_F(ParamFile, RefusesWhatItCannotReadAndKeepsTheValues) {
  for (const char* text : {"threshold = 1,5\n", "colour = 3\n", "min_points = 2\n", "threshold\n",
                           "threshold = nan\n", "min_points = 8x\n"}) {
    SegmentParams p;
    p.threshold = 7;
    EXPECT_FALSE(read_segment_params(write(text), &p)) << text;
    EXPECT_EQ(p.threshold, 7) << text;
  }
  SegmentParams p;
  EXPECT_FALSE(read_segment_params((dir_ / "none.par").string(), &p));
}

}  // namespace

}  // namespace tools_rvmedical_outline_test

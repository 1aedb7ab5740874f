#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/alloc.h"
#include "core/core_state.h"
#include "core/grid.h"
#include "core/records.h"
#include "core/wireframe_settings.h"
#include "surfaces/bspline_basis.h"
#include "surfaces/bspline_wireframe.h"
#include "surfaces/isocurve.h"

namespace surfaces_grid_test {

namespace {

using PointFn = std::function<void(int r, int c, float p[3])>;

// A grid surface of `rows` rows of `cols` 3D points, point (r, c) from fn.
std::vector<int32_t> make_grid(int32_t row_listtype, int rows, int cols, const PointFn& fn) {
  std::vector<int32_t> b(99 + static_cast<std::size_t>(rows) * (12 + 3 * cols) + 64, 0);
  init_record(b.data(), NODE, SURFACE);
  int32_t* w = b.data() + 99;
  for (int r = 1; r <= rows; ++r) {
    init_record(w, row_listtype, CONTROL);
    w[W_DATALEN] = 3 * cols;
    for (int c = 1; c <= cols; ++c) {
      float p[3];
      fn(r, c, p);
      for (int k = 0; k < 3; ++k) w[12 + 3 * (c - 1) + k] = float_word(p[k]);
    }
    b[W_DATALEN] += rec_totlen(w);
    w += rec_totlen(w);
  }
  return b;
}

void plane(int r, int c, float p[3]) {
  p[0] = static_cast<float>(c);
  p[1] = static_cast<float>(r);
  p[2] = 0;
}

float point_coord(const int32_t* rec, int c, int k) {
  return word_float(rec[rec[W_HEADLEN] + 3 * (c - 1) + k]);
}

std::vector<int32_t> polygon(const std::vector<float>& xy) {
  std::vector<int32_t> b(12 + xy.size(), 0);
  init_record(b.data(), POLYG2, PDATA);
  for (std::size_t i = 0; i < xy.size(); ++i) b[12 + i] = float_word(xy[i]);
  b[W_DATALEN] = static_cast<int32_t>(xy.size());
  return b;
}

}  // namespace

TEST(Grid, PatchCountsAndRows) {
  auto bez = make_grid(BEZ_CTRL3, 8, 12, plane);
  auto bsp = make_grid(BSP_CTRL3, 8, 12, plane);
  int nu = -1, nv = -1;
  EXPECT_EQ(surface_patch_counts(bez.data(), &nu, &nv), 3);
  EXPECT_EQ(nu, 2);
  EXPECT_EQ(nv, 3);
  EXPECT_EQ(surface_patch_counts(bsp.data(), &nu, &nv), 9);
  EXPECT_EQ(nu, 5);
  EXPECT_EQ(nv, 9);

  std::vector<int32_t> empty(128, 0);
  init_record(empty.data(), NODE, SURFACE);
  EXPECT_EQ(surface_patch_counts(empty.data(), &nu, &nv), 0);
  EXPECT_EQ(nu, 0);

  EXPECT_EQ(grid_row_count(bsp.data()), 8);
  EXPECT_EQ(grid_row_length(bsp.data()), 12);
  const int32_t* row5 = grid_row(bsp.data(), 5);
  ASSERT_NE(row5, nullptr);
  EXPECT_EQ(row5[W_SUBTYPE], CONTROL);
  EXPECT_EQ(point_coord(row5, 7, 0), 7.0f);
  EXPECT_EQ(point_coord(row5, 7, 1), 5.0f);
  EXPECT_EQ(grid_row(bsp.data(), 0), nullptr);
  EXPECT_EQ(grid_row(bsp.data(), 9), nullptr);
}

TEST(Grid, TransposeTwiceGivesTheGridBack) {
  auto g = make_grid(BSP_CTRL3, 5, 7, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c);
    p[1] = static_cast<float>(r);
    p[2] = static_cast<float>(r * c);
  });
  int32_t* row1 = g.data() + 99;
  row1[W_COLOUR] = 0x00112233;
  std::vector<int32_t> t(g.size() + 200, 0), back(g.size() + 200, 0);
  EXPECT_EQ(transpose_grid_surface(g.data(), t.data()), 1);
  EXPECT_EQ(grid_row_count(t.data()), 7);
  EXPECT_EQ(grid_row_length(t.data()), 5);
  EXPECT_EQ(point_coord(grid_row(t.data(), 3), 2, 2), 6.0f);
  EXPECT_EQ(grid_row(t.data(), 7)[W_COLOUR], 0x00112233);
  EXPECT_EQ(transpose_grid_surface(t.data(), back.data()), 1);
  // Every row now carries the first row's colour.
  for (int r = 1; r <= 5; ++r) grid_row(g.data(), r)[W_COLOUR] = 0x00112233;
  ASSERT_EQ(rec_totlen(back.data()), rec_totlen(g.data()));
  for (int i = 0; i < rec_totlen(g.data()); ++i) ASSERT_EQ(back[i], g[i]) << "word " << i;

  std::vector<int32_t> empty(128, 0);
  init_record(empty.data(), NODE, SURFACE);
  t[0] = 12345;
  EXPECT_EQ(transpose_grid_surface(empty.data(), t.data()), 0);
  EXPECT_EQ(transpose_grid_surface(nullptr, t.data()), 0);
  EXPECT_EQ(t[0], 12345);
}

TEST(Grid, ClosedAcrossTheRows) {
  // Rows 1-3 repeated as the last three rows: closed.
  auto closed = make_grid(BSP_CTRL3, 7, 5, [](int r, int c, float p[3]) {
    const int k = r > 4 ? r - 4 : r;
    p[0] = static_cast<float>(c);
    p[1] = static_cast<float>(k * k);
    p[2] = 0;
  });
  EXPECT_EQ(bspline_surface_closed_v(closed.data()), 2);
  auto clamped = make_grid(BSP_CTRL3, 8, 5, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c);
    p[1] = static_cast<float>(r < 3 ? 3 : r > 6 ? 6 : r);
    p[2] = 0;
  });
  EXPECT_EQ(bspline_surface_closed_v(clamped.data()), 1);
  auto open = make_grid(BSP_CTRL3, 6, 5, plane);
  EXPECT_EQ(bspline_surface_closed_v(open.data()), 0);
  auto small = make_grid(BSP_CTRL3, 3, 5, plane);
  EXPECT_EQ(bspline_surface_closed_v(small.data()), 0);
}

TEST(Grid, IsocurveIsTheWeightedRowSum) {
  init_bspline_basis_tables();
  auto g = make_grid(BSP_CTRL3, 6, 5, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c);
    p[1] = static_cast<float>(3 * r);
    p[2] = static_cast<float>(r * r);
  });
  std::vector<int32_t> out(12 + 3 * 5 + 8, 0);
  bspline_surface_isocurve(g.data(), 5, 0, 4, 5, out.data());
  EXPECT_EQ(out[W_LISTTYPE], BSP_CURV3);
  EXPECT_EQ(out[W_SUBTYPE], PDATA);
  ASSERT_EQ(out[W_DATALEN], 15);
  for (int c = 1; c <= 5; ++c) {
    // Rows 2..5 at t = 0: (row 2 + 4 row 3 + row 4) / 6.
    EXPECT_NEAR(point_coord(out.data(), c, 0), static_cast<float>(c), 1e-5f);
    EXPECT_NEAR(point_coord(out.data(), c, 1), 9.0f, 1e-5f);
    EXPECT_NEAR(point_coord(out.data(), c, 2), (4 + 36 + 16) / 6.0f, 1e-5f);
  }
  bspline_surface_isocurve(g.data(), 5, 1024, 6, 5, out.data());
  EXPECT_EQ(point_coord(out.data(), 2, 0), 0.0f);  // before first span - 3
  EXPECT_NEAR(point_coord(out.data(), 3, 1), 12.0f, 1e-5f);
  bspline_surface_isocurve(g.data(), 3, 0, 4, 5, out.data());
  EXPECT_EQ(out[W_DATALEN], 0);
  bspline_surface_isocurve(g.data(), 7, 0, 4, 5, out.data());
  EXPECT_EQ(out[W_DATALEN], 0);
  bspline_basis_tables_reset();
}

TEST(Grid, PointInPolygon) {
  auto square = polygon({0, 0, 4, 0, 4, 4, 0, 4});
  // A diamond whose first point lies on the test line y = 2.
  auto diamond = polygon({0, 2, 2, 0, 4, 2, 2, 4});
  // A boundary that touches the line y = 2 at (2, 2) from below and turns back.
  auto notch = polygon({0, 0, 4, 0, 4, 4, 3, 4, 2, 2, 1, 4, 0, 4});
  struct Case {
    const std::vector<int32_t>* poly;
    float x, y;
    int want;
  } cases[] = {
      {&square, 2, 2, 1},    {&square, 5, 2, 0},   {&square, -1, 2, 0},
      {&square, 0, 0, 2},    {&square, 2, 0, 2},   {&square, 4, 1, 2},
      {&square, 2, 4, 2},    {&diamond, 2, 2, 1},  {&diamond, 1, 1, 2},
      {&diamond, -1, 2, 0},  {&diamond, 3, 3, 2},  {&diamond, 0.5f, 2, 1},
      {&notch, 1, 2, 1},     {&notch, 3, 2, 1},    {&notch, 2, 3, 0},
      {&notch, 1.5f, 3, 2},  {&notch, -1, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(point_in_polygon_2d(c.x, c.y, c.poly->data()), c.want) << c.x << ", " << c.y;
}

TEST(Grid, NewGridsAndRowOrder) {
  model_block_init();
  for (bool bspline : {true, false}) {
    int32_t* g = bspline ? new_bspline_grid_surface(3, 5) : new_bezier_grid_surface(3, 5);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(rec_subtype(g), SURFACE);
    EXPECT_EQ(grid_row_count(g), 3);
    EXPECT_EQ(grid_row_length(g), 5);
    EXPECT_EQ(rec_listtype(grid_row(g, 3)), bspline ? BSP_CTRL3 : BEZ_CTRL3);
    EXPECT_EQ(rec_subtype(grid_row(g, 3)), CONTROL);
    EXPECT_TRUE(is_grid_surface(g));
    free_words(g);
  }
  EXPECT_EQ(new_bspline_grid_surface(0, 5), nullptr);
  core_state_reset();

  auto g = make_grid(BSP_CTRL3, 4, 5, plane);
  std::vector<int32_t> rev(g.size(), 0);
  ASSERT_EQ(reverse_grid_rows(g.data(), rev.data()), 1);
  EXPECT_EQ(rec_totlen(rev.data()), rec_totlen(g.data()));
  EXPECT_EQ(point_coord(grid_row(rev.data(), 1), 2, 1), 4.0f);
  EXPECT_EQ(point_coord(grid_row(rev.data(), 4), 2, 1), 1.0f);
  std::vector<int32_t> bad(128, 0);
  init_record(bad.data(), NODE, SURFACE);  // no rows
  rev[0] = 4321;
  EXPECT_EQ(reverse_grid_rows(bad.data(), rev.data()), 0);
  EXPECT_EQ(rev[0], 4321);
}

TEST(Grid, TwoDimensionalTransposeAndLimitPoints) {
  // 2D grid of 3 rows of 4 points (c, r).
  std::vector<int32_t> g(99 + 3 * (12 + 8), 0);
  init_record(g.data(), NODE, SURFACE);
  int32_t* w = g.data() + 99;
  for (int r = 1; r <= 3; ++r) {
    init_record(w, BSP_CTRL2, CONTROL);
    w[W_DATALEN] = 8;
    for (int c = 1; c <= 4; ++c) {
      w[12 + 2 * (c - 1)] = float_word(static_cast<float>(c));
      w[13 + 2 * (c - 1)] = float_word(static_cast<float>(10 * r));
    }
    g[W_DATALEN] += rec_totlen(w);
    w += rec_totlen(w);
  }
  std::vector<int32_t> t(g.size() + 64, 0), back(g.size() + 64, 0);
  ASSERT_EQ(transpose_grid_surface_2d(g.data(), t.data()), 1);
  EXPECT_EQ(grid_row_count(t.data()), 4);
  EXPECT_EQ(word_float(grid_point_2d(t.data(), 4, 3)[1]), 30.0f);
  ASSERT_EQ(transpose_grid_surface_2d(t.data(), back.data()), 1);
  EXPECT_TRUE(std::equal(g.begin(), g.end(), back.begin()));
  EXPECT_EQ(transpose_grid_surface_2d(nullptr, t.data()), 0);

  float p[3];
  ASSERT_EQ(bspline_grid_limit_point_2d(g.data(), 2, 3, p), 1);
  EXPECT_FLOAT_EQ(p[0], 3.0f);
  EXPECT_FLOAT_EQ(p[1], 20.0f);
  auto s = make_grid(BSP_CTRL3, 5, 6, [](int r, int c, float q[3]) {
    q[0] = static_cast<float>(c), q[1] = static_cast<float>(r), q[2] = static_cast<float>(r * c);
  });
  ASSERT_EQ(bspline_grid_limit_point(s.data(), 3, 4, p), 1);
  EXPECT_FLOAT_EQ(p[0], 4.0f);
  EXPECT_FLOAT_EQ(p[1], 3.0f);
  EXPECT_FLOAT_EQ(p[2], 12.0f);
  for (auto rc : {std::pair{1, 3}, std::pair{5, 3}, std::pair{3, 1}, std::pair{3, 6}})
    EXPECT_EQ(bspline_grid_limit_point(s.data(), rc.first, rc.second, p), 0);
  EXPECT_EQ(bspline_grid_limit_point_2d(s.data(), 3, 3, p), 0);  // not 2D
}

TEST(Grid, ClosedRowsAndLoopsContainingAPoint) {
  // Rows closing on themselves: points 1-3 repeated at the end.
  auto ring = make_grid(BSP_CTRL3, 4, 7, [](int r, int c, float p[3]) {
    const int k = (c - 1) % 4;
    p[0] = static_cast<float>(k == 1 || k == 2), p[1] = static_cast<float>(k >= 2);
    p[2] = static_cast<float>(r);
  });
  EXPECT_EQ(bspline_surface_closed_u(ring.data()), 2);
  EXPECT_EQ(bspline_surface_closed_u(make_grid(BSP_CTRL3, 4, 5, plane).data()), 0);

  auto outer = polygon({0, 0, 10, 0, 10, 10, 0, 10});
  auto hole = polygon({4, 4, 6, 4, 6, 6, 4, 6});
  std::vector<int32_t> line(12 + 4, 0);
  init_record(line.data(), POLYL2, PDATA);
  line[12] = float_word(5), line[13] = float_word(0), line[14] = float_word(5), line[15] = float_word(10);
  line[W_DATALEN] = 4;
  std::vector<int32_t> group(99, 0);
  init_record(group.data(), NODE, INTERSET2);
  for (const auto* l : {&outer, &hole, &line}) {
    group.insert(group.end(), l->begin(), l->begin() + rec_totlen(l->data()));
    group[W_DATALEN] += rec_totlen(l->data());
  }
  EXPECT_EQ(count_loops_containing_point(5, 5, nullptr), 1);
  EXPECT_EQ(count_loops_containing_point(2, 2, group.data()), 1);   // inside the outer loop
  EXPECT_EQ(count_loops_containing_point(5, 5, group.data()), 0);   // in the hole
  EXPECT_EQ(count_loops_containing_point(4, 5, group.data()), 0);   // the hole includes its edge
  EXPECT_EQ(count_loops_containing_point(5, 12, group.data()), 0);  // outside all
}

namespace {

// Wireframe with the trims left out (no mapping hook needed).
class BsplineWireframe : public ::testing::Test {
 protected:
  void SetUp() override {
    wireframe_settings_reset();
    wireframe_settings().wireframe_show_trims = 0;
  }
  void TearDown() override {
    wireframe_settings_reset();
    bspline_basis_tables_reset();
  }
  // The pieces of the wireframe (a big enough buffer).
  static std::vector<std::vector<float>> pieces(const std::vector<int32_t>& g, int a, int b,
                                                int steps, const int32_t* trim = nullptr) {
    std::vector<int32_t> out(1 << 18, 0);
    EXPECT_EQ(bspline_surface_wireframe(g.data(), a, b, steps, trim, nullptr, out.data(),
                                        out.size()),
              1);
    EXPECT_EQ(out[W_SUBTYPE], INTERSET3);
    std::vector<std::vector<float>> v;
    rec_for_each_child(out.data(), [&](const int32_t* p) {
      EXPECT_EQ(rec_listtype(p), POLYL3);
      std::vector<float> xyz;
      for (int k = 0; k < rec_datalen(p); ++k) xyz.push_back(word_float(p[rec_headlen(p) + k]));
      v.push_back(xyz);
      return true;
    });
    return v;
  }
};

}  // namespace

TEST_F(BsplineWireframe, LineCountThinsToAboutTwentyWithTheEnds) {
  // 67 rows: 64 spans, one line a span, 65 candidates across the rows.
  auto g = make_grid(BSP_CTRL3, 67, 4, plane);
  EXPECT_EQ(pieces(g, 1, 0, 8).size(), 17u);  // every 4th: 0, 4, ..., 64
  auto all = pieces(g, 1, 0, 8);
  EXPECT_NEAR(all.front()[1], 2.0f, 1e-5f);  // row parameter 0: y = 2
  EXPECT_NEAR(all.back()[1], 66.0f, 1e-5f);  // the last line
  ASSERT_EQ(all.front().size(), 3u * 9);
  wireframe_settings().wireframe_line_limit = 0;
  EXPECT_EQ(pieces(g, 1, 0, 8).size(), 65u);
  // Box measuring draws about 6 lines a direction.
  wireframe_settings().wireframe_line_limit = 20;
  wireframe_settings().surface_box_mode = 9999;
  EXPECT_LE(pieces(g, 1, 0, 8).size(), 8u);
}

TEST_F(BsplineWireframe, BothDirectionsAndNoLinesForZeroCounts) {
  auto g = make_grid(BSP_CTRL3, 6, 7, plane);
  wireframe_settings().wireframe_line_limit = 0;
  // 3 spans across (4 lines), 4 spans along (5 lines).
  EXPECT_EQ(pieces(g, 1, 1, 4).size(), 9u);
  EXPECT_EQ(pieces(g, 0, 1, 4).size(), 5u);
  EXPECT_EQ(pieces(g, 0, 0, 4).size(), 0u);
  // A column line runs across the rows at x fixed.
  auto cols = pieces(g, 0, 1, 4);
  const auto& c = cols[1];
  ASSERT_EQ(c.size(), 3u * 13);
  for (std::size_t k = 0; k < c.size(); k += 3) EXPECT_NEAR(c[k], 3.0f, 1e-5f);
  EXPECT_NEAR(c[1], 2.0f, 1e-5f);
  EXPECT_NEAR(c[c.size() - 2], 5.0f, 1e-5f);
}

TEST_F(BsplineWireframe, ClampedNetLeavesOutTheLinesNextToTheBorders) {
  // Rows 1-3 and 8-10 coincide: clamped across the rows.
  auto g = make_grid(BSP_CTRL3, 10, 5, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c);
    p[1] = static_cast<float>(std::clamp(r, 3, 8));
    p[2] = 0;
  });
  wireframe_settings().wireframe_line_limit = 0;
  auto lines = pieces(g, 1, 0, 4);
  ASSERT_EQ(lines.size(), 6u);  // of 8 candidates
  EXPECT_NEAR(lines.front()[1], 3.0f, 1e-5f);
  EXPECT_NEAR(lines.back()[1], 8.0f, 1e-5f);
  // Two lines a span: the end spans give their end lines only.
  EXPECT_EQ(pieces(g, 2, 0, 4).size(), 13u);
}

TEST_F(BsplineWireframe, HoleSplitsTheLinesOnItsBoundary) {
  auto g = make_grid(BSP_CTRL3, 10, 10, plane);
  wireframe_settings().wireframe_line_limit = 0;
  // Outer loop round the domain [0, 7]^2, a hole over [2.5, 4.5]^2.
  std::vector<int32_t> trim(99 + 2 * (12 + 8) + 8, 0);
  init_record(trim.data(), NODE, INTERSET2);
  const auto outer = polygon({-1, -1, 8, -1, 8, 8, -1, 8});
  const auto hole = polygon({2.5f, 2.5f, 4.5f, 2.5f, 4.5f, 4.5f, 2.5f, 4.5f});
  int32_t* w = trim.data() + rec_headlen(trim.data());
  for (const auto* l : {&outer, &hole}) {
    std::copy(l->begin(), l->begin() + rec_totlen(l->data()), w);
    w += rec_totlen(l->data());
    trim[W_DATALEN] += rec_totlen(l->data());
  }
  auto lines = pieces(g, 1, 0, 8, trim.data());
  // 8 lines across the rows; those at row parameters 3 and 4 are cut in two.
  ASSERT_EQ(lines.size(), 10u);
  int cut = 0;
  for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
    const auto& a = lines[k];
    const auto& b = lines[k + 1];
    if (a[1] != b[1]) continue;
    ++cut;
    // The first piece ends, the second starts, on the hole (x = u + 2).
    EXPECT_NEAR(a[a.size() - 3], 4.5f, 2e-3f);
    EXPECT_NEAR(b[0], 6.5f, 2e-3f);
  }
  EXPECT_EQ(cut, 2);
}

TEST_F(BsplineWireframe, SmallBufferFailsThenFitsAfterDoubling) {
  auto g = make_grid(BSP_CTRL3, 8, 8, plane);
  std::vector<int32_t> big(1 << 16, 0);
  ASSERT_EQ(bspline_surface_wireframe(g.data(), 2, 2, 8, nullptr, nullptr, big.data(), big.size()),
            1);
  std::size_t cap = 200;
  std::vector<int32_t> out(cap, 0);
  EXPECT_EQ(bspline_surface_wireframe(g.data(), 2, 2, 8, nullptr, nullptr, out.data(), cap), 0);
  EXPECT_LE(static_cast<std::size_t>(rec_totlen(out.data())), cap);
  int tries = 0;
  while (bspline_surface_wireframe(g.data(), 2, 2, 8, nullptr, nullptr, out.data(), cap) == 0) {
    cap *= 2;
    out.assign(cap, 0);
    ++tries;
  }
  EXPECT_GT(tries, 0);
  EXPECT_TRUE(std::equal(big.begin(), big.begin() + rec_totlen(big.data()), out.begin()));
  // Too small even for the empty list.
  EXPECT_EQ(bspline_surface_wireframe(g.data(), 2, 2, 8, nullptr, nullptr, out.data(), 10), 0);
}

}  // namespace surfaces_grid_test

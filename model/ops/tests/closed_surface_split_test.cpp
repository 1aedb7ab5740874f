// Splitting closed grid surfaces into two open halves.
#include "model/ops/closed_surface_split.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/grid.h"
#include "core/header_fields.h"
#include "model/ops/tests/surface_trim_fixture.h"

namespace model_ops_closed_surface_split_test {

namespace {

constexpr double kPi = 3.14159265358979323846;

class ClosedSurfaceSplit : public SurfaceTrimTest {
 protected:
  void SetUp() override {
    SurfaceTrimTest::SetUp();
    group = add_group("shell");
  }
  Off group = -1;

  // A unit cylinder of `quarters` Bezier patches around (rows 4 k + 1 ..
  // 4 k + 4 the control points of quarter k), one patch along z.
  static void cylinder_point(int quarters, int r, int c, float p[3]) {
    circle_point(quarters, (r - 1) / 4, (r - 1) % 4, p);
    p[2] = (c - 1) / 3.0f;
  }
  Off add_cylinder(int quarters = 4) {
    return add_surface(group, BEZ_CTRL3, 4 * quarters, 4,
                       [&](int r, int c, float p[3]) { cylinder_point(quarters, r, c, p); });
  }
  // Row r (1-based) of a grid as its words.
  static Words row_words(const int32_t* s, int r) {
    const int32_t* row = grid_row(s, r);
    return Words(row, row + rec_totlen(row));
  }
  static std::vector<Words> rows_of(const int32_t* s) {
    std::vector<Words> out;
    for (int r = 1; r <= grid_row_count(s); ++r) out.push_back(row_words(s, r));
    return out;
  }
  static const float* point(const int32_t* s, int r, int c) {
    return reinterpret_cast<const float*>(grid_row(s, r) + rec_headlen(grid_row(s, r)) + 3 * (c - 1));
  }
};

TEST_F(ClosedSurfaceSplit, ATrimmedCylinderSplitsAtThePatchBoundary) {
  const Off s = add_cylinder();
  const std::vector<Words> rows = rows_of(at(s));
  // Keeps everything but a square around (0.5, 2).
  const float m = 1;
  add_after(s, set_of(INTERSET2, {loop2d(POLYG2, {-m, -m, 1 + m, -m, 1 + m, 4 + m, -m, 4 + m}, FRAME),
                                  loop2d(POLYG2, {0.3f, 1.5f, 0.7f, 1.5f, 0.7f, 2.5f, 0.3f, 2.5f})}));
  ASSERT_EQ(split_closed_surface(s), 1);
  const std::vector<Off> after = following(s);
  ASSERT_EQ(after.size(), 3u);
  const Off t1 = after[0], second = after[1], t2 = after[2];
  EXPECT_EQ(rec_subtype(at(t1)), INTERSET2);
  EXPECT_EQ(rec_subtype(at(t2)), INTERSET2);
  EXPECT_EQ(rec_subtype(at(s)), PART);
  EXPECT_EQ(rec_subtype(at(second)), PART);
  const std::vector<Words> a = rows_of(at(s)), b = rows_of(at(second));
  ASSERT_EQ(a.size(), 8u);
  ASSERT_EQ(b.size(), 8u);
  for (std::size_t r = 0; r < 8; ++r) {
    EXPECT_EQ(a[r], rows[r]);
    EXPECT_EQ(b[r], rows[r + 8]);
  }
  // The square's halves stay cut out of each half.
  struct Case {
    Off trims;
    float u, v;
    int kept;
  };
  for (const Case& c : {Case{t1, 0.5f, 1.8f, 0}, Case{t1, 0.5f, 0.5f, 1}, Case{t1, 0.1f, 1.8f, 1},
                        Case{t2, 0.5f, 0.2f, 0}, Case{t2, 0.5f, 1.5f, 1}}) {
    SCOPED_TRACE(testing::Message() << c.u << " " << c.v);
    EXPECT_EQ(count_loops_containing_point(c.v, c.u, at(c.trims)), c.kept);
  }
}

TEST_F(ClosedSurfaceSplit, AnUntrimmedCylinderIsCutInsideItsMiddlePatch) {
  const Off s = add_cylinder();
  const std::vector<Words> rows = rows_of(at(s));
  ASSERT_EQ(split_closed_surface(s), 1);
  const Off second = next_sibling(s);
  ASSERT_GE(second, 0);
  EXPECT_EQ(next_sibling(second), -1);
  ASSERT_EQ(grid_row_count(at(s)), 8);
  ASSERT_EQ(grid_row_count(at(second)), 12);
  EXPECT_EQ(row_words(at(s), 1), rows[0]);
  EXPECT_EQ(row_words(at(second), 12), rows[15]);
  EXPECT_EQ(row_words(at(second), 1), row_words(at(s), 8));
  // The cut lies at 1.5 patches: the middle of the second quarter, 135 degrees.
  const float* p = point(at(s), 8, 1);
  EXPECT_NEAR(p[0], std::cos(0.75 * kPi), 1e-3);
  EXPECT_NEAR(p[1], std::sin(0.75 * kPi), 1e-3);
}

TEST_F(ClosedSurfaceSplit, ABsplineOfSixSpansSharesThreeRows) {
  const Off s = add_surface(group, BSP_CTRL3, 9, 4, [](int r, int c, float p[3]) {
    const double a = 2 * kPi * ((r - 1) % 6) / 6;
    p[0] = static_cast<float>(std::cos(a));
    p[1] = static_cast<float>(std::sin(a));
    p[2] = static_cast<float>(c);
  });
  const std::vector<Words> rows = rows_of(at(s));
  ASSERT_EQ(split_closed_surface(s), 1);
  const Off second = next_sibling(s);
  const std::vector<Words> a = rows_of(at(s)), b = rows_of(at(second));
  ASSERT_EQ(a.size(), 6u);
  ASSERT_EQ(b.size(), 6u);
  for (std::size_t r = 0; r < 6; ++r) {
    EXPECT_EQ(a[r], rows[r]);
    EXPECT_EQ(b[r], rows[r + 3]);
  }
  EXPECT_TRUE(surface_word22_flag_is_set(at(s)));
  EXPECT_TRUE(surface_word22_flag_is_set(at(second)));
}

TEST_F(ClosedSurfaceSplit, SurfacesThatCannotBeSplitStayAsTheyWere) {
  struct Case {
    const char* what;
    int rows;
    bool closed;
  };
  for (const Case& c : {Case{"one closed patch", 4, true}, Case{"open both ways", 8, false}}) {
    SCOPED_TRACE(c.what);
    const Off s = add_surface(group, BEZ_CTRL3, c.rows, 4, [&](int r, int col, float p[3]) {
      const int k = c.closed && r == c.rows ? 0 : r - 1;
      p[0] = static_cast<float>(k);
      p[1] = static_cast<float>(k * k);
      p[2] = static_cast<float>(col);
    });
    const Words before = model_words();
    EXPECT_EQ(split_closed_surface(s), 0);
    EXPECT_EQ(model_words(), before);
  }
}

TEST_F(ClosedSurfaceSplit, ASurfaceClosedAlongItsRowsIsTurnedFirst) {
  // The cylinder with rows and columns exchanged: its rows run around.
  const Off s = add_surface(group, BEZ_CTRL3, 4, 16, [&](int r, int c, float p[3]) { cylinder_point(4, c, r, p); });
  ASSERT_EQ(split_closed_surface(s), 1);
  const Off second = next_sibling(s);
  ASSERT_GE(second, 0);
  EXPECT_EQ(grid_row_count(at(s)) + grid_row_count(at(second)), 20);
  EXPECT_EQ(grid_row_length(at(s)), 4);
}

TEST_F(ClosedSurfaceSplit, ALargeSurfaceStaysWhole) {
  // 31 patches around, 124 rows of 4 points: more than 3,000 words.
  const int rows = 124;
  const Off s = add_surface(group, BEZ_CTRL3, rows, 4, [&](int r, int c, float p[3]) {
    const double a = 2 * kPi * (r - 1) / (rows - 1);
    p[0] = static_cast<float>(std::cos(a));
    p[1] = static_cast<float>(std::sin(a));
    p[2] = static_cast<float>(c);
  });
  ASSERT_GT(rec_totlen(at(s)), 3000);
  const std::vector<Words> before = rows_of(at(s));
  ASSERT_EQ(split_closed_surface(s), 1);
  const Off second = next_sibling(s);
  const std::vector<Words> a = rows_of(at(s)), b = rows_of(at(second));
  ASSERT_EQ(a.size() + b.size(), 128u);  // one patch split: four rows more
  // The cut at 14.5 patches: rows before patch 14 and after it unchanged.
  for (std::size_t r = 0; r < 56; ++r) EXPECT_EQ(a[r], before[r]);
  for (std::size_t r = 0; r < 64; ++r) EXPECT_EQ(b[b.size() - 1 - r], before[before.size() - 1 - r]);
}

}  // namespace

}  // namespace model_ops_closed_surface_split_test

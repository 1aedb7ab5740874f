// Grid surfaces into the kernel's patch nets and blend nets back into grid
// surfaces.
#include "surfaces/kernel_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/grid.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"
#include "surfaces/kernel/kernel_surface.h"
#include "surfaces/kernel/result_curves.h"
#include "surfaces/tests/grid_fixture.h"

namespace surfaces_kernel_bridge_test {

namespace {

class KernelBridge : public FileTest {
 protected:
  KernelBridge() : FileTest("kernel_bridge_test", {65, 66}) {}
  void SetUp() override {
    FileTest::SetUp();
    model_buffer = init_model_arena(1 << 12);
  }
  void TearDown() override {
    free_patch_net_points(&net);
    FileTest::TearDown();
  }
  PatchNet net;
};

const double* net_point(const PatchNet& n, int row, int col) {
  return n.net + 3 * (static_cast<std::size_t>(row) * static_cast<std::size_t>(3 * n.n + 1) +
                      static_cast<std::size_t>(col));
}

TEST_F(KernelBridge, TwoByThreePatchesGiveANetOfSevenRowsOfTenPoints) {
  // 8 rows of 12 points: point (r, c) at (c, r, r * c / 100), 1-based.
  const Words g = grid_surface(BEZ_CTRL3, 8, 12, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c), p[1] = static_cast<float>(r), p[2] = static_cast<float>(r * c) / 100;
  });
  ASSERT_EQ(model_surface_to_kernel(g.data(), &net), 1);
  EXPECT_EQ(net.n, 3);
  EXPECT_EQ(net.m, 2);
  EXPECT_EQ(net.closed, 0);
  // Net index k takes grid index 4(k / 3) + k % 3, the last one the grid's last.
  auto grid_index = [](int k, int last) { return k == last ? 4 * (last / 3) : 4 * (k / 3) + k % 3 + 1; };
  for (int nr = 0; nr < 7; ++nr)
    for (int nc = 0; nc < 10; ++nc) {
      const int r = grid_index(nr, 6), c = grid_index(nc, 9);
      const double* q = net_point(net, nr, nc);
      EXPECT_EQ(q[0], c) << nr << " " << nc;
      EXPECT_EQ(q[1], r) << nr << " " << nc;
      EXPECT_EQ(q[2], static_cast<double>(static_cast<float>(r * c) / 100));
    }
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(KernelBridge, APoleColumnIsNudgedTowardsEachRowsNearestDistinctPoint) {
  // One patch whose first (or last) column collapses to the origin; in row 2
  // the point beside the pole lies there too, so its target is one further
  // in. Away from the pole the points lie at (distance from it in columns, r).
  for (const bool last : {false, true}) {
    const int pole_col = last ? 4 : 1, step = last ? -1 : 1;
    const Words g = grid_surface(BEZ_CTRL3, 4, 4, [&](int r, int c, float p[3]) {
      const bool pole = c == pole_col || (r == 2 && c == pole_col + step);
      p[0] = pole ? 0.0f : static_cast<float>(step * (c - pole_col));
      p[1] = pole ? 0.0f : static_cast<float>(r);
      p[2] = 0;
    });
    ASSERT_EQ(model_surface_to_kernel(g.data(), &net), 1);
    const int col = pole_col - 1;
    for (int r = 0; r < 4; ++r) {
      const double* p = net_point(net, r, col);
      const double tx = r == 1 ? 2 : 1, ty = r + 1;
      const double len = std::hypot(tx, ty);
      EXPECT_NEAR(std::hypot(p[0], p[1]), 1e-6, 1e-15) << last << r;
      EXPECT_NEAR(p[0], 1e-6 * tx / len, 1e-15) << last;
      EXPECT_NEAR(p[1], 1e-6 * ty / len, 1e-15) << last;
    }
    // Row 2's point beside the pole stays there; the other end column is
    // left alone.
    EXPECT_EQ(net_point(net, 1, col + step)[0], 0) << last;
    EXPECT_EQ(net_point(net, 0, 3 - col)[0], 3) << last;
    free_patch_net_points(&net);
  }
}

TEST_F(KernelBridge, CollapsedRowsAreNudgedAlongTheColumns) {
  // First and last rows each collapse to one point; a point of the first
  // row whose next row point is still at the collapse looks further on.
  const Words g = grid_surface(BEZ_CTRL3, 4, 4, [](int r, int c, float p[3]) {
    p[0] = static_cast<float>(c), p[1] = 0, p[2] = static_cast<float>(r);
    if (r == 1 || (r == 2 && c == 1)) p[0] = 0, p[2] = 0;
    if (r == 4) p[0] = 0, p[2] = 9;
  });
  ASSERT_EQ(model_surface_to_kernel(g.data(), &net), 1);
  const double* a = net_point(net, 0, 0);  // towards (1, 0, 3): row 2 is still the pole
  EXPECT_NEAR(a[0], 1e-6 / std::sqrt(10.0), 1e-15);
  EXPECT_NEAR(a[2], 3e-6 / std::sqrt(10.0), 1e-15);
  const double* b = net_point(net, 0, 2);  // towards (3, 0, 2)
  EXPECT_NEAR(b[0], 3e-6 / std::sqrt(13.0), 1e-15);
  const double* c = net_point(net, 3, 1);  // towards (2, 0, 3)
  EXPECT_NEAR(c[0], 2e-6 / std::sqrt(40.0), 1e-15);
  EXPECT_NEAR(c[2], 9 - 6e-6 / std::sqrt(40.0), 1e-12);
}

TEST_F(KernelBridge, ClosedCodes) {
  // A tube: every row is a closed circle-like loop; the rows advance in z.
  auto tube = [](int r, int c, float p[3]) {
    const double a = 2 * M_PI * (c - 1) / 7.0;
    p[0] = static_cast<float>(std::cos(a)), p[1] = static_cast<float>(std::sin(a)), p[2] = static_cast<float>(r);
  };
  struct Case {
    const char* name;
    PointFn fn;
    int code;
  };
  const std::vector<Case> cases = {
      {"tube", tube, 1},
      {"rows closed", [&](int r, int c, float p[3]) { tube(c, r, p); }, 2},
      {"both", [&](int r, int c, float p[3]) {
         tube(r, c, p);
         p[2] = static_cast<float>(std::sin(2 * M_PI * (r - 1) / 7.0));
       }, 0},
      {"open", [](int r, int c, float p[3]) { p[0] = static_cast<float>(c), p[1] = static_cast<float>(r), p[2] = 0; }, 0},
  };
  for (const Case& k : cases) {
    const Words g = grid_surface(BEZ_CTRL3, 8, 8, k.fn);
    ASSERT_EQ(model_surface_to_kernel(g.data(), &net), 1) << k.name;
    EXPECT_EQ(net.closed, k.code) << k.name;
    free_patch_net_points(&net);
  }
}

TEST_F(KernelBridge, ARecordThatIsNoGridSurfaceIsRefusedWithMessage65) {
  const Words line = point_list(POLYL3, INTER, 12, {0, 0, 0, 1, 1, 1});
  EXPECT_EQ(model_surface_to_kernel(line.data(), &net), 0);
  // Fewer than 4 rows make no patch.
  const Words thin = grid_surface(BEZ_CTRL3, 3, 4, [](int, int c, float p[3]) { p[0] = static_cast<float>(c), p[1] = p[2] = 0; });
  EXPECT_EQ(model_surface_to_kernel(thin.data(), &net), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"M65", "M65"}));
  EXPECT_EQ(net.net, nullptr);
}

TEST_F(KernelBridge, AGridOfTwoDimensionalRowsIsRefusedWithMessage65) {
  // Four rows of four 2D points: two words a point, no z to read.
  std::vector<Words> rows;
  for (int r = 0; r < 4; ++r) {
    std::vector<float> xs;
    for (int c = 0; c < 4; ++c) xs.insert(xs.end(), {static_cast<float>(c), static_cast<float>(r)});
    rows.push_back(point_list(POLYL2, CONTROL, 12, xs));
  }
  const Words flat = node_list(SURFACE, 99, rows);
  ASSERT_EQ(grid_shape(flat.data()).dim, 2);
  EXPECT_EQ(model_surface_to_kernel(flat.data(), &net), 0);
  EXPECT_EQ(g_boxes, (std::vector<std::string>{"M65"}));
  EXPECT_EQ(net.net, nullptr);
}

// A net of n x m patches, point (row i, column j) at (j, i, f).
std::vector<double> plain_net(int n, int m, PatchNet* out, double (*f)(int, int)) {
  std::vector<double> pts;
  for (int i = 0; i <= 3 * m; ++i)
    for (int j = 0; j <= 3 * n; ++j) pts.insert(pts.end(), {static_cast<double>(j), static_cast<double>(i), f(i, j)});
  out->n = n, out->m = m;
  return pts;
}

float grid_coord(const int32_t* s, int row, int point, int k) {
  const int32_t* r = grid_row(s, row);
  return word_float(r[rec_headlen(r) + 3 * (point - 1) + k]);
}

TEST_F(KernelBridge, ANetWithoutAGapBecomesAGridPointForPoint) {
  PatchNet n;
  std::vector<double> pts = plain_net(2, 1, &n, [](int i, int j) { return 0.1 * i * j; });
  n.net = pts.data();
  int32_t* s = nullptr;
  testing::internal::CaptureStderr();
  ASSERT_EQ(fix_blend_gap(&n, &s), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rec_subtype(s), BLEND);
  EXPECT_EQ(word_float(s[16]), 1.0f);
  EXPECT_EQ(word_float(s[17]), 1.0f);
  ASSERT_EQ(grid_row_count(s), 4);
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(rec_listtype(grid_row(s, r)), BEZ_CTRL3);
    ASSERT_EQ(rec_datalen(grid_row(s, r)), 24);
    for (int c = 1; c <= 8; ++c) {
      const int j = 3 * ((c - 1) / 4) + (c - 1) % 4;
      EXPECT_EQ(grid_coord(s, r, c, 0), static_cast<float>(j));
      EXPECT_EQ(grid_coord(s, r, c, 1), static_cast<float>(r - 1));
      EXPECT_EQ(grid_coord(s, r, c, 2), static_cast<float>(0.1 * (r - 1) * j));
    }
  }
  free_words(s);
}

TEST_F(KernelBridge, ACollapsedFirstPatchIsCutOut) {
  PatchNet n;
  std::vector<double> pts = plain_net(2, 1, &n, [](int, int) { return 0.0; });
  for (int i : {0, 3})
    for (int j = 0; j <= 3; ++j) pts[3 * static_cast<std::size_t>(7 * i + j)] = 0;  // rows 1 and 4: points 1-4 at x = 0
  n.net = pts.data();
  int32_t* s = nullptr;
  testing::internal::CaptureStderr();
  ASSERT_EQ(fix_blend_gap(&n, &s), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "note: blend gap - fixed\n");
  for (int r = 1; r <= 4; ++r) {
    ASSERT_EQ(rec_datalen(grid_row(s, r)), 12) << r;
    EXPECT_EQ(grid_coord(s, r, 1, 1), static_cast<float>(r - 1));
    // Points 2 to 4 are the second patch's points 2 to 4 (net points 4 to 6).
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(grid_coord(s, r, c, 0), static_cast<float>(c + 2));
  }
  EXPECT_EQ(rec_datalen(s), 4 * (rec_headlen(grid_row(s, 1)) + 12));
  free_words(s);
}

TEST_F(KernelBridge, WeightsPullTheInnerRowsOutwards) {
  PatchNet n;
  std::vector<double> pts = plain_net(2, 1, &n, [](int i, int j) { return i * i + 0.5 * j; });
  n.net = pts.data();
  const std::vector<double> before = pts;
  weight_blend_rows(1, 1, &n);
  EXPECT_EQ(pts, before);
  weight_blend_rows(0, 0, &n);
  const std::size_t row = 3 * 7;
  for (std::size_t i = 0; i < row; ++i) {
    EXPECT_EQ(pts[row + i], before[i]);
    EXPECT_EQ(pts[2 * row + i], before[3 * row + i]);
  }
  pts = before;
  weight_blend_rows(0.25, 0.5, &n);
  EXPECT_DOUBLE_EQ(pts[row + 2], 0.25 * 1 + 0.75 * 0);
  EXPECT_DOUBLE_EQ(pts[2 * row + 2], 0.5 * 4 + 0.5 * 9);
}

}  // namespace

}  // namespace surfaces_kernel_bridge_test

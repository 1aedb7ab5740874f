// Up- and down-facing test: flat patches either way up, a vertical
// cylinder, mixed corner normals and a trim that excludes every corner.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/grid.h"
#include "core/record_types.h"
#include "core/records.h"
#include "surfaces/kernel/up_down_facing.h"

namespace surfaces_kernel_up_down_facing_test {

namespace {

// A Bezier grid of rows x points with point (r, c) (1-based) from fn.
struct Grid {
  std::vector<int32_t> b;
  const int32_t* s;
  Grid(int rows, int points, const std::function<void(int r, int c, float* p)>& fn)
      : b(99 + static_cast<std::size_t>(rows) * (12 + 3 * points) + 64, 0) {
    init_record(b.data(), NODE, SURFACE);
    int32_t* w = b.data() + 99;
    for (int r = 1; r <= rows; ++r) {
      init_record(w, BEZ_CTRL3, CONTROL);
      w[W_DATALEN] = 3 * points;
      for (int c = 1; c <= points; ++c) {
        float p[3];
        fn(r, c, p);
        for (int k = 0; k < 3; ++k) w[12 + 3 * (c - 1) + k] = float_word(p[k]);
      }
      b[W_DATALEN] += rec_totlen(w);
      w += rec_totlen(w);
    }
    s = b.data();
  }
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
};

void flat(int r, int c, float* p) {
  p[0] = (c - 1) / 3.0f;
  p[1] = (r - 1) / 3.0f;
  p[2] = 0;
}

// One patch whose rows all follow the profile (x_c, z_c) along the row: the
// corner normals of the first column have z = left, of the last z = right.
Grid profile(double left, double right) {
  const float x[4] = {0, static_cast<float>(left), 1, static_cast<float>(1 + right)};
  const float z[4] = {0, static_cast<float>(std::sqrt(1 - left * left)), 0,
                      static_cast<float>(std::sqrt(1 - right * right))};
  return Grid(4, 4, [&](int r, int c, float* p) {
    p[0] = x[c - 1];
    p[1] = static_cast<float>(r - 1);
    p[2] = z[c - 1];
  });
}

std::vector<int32_t> trim_square(float lo, float hi) {
  std::vector<int32_t> group(99, 0);
  init_record(group.data(), NODE, INTERSET2);
  const float xy[8] = {lo, lo, hi, lo, hi, hi, lo, hi};
  std::vector<int32_t> loop(12 + 8, 0);
  init_record(loop.data(), POLYG2, PDATA);
  for (int i = 0; i < 8; ++i) loop[12 + i] = float_word(xy[i]);
  loop[W_DATALEN] = 8;
  group.insert(group.end(), loop.begin(), loop.begin() + rec_totlen(loop.data()));
  group[W_DATALEN] += rec_totlen(loop.data());
  return group;
}

TEST(UpDownFacing, FlatPatchUpAndReversedDown) {
  Grid g(4, 4, flat);
  EXPECT_EQ(classify_up_down_facing(g.s, nullptr, 0), 1);
  Grid r(4, 4, [](int row, int c, float* p) { flat(5 - row, c, p); });
  EXPECT_EQ(classify_up_down_facing(r.s, nullptr, 0), -1);
  // Two by two patches: every corner, the far ones included.
  Grid big(8, 8, [](int row, int c, float* p) {
    p[0] = (c - 1) / 3.0f;
    p[1] = (row - 1) / 3.0f;
    p[2] = 0.01f * p[0];
  });
  EXPECT_EQ(classify_up_down_facing(big.s, nullptr, 0), 1);
}

TEST(UpDownFacing, VerticalCylinderIsVertical) {
  Grid g(4, 8, [](int r, int c, float* p) {
    const double a = (c - 1) * M_PI / 7;
    p[0] = static_cast<float>(std::cos(a));
    p[1] = static_cast<float>(std::sin(a));
    p[2] = static_cast<float>(r - 1);
  });
  EXPECT_EQ(classify_up_down_facing(g.s, nullptr, 0), 0);
}

TEST(UpDownFacing, MixedCornerNormals) {
  struct Case {
    double left, right;
    int expected;
    bool message;
  };
  for (const Case& c : {Case{-0.3, 0.3, 999, true}, Case{-0.005, 0.9, 1, false}, Case{-0.9, 0.005, -1, false}}) {
    SCOPED_TRACE(c.left);
    Grid g = profile(c.left, c.right);
    testing::internal::CaptureStderr();
    EXPECT_EQ(classify_up_down_facing(g.s, nullptr, 0), c.expected);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.message)
      EXPECT_EQ(err, "problem defining up/downfacing side:\n  normals minz = -0.300, maxz = 0.300\n");
    else
      EXPECT_EQ(err, "");
  }
}

TEST(UpDownFacing, TrimsExcludingEveryCornerSampleTheLastLoop) {
  const std::vector<int32_t> trim = trim_square(0.4f, 0.6f);
  Grid g(4, 4, flat);
  EXPECT_EQ(classify_up_down_facing(g.s, trim.data(), 0), 1);
  Grid r(4, 4, [](int row, int c, float* p) { flat(5 - row, c, p); });
  EXPECT_EQ(classify_up_down_facing(r.s, trim.data(), 0), -1);
  // No usable corner and no loop: vertical.
  std::vector<int32_t> empty(99, 0);
  init_record(empty.data(), NODE, INTERSET2);
  EXPECT_EQ(classify_up_down_facing(g.s, empty.data(), 0), 0);
}

}  // namespace

}  // namespace surfaces_kernel_up_down_facing_test

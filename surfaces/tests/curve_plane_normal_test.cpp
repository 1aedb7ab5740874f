// The plane normal of curves and curve lists.
#include "surfaces/curve_plane_normal.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tests/record_fixture.h"

namespace surfaces_curve_plane_normal_test {

namespace {

Words square(float z, bool reversed) {
  std::vector<float> xs = {0, 0, z, 2, 0, z, 2, 2, z, 0, 2, z};
  if (reversed) xs = {0, 0, z, 0, 2, z, 2, 2, z, 2, 0, z};
  return point_list(POLYG3, PDATA, 12, xs);
}

}  // namespace

TEST(CurvePlaneNormal, Cases) {
  const struct {
    const char* what;
    Words rec;
    int result;
    float n[3];
  } cases[] = {
      {"loops drawn both ways",
       node_list(CURVESET3D, 99, {square(5, false), square(5, true)}),
       1,
       {0, 0, 1}},
      {"one loop clockwise", square(5, true), 1, {0, 0, -1}},
      {"collinear points",
       point_list(POLYL3, PDATA, 12, {0, 0, 0, 1, 0, 0, 2, 0, 0}),
       0,
       {0, 0, 1}},
      {"a 2D curve", point_list(POLYL2, PDATA, 12, {0, 0, 1, 0, 1, 1}), 0, {0, 0, 0}},
      {"first half on the first point",
       point_list(POLYL3, PDATA, 12,
                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 3, 3, 0, 3, 3, 0, 0, 3}),
       1,
       {1, 0, 0}},
      {"a list with nothing in a plane", node_list(CURVESET3D, 99, {}), 0, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    float n[3];
    EXPECT_EQ(curve_plane_normal(c.rec.data(), n), c.result) << c.what;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.n[k], 1e-6) << c.what;
  }
}

}  // namespace surfaces_curve_plane_normal_test

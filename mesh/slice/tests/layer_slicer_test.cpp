#include "mesh/slice/layer_slicer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mesh_slice_layer_slicer_test {

namespace {

TEST(LayerPlanTest, LayersWhoseMiddleLiesInTheModel) {
  struct Case {
    double zmin, zmax, c;
    bool lowest;
    int64_t count;
    double first_top;
  };
  const Case cases[] = {
      {0.0, 100.0, 0.125, true, 800, 0.125},
      {0.3, 4.3, 1.0, false, 4, 1.0},
      {0.3, 4.3, 1.0, true, 4, 1.3},
      {-2.0, 1.0, 1.0, false, 3, -1.0},
      {0.0, 0.4, 1.0, true, 0, 0.0},   // thinner than half a layer
      {0.0, 1.0, 0.0, true, 0, 0.0},   // no thickness
      {0.0, 1.0, -1.0, true, 0, 0.0},
      {1.0, 0.0, 0.5, true, 0, 0.0},   // empty box
  };
  for (const Case& c : cases) {
    LayerSliceOptions opt;
    opt.thickness = c.c;
    opt.from_lowest = c.lowest;
    const LayerPlan p = plan_layers(c.zmin, c.zmax, opt);
    EXPECT_EQ(p.count, c.count) << c.zmin << " " << c.zmax << " " << c.c;
    if (p.count > 0) {
      EXPECT_NEAR(p.top(0), c.first_top, 1e-12);
      EXPECT_NEAR(p.plane(0), c.first_top - c.c / 2, 1e-12);
      EXPECT_LT(p.plane(p.count - 1), c.zmax);
      EXPECT_GE(p.plane(0), c.zmin);
    }
  }
}

// A unit square with the outward normals of a solid (outer) or of a hole
// around it (normals pointing inwards), walked either way.
TEST(OrientContourTest, NormalsDecideDirectionAndTurn) {
  const std::vector<float> ccw = {0, 0, 1, 0, 1, 1, 0, 1};
  const std::vector<float> cw = {0, 0, 0, 1, 1, 1, 1, 0};
  auto normals_of = [](const std::vector<float>& xy, bool outward) {
    // Normal of the segment from each point: its right for a ccw ring.
    std::vector<float> n;
    const std::size_t k = xy.size() / 2;
    double area = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const std::size_t j = (i + 1) % k;
      area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    for (std::size_t i = 0; i < k; ++i) {
      const std::size_t j = (i + 1) % k;
      float dx = xy[2 * j] - xy[2 * i], dy = xy[2 * j + 1] - xy[2 * i + 1];
      float s = (area > 0) == outward ? 1.0f : -1.0f;
      n.insert(n.end(), {s * dy, -s * dx, 0.0f});
    }
    return n;
  };
  struct Case {
    const std::vector<float>* ring;
    bool outward;
    int32_t dir;
    double area_sign;
  };
  const Case cases[] = {{&ccw, true, 1, 1}, {&cw, true, 1, 1}, {&ccw, false, 0, -1}, {&cw, false, 0, -1}};
  for (const Case& c : cases) {
    std::vector<float> xy = *c.ring;
    const std::vector<float> n = normals_of(xy, c.outward);
    EXPECT_EQ(orient_contour(xy, n), c.dir);
    double area = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::size_t j = (i + 1) % 4;
      area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    EXPECT_GT(area * c.area_sign, 0.0);
  }
}

TEST(ThinContourTest, KeepsCornersDropsPointsOnLines) {
  // A square with points along each side and a small bump.
  std::vector<float> ring;
  for (int i = 0; i < 10; ++i) ring.insert(ring.end(), {float(i), 0});
  for (int i = 0; i < 10; ++i) ring.insert(ring.end(), {10, float(i)});
  for (int i = 0; i < 10; ++i) ring.insert(ring.end(), {float(10 - i), i == 5 ? 10.05f : 10.0f});
  for (int i = 0; i < 10; ++i) ring.insert(ring.end(), {0, float(10 - i)});
  std::vector<float> coarse = ring;
  thin_contour(coarse, true, 0.1);
  EXPECT_EQ(coarse.size(), 8u);  // the four corners
  std::vector<float> fine = ring;
  thin_contour(fine, true, 0.01);
  EXPECT_EQ(fine.size(), 14u);  // and the bump with its two neighbours
  std::vector<float> open = {0, 0, 1, 0.001f, 2, 0, 3, 1};
  thin_contour(open, false, 0.01);
  EXPECT_EQ(open, (std::vector<float>{0, 0, 2, 0, 3, 1}));
  std::vector<float> tiny = {0, 0, 1, 0, 1, 1};
  thin_contour(tiny, true, 5.0);
  EXPECT_EQ(tiny.size(), 6u);
}

}  // namespace

}  // namespace mesh_slice_layer_slicer_test

// Web support walls under down-facing facets.
#include "mesh/support_web.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cmath>
#include <vector>

namespace mesh_support_web_test {

namespace {

// Volume of closed boxes given as facets (9 floats each).
double volume(const std::vector<float>& f) {
  double v = 0.0;
  for (std::size_t i = 0; i + 9 <= f.size(); i += 9) {
    const float* a = &f[i];
    const float* b = a + 3;
    const float* c = a + 6;
    v += (a[0] * (double(b[1]) * c[2] - double(b[2]) * c[1]) -
          a[1] * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
          a[2] * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
         6.0;
  }
  return v;
}

// The square [0, 10]^2 at height z as two facets, facing down (or up).
std::vector<float> square(float z, bool down, float tilt_dz = 0.0f) {
  std::vector<float> f = {0, 0, z, 0, 10, z, 10, 10, z + tilt_dz,
                          0, 0, z, 10, 10, z + tilt_dz, 10, 0, z + tilt_dz};
  if (!down)
    for (std::size_t i = 0; i < f.size(); i += 9)
      for (int k = 0; k < 3; ++k) std::swap(f[i + 3 + k], f[i + 6 + k]);
  return f;
}

WebSupportParams params(double min_angle, double bottom) {
  WebSupportParams p;
  p.x_spacing = 5.0;
  p.y_spacing = 5.0;
  p.thickness = 1.0;
  p.min_angle = min_angle;
  p.bottom = bottom;
  return p;
}

struct Case {
  const char* name;
  std::vector<float> facets;
  WebSupportParams p;
  double volume;
};

TEST(WebSupport, WallsStandUnderSupportedFacetsDownToTheBottom) {
  // Planes 0 and 5 across each axis meet the square: four walls 10 long,
  // 1 thick; a facet edge in plane 0 gives one wall, not two.
  const Case cases[] = {
      {"flat down", square(10, true), params(30, 0), 4 * 10 * 10 * 1.0},
      {"raised bottom", square(10, true), params(30, 4), 4 * 10 * 6 * 1.0},
      {"facing up", square(10, false), params(30, 0), 0.0},
      {"below the bottom", square(10, true), params(30, 12), 0.0},
      // Tilted by atan(2/10) = 11.3 degrees: supported from 12 degrees.
      {"tilt beyond the angle", square(10, true, 2), params(10, 0), 0.0},
  };
  for (const Case& c : cases) {
    std::vector<float> out;
    web_support_walls(c.facets.data(), c.facets.size() / 9, c.p, &out);
    EXPECT_NEAR(volume(out), c.volume, 1e-3) << c.name;
    EXPECT_EQ(out.size() % (12 * 9), 0u) << c.name;
    for (std::size_t i = 2; i < out.size(); i += 3) {
      EXPECT_GE(out[i], c.p.bottom - 1e-5) << c.name;
      EXPECT_LE(out[i], 10.0 + 1e-5) << c.name;
    }
  }
  // Within the angle the tilted square is held: the walls follow its slope.
  std::vector<float> tilted = square(10, true, 2), out;
  web_support_walls(tilted.data(), 2, params(12, 0), &out);
  EXPECT_GT(volume(out), 4 * 10 * 10 * 1.0);
  EXPECT_LT(volume(out), 4 * 10 * 12 * 1.0);
}

TEST(WebSupport, BadValuesAreNamedAndMakeNothing) {
  WebSupportParams p = params(30, 0);
  EXPECT_EQ(web_support_check(p), "");
  p.x_spacing = 0;
  EXPECT_NE(web_support_check(p).find("web_x_spacing"), std::string::npos);
  p = params(30, 0);
  p.thickness = -1;
  EXPECT_NE(web_support_check(p).find("web_thickness"), std::string::npos);
  std::vector<float> sq = square(10, true), out;
  web_support_walls(sq.data(), 2, p, &out);
  EXPECT_TRUE(out.empty());
}

TEST(WebSupport, SameWallsForAnyThreadCount) {
  // A wavy roof of many facets.
  std::vector<float> roof;
  for (int i = 0; i < 120; ++i)
    for (int j = 0; j < 120; ++j) {
      const float x = i * 0.5f, y = j * 0.5f;
      auto z = [](float a, float b) { return 20.0f + std::sin(a * 0.3f) + std::cos(b * 0.2f); };
      const float q[4][3] = {{x, y, z(x, y)},
                             {x, y + 0.5f, z(x, y + 0.5f)},
                             {x + 0.5f, y + 0.5f, z(x + 0.5f, y + 0.5f)},
                             {x + 0.5f, y, z(x + 0.5f, y)}};
      for (int t : {0, 1, 2, 0, 2, 3})
        roof.insert(roof.end(), q[t], q[t] + 3);
    }
  WebSupportParams p = params(60, 0);
  p.x_spacing = 1.5;
  p.y_spacing = 2.5;
  std::vector<float> one, many;
  {
    tbb::global_control c(tbb::global_control::max_allowed_parallelism, 1);
    web_support_walls(roof.data(), roof.size() / 9, p, &one);
  }
  web_support_walls(roof.data(), roof.size() / 9, p, &many);
  EXPECT_FALSE(one.empty());
  EXPECT_EQ(one, many);
}

}  // namespace

}  // namespace mesh_support_web_test

#include "surfaces/polygon_measure.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/records.h"

namespace surfaces_polygon_measure_test {

using Point = std::array<float, 3>;

std::vector<int32_t> face(std::vector<Point> pts) {
  const int32_t h = get_header_length_for_subtype(FACE);
  std::vector<int32_t> r(static_cast<size_t>(h), 0);
  r[W_LISTTYPE] = POLYG3;
  r[W_SUBTYPE] = FACE;
  r[W_HEADLEN] = h;
  for (const Point& p : pts)
    for (float v : p) r.push_back(float_word(v));
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - h;
  return r;
}

std::vector<int32_t> polyhd(const std::vector<std::vector<int32_t>>& faces) {
  const int32_t h = get_header_length_for_subtype(POLYHD);
  std::vector<int32_t> r(static_cast<size_t>(h), 0);
  r[W_LISTTYPE] = NODE;
  r[W_SUBTYPE] = POLYHD;
  r[W_HEADLEN] = h;
  for (const auto& f : faces) r.insert(r.end(), f.begin(), f.end());
  r[W_DATALEN] = static_cast<int32_t>(r.size()) - h;
  return r;
}

std::vector<std::vector<int32_t>> cube_faces() {
  const Point c[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  static constexpr int kTri[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                      {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                      {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::vector<std::vector<int32_t>> out;
  for (const auto& t : kTri) out.push_back(face({c[t[0]], c[t[1]], c[t[2]]}));
  return out;
}

TEST(PolygonVolume, TermsOfSingleFaces) {
  struct Case {
    std::vector<Point> pts;
    float term;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0.0f},
      {{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, 1.0f},
      {{{0, 0, 2}, {0, 1, 2}, {1, 0, 2}}, -1.0f},                 // clockwise from +Z
      {{{0, 0, 3}, {2, 0, 3}, {2, 2, 3}, {0, 2, 3}}, 12.0f},      // quadrilateral
      {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0.5f, 1}}, 0.0f},  // five points
  };
  for (const Case& c : cases) {
    const std::vector<int32_t> f = face(c.pts);
    float v = -99;
    polygon_volume_term(f.data(), &v);
    EXPECT_FLOAT_EQ(v, c.term) << c.pts.size() << " points";
  }
}

TEST(PolygonVolume, ClosedCubeSumsToItsVolumeAndKeepsTheSign) {
  auto faces = cube_faces();
  const std::vector<int32_t> out = polyhd(faces);
  float v = 0;
  sum_polygon_volumes(out.data(), &v);
  EXPECT_NEAR(v, 1.0f, 1e-6);
  // Every face turned: the sum turns negative.
  for (auto& f : faces) {
    const int32_t h = f[W_HEADLEN];
    for (int k = 0; k < 3; ++k) std::swap(f[static_cast<size_t>(h + 3 + k)], f[static_cast<size_t>(h + 6 + k)]);
  }
  const std::vector<int32_t> in = polyhd(faces);
  sum_polygon_volumes(in.data(), &v);
  EXPECT_NEAR(v, -1.0f, 1e-6);
}

}  // namespace surfaces_polygon_measure_test

// Triangles of closed polygons and the area of polygon sets.
#include "model/polygon_triangles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/entity.h"
#include "core/record_types.h"
#include "core/records.h"

namespace model_polygon_triangles_test {

namespace {

std::vector<int32_t> points(int32_t listtype, const std::vector<float>& xyz) {
  std::vector<int32_t> r(static_cast<std::size_t>(get_header_length_for_subtype(PDATA)), 0);
  init_record(r.data(), listtype, PDATA);
  for (float v : xyz) r.push_back(float_word(v));
  r[W_DATALEN] = static_cast<int32_t>(xyz.size());
  return r;
}

int children(const std::vector<int32_t>& list) {
  int n = 0;
  rec_for_each_child(list.data(), [&](const int32_t*) { return ++n > 0; });
  return n;
}

TEST(PolygonTriangles, AnLShapeBecomesFourTrianglesOfItsArea) {
  // An L of area 3 in a tilted plane, its first point repeated at the end.
  std::vector<float> xyz = {0, 0, 0, 2, 0, 0, 2, 1, 1, 1, 1, 1, 1, 2, 2, 0, 2, 2, 0, 0, 0};
  const std::vector<int32_t> poly = points(POLYG3, xyz);
  const std::vector<int32_t> faces = triangulate_polygon(poly.data());
  ASSERT_FALSE(faces.empty());
  EXPECT_EQ(rec_listtype(faces.data()), NODE);
  EXPECT_EQ(rec_subtype(faces.data()), POLYHD);
  EXPECT_EQ(children(faces), 4);
  double area = 0, outline = 0;
  ASSERT_EQ(sum_polygon_areas(faces.data(), &area), 1);
  // The polygon's own area, through a set holding it.
  std::vector<int32_t> set(static_cast<std::size_t>(get_header_length_for_subtype(INTERSET3)), 0);
  init_record(set.data(), NODE, INTERSET3);
  set.insert(set.end(), poly.begin(), poly.end());
  set[W_DATALEN] = static_cast<int32_t>(poly.size());
  ASSERT_EQ(sum_polygon_areas(set.data(), &outline), 1);
  EXPECT_NEAR(outline, 3 * std::sqrt(2.0), 1e-5);
  EXPECT_NEAR(area, outline, 1e-5);
}

TEST(PolygonTriangles, NothingToTriangulate) {
  const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  EXPECT_TRUE(triangulate_polygon(points(POLYL3, tri).data()).empty());
  EXPECT_TRUE(triangulate_polygon(points(POLYG3, {0, 0, 0, 1, 0, 0}).data()).empty());
  EXPECT_TRUE(triangulate_polygon(nullptr).empty());
  EXPECT_EQ(children(triangulate_polygon(points(POLYG3, tri).data())), 1);
  double area = -1;
  EXPECT_EQ(sum_polygon_areas(nullptr, &area), 0);
}

}  // namespace

}  // namespace model_polygon_triangles_test

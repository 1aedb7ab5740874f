#include "curves/row_faces.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/record_fixture.h"

namespace curves_row_faces_test {

namespace {

Words row3(const std::vector<float>& xyz) { return point_list(POLYL3, PDATA, 12, xyz); }

// Rows of 3 points at heights 0, 1, 2, ...
Words flat_rows(int count) {
  std::vector<Words> rows;
  for (int k = 0; k < count; ++k) rows.push_back(row3({0, 0, float(k), 1, 0, float(k), 2, 0, float(k)}));
  return node_list(POLYHD, 12, rows);
}

std::vector<int32_t*> faces_of(std::vector<int32_t>& out) { return child_records(out.data()); }

TEST(RowFaces, TwoFacesPerIntervalBetweenNeighbouringRows) {
  const struct {
    int rows, faces;
  } cases[] = {{1, 0}, {2, 4}, {3, 8}, {5, 16}};
  for (const auto& c : cases) {
    const Words rows = flat_rows(c.rows);
    std::vector<int32_t> out;
    EXPECT_EQ(row_group_to_faces(rows.data(), out, 0), 1);
    EXPECT_EQ(rec_listtype(out.data()), NODE);
    EXPECT_EQ(rec_subtype(out.data()), POLYHD);
    EXPECT_EQ(static_cast<std::size_t>(rec_totlen(out.data())), out.size());
    const auto f = faces_of(out);
    ASSERT_EQ(static_cast<int>(f.size()), c.faces) << c.rows << " rows";
    for (const int32_t* face : f) {
      EXPECT_EQ(rec_listtype(face), POLYG3);
      EXPECT_EQ(rec_subtype(face), FACE);
      EXPECT_EQ(rec_datalen(face), 9);
    }
  }
}

TEST(RowFaces, FacesFollowTheQuadWinding) {
  const Words a = row3({0, 0, 0, 1, 0, 0});
  const Words b = row3({0, 1, 0, 1, 1, 0});
  const Words rows = node_list(POLYHD, 12, {a, b});
  std::vector<int32_t> out;
  row_group_to_faces(rows.data(), out, 0);
  const auto f = faces_of(out);
  ASSERT_EQ(f.size(), 2u);
  // (A1, B1, B2) and (B2, A2, A1): both turn the same way (normal along -z).
  const float want[2][9] = {{0, 0, 0, 0, 1, 0, 1, 1, 0}, {1, 1, 0, 1, 0, 0, 0, 0, 0}};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 9; ++i) EXPECT_EQ(word_float(f[k][rec_headlen(f[k]) + i]), want[k][i]);
}

TEST(RowFaces, CapsAreDueOnlyForClosedEndRowsOfAnOpenTube) {
  const Words open = flat_rows(2);
  const Words sq0 = row3({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0});
  const Words sq1 = row3({0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1});
  const Words tube = node_list(POLYHD, 12, {sq0, sq1});
  const Words closed_tube = node_list(POLYHD, 12, {sq0, sq1, sq0});
  const struct {
    const char* what;
    const Words& rows;
    int result;
    std::size_t faces;
  } cases[] = {
      {"open rows", open, 1, 4},
      {"closed tube", closed_tube, 1, 12},
      // Caps need the polygon triangulation, which answers 0 for now.
      {"closed rows", tube, 0, 6},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> out;
    EXPECT_EQ(row_group_to_faces(c.rows.data(), out, 1), c.result) << c.what;
    EXPECT_EQ(faces_of(out).size(), c.faces) << c.what;
  }
}

TEST(RowFaces, ChainComparisons) {
  const Words two_close = row3({0, 0, 0, 0.0005f, 0, 0});
  const Words two_apart = row3({0, 0, 0, 0.002f, 0, 0});
  const Words one = row3({4, 5, 6});
  EXPECT_EQ(polyline3d_is_degenerate(two_close.data()), 1);
  EXPECT_EQ(polyline3d_is_degenerate(two_apart.data()), 0);
  EXPECT_EQ(polyline3d_is_degenerate(one.data()), 1);
  EXPECT_EQ(polylines3d_equal(two_close.data(), two_apart.data()), 0);
  EXPECT_EQ(polylines3d_equal(two_close.data(), two_close.data()), 1);
  const Words a2 = point_list(POLYL2, PDATA, 12, {0, 0, 1, 1});
  const Words b2 = point_list(POLYL2, PDATA, 12, {0, 0, 1, 1.0005f});
  const Words c2 = point_list(POLYL2, PDATA, 12, {0, 0, 1, 1, 2, 2});
  EXPECT_EQ(polylines2d_equal(a2.data(), b2.data()), 1);
  EXPECT_EQ(polylines2d_equal(a2.data(), c2.data()), 0);
}

}  // namespace

}  // namespace curves_row_faces_test

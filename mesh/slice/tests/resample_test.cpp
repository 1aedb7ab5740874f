#include "mesh/slice/resample.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "core/records.h"
#include "mesh/tests/section_records.h"
#include "mesh/tolerance.h"

namespace mesh_slice_resample_test {

namespace {

using P = std::array<float, 3>;

std::vector<P> points_of(const int32_t* rec) {
  std::vector<P> out;
  const int32_t* d = rec + rec_headlen(rec);
  for (int32_t i = 0; i + 2 < rec_datalen(rec); i += 3)
    out.push_back({word_float(d[i]), word_float(d[i + 1]), word_float(d[i + 2])});
  return out;
}

// The point at arc length s along the unit square (0,0) (1,0) (1,1) (0,1).
P on_square(double s) {
  s = std::fmod(s, 4.0);
  if (s < 1) return {static_cast<float>(s), 0, 0};
  if (s < 2) return {1, static_cast<float>(s - 1), 0};
  if (s < 3) return {static_cast<float>(3 - s), 1, 0};
  return {0, static_cast<float>(4 - s), 0};
}

void expect_near(const P& a, const P& b) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-5) << "coordinate " << k;
}

const std::vector<P> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

class ResampleTest : public ::testing::Test {
 protected:
  void SetUp() override { tolerance_state_reset(); }
  void TearDown() override { tolerance_state_reset(); }
};

TEST_F(ResampleTest, ClosedSquareRunsTheWholeLoopAndEndsAtItsFirstCorner) {
  const auto sq = point_list(POLYG3, kSquare);
  std::vector<int32_t> out;
  ASSERT_EQ(resample_polyline(sq.data(), &out, 0.3f), 1);
  EXPECT_EQ(rec_listtype(out.data()), POLYG3);
  EXPECT_EQ(rec_subtype(out.data()), PDATA);
  const auto pts = points_of(out.data());
  ASSERT_EQ(pts.size(), 14u);  // 0.3, 0.6, ..., 3.9, then the first corner
  for (int k = 0; k < 13; ++k) expect_near(pts[k], on_square(0.3 * (k + 1)));
  expect_near(pts.back(), kSquare[0]);
  // A closed curve that repeats its first point gives the same.
  std::vector<P> repeated = kSquare;
  repeated.push_back(kSquare[0]);
  std::vector<int32_t> again;
  ASSERT_EQ(resample_polyline(point_list(POLYG3, repeated).data(), &again, 0.3f), 1);
  EXPECT_EQ(again, out);
}

TEST_F(ResampleTest, OpenCurveMovesItsFirstPointToTheEndAndIsMarkedClosed) {
  // Three sides of the square, length 3, walked from (0,0) to (0,1).
  const auto open = point_list(POLYL3, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  std::vector<int32_t> out;
  ASSERT_EQ(resample_polyline(open.data(), &out, 0.4f), 1);
  EXPECT_EQ(rec_listtype(out.data()), POLYG3);
  const auto pts = points_of(out.data());
  ASSERT_EQ(pts.size(), 8u);  // 0.4 ... 2.8, then the first point; the end (0,1) is lost
  for (int k = 0; k < 7; ++k) expect_near(pts[k], on_square(0.4 * (k + 1)));
  expect_near(pts.back(), {0, 0, 0});
}

TEST_F(ResampleTest, ExactMultipleOfTheStepPutsTheLastSampleOnTheEnd) {
  std::vector<int32_t> out;
  ASSERT_EQ(resample_polyline(point_list(POLYG3, kSquare).data(), &out, 0.5f), 1);
  const auto pts = points_of(out.data());
  ASSERT_EQ(pts.size(), 9u);
  expect_near(pts[7], kSquare[0]);  // the 8th sample falls on the loop's end...
  expect_near(pts[8], kSquare[0]);  // ...and the first point follows: held twice
}

TEST_F(ResampleTest, StepZeroGivesTheFirstPointAndBadInputFails) {
  std::vector<int32_t> out;
  ASSERT_EQ(resample_polyline(point_list(POLYG3, kSquare).data(), &out, 0.0f), 1);
  ASSERT_EQ(points_of(out.data()).size(), 1u);
  expect_near(points_of(out.data())[0], kSquare[0]);
  EXPECT_EQ(resample_polyline(point_list(POLYG3, kSquare).data(), &out, -1.0f), 0);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(resample_polyline(point_list(POLYG3, kSquare).data(), &out, NAN), 0);
  const auto node = list_of(INTERSET3, {});
  EXPECT_EQ(resample_polyline(node.data(), &out, 0.3f), 0);
  EXPECT_EQ(resample_polyline(point_list(POLYG3, {}).data(), &out, 0.3f), 0);
  // A step so small that the samples would not fit a record.
  EXPECT_EQ(resample_polyline(point_list(POLYG3, {{0, 0, 0}, {1e6f, 0, 0}, {0, 1e6f, 0}}).data(),
                              &out, 1e-6f),
            0);
}

TEST_F(ResampleTest, SectionsKeepTheirOrderAndShortCurvesAreLeftOut) {
  const auto square = point_list(POLYG3, kSquare);
  const auto line = point_list(POLYL3, {{0, 0, 1}, {1, 0, 1}});
  const auto lifted = point_list(POLYL3, {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}});
  const auto group = list_of(GROUP, {list_of(INTERSET3, {square, line}),
                                     square,                  // not a section
                                     list_of(INTERSET3, {}),  // no data: not a section
                                     list_of(INTERSET3, {line}), list_of(INTERSET3, {lifted})});
  std::vector<int32_t> out;
  int failure = -1;
  ASSERT_EQ(resample_sections(group.data(), &out, 0.3f, &failure), 1);
  EXPECT_EQ(failure, 0);
  EXPECT_EQ(rec_subtype(out.data()), GROUP);
  EXPECT_EQ(rec_totlen(out.data()), static_cast<int32_t>(out.size()));
  std::vector<std::vector<std::vector<P>>> layers;
  rec_for_each_child(out.data(), [&](const int32_t* layer) {
    EXPECT_EQ(rec_subtype(layer), INTERSET3);
    layers.emplace_back();
    rec_for_each_child(layer, [&](const int32_t* c) {
      EXPECT_EQ(rec_listtype(c), POLYG3);
      layers.back().push_back(points_of(c));
      return true;
    });
    return true;
  });
  ASSERT_EQ(layers.size(), 3u);
  ASSERT_EQ(layers[0].size(), 1u);
  EXPECT_EQ(layers[0][0].size(), 14u);
  EXPECT_TRUE(layers[1].empty());  // only a two-point curve: an empty layer
  ASSERT_EQ(layers[2].size(), 1u);
  EXPECT_EQ(layers[2][0].size(), 7u);  // length 2: 0.3 ... 1.8, then the first point
  expect_near(layers[2][0].back(), {0, 0, 2});

  EXPECT_EQ(resample_sections(square.data(), &out, 0.3f, &failure), 0);
  EXPECT_EQ(failure, 1);
  EXPECT_TRUE(out.empty());
}

}  // namespace

}  // namespace mesh_slice_resample_test

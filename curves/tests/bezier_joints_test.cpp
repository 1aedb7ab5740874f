#include "curves/bezier_joints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/core_hooks.h"
#include "core/shell.h"
#include "curves/bezier_segment.h"
#include "curves/curves_init.h"
#include "curves/tests/curve_test_util.h"

namespace curves_bezier_joints_test {

namespace {

using P3 = std::array<float, 3>;

// Points 1..n of a 2D (or 3D) curve whose point k is (k, k^2 / 10).
std::vector<float> numbered(int n, int dim) {
  std::vector<float> xs;
  for (int k = 1; k <= n; ++k) {
    xs.insert(xs.end(), {float(k), float(k * k) / 10});
    if (dim == 3) xs.push_back(0);
  }
  return xs;
}

std::vector<float> picked(int dim, std::initializer_list<int> ks) {
  const std::vector<float> all = numbered(12, dim);
  std::vector<float> out;
  for (int k : ks)
    for (int c = 0; c < dim; ++c) out.push_back(all[static_cast<std::size_t>((k - 1) * dim + c)]);
  return out;
}

struct Boxes {
  static inline int shown = 0;
  static int box(const char*) { return ++shown, 1; }
  static void install() {
    shown = 0;
    ShellServices s = shell_services_headless();
    s.msg_box_ok = box;
    s.msg_box_warn = box;
    shell_services_install(s);
  }
};

class Joints : public BasisTables {
 protected:
  void SetUp() override {
    curves_init();
    Boxes::install();
  }
  void TearDown() override {
    shell_services_reset();
    core_hooks_reset();
    BasisTables::TearDown();
  }
};

TEST_F(Joints, NearestJointOfAnIndex) {
  struct Case {
    int index, n, closedness, joint;
  } cases[] = {{12, 12, 2, 1}, {11, 12, 2, 1}, {10, 12, 2, 9}, {8, 12, 2, 9}, {6, 12, 2, 5},
               {2, 12, 1, 1},  {11, 12, 1, 12}, {7, 12, 1, 9}, {1, 12, 0, 1}, {12, 12, 0, 12}};
  for (const Case& c : cases)
    EXPECT_EQ(nearest_bezier_joint_index(c.index, c.n, c.closedness), c.joint)
        << c.index << " of " << c.n << " closedness " << c.closedness;
}

TEST_F(Joints, RemovingJointsInsideAndAtTheSeam) {
  // Joint 5 of an open 8-point curve leaves P1, P2, P7, P8.
  Words open = curve_record(BEZ_CURV2, numbered(8, 2));
  remove_bezier_joint_2d(5, open.data());
  EXPECT_EQ(coords_of(open, 2), picked(2, {1, 2, 7, 8}));
  // The seam of a closed 8-point curve leaves P5, P6, P3, P4.
  std::vector<float> ring = numbered(8, 3);
  std::copy_n(ring.begin(), 3, ring.end() - 3);
  Words closed = curve_record(BEZ_CURV3, ring);
  remove_bezier_joint_3d(1, closed.data());
  EXPECT_EQ(coords_of(closed, 3), picked(3, {5, 6, 3, 4}));
  // Three points: a message and no change.
  Words tiny = curve_record(BEZ_CURV2, numbered(3, 2));
  remove_bezier_joint_2d(2, tiny.data());
  EXPECT_EQ(Boxes::shown, 1);
  EXPECT_EQ(coords_of(tiny, 2), numbered(3, 2));
}

TEST_F(Joints, SplittingASegmentInTwoAtItsMiddle) {
  const Words c = curve_record(BEZ_CURV2, {0, 0, 1, 2, 3, 2, 4, 0});
  Words first(64, 0), second(64, 0);
  split_bezier_curve_2d(0.5f, c.data(), 5, first.data(), second.data());
  ASSERT_EQ(rec_datalen(first.data()), 8);
  ASSERT_EQ(rec_datalen(second.data()), 8);
  EXPECT_EQ(rec_listtype(first.data()), BEZ_CURV2);
  EXPECT_EQ(point_of(first, 4, 2), (P3{2, 1.5f, 0}));
  EXPECT_EQ(point_of(second, 1, 2), (P3{2, 1.5f, 0}));
  EXPECT_EQ(point_of(first, 1, 2), (P3{0, 0, 0}));
  EXPECT_EQ(point_of(second, 4, 2), (P3{4, 0, 0}));
}

TEST_F(Joints, MergingTheHalvesOfASegmentGivesItBack) {
  const Words c = curve_record(BEZ_CURV2, {0, 0, 1, 3, 4, 3, 6, 0});
  Words first(64, 0), second(64, 0);
  split_bezier_curve_2d(0.4f, c.data(), 5, first.data(), second.data());
  std::vector<float> both = coords_of(first, 2), tail = coords_of(second, 2);
  both.insert(both.end(), tail.begin(), tail.end());
  Words two = curve_record(BEZ_CURV2, both);
  float ratio = -1;
  EXPECT_EQ(merge_bezier_segments_2d(two.data(), 5, 1, &ratio), 1);
  EXPECT_NEAR(ratio, 0.4f, 0.1f);
  // One segment on the old end directions, through the old joint at the ratio.
  ASSERT_EQ(rec_datalen(two.data()), 8);
  EXPECT_EQ(point_of(two, 1, 2), (P3{0, 0, 0}));
  EXPECT_EQ(point_of(two, 4, 2), (P3{6, 0, 0}));
  const P3 h0 = point_of(two, 2, 2), h3 = point_of(two, 3, 2);
  EXPECT_NEAR(h0[1] / h0[0], 3, 1e-3);
  EXPECT_NEAR(h3[1] / (h3[0] - 6), -1.5, 1e-3);
  float at[2];
  bezier_point_2d(two.data(), 1, ratio, at);
  EXPECT_NEAR(at[0], point_of(first, 4, 2)[0], 1e-3);
  EXPECT_NEAR(at[1], point_of(first, 4, 2)[1], 1e-3);
  // Index 1 of an open curve: the first segment goes, the ratio is not written.
  Words again = curve_record(BEZ_CURV2, both);
  ratio = -1;
  EXPECT_EQ(merge_bezier_segments_2d(again.data(), 1, 1, &ratio), 1);
  EXPECT_EQ(ratio, -1);
  EXPECT_EQ(coords_of(again, 2), tail);
}

TEST_F(Joints, MergeBesideAZeroLengthSegmentKeepsTheOther) {
  const std::vector<float> seg = {0, 0, 1, 3, 4, 3, 6, 0};
  std::vector<float> xs = seg;
  xs.insert(xs.end(), {6, 0, 6, 0, 6, 0, 6, 0});
  Words c = curve_record(BEZ_CURV2, xs);
  float ratio = -1;
  EXPECT_EQ(merge_bezier_segments_2d(c.data(), 5, 1, &ratio), 0);
  EXPECT_EQ(coords_of(c, 2), seg);
  EXPECT_EQ(ratio, 1.0f);
  std::vector<float> ys = {0, 0, 0, 0, 0, 0, 0, 0};
  ys.insert(ys.end(), seg.begin(), seg.end());
  Words d = curve_record(BEZ_CURV2, ys);
  EXPECT_EQ(merge_bezier_segments_2d(d.data(), 5, 1, &ratio), 0);
  EXPECT_EQ(coords_of(d, 2), seg);
  EXPECT_EQ(ratio, 0.0f);
}

TEST_F(Joints, ParallelHandleLinesMakeNoCorner) {
  const std::vector<float> xs = {0, 0, 1, 1, 2, 1, 3, 1, 3, 1, 4, 1, 5, 1, 6, 0};
  Words c = curve_record(BEZ_CURV2, xs, 32);
  EXPECT_EQ(corner_from_handle_lines_2d(1, c.data()), 0);
  EXPECT_EQ(Boxes::shown, 1);
  EXPECT_EQ(coords_of(c, 2), xs);
}

// The crossing service for the test: `a` cut at every crossing with a
// segment of `b`, pieces in order along `a`.
int fake_intersect(const int32_t* a, const int32_t* b, std::vector<int32_t>* out) {
  const int na = chain_point_count(a, 2), nb = chain_point_count(b, 2);
  auto at = [](const int32_t* r, int k) {
    const int32_t* w = chain_point(r, 2, k);
    return std::array<float, 2>{word_float(w[0]), word_float(w[1])};
  };
  std::vector<std::vector<float>> pieces(1);
  for (int i = 1; i < na; ++i) {
    const auto p = at(a, i), q = at(a, i + 1);
    pieces.back().insert(pieces.back().end(), {p[0], p[1]});
    std::vector<float> cuts;
    for (int j = 1; j < nb; ++j) {
      const auto r = at(b, j), s = at(b, j + 1);
      float u = 0, v = 0;
      if (intersect_lines2d(p.data(), q.data(), r.data(), s.data(), &u, &v) && u > 0 && u < 1 &&
          v >= 0 && v <= 1)
        cuts.push_back(u);
    }
    std::sort(cuts.begin(), cuts.end());
    for (float u : cuts) {
      const float x = p[0] + u * (q[0] - p[0]), y = p[1] + u * (q[1] - p[1]);
      pieces.back().insert(pieces.back().end(), {x, y});
      pieces.push_back({x, y});
    }
  }
  const auto last = at(a, na);
  pieces.back().insert(pieces.back().end(), {last[0], last[1]});
  std::vector<Words> kids;
  for (const auto& p : pieces) kids.push_back(curve_record(POLYL2, p));
  *out = node_list(LINESET, 99, kids);
  return pieces.size() > 1 ? 1 : 0;
}

TEST_F(Joints, ABezierLineCutByAVerticalGivesTwoColouredPieces) {
  core_hooks().intersect_curves_2d = fake_intersect;
  const Words line = curve_record(BEZ_CURV2, {0, 0, 10.0f / 3, 0, 20.0f / 3, 0, 10, 0});
  const Words cutter = curve_record(POLYL2, {4, -1, 4, 1});
  std::vector<int32_t> result;
  ASSERT_EQ(split_curve_at_intersections_2d(line.data(), cutter.data(), &result), 2);
  const auto kids = child_records(result.data());
  ASSERT_EQ(kids.size(), 2u);
  Words c13 = curve_record(POLYL2, {}), c11 = curve_record(POLYL2, {});
  set_record_colour_code(c13.data(), 13);
  set_record_colour_code(c11.data(), 11);
  EXPECT_EQ(get_record_colour_code(kids[0]), get_record_colour_code(c13.data()));
  EXPECT_EQ(get_record_colour_code(kids[1]), get_record_colour_code(c11.data()));
  const Words a(kids[0], kids[0] + rec_totlen(kids[0])), b(kids[1], kids[1] + rec_totlen(kids[1]));
  EXPECT_EQ(rec_listtype(kids[0]), BEZ_CURV2);
  ASSERT_EQ(rec_datalen(kids[0]), 8);
  ASSERT_EQ(rec_datalen(kids[1]), 8);
  EXPECT_NEAR(point_of(a, 4, 2)[0], 4, 0.01f);
  EXPECT_NEAR(point_of(b, 1, 2)[0], 4, 0.01f);
  EXPECT_EQ(point_of(b, 4, 2), (P3{10, 0, 0}));
}

TEST_F(Joints, ReinterpolatingAStraightCurveKeepsItStraight) {
  std::vector<float> xs;
  for (int s = 0; s < 3; ++s)
    for (float k : {0.0f, s == 1 ? 0.5f : 1.0f, s == 1 ? 2.5f : 2.0f, 3.0f}) {
      const float x = 3.0f * s + k;  // the middle segment's handles uneven
      xs.insert(xs.end(), {x, 2 * x, 0});
    }
  Words c = curve_record(BEZ_CURV3, xs);
  reinterpolate_bezier_curve_3d(c.data());
  ASSERT_EQ(rec_datalen(c.data()), 36);
  for (int k = 1; k <= 12; ++k) {
    const P3 p = point_of(c, k, 3);
    EXPECT_NEAR(p[1], 2 * p[0], 1e-4) << k;
  }
  EXPECT_EQ(point_of(c, 5, 3), (P3{3, 6, 0}));
  EXPECT_EQ(point_of(c, 12, 3), (P3{9, 18, 0}));
}

TEST_F(Joints, RefittingTheSeamJointKeepsTheStart) {
  // A closed curve of 4 segments round a square of corners (+-5, +-5).
  const std::vector<float> corners = {5, 5, 0, -5, 5, 0, -5, -5, 0, 5, -5, 0};
  std::vector<float> xs;
  for (int s = 0; s < 4; ++s) {
    const float* p = &corners[static_cast<std::size_t>(3 * s)];
    const float* q = &corners[static_cast<std::size_t>(3 * ((s + 1) % 4))];
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 3; ++c) xs.push_back(p[c] + k * (q[c] - p[c]) / 3);
  }
  Words c = curve_record(BEZ_CURV3, xs);
  refit_bezier_joint_3d(1, c.data());
  ASSERT_EQ(rec_datalen(c.data()), 48);
  EXPECT_EQ(point_of(c, 1, 3), (P3{5, 5, 0}));
  EXPECT_EQ(point_of(c, 16, 3), (P3{5, 5, 0}));
  // The seam's handles moved onto a common tangent: not the straight thirds.
  EXPECT_NE(point_of(c, 2, 3), (P3{5 - 10.0f / 3, 5, 0}));
  // Rotating the start to point 9 and back.
  Words r = curve_record(BEZ_CURV3, xs);
  rotate_curve_start_3d(r.data(), 9);
  EXPECT_EQ(point_of(r, 1, 3), (P3{-5, -5, 0}));
  rotate_curve_start_3d(r.data(), 9);
  EXPECT_EQ(coords_of(r, 3), xs);
}

}  // namespace

}  // namespace curves_bezier_joints_test

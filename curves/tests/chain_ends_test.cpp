#include "curves/chain_ends.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/point_chain.h"
#include "curves/tests/curve_test_util.h"

namespace curves_chain_ends_test {

namespace {

// The x of every point.
std::vector<float> xs(const Words& rec, int dim) {
  std::vector<float> out;
  for (int k = 1; k <= chain_point_count(rec.data(), dim); ++k)
    out.push_back(point_of(rec, k, dim)[0]);
  return out;
}

// A 2D chain of points (x, 10 x).
Words chain2(const std::vector<float>& x, int room = 64) {
  std::vector<float> c;
  for (float v : x) c.insert(c.end(), {v, 10 * v});
  return curve_record(BEZ_CTRL2, c, room);
}

Words chain3(const std::vector<float>& x, int room = 64) {
  std::vector<float> c;
  for (float v : x) c.insert(c.end(), {v, 10 * v, -v});
  return curve_record(BEZ_CTRL3, c, room);
}

}  // namespace

TEST(ChainEnds, Clamping) {
  struct Case {
    std::vector<float> in, once;
  } cases[] = {
      {{1, 2}, {1, 1, 1, 2, 2, 2}},
      {{1, 1, 2, 3}, {1, 1, 1, 2, 3, 3, 3}},
      {{1, 1, 1, 2, 2, 2}, {1, 1, 1, 2, 2, 2}},
      {{4}, {4, 4, 4}},  // a single point: topped up, nothing read outside
  };
  for (const Case& c : cases) {
    Words w = chain2(c.in);
    curve2d_set_end_condition(w.data(), 1);
    EXPECT_EQ(xs(w, 2), c.once);
    curve2d_set_end_condition(w.data(), 1);
    EXPECT_EQ(xs(w, 2), c.once) << "again";
  }
  // The 3D form adds two copies at each end every time.
  Words w = chain3({1, 2});
  curve3d_set_end_condition(w.data(), 1);
  curve3d_set_end_condition(w.data(), 1);
  EXPECT_EQ(xs(w, 3), (std::vector<float>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
  EXPECT_EQ(point_of(w, 10, 3)[2], -2.0f);
}

TEST(ChainEnds, ClosingAndRemoving) {
  Words w = chain2({1, 2, 3, 4, 5});
  EXPECT_EQ(curve2d_end_condition(w.data()), 0);
  curve2d_set_end_condition(w.data(), 2);
  EXPECT_EQ(xs(w, 2), (std::vector<float>{1, 2, 3, 4, 5, 1, 2, 3}));
  EXPECT_EQ(curve2d_end_condition(w.data()), 2);
  EXPECT_EQ(curve2d_remove_end_condition(w.data()), 1);
  EXPECT_EQ(xs(w, 2), (std::vector<float>{1, 2, 3, 4, 5}));
  EXPECT_EQ(curve2d_end_condition(w.data()), 0);
  // Any other code removes.
  Words w3 = chain3({1, 2, 3, 4});
  curve3d_set_end_condition(w3.data(), 2);
  EXPECT_EQ(curve3d_end_condition(w3.data()), 2);
  curve3d_set_end_condition(w3.data(), 0);
  EXPECT_EQ(xs(w3, 3), (std::vector<float>{1, 2, 3, 4}));
  // Points alike read as closed, not clamped.
  EXPECT_EQ(curve2d_end_condition(chain2({7, 7, 7, 7, 7, 7}).data()), 2);
  // Chains too short to close stay as they are.
  Words two = chain2({1, 2});
  curve2d_set_end_condition(two.data(), 2);
  EXPECT_EQ(xs(two, 2), (std::vector<float>{1, 2}));
}

TEST(ChainEnds, RemovalNeedsEnoughPoints) {
  struct Case {
    bool three_d;
    std::vector<float> in;
    int result;
    std::vector<float> after;
  } cases[] = {
      {false, {1, 1, 1, 2, 2, 2}, 1, {1, 2}},          // clamped 2D of 6: loses 4
      {false, {1, 1, 1, 2, 2}, 1, {1, 1, 1, 2, 2}},    // neither: nothing to do
      {false, {5, 5, 5, 5}, 0, {5, 5, 5, 5}},          // closed, 4 points
      {true, {1, 1, 1, 2, 3, 3, 3}, 0, {1, 1, 1, 2, 3, 3, 3}},  // clamped 3D of 7
      {true, {1, 1, 1, 2, 4, 3, 3, 3}, 1, {1, 2, 4, 3}},
      {true, {1, 2, 3, 4, 1, 2, 3}, 1, {1, 2, 3, 4}},  // closed 3D of 7
      {true, {3}, 1, {3}},                             // nothing to do
  };
  for (const Case& c : cases) {
    Words w = c.three_d ? chain3(c.in) : chain2(c.in);
    const int dim = c.three_d ? 3 : 2;
    const int got = c.three_d ? curve3d_remove_end_condition(w.data())
                              : curve2d_remove_end_condition(w.data());
    EXPECT_EQ(got, c.result) << c.in.size() << " points";
    EXPECT_EQ(xs(w, dim), c.after) << c.in.size() << " points";
  }
}

TEST(ChainEnds, JointTestTakesTheNearestJoint) {
  // Three straight segments along (1, 2); the joints at points 4 and 8.
  std::vector<float> c;
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < 4; ++i) c.insert(c.end(), {float(s * 3 + i), float(2 * (s * 3 + i))});
  Words w = curve_record(BEZ_CURV2, c);
  for (int j : {3, 4, 5, 6}) EXPECT_EQ(bezier_joint_is_smooth(j, w.data(), 1), 1) << j;
  // Point 6 off the line breaks the joint at 4 for all four numbers; point 7 does not count.
  Words bent = w;
  bent[12 + 2 * 5 + 1] = float_word(99);
  for (int j : {3, 4, 5, 6}) EXPECT_EQ(bezier_joint_is_smooth(j, bent.data(), 1), 0) << j;
  Words other = w;
  other[12 + 2 * 6 + 1] = float_word(99);
  EXPECT_EQ(bezier_joint_is_smooth(4, other.data(), 1), 1);
  // Mode 2 at number 12 tests point 12 against points 11 and 2; mode 1 refuses it.
  Words ring = w;
  for (int k : {0, 1}) ring[12 + 2 * 11 + k] = ring[12 + k];  // last = first
  ring[12 + 2 * 10] = float_word(-1);                           // 11 = (-1, -2)
  ring[12 + 2 * 10 + 1] = float_word(-2);
  EXPECT_EQ(bezier_joint_is_smooth(12, ring.data(), 2), 1);
  EXPECT_EQ(bezier_joint_is_smooth(12, ring.data(), 1), 0);
  ring[12 + 2 * 1 + 1] = float_word(5);  // point 2 off the line
  EXPECT_EQ(bezier_joint_is_smooth(12, ring.data(), 2), 0);
  // Short chains answer 0 without reading past them.
  for (int n : {0, 1, 2, 3}) {
    Words s = curve_record(BEZ_CURV2, std::vector<float>(2 * static_cast<std::size_t>(n), 1.0f));
    for (int j : {1, 3, 4, 12}) EXPECT_EQ(bezier_joint_is_smooth(j, s.data(), 2), 0) << n;
  }
}

}  // namespace curves_chain_ends_test

#include "surfaces/curve_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/geometry.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"
#include "core/tree_edit.h"
#include "surfaces/surfaces_init.h"

namespace surfaces_curve_sets_test {

namespace {

class CurveSets : public FileTest {
 protected:
  CurveSets() : FileTest("curve_sets_test", {94, 192, 324, 417}) {}
  void SetUp() override {
    FileTest::SetUp();
    model_buffer = init_model_arena(1 << 16);
    surfaces_init();
  }
};

Words poly(const std::vector<float>& xyz, int32_t lt = POLYL3) { return point_list(lt, PDATA, 12, xyz); }

// The children of a set as (listtype, point coordinates).
struct Kid {
  int32_t listtype;
  std::vector<float> xyz;
  bool operator==(const Kid&) const = default;
};
std::vector<Kid> kids(const Words& set) {
  std::vector<Kid> out;
  rec_for_each_child(set.data(), [&](const int32_t* c) {
    Kid k{rec_listtype(c), {}};
    for (int32_t i = 0; i < rec_datalen(c); ++i) k.xyz.push_back(word_float(c[rec_headlen(c) + i]));
    out.push_back(k);
    return true;
  });
  return out;
}

TEST_F(CurveSets, EndsJoinWithinTheSecondPassesTolerance) {
  const struct {
    const char* what;
    float gap;
    std::size_t curves;
  } cases[] = {{"0.005 apart", 0.005f, 1}, {"0.05 apart", 0.05f, 1}, {"0.2 apart", 0.2f, 2}};
  for (const auto& c : cases) {
    Words set = node_list(CURVESET, 99, {poly({0, 0, 0, 1, 0, 0}), poly({1 + c.gap, 0, 0, 2, 0, 0})});
    join_curve_set(set.data(), set.data());
    const auto k = kids(set);
    ASSERT_EQ(k.size(), c.curves) << c.what;
    if (c.curves == 1) {
      EXPECT_EQ(k[0].xyz, (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0})) << c.what;
    }
  }
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(CurveSets, JoinedCurvesFollowTheMeetingEnds) {
  const Words a = poly({0, 0, 0, 1, 0, 0});
  const struct {
    const char* what;
    Words q;
    std::vector<float> joined;
  } cases[] = {
      {"end to start", poly({1, 0, 0, 2, 0, 0}), {0, 0, 0, 1, 0, 0, 2, 0, 0}},
      {"start to end", poly({-1, 0, 0, 0, 0, 0}), {1, 0, 0, 0, 0, 0, -1, 0, 0}},
      {"start to start", poly({0, 0, 0, -1, 0, 0}), {1, 0, 0, 0, 0, 0, -1, 0, 0}},
      {"end to end", poly({2, 0, 0, 1, 0, 0}), {0, 0, 0, 1, 0, 0, 2, 0, 0}},
  };
  for (const auto& c : cases) {
    Words set = node_list(CURVESET, 99, {a, c.q});
    join_curve_set(set.data(), set.data());
    const auto k = kids(set);
    ASSERT_EQ(k.size(), 1u) << c.what;
    EXPECT_EQ(k[0].xyz, c.joined) << c.what;
  }
}

TEST_F(CurveSets, JoiningClosesLoopsAndColoursThem) {
  // Three sides of a square and the fourth: one closed polygon of 4 points.
  Words set = node_list(CURVESET, 99, {poly({0, 0, 0, 1, 0, 0, 1, 1, 0}), poly({1, 1, 0, 0, 1, 0, 0, 0, 0}),
                                       poly({5, 5, 5, 6, 5, 5, 5, 5, 5.0005f})});
  join_curve_set(set.data(), set.data());
  const auto k = kids(set);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].listtype, POLYG3);
  EXPECT_EQ(k[0].xyz, (std::vector<float>{1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0}));
  // An open polyline ending on its start: a polygon one point shorter.
  EXPECT_EQ(k[1].listtype, POLYG3);
  EXPECT_EQ(k[1].xyz, (std::vector<float>{5, 5, 5, 6, 5, 5}));
  rec_for_each_child(set.data(), [](const int32_t* c) {
    EXPECT_EQ(get_record_colour_code(c), 240);
    return true;
  });
}

TEST_F(CurveSets, JoiningNeedsA3DCurveSet) {
  Words group = node_list(GROUP, 99, {poly({0, 0, 0, 1, 0, 0}), poly({1, 0, 0, 2, 0, 0})});
  const Words before = group;
  join_curve_set(group.data(), group.data());
  EXPECT_EQ(group, before);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"M192"});
}

TEST_F(CurveSets, BezierFormOfASet) {
  const Words bez = poly({0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, BEZ_CURV3);
  const Words bez8 = poly({0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0}, BEZ_CURV3);
  const Words bsp = poly({0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, BSP_CURV3);
  const struct {
    const char* what;
    Words set;
    bool made;
    std::vector<std::string> boxes;
  } cases[] = {
      {"one curve, no count test", node_list(CURVESET, 99, {bez8}), true, {}},
      {"equal counts", node_list(CURVESET, 99, {bez, bez}), true, {}},
      {"counts differ", node_list(CURVESET, 99, {bez, bez8}), false, {"M94"}},
      {"a polyline", node_list(CURVESET, 99, {bez, poly({0, 0, 0, 1, 0, 0})}), false, {"M417"}},
      {"B-spline too short to convert", node_list(CURVESET, 99, {poly({0, 0, 0, 1, 1, 0}, BSP_CURV3)}),
       false, {"M324"}},
  };
  for (const auto& c : cases) {
    g_boxes.clear();
    int32_t* block = curve_set_to_bezier_3d(c.set.data(), 2);
    EXPECT_EQ(block != nullptr, c.made) << c.what;
    EXPECT_EQ(g_boxes, c.boxes) << c.what;
    if (block) {
      EXPECT_EQ(Words(block, rec_end(block)), c.set) << c.what;
    }
    free_words(block);
  }
  // A B-spline curve comes in Bezier form: one segment for four points.
  g_boxes.clear();
  int32_t* block = curve_set_to_bezier_3d(node_list(CURVESET, 99, {bsp}).data(), 2);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(g_boxes.empty());
  const int32_t* curve = block + rec_headlen(block);
  EXPECT_EQ(rec_listtype(curve), BEZ_CURV3);
  EXPECT_EQ(rec_datalen(curve), 12);
  free_words(block);
}

TEST_F(CurveSets, DegenerateCurvesGoAndNearEndsMeet) {
  Words set = node_list(CURVESET, 99, {
                                          poly({7, 7, 7}),                    // one point
                                          poly({1, 1, 1, 1.0005f, 1, 1}),     // two equal points
                                          poly({0, 0, 0, 1, 0, 0}),
                                          poly({1.2f, 0, 0, 2, 0, 0}),        // meets the end above
                                          poly({9, 9, 9, 10, 9, 9}),
                                      });
  drop_degenerate_curves(set.data(), set.data(), 0.5f);
  const auto k = kids(set);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0].listtype, POLYL3);
  EXPECT_EQ(k[0].xyz, (std::vector<float>{0, 0, 0, 1.1f, 0, 0, 2, 0, 0}));
  EXPECT_EQ(k[1].xyz, (std::vector<float>{9, 9, 9, 10, 9, 9}));
  // Ends closer than the tolerance close the curve at their midpoint.
  Words loop = node_list(CURVESET, 99, {poly({0, 0, 0, 2, 0, 0, 2, 2, 0, 0.2f, 0, 0})});
  drop_degenerate_curves(loop.data(), loop.data(), 0.5f);
  const auto l = kids(loop);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].listtype, POLYG3);
  EXPECT_EQ(l[0].xyz, (std::vector<float>{2, 0, 0, 2, 2, 0, 0.1f, 0, 0}));
}

TEST_F(CurveSets, CurvesAsPolylines) {
  const Words line = poly({0, 0, 0, 3, 4, 0, 3, 4, 2});
  std::vector<int32_t> out;
  EXPECT_FLOAT_EQ(curve_to_polyline(line.data(), out), 7);
  EXPECT_EQ(Words(out.begin(), out.end()), line);
  // The work record variant leaves the same copy there.
  EXPECT_FLOAT_EQ(curve_to_polyline(line.data()), 7);
  EXPECT_EQ(Words(work_buffer, rec_end(work_buffer)), line);
  // A straight Bezier segment: 64 steps, 65 points, its length.
  const Words bez = poly({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}, BEZ_CURV3);
  EXPECT_NEAR(curve_to_polyline(bez.data(), out), 3, 1e-5);
  EXPECT_EQ(rec_listtype(out.data()), POLYL3);
  EXPECT_EQ(rec_datalen(out.data()), 65 * 3);
}

TEST_F(CurveSets, CommandNotInUse) {
  EXPECT_EQ(command_not_in_use(nullptr, nullptr), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Command not in use!"});
}

}  // namespace

}  // namespace surfaces_curve_sets_test

#include "surfaces/section_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/header_fields.h"
#include "core/record_types.h"
#include "core/records.h"
#include "core/shell.h"
#include "core/tests/file_test_util.h"
#include "core/tests/record_fixture.h"
#include "curves/tests/section_set_fixture.h"
#include "curves/curves_init.h"
#include "surfaces/surfaces_init.h"

namespace surfaces_section_points_test {

namespace {

using Words = std::vector<int32_t>;

using section_fixture::section;
using section_fixture::section_set;
using Script = section_fixture::QueryScript;

// Clamped B-spline chains (ends stored three times) of 7 and 8 points.
Words clamped_short(int32_t n) { return section(n, {0, 0, 0, 0, 0, 0, 1, 1, 2, 0, 2, 0, 2, 0}, BSP_CURV2); }
Words clamped_long(int32_t n) {
  return section(n, {0, 0, 0, 0, 0, 0, 1, 1, 2, 1, 3, 0, 3, 0, 3, 0}, BSP_CURV2);
}
// A closed B-spline chain: its first three points repeated at the end.
Words closed_bspline(int32_t n) {
  return section(n, {0, 0, 2, 0, 2, 2, 0, 2, 0, 0, 2, 0, 2, 2}, BSP_CURV2);
}
// Open Bezier sections of one and two segments; closed ones of two and four.
Words bezier_one(int32_t n) { return section(n, {0, 0, 1, 1, 2, 1, 3, 0}, BEZ_CURV2); }
Words bezier_two(int32_t n) {
  return section(n, {0, 0, 1, 1, 2, 1, 3, 0, 3, 0, 4, -1, 5, -1, 6, 0}, BEZ_CURV2);
}
Words bezier_loop_two(int32_t n) {
  return section(n, {0, 0, 1, -1, 2, -1, 3, 0, 3, 0, 2, 1, 1, 1, 0, 0}, BEZ_CURV2);
}
Words bezier_loop_four(int32_t n) {
  return section(n, {0, 0, 1, -1, 2, -1, 3, 0, 3, 0, 4, 1, 4, 2, 3, 3,
                                3, 3, 2, 4, 1, 4, 0, 3, 0, 3, -1, 2, -1, 1, 0, 0}, BEZ_CURV2);
}

class SectionPoints : public FileTest {
 protected:
  SectionPoints() : FileTest("section_points", {83, 103, 104, 1306, 1846, 1847, 2063, 2064, 2632, 3319}) {}
  void services(ShellServices& s) override {
    Script::reset();
    s.run_query = Script::run;
    curves_init();
    surfaces_init();
  }
  std::vector<std::string> boxes() {
    std::vector<std::string> b = g_boxes;
    g_boxes.clear();
    return b;
  }
};

// Point counts, listtypes and numbers of the sections of a result.
struct Shape {
  std::vector<int> points;
  std::vector<int32_t> numbers;
  bool all_bezier = true;
};
Shape shape_of(Words& set) {
  Shape s;
  for (int32_t* k : child_records(set.data())) {
    s.points.push_back(rec_datalen(k) / 2);
    s.numbers.push_back(get_subrecord_word7(k));
    s.all_bezier = s.all_bezier && rec_listtype(k) == BEZ_CURV2;
  }
  return s;
}

}  // namespace

TEST_F(SectionPoints, EverySectionGetsTheSuggestedCount) {
  struct Case {
    const char* what;
    Words set;
    int points;  // of each rebuilt section
  } cases[] = {
      // Clamped B-spline, longest 8: suggestion 2 (8 - 4) - 1 = 7, count 11
      // by arc length, the curve through 11 points.
      {"clamped B-spline", section_set({clamped_short(1), clamped_long(2)}), 4 * 10},
      // Open Bezier of 1 and 2 segments: suggestion 2 (2 + 1) - 1 = 5 joints.
      {"open Bezier", section_set({bezier_one(1), bezier_two(2)}), 4 * 4},
      // Closed Bezier of 2 and 4 segments: suggestion 8 segments.
      {"closed Bezier", section_set({bezier_loop_four(1), bezier_loop_two(2)}), 4 * 8},
  };
  for (Case& c : cases) {
    Words out;
    ASSERT_EQ(equalize_section_points(c.set.data(), &out, 0), 1) << c.what;
    ASSERT_FALSE(out.empty()) << c.what;
    EXPECT_EQ(rec_listtype(out.data()), NODE) << c.what;
    EXPECT_EQ(rec_subtype(out.data()), SECTIONSET) << c.what;
    const Shape s = shape_of(out);
    EXPECT_EQ(s.points, (std::vector<int>{c.points, c.points})) << c.what;
    EXPECT_EQ(s.numbers, (std::vector<int32_t>{1, 2})) << c.what;
    EXPECT_TRUE(s.all_bezier) << c.what;
    EXPECT_EQ(boxes(), std::vector<std::string>{}) << c.what;
    EXPECT_TRUE(Script::asked.empty()) << c.what;
  }
}

TEST_F(SectionPoints, TheEndsOfAnOpenSectionStay) {
  Words set = section_set({bezier_one(1), bezier_two(2)});
  Words out;
  ASSERT_EQ(equalize_section_points(set.data(), &out, 0), 1);
  const std::vector<int32_t*> k = child_records(out.data());
  ASSERT_EQ(k.size(), 2u);
  const int32_t* d = rec_data(k[1]);
  const int n = rec_datalen(k[1]) / 2;
  EXPECT_FLOAT_EQ(word_float(d[0]), 0);
  EXPECT_FLOAT_EQ(word_float(d[2 * n - 2]), 6);
  EXPECT_FLOAT_EQ(word_float(d[2 * n - 1]), 0);
}

TEST_F(SectionPoints, RefusedSetsAndEqualSizesLeaveTheOutputAlone) {
  struct Case {
    const char* what;
    Words set;
    int result;
    std::vector<std::string> shown;
  } cases[] = {
      {"equal sizes", section_set({bezier_one(1), bezier_one(2)}), 1, {}},
      {"no section set", section_set({bezier_one(1), bezier_two(2)}, TMPSET), 0, {"M83"}},
      {"no sections", section_set({}), 0, {"M103"}},
      {"mixed forms", section_set({clamped_short(1), bezier_two(2)}), 0, {"M103"}},
      {"linear sections",
       section_set({section(1, {0, 0, 1, 1}, POLYL2), section(2, {0, 0, 1, 1, 2, 2}, POLYL2)}),
       0,
       {"M103"}},
  };
  for (Case& c : cases) {
    Words out{7};
    EXPECT_EQ(equalize_section_points(c.set.data(), &out, 1), c.result) << c.what;
    EXPECT_EQ(out, Words{7}) << c.what;
    EXPECT_EQ(boxes(), c.shown) << c.what;
    EXPECT_TRUE(Script::asked.empty()) << c.what;
  }
}

TEST_F(SectionPoints, TheQueryAsksCountAndMethodAndCancelChangesNothing) {
  Words set = section_set({clamped_short(1), clamped_long(2)});
  Script::runs.push_back({{}, true});
  Words out{7};
  EXPECT_EQ(equalize_section_points(set.data(), &out, 1), 0);
  EXPECT_EQ(out, Words{7});
  ASSERT_EQ(Script::asked.size(), 1u);
  EXPECT_EQ(Script::asked[0], (std::vector<std::pair<int, int>>{{1306, 7}, {2632, 2}}));

  // Bezier sections have no method to choose.
  Words bez = section_set({bezier_one(1), bezier_two(2)});
  Script::runs.push_back({{3}});
  ASSERT_EQ(equalize_section_points(bez.data(), &out, 1), 1);
  EXPECT_EQ(Script::asked.back(), (std::vector<std::pair<int, int>>{{1306, 5}}));
  EXPECT_EQ(shape_of(out).points, (std::vector<int>{8, 8}));
}

TEST_F(SectionPoints, ByParameterEverySectionGetsTheChosenJoints) {
  // Method 1 with 5 points: 5 + 4 = 9, 7 samples, 5 after the clamped ends
  // lose their neighbours: 4 segments.
  Words set = section_set({clamped_short(1), clamped_long(2)});
  Script::runs.push_back({{5, 1}});
  Words out;
  ASSERT_EQ(equalize_section_points(set.data(), &out, 1), 1);
  const Shape s = shape_of(out);
  EXPECT_EQ(s.points, (std::vector<int>{16, 16}));
  EXPECT_EQ(s.numbers, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(s.all_bezier);
}

TEST_F(SectionPoints, ASectionShortOfTheCountRefusesTheWholeSet) {
  // 1000 points from a sampled Bezier section of 33 points.
  Words set = section_set({bezier_one(1), bezier_two(2)});
  Script::runs.push_back({{1000}});
  Words out{7};
  EXPECT_EQ(equalize_section_points(set.data(), &out, 1), 0);
  EXPECT_EQ(out, Words{7});
  EXPECT_EQ(boxes(), std::vector<std::string>{"M2064"});
  // A count that leaves no points.
  Script::runs.push_back({{-6}});
  EXPECT_EQ(equalize_section_points(set.data(), &out, 1), 0);
  EXPECT_EQ(out, Words{7});
  EXPECT_EQ(boxes(), std::vector<std::string>{"M2064"});
}

TEST_F(SectionPoints, SectionsThatWouldComeOutInTwoSizesAreRefused) {
  // By parameter a clamped and a closed section give different joint counts.
  Words set = section_set({clamped_long(1), closed_bspline(2)});
  Script::runs.push_back({{6, 1}});
  Words out{7};
  EXPECT_EQ(equalize_section_points(set.data(), &out, 1), 0);
  EXPECT_EQ(out, Words{7});
  EXPECT_EQ(boxes(), std::vector<std::string>{"M104"});
}

}  // namespace surfaces_section_points_test

#include "curves/path_sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/header_fields.h"
#include "core/point_chain.h"
#include "curves/sweep_context.h"
#include "curves/tests/curve_test_util.h"
#include "curves/tests/sweep_fixture.h"

namespace curves_path_sections_test {

using sweep_fixture::section;
using sweep_fixture::section_set;
using sweep_fixture::straight;
using PathSections = sweep_fixture::Sweeps;

// An open path of three straight segments of length 3 along X.
Words three_segments() {
  std::vector<float> xs;
  straight<3>(xs, {0, 0, 0}, {3, 0, 0});
  straight<3>(xs, {3, 0, 0}, {6, 0, 0});
  straight<3>(xs, {6, 0, 0}, {9, 0, 0});
  return curve_record(BEZ_CURV3, xs);
}

std::vector<float> coords2(const Words& rec) {
  std::vector<float> out;
  for (int k = 1; k <= chain_point_count(rec.data(), 2); ++k) {
    const std::array<float, 3> p = point_of(rec, k, 2);
    out.push_back(p[0]);
    out.push_back(p[1]);
  }
  return out;
}

TEST_F(PathSections, SectionsForJoints) {
  const Words path = three_segments();
  // A straight section, so that smoothing keeps it as it is.
  const std::vector<float> a = {0, 0, 1, 0, 2, 0, 3, 0}, b = {0, 2, 1, 2, 2, 2, 3, 2};
  sweep_context().section_size_mode = 0;
  Words one = section_set({section(a, 1)});
  Words two = section_set({section(a, 1), section(b, 3)});
  Words dst;
  for (int joint : {1, 2, 4}) {
    section_at_path_point(one.data(), dst, path.data(), joint);
    EXPECT_EQ(coords2(dst), a) << joint;
  }
  section_at_path_point(two.data(), dst, path.data(), 3);
  EXPECT_EQ(coords2(dst), b);
  section_at_path_point(two.data(), dst, path.data(), 4);  // beyond the last: copied
  EXPECT_EQ(coords2(dst), b);
  section_at_path_point(two.data(), dst, path.data(), 2);  // halfway: the mean
  const std::vector<float> mean = coords2(dst);
  ASSERT_EQ(mean.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(mean[i], (a[i] + b[i]) / 2, 1e-5) << i;
  EXPECT_EQ(rec_subtype(dst.data()), SECTION);
  EXPECT_EQ(get_subrecord_float6(dst.data()), 1.0f);
}

TEST_F(PathSections, ScaleValueZeroCountsAsOne) {
  const Words path = three_segments();
  const std::vector<float> a = {0, 0, 1, 0, 2, 0, 3, 0}, b = {0, 2, 1, 2, 2, 2, 3, 2};
  for (int mode : {0, 1}) {
    sweep_context().section_size_mode = mode;
    Words zero = section_set({section(a, 1, 0), section(b, 3, 0)});
    Words ones = section_set({section(a, 1, 1), section(b, 3, 1)});
    Words dz, d1;
    section_at_path_point(zero.data(), dz, path.data(), 2);
    section_at_path_point(ones.data(), d1, path.data(), 2);
    const std::vector<float> z = coords2(dz);
    EXPECT_EQ(z, coords2(d1)) << mode;
    for (float v : z) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST_F(PathSections, FitChainBetweenPoints) {
  const float A[3] = {1, 1, 1}, B[3] = {4, 1, 1};
  // Already from A to B: unchanged.
  Words chain = curve_record(POLYL3, {1, 1, 1, 2, 2, 1, 4, 1, 1});
  const Words before = chain;
  EXPECT_EQ(fit_chain_between_points(chain.data(), A, B), 1);
  EXPECT_EQ(chain, before);
  // Pointing the other way on the line: reflected through A.
  Words back = curve_record(POLYL3, {1, 1, 1, 0, 1, 1, -2, 1, 1});
  fit_chain_between_points(back.data(), A, B);
  const std::array<float, 3> last = point_of(back, 3, 3);
  EXPECT_NEAR(last[0], 4, 1e-6);
  // Turned: a chain of length 3 from the origin along Y ends on B.
  Words turned = curve_record(POLYL3, {0, 0, 0, 0.5f, 1.5f, 0, 0, 3, 0});
  fit_chain_between_points(turned.data(), A, B);
  const std::array<float, 3> e = point_of(turned, 3, 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], B[i], 1e-4) << i;
  // All points together: spread from A in steps of (B - A) / n.
  Words dot = curve_record(POLYL3, {5, 5, 5, 5, 5, 5, 5, 5, 5});
  fit_chain_between_points(dot.data(), A, B);
  EXPECT_NEAR(point_of(dot, 2, 3)[0], 2, 1e-6);
  EXPECT_NEAR(point_of(dot, 3, 3)[0], 3, 1e-6);
}

TEST_F(PathSections, PlaneFallbackWhenTangentAndNormalAreParallel) {
  Words row = curve_record(POLYL3, {1, 2, 0});
  const float T[3] = {0, 0, 1}, N[3] = {0, 0, 1};
  place_section_in_plane(row.data(), T, N, 1, 1);
  // B = (N.y + N.z, N.z - N.x, -N.x - N.y) = (1, 1, 0), normalised.
  const std::array<float, 3> p = point_of(row, 1, 3);
  EXPECT_NEAR(p[0], 2 * 0.70710678f, 1e-5);
  EXPECT_NEAR(p[1], 2 * 0.70710678f, 1e-5);
  EXPECT_NEAR(p[2], 1, 1e-6);
}

}  // namespace curves_path_sections_test

#include "surfaces/profile_points.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/data_file_path.h"
#include "core/tests/record_fixture.h"
#include "curves/bezier_basis.h"

namespace surfaces_profile_points_test {

namespace {

Words bez(const std::vector<float>& xyz) { return point_list(BEZ_CURV3, PDATA, 12, xyz); }

// Under a locale with a decimal comma for the test's length.
struct CommaLocale {
  std::string old;
  CommaLocale() : old(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "de_DE.UTF-8"); }
  ~CommaLocale() { std::setlocale(LC_ALL, old.c_str()); }
};

}  // namespace

class ProfilePoints : public ::testing::Test {
 protected:
  void SetUp() override { init_bezier_basis_tables(); }
  void TearDown() override { bezier_basis_tables_reset(); }
};

TEST_F(ProfilePoints, CrossingOfYZeroOnThePositiveZSide) {
  const Words c = bez({1, -5, 5, 1, -2, 5, 1, 2, 5, 1, 5, 5});
  float x = 0, y = 0, z = 0, t = 0;
  int seg = 0;
  ASSERT_EQ(find_bezier_y0_crossing(c.data(), &x, &y, &z, &seg, &t), 1);
  EXPECT_EQ(seg, 1);
  EXPECT_NEAR(t, 0.5, 1e-4);
  EXPECT_NEAR(x, 1, 1e-5);
  EXPECT_NEAR(z, 5, 1e-5);
  const Words below = bez({1, -5, -5, 1, -2, -5, 1, 2, -5, 1, 5, -5});
  EXPECT_EQ(find_bezier_y0_crossing(below.data(), &x, &y, &z, &seg, &t), 0);
}

TEST_F(ProfilePoints, LinesAreWrittenInTheCLocale) {
  CommaLocale comma;
  const Words c = bez({1, -5, 5, 1, -2, 5, 1, 2, 5, 1, 5, 5});
  const std::string turned = profile_point_text(c.data(), 1, 90, 0);
  EXPECT_EQ(turned.substr(0, turned.find('\n') + 1), "X  1.000 Z  5.000 \n");
  EXPECT_NE(turned.find("\nA 90.0 X  0.000 Z"), std::string::npos) << turned;
  EXPECT_EQ(turned.find(','), std::string::npos);
  const Words line = bez({0, 0, 0, 1, 0.5f, 0, 2, 0.5f, 0, 3, 0, 0});
  EXPECT_EQ(profile_point_text(line.data(), 2, 0, 2),
            "X   0.000 Y   0.000 \nX   1.500 Y   0.375 \nX   3.000 Y   0.000 \n");
}

TEST(DataFilePath, NamesThatLeaveTheFolderAreRefused) {
  data_base_folder(0) = "/data/base";
  std::filesystem::path p = "unchanged";
  for (const char* bad : {"../x", "a/b", "a\\b", "", ".."}) {
    EXPECT_FALSE(build_data_file_path(nullptr, "anc", bad, &p)) << bad;
    EXPECT_EQ(p, "unchanged");
  }
  ASSERT_TRUE(build_data_file_path("sub", "anc", "ring", &p));
  EXPECT_EQ(p, "/data/base/sub/anc_ring");
  data_base_folder(0).clear();
}

}  // namespace surfaces_profile_points_test

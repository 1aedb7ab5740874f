#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dialogs/curve_dialogs.h"
#include "model/front_utils.h"

namespace dialogs_curve_fields_test {

TEST(CurveFields, NumberTexts) {
  EXPECT_EQ(fixed_number_text(12.6, 2), "12.6");
  EXPECT_EQ(fixed_number_text(20.0, 2), "20.");
  EXPECT_EQ(fixed_number_text(17.3205, 2), "17.32");
  EXPECT_EQ(fixed_number_text(5.0, 6), "5.");
  EXPECT_EQ(fixed_number_text(-2.5, 2), "-2.5");
}

TEST(CurveFields, WholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  for (const Case& c : {Case{"16", true, 16}, Case{" 100 ", true, 100}, Case{"101", false, 0},
                        Case{"-1", false, 0}, Case{"", false, 0}, Case{"3.5", false, 0},
                        Case{"7x", false, 0}, Case{"0", true, 0}}) {
    int v = -9;
    std::string message;
    EXPECT_EQ(read_whole_number(c.text, 0, 100, &v, &message), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_EQ(v, -9);
      EXPECT_EQ(message, "Please enter an integer between 0 and 100.");
    }
  }
}

TEST(CurveFields, RealsRefuseTextsWithoutNumber) {
  float a = 1, b = 2;
  int bad = -1;
  std::string message;
  EXPECT_TRUE(read_real_fields({"3.5", " -4e1 rest"}, {&a, &b}, &bad, &message));
  EXPECT_EQ(a, 3.5f);
  EXPECT_EQ(b, -40.0f);
  EXPECT_TRUE(read_real_fields({"3.4e38", "-3.4e38"}, {&a, &b}, &bad, &message));
  for (const char* t : {"", "x1", "-", ".", "nan", "-inf", "infinity", "3.5e38", "-1e300"}) {
    a = 1;
    b = 2;
    EXPECT_FALSE(read_real_fields({"7", t}, {&a, &b}, &bad, &message)) << t;
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(a, 1.0f) << "nothing written";
    EXPECT_FALSE(message.empty());
  }
}

TEST(CurveFields, PolygonExtents) {
  const double shown[5] = {20.0, 17.3205, 10.0, 8.6603, 10.0};
  for (int type = 0; type < 5; ++type) {
    EXPECT_NEAR(polygon_extent(10.0, 6, type), shown[type], 1e-4) << type;
    EXPECT_NEAR(polygon_radius_from_extent(shown[type], 6, type), 10.0, 1e-3) << type;
  }
  EXPECT_NEAR(polygon_extent(10.0, 4, 4), 14.1421, 1e-4);
  // No vertices: the field is the radius itself, nothing divides by zero.
  EXPECT_EQ(polygon_extent(10.0, 0, 4), 10.0);
  EXPECT_EQ(polygon_radius_from_extent(10.0, 0, 3), 10.0);
  EXPECT_EQ(polygon_radius_from_extent(10.0, 6, 7), 10.0);
}

}  // namespace dialogs_curve_fields_test

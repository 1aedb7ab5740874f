// The jewelry tools' dialog values without windows: an order's total, the
// ring CNC value pairs following the buttons, and the coupled groove values.
#include "dialogs/jewelry_dialogs.h"

#include <gtest/gtest.h>

#include <string>

namespace dialogs_jewelry_dialogs_test {

TEST(JewelryOrder, TotalSumsEveryFieldAfterTheFirst) {
  struct Case {
    JewelryOrderTexts items;
    const char* total;
  } cases[] = {
      {{"ring;12.5;3", "", "", "x;1"}, "16.50"},
      {{"", "", "", ""}, "0.00"},
      {{"ring", "set;abc;2", "stone;;0.13", "o;1e1"}, "12.13"},
      {{"ring;-1", "12;4", "", ""}, "3.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(jewelry_order_total(c.items), c.total) << c.items.ring;
}

TEST(RingCnc, DrillCoordinatesHideBothPairsAndLeaveIncrementalPoints) {
  RingCncShown s;
  ring_cnc_click(&s, kRingTrajectory);
  ring_cnc_click(&s, kRingIncremental);
  EXPECT_TRUE(s.points_pair);
  EXPECT_FALSE(s.step_angle_pair);
  ring_cnc_click(&s, kRingDrill);
  EXPECT_EQ(s.output_type, 1);
  EXPECT_EQ(s.drill_mode, 1);
  EXPECT_FALSE(s.incremental_enabled);
  EXPECT_FALSE(s.value_group);
  EXPECT_FALSE(s.points_pair);
  EXPECT_FALSE(s.step_angle_pair);
  // Output buttons change nothing shown while drilling.
  ring_cnc_click(&s, kRingAngle);
  EXPECT_EQ(s.output_type, 0);
  EXPECT_FALSE(s.step_angle_pair);
  ring_cnc_click(&s, kRingTrajectory);
  EXPECT_TRUE(s.incremental_enabled);
  EXPECT_TRUE(s.value_group);
  EXPECT_TRUE(s.step_angle_pair);
  EXPECT_FALSE(s.points_pair);
}

GrooveCoupled coupled(int dependent, const char* length, const char* distance, int samples) {
  GrooveCoupled v;
  v.dependent = dependent;
  v.length_text = length;
  v.distance_text = distance;
  v.samples = samples;
  return v;
}

TEST(GrooveCoupledValues, TheDependentValueFollowsTheOtherTwo) {
  struct Case {
    const char* what;
    GrooveCoupled v;
    GrooveEdit edit;
    bool rewritten;
    const char* length;
    const char* distance;
    int samples;
  } cases[] = {
      {"samples 11 -> 21, length dependent", coupled(0, "10.", "1.", 21), kGrooveSamples, true, "20.", "1.", 21},
      {"distance 2.5 -> 2, samples dependent", coupled(1, "10.", "2", 5), kGrooveDistance, true, "10.", "2.", 6},
      {"length 10 -> 20, distance dependent", coupled(2, "20", "1.", 11), kGrooveLength, true, "20.", "2.", 11},
      {"the dependent edit itself", coupled(0, "7", "1.", 11), kGrooveLength, false, "7", "1.", 11},
      {"an empty length", coupled(1, "", "1.", 11), kGrooveDistance, false, "", "1.", 11},
      {"a zero distance", coupled(1, "10.", "0", 11), kGrooveDistance, false, "10.", "0", 11},
      {"one sample", coupled(2, "10.", "1.", 1), kGrooveSamples, false, "10.", "1.", 1},
      {"no samples", coupled(2, "10.", "1.", 0), kGrooveLength, false, "10.", "1.", 0},
      {"a count beyond int", coupled(1, "1e30", "1e-30", 11), kGrooveDistance, false, "1e30", "1e-30", 11},
      {"a lone point stays", coupled(1, ".", "2.", 3), kGrooveLength, true, ".", "2.", 6},
      {"text without a number keeps the value", coupled(2, "x", "1.", 11), kGrooveSamples, true, "10.", "1.", 11},
  };
  for (Case& c : cases) {
    EXPECT_EQ(groove_edit_changed(&c.v, c.edit), c.rewritten) << c.what;
    EXPECT_EQ(c.v.length_text, c.length) << c.what;
    EXPECT_EQ(c.v.distance_text, c.distance) << c.what;
    EXPECT_EQ(c.v.samples, c.samples) << c.what;
  }
}

TEST(GrooveCoupledValues, CrossSectionDistanceIsRewrittenUnlessEmptyOrAPoint) {
  float value = 10;
  std::string text = "2.50";
  EXPECT_TRUE(groove_distance_changed(&text, &value));
  EXPECT_EQ(text, "2.5");
  EXPECT_FLOAT_EQ(value, 2.5f);
  text = ".";
  EXPECT_TRUE(groove_distance_changed(&text, &value));
  EXPECT_EQ(text, ".");
  text.clear();
  EXPECT_FALSE(groove_distance_changed(&text, &value));
  EXPECT_EQ(text, "");
}

}  // namespace dialogs_jewelry_dialogs_test

#include "app/query_window.h"

#include <gtest/gtest.h>

#include <string>

#include "app/tests/probe_on_screen.h"

namespace app_query_window_test {

namespace {

TEST(QueryFields, TextsAndNumbersInTheCLocale) {
  struct Case {
    int kind;
    std::string text;
    bool taken;
    double value;
  };
  const Case cases[] = {
      {1, "12", true, 12},     {1, " -3 ", true, -3},  {1, "2.5", false, 0},
      {1, "", false, 0},       {1, "1e3", true, 1000}, {1, "9999999999", false, 0},
      {3, "0.125", true, 0.125}, {3, "1,5", false, 0}, {3, "abc", false, 0},
      {4, "-2.", true, -2},    {4, "nan", false, 0},   {4, "1.5x", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QueryField f;
    f.kind = c.kind;
    ASSERT_EQ(query_field_from_text(f, c.text), c.taken);
    if (c.taken) {
      EXPECT_DOUBLE_EQ(c.kind == 1 ? f.int_value : f.real_value, c.value);
    }
  }
  QueryField f;
  f.kind = 4;
  f.real_value = 2.0 / 3.0;
  EXPECT_EQ(query_field_text(f), "0.667");
  f.kind = 1;
  f.int_value = -7;
  EXPECT_EQ(query_field_text(f), "-7");
}

TEST(QueryFields, SliderPositionsFollowTheRangeTexts) {
  QueryField f;
  f.kind = 20;
  f.range_low = "-1";
  f.range_high = "3";
  f.real_value = 0;
  EXPECT_EQ(query_slider_position(f), kQuerySliderSteps / 4);
  f.real_value = 10;
  EXPECT_EQ(query_slider_position(f), kQuerySliderSteps);
  EXPECT_DOUBLE_EQ(query_slider_value(f, kQuerySliderSteps / 2), 1.0);
  f.range_high = "-5";  // an empty range keeps the low end
  EXPECT_EQ(query_slider_position(f), 0);
  EXPECT_DOUBLE_EQ(query_slider_value(f, 500), -1.0);
}

class QueryOnScreen : public ProbeOnScreen {};

TEST_P(QueryOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_QUERY_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, QueryOnScreen,
                         ::testing::Values("answers", "refuse-then-cancel", "ok-only",
                                           "macro-presets"),
                         probe_test_name);

}  // namespace

}  // namespace app_query_window_test

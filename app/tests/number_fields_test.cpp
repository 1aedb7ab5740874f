#include "app/number_fields.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<float> values_of(const RecentValues& l) { return {l.values, l.values + l.count}; }

RecentValues list_of(std::vector<float> v) {
  RecentValues l;
  for (float x : v) l.values[l.count++] = x;
  return l;
}

TEST(RecentValues, PushPutsTheValueFirst) {
  struct Case {
    std::vector<float> before;
    float value;
    std::vector<float> after;
  };
  const Case cases[] = {
      {{}, 1.5f, {1.5f}},
      {{1.5f}, 1.5f, {1.5f}},
      {{1.0f, 2.0f}, 2.0f, {2.0f, 1.0f, 2.0f}},  // only the first counts as a repeat
      {{0.0f}, -0.0f, {-0.0f, 0.0f}},             // compared by bits
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0.5f, {0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0.5f, {0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    RecentValues l = list_of(c.before);
    push_recent_value(c.value, l);
    EXPECT_EQ(values_of(l), c.after);
  }
}

TEST(RecentValues, IntegerListCountsUpToTen) {
  RecentInts l;
  for (int i = 1; i <= 12; ++i) EXPECT_EQ(push_recent_int(i, l), i < 10 ? i : 10);
  EXPECT_EQ(push_recent_int(12, l), 10);
  EXPECT_EQ(l.values[0], 12);
  EXPECT_EQ(l.values[9], 3);
}

TEST(RecentValues, FindGivesThePlace) {
  const RecentValues l = list_of({3.0f, 1.0f, 2.0f});
  EXPECT_EQ(find_recent_value(1.0f, l), 2);
  EXPECT_EQ(find_recent_value(4.0f, l), 0);
}

TEST(NumberField, SpecialValuesStayOutOfTheRecentList) {
  NumberField f;
  push_special_value(f.specials, &special_value_default());
  push_special_value(f.specials, &special_value_exact());
  const float minus_one = -1.0f, minus_two = -2.0f, half = 0.5f;
  apply_field_value(&minus_one, f);
  apply_field_value(&minus_two, f);
  EXPECT_EQ(f.value, -2.0f);
  EXPECT_EQ(f.recent.count, 0);
  apply_field_value(&half, f);
  apply_field_value(nullptr, f);  // the field's own value again: already first
  EXPECT_EQ(f.value, 0.5f);
  EXPECT_EQ(values_of(f.recent), std::vector<float>{0.5f});
}

TEST(NumberField, HistoriesAreKeptPerSetting) {
  number_fields_reset();
  push_recent_value(2.0f, field_recent_values(201));
  push_recent_value(3.0f, field_recent_values(204));
  push_recent_int(7, field_recent_ints(201));
  EXPECT_EQ(values_of(field_recent_values(201)), std::vector<float>{2.0f});
  EXPECT_EQ(values_of(field_recent_values(204)), std::vector<float>{3.0f});
  EXPECT_EQ(field_recent_ints(201).count, 1);
  number_fields_reset();
  EXPECT_EQ(field_recent_values(201).count, 0);
}

}  // namespace

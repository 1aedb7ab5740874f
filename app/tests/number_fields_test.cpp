#include "app/number_fields.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "core/shell.h"

namespace app_number_fields_test {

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

namespace {

std::vector<std::string> g_boxes;

class NumberChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    shell_services_install(s);
  }
  void TearDown() override { shell_services_reset(); }
};

constexpr int32_t kAccuracy = 40043;

TEST_F(NumberChecks, RulesAndMessages) {
  struct Case {
    const char* text;
    int rule;
    const char* kind;  // null: accepted
  };
  const Case cases[] = {
      {"-0.5", kRuleZeroOrMore, "a positive number or zero"},
      {"0", kRuleZeroOrMore, nullptr},
      {"0", kRulePositive, "a strictly positive number"},
      {"1e-6", kRulePositive, nullptr},
      {"-2", 7, "a strictly positive number"},  // an unknown rule asks for more than zero
      {"-2", kRuleAnyNumber, nullptr},
      {"12abc", kRulePositive, nullptr},
      {"abc", kRuleAnyNumber, "a valid number"},
      {"", kRuleAnyNumber, "a valid number"},
      {"%s%n", kRuleAnyNumber, "a valid number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_boxes.clear();
    NumberExchange dx;
    EXPECT_EQ(DDV_CheckNumber(dx, c.text, kAccuracy, c.rule), c.kind == nullptr);
    EXPECT_EQ(dx.failed, c.kind != nullptr);
    if (!c.kind) {
      EXPECT_TRUE(g_boxes.empty());
      continue;
    }
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string("There is a mistake in the settings you supplied.\r\n"
                                      "The accuracy should be ") +
                              c.kind + "\r\ninstead of '" + c.text + "'\r\n");
  }
}

TEST_F(NumberChecks, ValueIsTheLeadingNumber) {
  double v = 0.0;
  std::string message;
  EXPECT_TRUE(check_number_text("12abc", "accuracy", kRulePositive, &v, &message));
  EXPECT_EQ(v, 12.0);
  EXPECT_TRUE(message.empty());
}

TEST_F(NumberChecks, LoadingChecksNothing) {
  NumberExchange dx;
  dx.save = false;
  EXPECT_TRUE(DDV_CheckNumber(dx, "abc", kAccuracy, kRuleAnyNumber));
  EXPECT_TRUE(DDV_CheckNumberOrDefault(dx, "abc", kAccuracy, kRuleAnyNumber));
  EXPECT_FALSE(dx.failed);
  EXPECT_TRUE(g_boxes.empty());
}

const Preset kFine{0.01f, "Fine"};
const Preset kCoarse{0.5f, "Coarse"};

PresetValueList two_presets() {
  PresetValueList l;
  l.preset_count = 2;
  l.presets[0] = &kFine;
  l.presets[1] = &kCoarse;
  return l;
}

TEST_F(NumberChecks, WordsAndPresets) {
  const PresetValueList presets = two_presets();
  struct Case {
    const char* text;
    bool preset;  // DDV_CheckNumberOrPreset, else DDV_CheckNumberOrDefault with rule 1
    bool accepted;
  };
  const Case cases[] = {
      {"Default", false, true}, {"DEFAULT", false, true}, {"12.5", false, true},
      {"-12.5", false, false},  {"xyz", false, false},    {"fine", true, true},
      {"COARSE", true, true},   {"default", true, false}, {"0", true, false},
      {"3", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_boxes.clear();
    NumberExchange dx;
    const bool ok = c.preset ? DDV_CheckNumberOrPreset(dx, c.text, presets, kAccuracy)
                             : DDV_CheckNumberOrDefault(dx, c.text, kAccuracy, kRuleZeroOrMore);
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(g_boxes.size(), c.accepted ? 0u : 1u);
  }
  g_boxes.clear();
  NumberExchange dx;
  DDV_CheckNumberOrPreset(dx, "medium", presets, kAccuracy);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find("should be a valid number"), std::string::npos);
}

TEST(RecentValues, PushOnFullAndRepeated) {
  RecentValues full = list_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  push_recent_value(7.0f, full);
  EXPECT_EQ(values_of(full), (std::vector<float>{7, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  RecentValues l = list_of({5, 3});
  push_recent_value(5.0f, l);
  EXPECT_EQ(values_of(l), (std::vector<float>{5, 3}));
}

TEST(Presets, FindByValueSearchesPresetsOnly) {
  PresetValueList l = two_presets();
  push_recent_value(2.0f, l.recent);
  const float fine = 0.01f, coarse = 0.5f, two = 2.0f;
  EXPECT_EQ(find_preset_by_value(l, &coarse), 2);
  EXPECT_EQ(find_preset_by_value(l, &fine), 1);
  EXPECT_EQ(find_preset_by_value(l, &two), 0);
  const Preset same{0.01f, "Same"};
  l.presets[1] = &same;
  EXPECT_EQ(find_preset_by_value(l, &fine), 1);
}

TEST(SpecialValues, FormatAndParse) {
  struct Format {
    float value, special;
    const char* text;
    int result;
  };
  const Format formats[] = {
      {2.5f, -1.0f, "2.5", 1},       {-1.0f, -1.0f, "default", 0},
      {-3.0f, -3.0f, "All", 0},      {-2.0f, -2.0f, "not restricted", 0},
      {-5.0f, -5.0f, "default", 0},  {-3.0f, -1.0f, "-3.", 1},
  };
  for (const Format& f : formats) {
    std::string text;
    EXPECT_EQ(FormatSpecialValue(text, f.value, f.special), f.result) << f.text;
    EXPECT_EQ(text, f.text);
  }
  struct Parse {
    const char* text;
    float value;
    int result;
  };
  const Parse parses[] = {
      {"ALL", -3.0f, 0},  {"Not Restricted", -3.0f, 0}, {"default", -3.0f, 0},
      {"12.75", 12.75f, 1}, {"abc", 4.0f, 1},  // not a number: the value stays
  };
  for (const Parse& p : parses) {
    float v = 4.0f;
    EXPECT_EQ(ParseSpecialValue(p.text, &v, -3.0f), p.result) << p.text;
    EXPECT_EQ(v, p.value) << p.text;
  }
}

// Numbers are read in the C locale whatever the program's locale.
TEST(SpecialValues, DecimalCommaLocaleReadsAPoint) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"de_DE.UTF-8", "fi_FI.UTF-8", "fr_FR.UTF-8", "de_DE", "fi_FI"})
    if (std::setlocale(LC_ALL, name)) {
      comma = name;
      break;
    }
  if (!comma || std::localeconv()->decimal_point[0] != ',') {
    std::setlocale(LC_ALL, before.c_str());
    GTEST_SKIP() << "no decimal-comma locale is installed";
  }
  float v = 0.0f;
  const int result = ParseSpecialValue("12.75", &v, -1.0f);
  std::string text;
  FormatSpecialValue(text, 0.5f, -1.0f);
  double d = 0.0;
  const bool checked = check_number_text("12.75", "accuracy", kRulePositive, &d, nullptr);
  std::setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(v, 12.75f);
  EXPECT_EQ(text, "0.5");
  EXPECT_TRUE(checked);
  EXPECT_EQ(d, 12.75);
}

TEST(Presets, ShowAndParse) {
  PresetValueList empty;
  EXPECT_TRUE(preset_combo_texts(empty).empty());
  std::string text;
  EXPECT_EQ(ShowPresetValue(text, nullptr, empty), 1);
  EXPECT_EQ(text, "-1.");

  PresetValueList l = two_presets();
  EXPECT_EQ(ParsePresetValue("coarse", l), 0);
  EXPECT_EQ(l.current, 0.5f);
  EXPECT_EQ(l.recent.count, 0);
  EXPECT_EQ(ShowPresetValue(text, nullptr, l), 0);
  EXPECT_EQ(text, "Coarse");

  EXPECT_EQ(ParsePresetValue("0.25", l), 1);
  EXPECT_EQ(ParsePresetValue("0.25", l), 1);  // not repeated at the front
  EXPECT_EQ(ParsePresetValue("nothing", l), 1);
  EXPECT_EQ(l.current, 0.25f);
  EXPECT_EQ(values_of(l.recent), std::vector<float>{0.25f});
  EXPECT_EQ(ShowPresetValue(text, nullptr, l), 1);
  EXPECT_EQ(text, "0.25");
  EXPECT_EQ(preset_combo_texts(l), (std::vector<std::string>{"Fine", "Coarse", "0.25"}));
}

TEST(Presets, RecentValuesSkipTheListedOnes) {
  static const Preset kDefault{-1.0f, "default"};
  static const Preset kAll{-3.0f, "all"};
  static const Preset kThird{-4.0f, "third"};
  PresetValueList list;
  EXPECT_EQ(&add_listed_value(add_listed_value(list, &kDefault), &kAll), &list);
  add_listed_value(list, &kThird);  // no room for a third
  EXPECT_EQ(list.preset_count, 2);
  EXPECT_EQ(recent_value_count(list), 0);
  struct Case {
    float value;
    int count;
    float first;
  };
  // A listed value becomes current but never recent.
  for (const Case& c : {Case{2.5f, 1, 2.5f}, Case{-1.0f, 1, 2.5f}, Case{-3.0f, 1, 2.5f},
                        Case{4.0f, 2, 4.0f}, Case{4.0f, 2, 4.0f}, Case{-4.0f, 3, -4.0f}}) {
    add_recent_value(&c.value, list);
    EXPECT_EQ(list.current, c.value);
    EXPECT_EQ(recent_value_count(list), c.count) << c.value;
    EXPECT_EQ(list.recent.values[0], c.first) << c.value;
  }
  // No value: the current one goes first again.
  list.current = 7.0f;
  add_recent_value(nullptr, list);
  EXPECT_EQ(list.recent.values[0], 7.0f);
  EXPECT_EQ(find_preset_by_name(list, "ALL"), 2);
}

}  // namespace

}  // namespace app_number_fields_test

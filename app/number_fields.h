// Number fields with a history: a value, the list of up to ten recent values
// the field offers, and special values that the field shows as words
// ("default" for -1, "exact" for -2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kRecentValuesMax = 10;

struct RecentValues {
  int count = 0;
  float values[kRecentValuesMax] = {};
};

struct RecentInts {
  int count = 0;
  int values[kRecentValuesMax] = {};
};

// Puts the value first unless it already is the first (same bits); older
// values move down one place, the tenth falling off when the list is full.
void push_recent_value(float value, RecentValues& list);
// The same for integers; answers the new count.
int push_recent_int(int value, RecentInts& list);
// The 1-based place of the value in the list, 0 when absent.
int find_recent_value(float value, const RecentValues& list);

// A number shown as a word.
struct SpecialValue {
  float value = 0.0f;
  std::string text;
};

// The application's special values: -1 "default" and -2 "exact".
const SpecialValue& special_value_default();
const SpecialValue& special_value_exact();
// Takes their texts from strings 40062 and 40094 in the current language.
void init_special_value_texts();

using SpecialValueList = std::vector<const SpecialValue*>;

// Appends the pair to a field's special values; answers the list.
SpecialValueList& push_special_value(SpecialValueList& list, const SpecialValue* pair);

struct NumberField {
  float value = 0.0f;
  RecentValues recent;
  SpecialValueList specials;
};

// A given value becomes the field's value; the field's value then goes first
// into its recent list unless it is one of its special values.
void apply_field_value(const float* value, NumberField& field);

// The recent lists of the number fields that edit a setting, by setting id;
// the program's dialogs share them for the whole run.
RecentValues& field_recent_values(int32_t setting_id);
RecentInts& field_recent_ints(int32_t setting_id);

// Back to the start: empty lists, English special-value texts.
void number_fields_reset();

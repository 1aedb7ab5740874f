#include "app/number_fields.h"

#include <bit>
#include <map>

#include "app/language.h"

namespace {

SpecialValue g_default{-1.0f, "default"};
SpecialValue g_exact{-2.0f, "exact"};

std::map<int32_t, RecentValues>& float_lists() {
  static std::map<int32_t, RecentValues> lists;
  return lists;
}

std::map<int32_t, RecentInts>& int_lists() {
  static std::map<int32_t, RecentInts> lists;
  return lists;
}

bool same_bits(float a, float b) {
  return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

template <typename List, typename T, typename Same>
int push_front(List& list, T value, Same same) {
  if (list.count > 0 && same(list.values[0], value)) return list.count;
  const int keep = list.count < kRecentValuesMax ? list.count : kRecentValuesMax - 1;
  for (int i = keep; i > 0; --i) list.values[i] = list.values[i - 1];
  list.values[0] = value;
  list.count = keep + 1;
  return list.count;
}

}  // namespace

void push_recent_value(float value, RecentValues& list) { push_front(list, value, same_bits); }

int push_recent_int(int value, RecentInts& list) {
  return push_front(list, value, [](int a, int b) { return a == b; });
}

int find_recent_value(float value, const RecentValues& list) {
  for (int i = 0; i < list.count && i < kRecentValuesMax; ++i)
    if (list.values[i] == value) return i + 1;
  return 0;
}

const SpecialValue& special_value_default() { return g_default; }
const SpecialValue& special_value_exact() { return g_exact; }

void init_special_value_texts() {
  g_default.text = GetLangString(40062);
  g_exact.text = GetLangString(40094);
}

SpecialValueList& push_special_value(SpecialValueList& list, const SpecialValue* pair) {
  list.push_back(pair);
  return list;
}

void apply_field_value(const float* value, NumberField& field) {
  if (value) field.value = *value;
  for (const SpecialValue* s : field.specials)
    if (s && s->value == field.value) return;
  push_recent_value(field.value, field.recent);
}

RecentValues& field_recent_values(int32_t setting_id) { return float_lists()[setting_id]; }
RecentInts& field_recent_ints(int32_t setting_id) { return int_lists()[setting_id]; }

void number_fields_reset() {
  float_lists().clear();
  int_lists().clear();
  g_default = {-1.0f, "default"};
  g_exact = {-2.0f, "exact"};
}

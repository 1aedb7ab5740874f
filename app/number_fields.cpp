#include "app/number_fields.h"

#include <wx/combobox.h>

#include <bit>
#include <map>

#include "app/language.h"
#include "app/message_boxes.h"
#include "app/text_format.h"
#include "mesh/tool_messages.h"
#include "model/front_utils.h"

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

namespace {

std::string lang_or(int32_t id, const char* english) {
  std::string text = GetLangString(id);
  return text.empty() ? std::string(english) : text;
}

// A language text whose "%s" take the inserts in order, for the checked
// formatter: "%s" becomes "%1!s!", "%2!s!" ..., any other "%" stands as it is.
std::string numbered_inserts(const std::string& text) {
  std::string out;
  int next = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == 's') {
      out += "%" + std::to_string(next++) + "!s!";
      ++i;
    } else {
      out += "%%";
      if (i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
  }
  return out;
}

bool refuse(NumberExchange& dx, const std::string& message) {
  MsgBoxOk(message.c_str());
  dx.failed = true;
  return false;
}

}  // namespace

bool check_number_text(const std::string& text, const std::string& field_name, int rule,
                       double* value, std::string* message) {
  double v = 0.0;
  const bool number = parse_double(text.c_str(), &v) != 0;
  const bool ok =
      number && (rule == kRuleAnyNumber || (rule == kRuleZeroOrMore ? v >= 0.0 : v > 0.0));
  if (ok) {
    if (value) *value = v;
    return true;
  }
  if (message) *message = number_check_message(text, field_name, number, rule);
  return false;
}

std::string number_check_message(const std::string& text, const std::string& field_name,
                                 bool is_number, int rule) {
  const std::string kind = !is_number ? lang_or(40038, "a valid number")
                           : rule == kRuleZeroOrMore
                               ? lang_or(40039, "a positive number or zero")
                               : lang_or(40040, "a strictly positive number");
  const std::string format =
      lang_or(40036, "There is a mistake in the settings you supplied.\r\n") +
      lang_or(40037, "The %s should be ") + kind + lang_or(40041, "\r\ninstead of '%s'\r\n");
  return format_inserts(numbered_inserts(format), {field_name, text});
}

bool DDV_CheckNumber(NumberExchange& dx, std::string text, int32_t name_id, int rule) {
  if (!dx.save) return true;
  std::string message;
  if (check_number_text(text, GetLangString(name_id), rule, nullptr, &message)) return true;
  return refuse(dx, message);
}

bool DDV_CheckNumberOrDefault(NumberExchange& dx, const std::string& text, int32_t name_id,
                              int rule) {
  if (!dx.save || same_text_ignoring_case(text, special_word_default())) return true;
  return DDV_CheckNumber(dx, text, name_id, rule);
}

bool DDV_CheckNumberOrPreset(NumberExchange& dx, const std::string& text,
                             const PresetValueList& presets, int32_t name_id) {
  if (!dx.save || find_preset_by_name(presets, text) > 0) return true;
  return DDV_CheckNumber(dx, text, name_id, kRulePositive);
}

int find_preset_by_value(const PresetValueList& list, const float* value) {
  if (!value) return 0;
  for (int i = 0; i < list.preset_count && i < kPresetsMax; ++i)
    if (list.presets[i] && list.presets[i]->value == *value) return i + 1;
  return 0;
}

int find_preset_by_name(const PresetValueList& list, const std::string& name) {
  for (int i = 0; i < list.preset_count && i < kPresetsMax; ++i)
    if (list.presets[i] && list.presets[i]->name &&
        same_text_ignoring_case(name, list.presets[i]->name))
      return i + 1;
  return 0;
}

int recent_value_count(const PresetValueList& list) { return list.recent.count; }

PresetValueList& add_listed_value(PresetValueList& list, const Preset* preset) {
  if (list.preset_count >= 0 && list.preset_count < kPresetsMax) list.presets[list.preset_count++] = preset;
  return list;
}

void add_recent_value(const float* value, PresetValueList& list) {
  if (value) list.current = *value;
  if (!find_preset_by_value(list, &list.current)) push_recent_value(list.current, list.recent);
}

std::string special_word_default() { return lang_or(40062, "default"); }
std::string special_word_not_restricted() { return lang_or(40118, "not restricted"); }
std::string special_word_all() { return lang_or(40247, "All"); }

bool is_special_word(const std::string& text) {
  return same_text_ignoring_case(text, special_word_default()) ||
         same_text_ignoring_case(text, special_word_not_restricted()) ||
         same_text_ignoring_case(text, special_word_all());
}

bool same_text_ignoring_case(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return wxString::FromUTF8(a).CmpNoCase(wxString::FromUTF8(b)) == 0;
}

std::string combo_number_text(float value) { return fixed_number_text(value); }

int FormatSpecialValue(std::string& text, float value, float special) {
  if (value != special) {
    text = combo_number_text(value);
    return 1;
  }
  text = special == -3.0f   ? special_word_all()
         : special == -2.0f ? special_word_not_restricted()
                            : special_word_default();
  return 0;
}

int ParseSpecialValue(const std::string& text, float* number, float special) {
  if (is_special_word(text)) {
    if (number) *number = special;
    return 0;
  }
  if (number) parse_float(text.c_str(), number);
  return 1;
}

std::vector<std::string> preset_combo_texts(const PresetValueList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.preset_count && i < kPresetsMax; ++i)
    if (list.presets[i] && list.presets[i]->name) texts.emplace_back(list.presets[i]->name);
  for (int i = 0; i < list.recent.count && i < kRecentValuesMax; ++i)
    texts.push_back(combo_number_text(list.recent.values[i]));
  return texts;
}

int ParsePresetValue(const std::string& text, PresetValueList& list) {
  if (const int at = find_preset_by_name(list, text); at > 0) {
    list.current = list.presets[at - 1]->value;
    return 0;
  }
  // A text that is no number changes nothing, so no stale value is listed.
  if (parse_float(text.c_str(), &list.current)) push_recent_value(list.current, list.recent);
  return 1;
}

namespace {

void add_text(wxComboBox* combo, const std::string& text) {
  combo->Append(wxString::FromUTF8(text));
}

}  // namespace

void FillComboWithInts(wxComboBox* combo, std::span<const int> values) {
  if (!combo) return;
  for (int v : values) add_text(combo, std::to_string(v));
}

void FillComboWithFloats(wxComboBox* combo, std::span<const float> values) {
  if (!combo) return;
  for (float v : values) add_text(combo, combo_number_text(v));
}

void FillComboWithPresets(wxComboBox* combo, const PresetValueList& list) {
  if (!combo) return;
  for (const std::string& t : preset_combo_texts(list)) add_text(combo, t);
}

void FillComboWithStrings(wxComboBox* combo, const char* const* texts) {
  if (!combo || !texts) return;
  for (; *texts; ++texts) add_text(combo, *texts);
}

void AddComboLangString(wxComboBox* combo, int32_t string_id) {
  if (combo) add_text(combo, GetLangString(string_id));
}

void AddComboFloat(wxComboBox* combo, float value) {
  if (combo) add_text(combo, combo_number_text(value));
}

void AddComboDefault(wxComboBox* combo) {
  if (combo) add_text(combo, special_word_default());
}

void AddComboNotRestricted(wxComboBox* combo) {
  if (combo) add_text(combo, special_word_not_restricted());
}

void AddComboAll(wxComboBox* combo) {
  if (combo) add_text(combo, special_word_all());
}

int ShowPresetValue(std::string& text, wxComboBox* combo, const PresetValueList& list) {
  FillComboWithPresets(combo, list);
  if (const int at = find_preset_by_value(list, &list.current); at > 0) {
    text = list.presets[at - 1]->name;
    return 0;
  }
  text = combo_number_text(list.current);
  return 1;
}

// Number fields with a history: a value, the list of up to ten recent values
// the field offers, and special values that the field shows as words
// ("default" for -1, "exact" for -2); the checks of typed numbers and the
// number combo boxes.
#pragma once

#include <cstdint>
#include <span>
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

// Checks of typed numbers, run when a dialog takes its fields back. Texts are
// read in the C locale: the leading number counts, what follows is ignored
// ("12abc" is 12).
constexpr int kRuleAnyNumber = 0;
constexpr int kRuleZeroOrMore = 1;
constexpr int kRulePositive = 2;

// True with the value when the text reads as a number that obeys the rule
// (any other rule counts as "more than zero"); else false with the message
// that names the field and shows the text.
bool check_number_text(const std::string& text, const std::string& field_name, int rule,
                       double* value, std::string* message);
// The message of a refused text: not a number, or a number against the rule.
std::string number_check_message(const std::string& text, const std::string& field_name,
                                 bool is_number, int rule);

// A dialog's data exchange as the checks see it: while the controls are
// filled (save false) the checks do nothing; a refused check sets failed and
// the dialog stays open.
struct NumberExchange {
  bool save = true;
  bool failed = false;
};

struct PresetValueList;

// The field name is the interface text of name_id. A refused text shows its
// message in a box with OK and fails the exchange; true when accepted.
bool DDV_CheckNumber(NumberExchange& dx, std::string text, int32_t name_id, int rule);
// Also accepts the word "default" (string 40062), in any case.
bool DDV_CheckNumberOrDefault(NumberExchange& dx, const std::string& text, int32_t name_id,
                              int rule);
// Also accepts a preset's name, in any case; numbers must be above zero.
bool DDV_CheckNumberOrPreset(NumberExchange& dx, const std::string& text,
                             const PresetValueList& presets, int32_t name_id);

// Number combo boxes: a list of given numbers, a number that may be one of
// the special words, or a value with named presets and recent values.
struct Preset {
  float value = 0.0f;
  const char* name = "";
};

constexpr int kPresetsMax = 2;

struct PresetValueList {
  int preset_count = 0;
  const Preset* presets[kPresetsMax] = {};
  float current = -1.0f;  // -1 before first use
  RecentValues recent;
};

// The 1-based place of the first preset whose value is the value, 0 when
// none is; the recent values are not searched.
int find_preset_by_value(const PresetValueList& list, const float* value);
// The 1-based place of the first preset named so, in any case; 0 when none.
int find_preset_by_name(const PresetValueList& list, const std::string& name);
// The number of recent values of the list.
int recent_value_count(const PresetValueList& list);
// Appends a preset the recent values must not repeat (room for two; more are
// not taken); answers the list.
PresetValueList& add_listed_value(PresetValueList& list, const Preset* preset);
// A given value becomes current; the current value then goes first into the
// recent values unless it is one of the presets' values.
void add_recent_value(const float* value, PresetValueList& list);

// The special words in the current language: "default" (40062), "not
// restricted" (40118), "All" (40247).
std::string special_word_default();
std::string special_word_not_restricted();
std::string special_word_all();
// Whether the text is one of the three words, in any case.
bool is_special_word(const std::string& text);
// Compares two texts ignoring case, letters beyond ASCII too; empty texts
// never match.
bool same_text_ignoring_case(const std::string& a, const std::string& b);

// A float as a combo box shows it: "%f" in the C locale, trailing zeros cut.
std::string combo_number_text(float value);

// When value differs from special: 1 and the value's text; else 0 and the
// word: "All" for -3, "not restricted" for -2, "default" for any other.
int FormatSpecialValue(std::string& text, float value, float special);
// A special word stores special and answers 0; any other text is read as a
// number into *number (left alone when it is none) and answers 1.
int ParseSpecialValue(const std::string& text, float* number, float special);
// The texts FillComboWithPresets adds: the preset names, then the recent
// values.
std::vector<std::string> preset_combo_texts(const PresetValueList& list);
// A preset's name: the preset's value becomes current, 0. Else the text is
// read as a number into current, which goes first into the recent values,
// and 1.
int ParsePresetValue(const std::string& text, PresetValueList& list);

class wxComboBox;

// Each appends to the combo box's list; nothing for a null box.
void FillComboWithInts(wxComboBox* combo, std::span<const int> values);
void FillComboWithFloats(wxComboBox* combo, std::span<const float> values);
void FillComboWithPresets(wxComboBox* combo, const PresetValueList& list);
// A list of texts ended by a null entry.
void FillComboWithStrings(wxComboBox* combo, const char* const* texts);
void AddComboLangString(wxComboBox* combo, int32_t string_id);
void AddComboFloat(wxComboBox* combo, float value);
void AddComboDefault(wxComboBox* combo);
void AddComboNotRestricted(wxComboBox* combo);
void AddComboAll(wxComboBox* combo);
// Fills the box with the presets; 0 and the name of the preset that holds
// the current value, else 1 and the current value's text.
int ShowPresetValue(std::string& text, wxComboBox* combo, const PresetValueList& list);

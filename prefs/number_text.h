// Number texts of the preference pages' fields: six decimals with the
// trailing zeros after the point cut ("1." for 1, "0.1" for 0.1), read back
// with the real-number parser; both in the C locale.
#pragma once

#include <string>
#include <vector>

#include "app/number_fields.h"

std::string pref_number_text(double value);
// The value of a text that begins with a number; false (value unchanged)
// otherwise.
bool pref_number_read(const std::string& text, float* value);
// The text read into the value when it is a number (else the value stays);
// the value then goes first into its recent list either way.
void pref_number_read_pushed(const std::string& text, float* value, RecentValues& list);
// The value of a text that begins with a whole number (blanks and a sign
// before it allowed, anything after it ignored); false (value unchanged)
// otherwise or when it does not fit.
bool pref_int_read(const std::string& text, int* value);
// The texts of a recent-values list, newest first, leaving out one value
// that the field shows as a word (pass a value it never holds for none).
std::vector<std::string> pref_recent_texts(const RecentValues& list, float skip);
// The same for whole numbers, none left out.
std::vector<std::string> pref_recent_texts(const RecentInts& list);

// The check of a validated number field. Mode 0 any number, 1 zero or more,
// 2 more than zero. True with the value; false with the message naming the
// field (string id, English name) and the text.
bool pref_unit_value(const std::string& text, int name_id, const char* name, int mode,
                     float* value, std::string* message);
// A word a field shows for a special value: "default", "not restricted" or
// "All" in the current language, compared ignoring case.
bool pref_is_special_word(const std::string& text);
// "All" in the current language.
std::string pref_all_text();

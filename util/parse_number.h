// Number words of the text readers, converted in the C locale whatever the
// program's locale.
#pragma once

#include <cstdint>
#include <string_view>

// A decimal integer with an optional sign; true when the digits fit in 32
// bits and the text ends or a blank follows them.
bool parse_int(std::string_view text, int32_t* value);
// A real number (leading blanks and a "+" sign allowed); true when at least
// one character was used.
bool parse_real(std::string_view text, double* value);
// The same number at the start of [first, last): the end of the characters
// used, or null when none were.
const char* scan_real(const char* first, const char* last, double* value);

// Texts of dialog fields: the number filter of typed edits, the name stem of
// a file path, and the scale of curve printing with its edit clamp. Numbers
// are read and written in the C locale.
#pragma once

#include <string>
#include <string_view>

// The number text made of `text`: the first "," or "." becomes ".", later
// ones go; a "-" stays only as the first character copied; other non-digits
// go; a leading "0" is kept once, the zeros right after it dropped until
// another digit or the point comes.
std::string filter_number_text(std::string_view text);

// The part of the path before its last "." and after its last "_", "\" or
// "/" (ring_gold.sce gives gold; a.b/c gives a). Always 1.
int file_stem_after_separator(std::string_view path, std::string* name);

// Curve printing scale modes.
enum CurvePrintMode {
  kPrintFitPage = 0,
  kPrintBigger = 1,
  kPrintRealSize = 2,
  kPrintSmaller = 3,
  kPrintNumericBigger = 4,
  kPrintNumericSmaller = 5,
};

// The choices of the printing scale dialog, kept for the program's run.
struct CurvePrintScale {
  int mode = kPrintFitPage;
  int bigger_index = 0;   // "10 : 1" .. "2 : 1"
  int smaller_index = 0;  // "1 : 2" .. "1 : 10"
  double numeric_bigger = 1;
  double numeric_smaller = 1;
};

// The factor for the chosen mode; false (factor untouched) when "Numeric
// smaller" holds no value above 0.
bool curve_print_scale_factor(const CurvePrintScale& s, double* factor);

// The value of a numeric scale edit's whole text (0 when no number). Values
// below 0 or above 10,000,000 are clamped; then *replacement gets the clamped
// value with three decimals and the answer is true.
bool clamp_print_scale_text(std::string_view text, double* value, std::string* replacement);

// The character of a Windows-1252 code 1 to 255: codes 128 to 159 through
// the code page's table, the others as Latin-1; 0 for a code the page leaves
// undefined or one outside 1 to 255.
char32_t windows1252_char(int code);

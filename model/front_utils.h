// Small helpers of the front end shared by dialogs and writers.
#pragma once

#include <string>
#include <vector>

// Cuts the trailing zeros of a number text after its point ("2.50" -> "2.5",
// "1.000" -> "1.", "1.50e+03" -> "1.5e+03"); a zero exponent goes too
// ("1.0e+00" -> "1."). A text without "." stays.
void trim_number_zeros(std::string& text);
// "%.Nf" (N decimals, 6 by default) of the value in the C locale with its
// trailing zeros cut ("2.5", "3."); empty when it does not fit 400
// characters.
std::string fixed_number_text(double value, int decimals = 6);
// "%W.Df" of the value in the C locale, padded with blanks to `width`; "-0"
// of any precision is written without its sign.
std::string fixed_text(double value, int decimals, int width = 0);
// The words of text separated by runs of the delimiter characters; at most
// the first 10.
std::vector<std::string> split_words(const std::string& text, const std::string& delimiters);

const char* company_name();      // "Tarvolund Oy"
const char* registry_version();  // "7.0"
// "Tarvolund " and the product word of the shell's edition.
std::string product_registry_name();
// Profile path of a resizable dialog's size ("rvgeneric" for no name).
std::string dialog_size_key(const char* name);

// Inverse of a 3 x 4 transformation (rows of rotation and translation) as a
// 4 x 4 row-major matrix. 1, or 0 (out untouched) for a singular matrix.
int invert_matrix_3x4(const float m[12], float out[16]);
// Inverse of a 4 x 4 row-major matrix whose last row is 0, 0, 0, 1 by
// cofactors. 1, or 0 (out untouched) when the determinant is 0.
int invert_affine4(const double m[16], double out[16]);
// Determinant of the 3 x 3 matrix left when row r and column c are removed.
double minor3(int r, int c, const double m[16]);

// The interface text of a string id in the interface language; the English
// default when the shell has none (headless runs).
std::string interface_text(int string_id, const char* english);

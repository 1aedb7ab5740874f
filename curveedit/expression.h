// The arithmetic that number fields of the curve editor accept: numbers
// (point, exponent; read the same in every locale), + - * / with the usual
// precedence and left associativity, signs, parentheses and blanks.
#pragma once

#include <optional>
#include <string_view>

// The value of the text; none for text that is not a whole expression, a
// division by zero, or a result outside the float range. A field given no
// value keeps its own.
std::optional<float> evaluate(std::string_view text);

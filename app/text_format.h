// Message texts with numbered inserts: "%1!s!" is the first insert as text,
// "%2!d!" the second as a whole number, "%%" a percent sign. The inserts are
// never read as a format of their own.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

using TextInsert = std::variant<std::string, long long>;

// The text with every "%n!x!" (n from 1 to 99, x "s" or "d") replaced by
// insert n; a number insert under "s" and a text insert under "d" are shown
// as they are. An insert number beyond the list, or a "%" that starts none of
// these forms, stays as written.
std::string format_inserts(std::string_view text, const std::vector<TextInsert>& inserts);

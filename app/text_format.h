// Message texts with numbered inserts: "%1", "%2" ... take the inserts in
// order of their numbers; "%1!d!" and "%1!s!" name the insert's kind, which
// changes nothing here since a number insert is shown as a whole number and a
// text insert as it is; "%%" is a "%". Any other "%" stands as it is, and an
// insert without its value is left out. A language text and the inserts are
// never used as a printf format.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using TextInsert = std::variant<std::string, long long>;

std::string format_inserts(std::string_view text, const std::vector<TextInsert>& inserts);

// The text cut to at most max_bytes bytes, at a UTF-8 character boundary.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);
// Characters of a UTF-8 text (a byte that does not continue a character
// starts one).
std::size_t utf8_char_count(std::string_view text);

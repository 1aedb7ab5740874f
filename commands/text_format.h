// Texts with numbered inserts: "%1", "%2" ... take the arguments in order of
// their numbers; "%1!d!" and "%1!s!" name the insert's kind, which changes
// nothing here since every argument is already text; "%%" is a "%". Any other
// "%" stands as it is, and an insert without its argument is left out. A
// language text is never used as a printf format.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

std::string format_text_inserts(std::string_view text, std::initializer_list<std::string> args);

// The text cut to at most max_bytes bytes, at a UTF-8 character boundary.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

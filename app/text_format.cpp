#include "app/text_format.h"

#include <cctype>

namespace {

std::string insert_text(const TextInsert& v) {
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  return std::to_string(std::get<long long>(v));
}

}  // namespace

std::string format_inserts(std::string_view text, const std::vector<TextInsert>& inserts) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // %n!x!
    std::size_t j = i + 1;
    int n = 0;
    while (j < text.size() && j < i + 3 && std::isdigit(static_cast<unsigned char>(text[j]))) {
      n = n * 10 + (text[j] - '0');
      ++j;
    }
    const bool form = j > i + 1 && j + 2 < text.size() && text[j] == '!' &&
                      (text[j + 1] == 's' || text[j + 1] == 'd') && text[j + 2] == '!';
    if (!form || n < 1 || static_cast<std::size_t>(n) > inserts.size()) {
      out += c;
      ++i;
      continue;
    }
    out += insert_text(inserts[static_cast<std::size_t>(n) - 1]);
    i = j + 3;
  }
  return out;
}

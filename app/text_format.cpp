#include "app/text_format.h"

namespace {

std::string insert_text(const TextInsert& v) {
  if (const std::string* s = std::get_if<std::string>(&v)) return *s;
  return std::to_string(std::get<long long>(v));
}

}  // namespace

std::string format_inserts(std::string_view text, const std::vector<TextInsert>& inserts) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char n = text[i + 1];
    if (n == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (n < '1' || n > '9') {
      out += c;
      continue;
    }
    std::size_t j = i + 1, number = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9' && number < 100)
      number = number * 10 + static_cast<std::size_t>(text[j++] - '0');
    // "!kind!" after the number.
    if (j < text.size() && text[j] == '!') {
      const std::size_t end = text.find('!', j + 1);
      if (end != std::string_view::npos) j = end + 1;
    }
    if (number >= 1 && number <= inserts.size()) out += insert_text(inserts[number - 1]);
    i = j - 1;
  }
  return out;
}

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  std::size_t n = max_bytes;
  // Back over continuation bytes to the start of the cut character.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

std::size_t utf8_char_count(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

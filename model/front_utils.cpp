#include "model/front_utils.h"

#include <cctype>
#include <charconv>

#include "core/shell.h"

void trim_number_zeros(std::string& text) {
  const std::size_t point = text.rfind('.');
  if (point == std::string::npos) return;
  std::size_t run = std::string::npos;  // start of the current run of zeros
  std::size_t digits_end = text.size();
  bool drop_exponent = false;
  for (std::size_t i = point + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      if (c == '0') {
        if (run == std::string::npos) run = i;
      } else {
        run = std::string::npos;
      }
      continue;
    }
    digits_end = i;
    drop_exponent = true;
    for (std::size_t k = i + 2; k < text.size(); ++k)
      if (text[k] != '0') drop_exponent = false;
    break;
  }
  std::string rest = digits_end < text.size() && !drop_exponent ? text.substr(digits_end) : "";
  const std::size_t keep = run != std::string::npos ? run : digits_end;
  text = text.substr(0, keep) + rest;
}

std::string fixed_number_text(double value, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string text(buf, r.ec == std::errc() ? r.ptr : buf);
  trim_number_zeros(text);
  return text;
}

std::string fixed_text(double value, int decimals, int width) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

std::vector<std::string> split_words(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> words;
  std::size_t i = text.find_first_not_of(delimiters);
  while (i != std::string::npos && words.size() < 10) {
    const std::size_t end = text.find_first_of(delimiters, i);
    words.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? end : text.find_first_not_of(delimiters, end);
  }
  return words;
}

const char* company_name() { return "Tarvolund Oy"; }
const char* registry_version() { return "7.0"; }

std::string product_registry_name() {
  static const char* const kWords[] = {"Ostrel Veltra", "Caldra Veltra", "Glimra Veltra",
                                       "Marrant Veltra", "Tormund Veltra"};
  const int e = edition_number();
  return std::string("Tarvolund ") + (e >= 1 && e <= 5 ? kWords[e - 1] : "prodinfo");
}

std::string dialog_size_key(const char* name) {
  return std::string("software/") + company_name() + "/" + product_registry_name() + "/" +
         registry_version() + "/" + (name ? name : "rvgeneric");
}

double minor3(int r, int c, const double m[16]) {
  double a[9];
  int k = 0;
  for (int i = 0; i < 4; ++i) {
    if (i == r) continue;
    for (int j = 0; j < 4; ++j)
      if (j != c) a[k++] = m[i * 4 + j];
  }
  return a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
         a[2] * (a[3] * a[7] - a[4] * a[6]);
}

int invert_affine4(const double m[16], double out[16]) {
  const double d = minor3(3, 3, m);
  if (d == 0.0) return 0;
  double inv[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) inv[i * 4 + j] = ((i + j) % 2 ? -1.0 : 1.0) * minor3(j, i, m) / d;
  for (int i = 0; i < 16; ++i) out[i] = inv[i];
  return 1;
}

int invert_matrix_3x4(const float m[12], float out[16]) {
  double a[16] = {};
  for (int i = 0; i < 12; ++i) a[i] = m[i];
  a[15] = 1.0;
  double inv[16];
  if (!invert_affine4(a, inv)) return 0;
  for (int i = 0; i < 16; ++i) out[i] = static_cast<float>(inv[i]);
  return 1;
}

std::string interface_text(int string_id, const char* english) {
  std::string text = GetLangText(string_id);
  return text.empty() ? std::string(english ? english : "") : text;
}

#include "curveedit/expression.h"

#include <cfloat>
#include <cmath>
#include <string>

#include "util/parse_number.h"

namespace {

// Deeper nesting of parentheses or signs than this is refused.
constexpr int kMaxDepth = 100;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool whole(double* value) {
    if (!sum(value, 0)) return false;
    skip_blanks();
    return pos_ == text_.size();
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;

  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  char peek() {
    skip_blanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool sum(double* value, int depth) {
    double v = 0.0;
    if (!product(&v, depth)) return false;
    for (char c = peek(); c == '+' || c == '-'; c = peek()) {
      ++pos_;
      double w = 0.0;
      if (!product(&w, depth)) return false;
      v = c == '+' ? v + w : v - w;
      if (!std::isfinite(v)) return false;
    }
    *value = v;
    return true;
  }

  bool product(double* value, int depth) {
    double v = 0.0;
    if (!factor(&v, depth)) return false;
    for (char c = peek(); c == '*' || c == '/'; c = peek()) {
      ++pos_;
      double w = 0.0;
      if (!factor(&w, depth)) return false;
      if (c == '/' && w == 0.0) return false;
      v = c == '*' ? v * w : v / w;
      if (!std::isfinite(v)) return false;
    }
    *value = v;
    return true;
  }

  // Signs, then a number or a parenthesised sum.
  bool factor(double* value, int depth) {
    bool negative = false;
    int signs = 0;
    for (char c = peek(); c == '+' || c == '-'; c = peek()) {
      if (++signs > kMaxDepth) return false;
      negative ^= c == '-';
      ++pos_;
    }
    double v = 0.0;
    if (peek() == '(') {
      if (depth >= kMaxDepth) return false;
      ++pos_;
      if (!sum(&v, depth + 1) || peek() != ')') return false;
      ++pos_;
    } else if (!number(&v)) {
      return false;
    }
    *value = negative ? -v : v;
    return true;
  }

  // Digits with an optional point and an optional exponent.
  bool number(double* value) {
    const std::size_t start = pos_;
    std::size_t i = pos_, digits = 0;
    while (i < text_.size() && digit(text_[i])) ++i, ++digits;
    if (i < text_.size() && text_[i] == '.') {
      ++i;
      while (i < text_.size() && digit(text_[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
      if (j >= text_.size() || !digit(text_[j])) return false;
      while (j < text_.size() && digit(text_[j])) ++j;
      i = j;
    }
    double v = 0.0;
    if (!parse_real(text_.substr(start, i - start), &v) || !std::isfinite(v)) return false;
    pos_ = i;
    *value = v;
    return true;
  }
};

}  // namespace

std::optional<float> evaluate(std::string_view text) {
  double v = 0.0;
  Reader reader(text);
  if (!reader.whole(&v)) return std::nullopt;
  if (!(std::fabs(v) <= double{FLT_MAX})) return std::nullopt;
  return static_cast<float>(v);
}

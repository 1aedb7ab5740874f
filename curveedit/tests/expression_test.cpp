#include "curveedit/expression.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/tests/locale_fixture.h"

namespace curveedit_expression_test {

namespace {

struct Case {
  const char* text;
  std::optional<float> value;
};

const Case kCases[] = {
    {"-5", -5.0f},
    {"+3", 3.0f},
    {"2*-3", -6.0f},
    {"1e3", 1000.0f},
    {"2*(3+4)+1", 15.0f},
    {"3-2-1", 0.0f},
    {"2 + 3", 5.0f},
    {"(3+4)*2", 14.0f},
    {"3+(4)", 7.0f},
    {"2*(3)+1", 7.0f},
    {"8/4/2", 1.0f},
    {"1+2*3", 7.0f},
    {" ( 1.5 ) ", 1.5f},
    {".5", 0.5f},
    {"5.", 5.0f},
    {"-(2+3)", -5.0f},
    {"--2", 2.0f},
    {"2.5e-1*4", 1.0f},
    {"1E+2", 100.0f},
    {"10/4", 2.5f},
    {"2/(0.0001)", 20000.0f},
    {"0", 0.0f},
    // Refused: the field keeps its own value.
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"abc", std::nullopt},
    {"10/0", std::nullopt},
    {"2/(1-1)", std::nullopt},
    {"7)", std::nullopt},
    {"(7", std::nullopt},
    {"1,5", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {"2*", std::nullopt},
    {"*2", std::nullopt},
    {"1 2", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"0x10", std::nullopt},
    {"1e999", std::nullopt},
    {"1e30*1e30", std::nullopt},
    {"1e200*1e200", std::nullopt},
    {"4e38", std::nullopt},
    {".", std::nullopt},
    {"5 % 2", std::nullopt},
};

TEST(Evaluate, TableOfExpressions) {
  for (const Case& c : kCases) {
    const std::optional<float> v = evaluate(c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (v) {
      EXPECT_FLOAT_EQ(*v, *c.value) << c.text;
    }
  }
}

TEST(Evaluate, DeepNestingIsRefusedNotOverflowed) {
  const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_FALSE(evaluate(deep).has_value());
  const std::string signs = std::string(100000, '-') + "1";
  EXPECT_FALSE(evaluate(signs).has_value());
  const std::string fine = std::string(50, '(') + "1" + std::string(50, ')');
  EXPECT_EQ(evaluate(fine), 1.0f);
  std::string chain = "1";
  for (int i = 0; i < 10000; ++i) chain += "+1";
  EXPECT_EQ(evaluate(chain), 10001.0f);
}

TEST(Evaluate, NumbersIgnoreTheLocale) {
  std::optional<float> v, w;
  bool active = false;
  {
    CommaLocale comma;
    active = comma.active();
    v = evaluate("1.5");
    w = evaluate("1,5");
  }
  EXPECT_EQ(v, 1.5f);
  EXPECT_FALSE(w.has_value());
  if (!active) GTEST_SKIP() << "no German locale to switch to";
}

}  // namespace

}  // namespace curveedit_expression_test

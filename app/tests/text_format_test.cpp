#include "app/text_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app_text_format_test {

namespace {

TEST(TextFormat, InsertsByNumberNeverAsFormats) {
  struct Case {
    const char* text;
    std::vector<TextInsert> inserts;
    const char* out;
  } cases[] = {
      {"I do not know how to open %1!s! files", {std::string(".xyz")}, "I do not know how to open .xyz files"},
      {"%2!s! then %1!s!", {std::string("a"), std::string("b")}, "b then a"},
      {"The model has %1!d! shells", {3LL}, "The model has 3 shells"},
      {"produced %1d shells", {3LL}, "produced 3d shells"},
      {"%1!s!", {std::string("%s%n%1!s!")}, "%s%n%1!s!"},
      {"%1!s! \"%2!s!\"?", {std::string("Verify Shells"), std::string("3. box")}, "Verify Shells \"3. box\"?"},
      {"produced %1!d! shells, %2 and %%s %d", {std::string("3"), std::string("x")},
       "produced 3 shells, x and %s %d"},
      {"100%% and %3!s!", {std::string("x")}, "100% and "},
      {"%3 missing", {std::string("a")}, " missing"},
      {"tail %", {}, "tail %"},
      {"%0 and %x", {std::string("v")}, "%0 and %x"},
      {"%1!x! %1", {std::string("v")}, "v v"},
      {"%1!", {std::string("v")}, "v!"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_inserts(c.text, c.inserts), c.out) << c.text;
}

TEST(TextFormat, CutAtUtf8Boundary) {
  EXPECT_EQ(cut_utf8("ab\xc3\xa4", 3), "ab");
  EXPECT_EQ(cut_utf8("ab\xc3\xa4", 4), "ab\xc3\xa4");
  EXPECT_EQ(cut_utf8("abc", 5), "abc");
}

}  // namespace

}  // namespace app_text_format_test

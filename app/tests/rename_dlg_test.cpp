#include "app/rename_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "app/tests/probe_on_screen.h"
#include "app/text_format.h"

namespace app_rename_dlg_test {

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(RenameName, LimitCountsCharactersNotBytes) {
  struct Case {
    std::string name;
    bool fits;
  };
  const Case cases[] = {
      {"", true},
      {repeat("a", 100), true},
      {repeat("a", 101), false},
      {repeat("\xC3\xA4", 100), true},       // "ä", 200 bytes
      {repeat("\xC3\xA4", 101), false},
      {repeat("\xE2\x82\xAC", 100), true},   // "€", 300 bytes
      {repeat("\xF0\x9F\x99\x82", 99) + "x", true},
      {repeat("\xF0\x9F\x99\x82", 101), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    const std::string refusal = rename_name_refusal(c.name);
    EXPECT_EQ(refusal.empty(), c.fits);
    if (!c.fits) {
      EXPECT_EQ(refusal, "Please enter no more than 100 characters.");
    }
  }
  EXPECT_EQ(utf8_char_count("a\xC3\xA4\xE2\x82\xAC"), 3u);
}

class RenameOnScreen : public ProbeOnScreen {};

TEST_P(RenameOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_RENAME_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, RenameOnScreen,
                         ::testing::Values("confirm-limit", "cancel", "combos"),
                         probe_test_name);

}  // namespace

}  // namespace app_rename_dlg_test

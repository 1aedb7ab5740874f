// The primitive dialog under an Xvfb of its own, driven by a probe; the
// length fields' checks without windows.
#include "dialogs/primitive_pages.h"

#include <string>

#include "app/tests/probe_on_screen.h"

namespace dialogs_primitive_pages_test {

namespace {

class PrimitivePagesOnScreen : public ProbeOnScreen {};

TEST_P(PrimitivePagesOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_PRIMITIVE_PAGES_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0) << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, PrimitivePagesOnScreen,
                         ::testing::Values("sphere-range", "torus-user-plane", "last-page-creates",
                                           "cylinder-z-reopens", "cone-user-plane", "cancel-keeps-everything"),
                         probe_test_name);

}  // namespace

TEST(PrimitiveLength, RangeFromZeroToABillion) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  for (const Case& c : {Case{"0", true, 0}, Case{" 2.5 ", true, 2.5}, Case{"1e9", true, 1e9},
                        Case{"-1", false, 0}, Case{"2e9", false, 0}, Case{"abc", false, 0}, Case{"", false, 0},
                        Case{"nan", false, 0}}) {
    SCOPED_TRACE(c.text);
    double v = -7;
    std::string message;
    EXPECT_EQ(read_primitive_length(c.text, &v, &message), c.ok);
    if (c.ok) EXPECT_EQ(v, c.value);
    else EXPECT_FALSE(message.empty());
  }
  EXPECT_EQ(primitive_length_text(0.1), "0.1");
  EXPECT_EQ(primitive_length_text(2), "2");
}

}  // namespace dialogs_primitive_pages_test

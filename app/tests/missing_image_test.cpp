#include "app/missing_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/probe_on_screen.h"

namespace app_missing_image_test {

namespace {

TEST(MissingImage, EarlierAnswersOfTheNameOnceEach) {
  missing_image_answers() = {{"a.png", ""},       {"a.png", "/x/1.png"}, {"b.png", "/x/2.png"},
                             {"a.png", "/x/3.png"}, {"a.png", "/x/1.png"}, {"A.png", "/x/4.png"}};
  EXPECT_EQ(earlier_image_answers("a.png"), (std::vector<std::string>{"/x/1.png", "/x/3.png"}));
  EXPECT_TRUE(earlier_image_answers("c.png").empty());
  missing_image_answers().clear();
}

TEST(MissingImage, NoQuestionWhenNotAsked) {
  missing_image_answers().clear();
  int ask = 0;
  EXPECT_EQ(query_missing_image("a.png", &ask), "");
  EXPECT_EQ(query_missing_image("b.png", nullptr), "");
  EXPECT_EQ(ask, 0);
  ASSERT_EQ(missing_image_answers().size(), 2u);
  EXPECT_EQ(missing_image_answers()[0].missing, "a.png");
  EXPECT_EQ(missing_image_answers()[0].answer, "");
  missing_image_answers().clear();
}

class MissingImageOnScreen : public ProbeOnScreen {};

TEST_P(MissingImageOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_MISSING_IMAGE_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, MissingImageOnScreen,
                         ::testing::Values("select-earlier", "skip-all", "browse-and-skip",
                                           "open-vrml-option"),
                         probe_test_name);

}  // namespace

}  // namespace app_missing_image_test

#include "app/password_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shell.h"

namespace app_password_dlg_test {

namespace {

std::vector<std::string> g_boxes;

class PasswordStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_boxes.clear();
    ShellServices s = shell_services_headless();
    s.msg_box_ok = [](const char* t) {
      g_boxes.emplace_back(t);
      return 1;
    };
    shell_services_install(s);
  }
  void TearDown() override { shell_services_reset(); }
};

TEST_F(PasswordStepsTest, OpenAcceptsOneEntryEvenEmpty) {
  PasswordSteps steps(1);
  EXPECT_EQ(steps.Ok(""), PasswordSteps::kAccepted);
  EXPECT_EQ(steps.TakePassword(), "");
  PasswordSteps again(1);
  EXPECT_EQ(again.Ok("abc"), PasswordSteps::kAccepted);
  EXPECT_EQ(again.TakePassword(), "abc");
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(PasswordStepsTest, SaveAsksTwiceAndStartsOverOnAMismatch) {
  PasswordSteps steps(2);
  EXPECT_NE(steps.Prompt().find("type the password"), std::string::npos);
  EXPECT_EQ(steps.Ok("first"), PasswordSteps::kAgain);
  EXPECT_EQ(steps.mode(), 3);
  EXPECT_NE(steps.Prompt().find("RETYPE"), std::string::npos);
  EXPECT_EQ(steps.Ok("First"), PasswordSteps::kAgain);  // case counts
  EXPECT_EQ(steps.mode(), 2);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "The password you retyped does not match the first one.");
  EXPECT_EQ(steps.Ok("second"), PasswordSteps::kAgain);
  EXPECT_EQ(steps.Ok("second"), PasswordSteps::kAccepted);
  EXPECT_EQ(steps.TakePassword(), "second");
  EXPECT_EQ(steps.TakePassword(), "");  // handed out once
}

TEST_F(PasswordStepsTest, SaveRefusesAnEmptyPassword) {
  PasswordSteps steps(2);
  EXPECT_EQ(steps.Ok(""), PasswordSteps::kAgain);
  EXPECT_EQ(steps.mode(), 2);
  EXPECT_EQ(g_boxes.size(), 1u);
}

}  // namespace

}  // namespace app_password_dlg_test

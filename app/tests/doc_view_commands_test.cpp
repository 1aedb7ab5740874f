#include <gtest/gtest.h>

#include "app/doc_view_commands.h"
#include "view/display_values.h"

namespace app_doc_view_commands_test {

TEST(DocViewCommands, BoxModeFlipsAndSendMailNeedsTheMailer) {
  display_values_reset();
  ASSERT_EQ(display_values().use_box_mode, 0);
  doc_view_boxmode();
  EXPECT_EQ(display_values().use_box_mode, 1);
  doc_view_boxmode();
  EXPECT_EQ(display_values().use_box_mode, 0);
  const char* path = std::getenv("PATH");
  const std::string keep = path ? path : "";
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_FALSE(send_mail_available());
  ::setenv("PATH", keep.c_str(), 1);
}

}  // namespace app_doc_view_commands_test

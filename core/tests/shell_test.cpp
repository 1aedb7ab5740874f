#include <gtest/gtest.h>

#include "core/shell.h"

namespace {
int g_runs = 0;
int pick_first(std::vector<QueryField>& fields, bool) {
  ++g_runs;
  for (auto& f : fields) {
    if (f.kind == 2) f.int_value = 1;
    if (f.kind == 1) f.int_value = 42;
    if (f.kind == 6) f.text_value = "edited";
  }
  return 1;
}
int cancel(std::vector<QueryField>&, bool with_cancel) { return with_cancel ? 0 : 1; }
}  // namespace

TEST(Shell, HeadlessDefaultsAnswerAsQuietMode) {
  shell_services_reset();
  EXPECT_EQ(MsgBoxOk("x"), 1);
  EXPECT_EQ(MsgBoxYesNo("x"), 1);
  EXPECT_EQ(MsgBoxOkCancel("x"), 1);
  EXPECT_EQ(MsgBoxYesNoCancel("x"), 1);
  EXPECT_EQ(MsgBoxQuestion("x", 0), 1);
  BeginBusyCursor();
  EndBusyCursor();
  EXPECT_EQ(progress_poll(), 1);
  int choice = 0;
  que_prepare_messagef(1663, 2, &choice);
  EXPECT_EQ(que_wait_answer("", "OK"), 1);
  EXPECT_EQ(choice, 0);  // the preset choice stands
}

TEST(Shell, InstalledQueryWritesAnswers) {
  ShellServices s = shell_services_headless();
  s.run_query = pick_first;
  shell_services_install(s);
  int choice = 0, number = 7;
  char text[256] = "start";
  que_prepare_messagef(1, 2, &choice);
  que_prepare_messagef(2, 1, &number);
  que_prepare_messagef(3, 6, text);
  EXPECT_EQ(que_wait_answer("", ""), 1);
  EXPECT_EQ(choice, 1);
  EXPECT_EQ(number, 42);
  EXPECT_STREQ(text, "edited");
  s.run_query = cancel;
  shell_services_install(s);
  que_prepare_messagef(2, 1, &number);
  EXPECT_EQ(que_wait_answer("", "CANCEL"), 0);
  EXPECT_EQ(number, 42);
  shell_services_reset();
}

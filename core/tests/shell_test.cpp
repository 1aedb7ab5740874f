#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/shell.h"

namespace core_shell_test {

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

TEST(Shell, QuestionsOfTwoAnswersAndChoicesOfThree) {
  ShellServices s = shell_services_headless();
  static std::vector<QueryField> seen;
  s.run_query = [](std::vector<QueryField>& fields, bool) {
    seen = fields;
    for (auto& f : fields) f.int_value = f.kind == 7 ? 2 : 3;
    return 1;
  };
  shell_services_install(s);
  int question = 5, choice = 1, kept = 2;
  que_prepare_messagef(10, 7, "Keep the parts?", &question, 1708, 1709);
  que_prepare_message(11, 8, &choice, 1708, 1709, 1708);
  que_prepare_message(12, 9, &kept, 1708, 1709, 1708);  // only kind 8 here
  EXPECT_EQ(que_wait_answer("", ""), 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, 7);
  EXPECT_EQ(seen[0].label, "Keep the parts?");
  EXPECT_EQ(seen[0].int_value, 1) << "a preset outside 1 and 2 stands for 1";
  EXPECT_EQ(seen[0].choices.size(), 2u);
  EXPECT_EQ(seen[1].kind, 8);
  EXPECT_EQ(seen[1].choices.size(), 3u);
  EXPECT_EQ(question, 2);
  EXPECT_EQ(choice, 3);
  EXPECT_EQ(kept, 2);
  shell_services_reset();
}

namespace {
// Answers every typed field: the real fields +1.5, the choices their last
// answer; records the kinds and the slider's range.
std::vector<int> g_kinds;
std::string g_range;
int answer_typed(std::vector<QueryField>& fields, bool) {
  g_kinds.clear();
  for (auto& f : fields) {
    g_kinds.push_back(f.kind);
    if (f.kind == 3 || f.kind == 4 || f.kind == 20) f.real_value += 1.5;
    if (f.kind >= 9 && f.kind <= 11) f.int_value = static_cast<int>(f.choices.size());
    if (f.kind == 20) g_range = f.range_low + ".." + f.range_high;
  }
  return 1;
}
}  // namespace

TEST(Shell, TypedQueryFields) {
  ShellServices s = shell_services_headless();
  s.run_query = answer_typed;
  shell_services_install(s);
  float f = 0.25f, slide = 2;
  double d = -1;
  int four = 1, five = 2, six = 3, three = 1;
  que_prepare_float(1, &f);
  que_prepare_double(2, &d);
  que_prepare_choice(3, &four, {11, 12, 13, 14});
  que_prepare_choice(4, &five, {11, 12, 13, 14, 15});
  que_prepare_choice(5, &six, {11, 12, 13, 14, 15, 16});
  que_prepare_choice(6, &three, {11, 12, 13});  // not a kind of these fields
  que_prepare_slider(7, &slide, "0", "10");
  float by_kind = 1;
  que_prepare_messagef(8, 3, &by_kind);  // the untyped form of kind 3
  EXPECT_EQ(que_wait_answer("", "CANCEL"), 1);
  EXPECT_EQ(g_kinds, (std::vector<int>{3, 4, 9, 10, 11, 20, 3}));
  EXPECT_EQ(by_kind, 2.5f);
  EXPECT_EQ(f, 1.75f);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(four, 4);
  EXPECT_EQ(five, 5);
  EXPECT_EQ(six, 6);
  EXPECT_EQ(three, 1);
  EXPECT_EQ(slide, 3.5f);
  EXPECT_EQ(g_range, "0..10");
  // Cancel leaves every variable as it was.
  s.run_query = cancel;
  shell_services_install(s);
  que_prepare_float(1, &f);
  que_prepare_double(2, &d);
  que_prepare_choice(3, &four, {11, 12, 13, 14});
  EXPECT_EQ(que_wait_answer("", "CANCEL"), 0);
  EXPECT_EQ(f, 1.75f);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(four, 4);
  shell_services_reset();
}

namespace {
std::vector<std::string> g_calls;
int record_box(const char* text) {
  g_calls.push_back(std::string("box ") + text);
  return 1;
}
int record_question(const char* text, int) { return record_box(text); }
std::string record_missing(const char* name, int*) {
  record_box(name);
  return {};
}
void record_show() { g_calls.push_back("show"); }
void record_hide() { g_calls.push_back("hide"); }
void record_output(MessageKind kind, const char* text) {
  g_calls.push_back((kind == MessageKind::kError ? "error " : "note ") + std::string(text));
}
}  // namespace

// Every box and error report closes a shown file progress window first, so
// that it never stands behind it; without a shown window nothing is hidden.
TEST(Shell, BoxesCloseTheFileProgressWindowFirst) {
  ShellServices s = shell_services_headless();
  s.msg_box_ok = s.msg_box_warn = s.msg_box_yes_no = s.msg_box_ok_cancel = s.msg_box_yes_no_cancel = record_box;
  s.msg_box_question = record_question;
  s.file_progress_show = record_show;
  s.file_progress_hide = record_hide;
  s.message_output = record_output;
  s.ask_missing_image = record_missing;
  shell_services_install(s);
  struct Box {
    const char* name;
    std::function<void()> show;
    bool is_box;
  };
  const Box boxes[] = {
      {"ok", [] { MsgBoxOk("b"); }, true},
      {"warn", [] { MsgBoxWarn("b"); }, true},
      {"yes/no", [] { MsgBoxYesNo("b"); }, true},
      {"ok/cancel", [] { MsgBoxOkCancel("b"); }, true},
      {"yes/no/cancel", [] { MsgBoxYesNoCancel("b"); }, true},
      {"question", [] { MsgBoxQuestion("b", 1); }, true},
      {"error report", [] { message_output(MessageKind::kError, "b"); }, true},
      {"note", [] { message_output(MessageKind::kNote, "b"); }, false},
      {"missing image", [] { int ask = 1; ask_missing_image("b", &ask); }, true},
  };
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.name);
    g_calls.clear();
    file_progress_show();
    b.show();
    b.show();
    file_progress_hide();
    if (b.is_box) {
      const std::string box = b.name == std::string("error report") ? "error b" : "box b";
      EXPECT_EQ(g_calls, (std::vector<std::string>{"show", "hide", box, box, "hide"}));
    } else {
      EXPECT_EQ(g_calls, (std::vector<std::string>{"show", "note b", "note b", "hide"}));
    }
    // No window shown: the box alone.
    g_calls.clear();
    b.show();
    EXPECT_EQ(g_calls.size(), 1u);
  }
  // A question that is not asked leaves the window.
  g_calls.clear();
  file_progress_show();
  int ask = 0;
  ask_missing_image("b", &ask);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"show", "box b"}));
  file_progress_hide();
  shell_services_reset();
}

// A question in the middle of a run shows the window it hid again unless its
// answer ends the run; without a shown window, nothing is shown.
TEST(Shell, AQuestionInARunShowsTheProgressWindowAgainUnlessItStops) {
  ShellServices s = shell_services_headless();
  s.msg_box_yes_no = record_box;  // answers 1
  s.file_progress_show = record_show;
  s.file_progress_hide = record_hide;
  shell_services_install(s);
  const struct {
    int stop_answer;
    bool shown;
    std::vector<std::string> calls;
  } cases[] = {
      {0, true, {"show", "hide", "box b", "show"}},
      {-1, true, {"show", "hide", "box b", "show"}},
      {1, true, {"show", "hide", "box b"}},
      {0, false, {"box b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop_answer);
    g_calls.clear();
    if (c.shown) file_progress_show();
    EXPECT_EQ(MsgBoxYesNoInRun("b", c.stop_answer), 1);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(file_progress_shown(), c.shown && c.stop_answer != 1);
    file_progress_hide();
  }
  shell_services_reset();
}

}  // namespace core_shell_test

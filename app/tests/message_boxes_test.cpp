#include "app/message_boxes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/tests/probe_on_screen.h"
#include "app/language.h"
#include "app/settings_catalogue.h"
#include "app/settings_store.h"
#include "core/msgout.h"

namespace app_message_boxes_test {

namespace {

constexpr int32_t kNoClose = 40673;  // "Cannot close while calculating."
constexpr int32_t kHideId = 2031;    // STG_HD_SEPARATE_FACES_OFF
const char* const kNoCloseText = "Cannot close while calculating.";

// A user who answers from a script and notes what was shown.
class ScriptedUser : public MessageBoxUi {
 public:
  struct Box {
    std::string text;
    int type;
  };
  std::vector<Box> boxes;
  int beeps = 0;
  int asks = 0;
  int hidables = 0;
  std::vector<std::string> waits;  // "begin", "restore", "end"
  std::deque<int> answers;         // for ShowBox and RunHidable
  // What the user does in the hidable box before answering.
  std::function<void(HidableBoxSetup&)> in_hidable;
  // The text the user types, or nothing for Cancel.
  std::optional<std::string> typed;
  std::string ask_title, ask_prompt, ask_start;

  void Beep() override { ++beeps; }
  int ShowBox(const std::string& text, int type) override {
    boxes.push_back({text, type});
    return next_answer();
  }
  bool AskText(const std::string& title, const std::string& prompt,
               std::string& value) override {
    ++asks;
    ask_title = title;
    ask_prompt = prompt;
    ask_start = value;
    if (!typed) return false;
    value = *typed;
    return true;
  }
  int RunHidable(HidableBoxSetup& box) override {
    ++hidables;
    if (in_hidable) in_hidable(box);
    return next_answer();
  }
  void BeginWait() override { waits.push_back("begin"); }
  void RestoreWait() override { waits.push_back("restore"); }
  void EndWait() override { waits.push_back("end"); }

  int shown() const { return static_cast<int>(boxes.size()) + asks + hidables; }

 private:
  int next_answer() {
    if (answers.empty()) return IDOK;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
};

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_switches;
    ASSERT_EQ(settings_build(settings_catalogue()), 1);
    install_language_services();
    install_message_box_services();
    set_message_box_ui(&user_);
    ClearOperationError();
    SetOperationStatus(0, nullptr);
  }
  void TearDown() override {
    EndBusyCursor();
    set_message_box_ui(nullptr);
    shell_services_reset();
    g_switches = saved_;
    ClearOperationError();
    SetOperationStatus(0, nullptr);
  }
  void quiet(bool on) { g_switches.quiet_mode_flag = on ? 1 : 0; }
  int hide_setting() {
    int v = -1;
    settings_get_int(kHideId, v);
    return v;
  }

  ScriptedUser user_;
  CommandSwitches saved_;
};

struct QuietCase {
  const char* name;
  std::function<int()> call;
  int expected;
};

TEST_F(MessageBoxes, QuietModeShowsNothingAndAnswersAtOnce) {
  quiet(true);
  const std::vector<QuietCase> cases = {
      {"MsgBoxIdYesNo", [] { return MsgBoxIdYesNo(kNoClose); }, IDYES},
      {"MsgBoxIdYesNoCancel", [] { return MsgBoxIdYesNoCancel(kNoClose); }, IDYES},
      {"MsgBoxWarn", [] { return MsgBoxWarn("w"); }, 1},
      {"MsgBoxOk", [] { return MsgBoxOk("o"); }, 1},
      {"MsgBoxOkCancel", [] { return MsgBoxOkCancel("oc"); }, 1},
      {"MsgBoxYesNo", [] { return MsgBoxYesNo("yn"); }, 1},
      {"MsgBoxYesNoCancel", [] { return MsgBoxYesNoCancel("ync"); }, 1},
      {"MsgBoxQuestion", [] { return MsgBoxQuestion("q", 0); }, 1},
      {"MsgBox", [] { return MsgBox("m", MB_YESNO, 0); }, 1},
      {"HidableMsgBoxStyle1", [] { return HidableMsgBoxStyle1("h", kHideId); }, 1},
      {"HidableMsgBoxStyle2", [] { return HidableMsgBoxStyle2("h", kHideId); }, 1},
      {"HidableMsgBoxStyle4", [] { return HidableMsgBoxStyle4("h", kHideId); }, 1},
      {"HidableMsgBox", [] { return HidableMsgBox("h", 4, 1, 1, kHideId); }, 1},
  };
  for (const QuietCase& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  MsgBoxIdWarn(kNoClose);

  std::string buffer = "keep";
  EXPECT_EQ(InputTextDlg(kNoClose, kNoClose, buffer), 0);
  EXPECT_EQ(InputTextDlgInit(kNoClose, kNoClose, buffer), 0);
  EXPECT_EQ(buffer, "keep");

  EXPECT_EQ(user_.shown(), 0);
  EXPECT_EQ(user_.beeps, 0);
}

TEST_F(MessageBoxes, HiddenBoxAnswersMinus999WithoutWindow) {
  ASSERT_EQ(settings_set_int(kHideId, 1), 1);
  EXPECT_EQ(HidableMsgBox("h", 4, 1, 1, kHideId), kHiddenMsgBox);
  EXPECT_EQ(HidableMsgBoxStyle1("h", kHideId), kHiddenMsgBox);
  quiet(true);
  EXPECT_EQ(HidableMsgBox("h", 1, 1, 1, kHideId), kHiddenMsgBox);
  EXPECT_EQ(HidableMsgBoxStyle1("h", kHideId), 1);  // quiet answers first
  EXPECT_EQ(user_.hidables, 0);
}

TEST_F(MessageBoxes, TickingAndNoHidesTheBoxFromThenOn) {
  ASSERT_EQ(hide_setting(), 0);
  user_.in_hidable = [this](HidableBoxSetup& box) {
    EXPECT_EQ(box.text, "Separate?");
    EXPECT_EQ(box.button_set, 4);
    EXPECT_EQ(box.icon_kind, 1);
    EXPECT_EQ(box.default_button, 1);
    box.OnHideCheck(1);
    EXPECT_EQ(hide_setting(), 1);  // at once, before the box closes
  };
  user_.answers = {IDCANCEL};
  EXPECT_EQ(HidableMsgBoxStyle4("Separate?", kHideId), 0);
  EXPECT_EQ(hide_setting(), 1);
  EXPECT_EQ(HidableMsgBoxStyle4("Separate?", kHideId), kHiddenMsgBox);
  EXPECT_EQ(user_.hidables, 1);

  settings_clear_message_box_hides();
  user_.in_hidable = nullptr;
  user_.answers = {IDOK};
  EXPECT_EQ(HidableMsgBoxStyle4("Separate?", kHideId), 1);
  EXPECT_EQ(user_.hidables, 2);
}

TEST_F(MessageBoxes, UntickingAgainLeavesTheSettingZero) {
  user_.in_hidable = [](HidableBoxSetup& box) {
    box.OnHideCheck(1);
    box.OnHideCheck(0);
  };
  user_.answers = {IDOK};
  EXPECT_EQ(HidableMsgBoxStyle2("Go on?", kHideId), 1);
  EXPECT_EQ(hide_setting(), 0);
}

TEST_F(MessageBoxes, UnknownHideSettingCountsAsShown) {
  user_.answers = {IDCANCEL};
  EXPECT_EQ(HidableMsgBox("x", 2, 3, 2, 999999), 0);
  EXPECT_EQ(user_.hidables, 1);
}

struct AnswerCase {
  const char* name;
  std::function<int()> call;
  int answer;    // the button the user presses
  int expected;  // what the call answers
  int type;      // the box type shown
  int beeps;
};

TEST_F(MessageBoxes, ButtonsBecomeResults) {
  const int warn = MB_ICONWARNING;
  const int question = MB_ICONQUESTION;
  const std::vector<AnswerCase> cases = {
      {"IdYesNo yes", [] { return MsgBoxIdYesNo(kNoClose); }, IDYES, IDYES, MB_YESNO | question, 1},
      {"IdYesNo no", [] { return MsgBoxIdYesNo(kNoClose); }, IDNO, IDNO, MB_YESNO | question, 1},
      {"IdYesNoCancel", [] { return MsgBoxIdYesNoCancel(kNoClose); }, IDCANCEL, IDCANCEL,
       MB_YESNOCANCEL | question, 1},
      {"Warn", [] { return MsgBoxWarn("t"); }, IDOK, 1, MB_OK | warn, 1},
      {"Ok", [] { return MsgBoxOk("t"); }, IDOK, 1, MB_OK | warn, 0},
      {"OkCancel ok", [] { return MsgBoxOkCancel("t"); }, IDOK, 1, MB_OKCANCEL | warn, 0},
      {"OkCancel cancel", [] { return MsgBoxOkCancel("t"); }, IDCANCEL, 0, MB_OKCANCEL | warn, 0},
      {"YesNo yes", [] { return MsgBoxYesNo("t"); }, IDYES, 1, MB_YESNO | question, 0},
      {"YesNo no", [] { return MsgBoxYesNo("t"); }, IDNO, 0, MB_YESNO | question, 0},
      {"YesNoCancel yes", [] { return MsgBoxYesNoCancel("t"); }, IDYES, 1, MB_YESNOCANCEL | question, 0},
      {"YesNoCancel no", [] { return MsgBoxYesNoCancel("t"); }, IDNO, 0, MB_YESNOCANCEL | question, 0},
      {"YesNoCancel cancel", [] { return MsgBoxYesNoCancel("t"); }, IDCANCEL, 2,
       MB_YESNOCANCEL | question, 0},
      {"Question yes default", [] { return MsgBoxQuestion("t", 1); }, IDYES, 1, MB_YESNO | question, 0},
      {"Question no default", [] { return MsgBoxQuestion("t", 0); }, IDNO, 0,
       MB_YESNO | question | MB_DEFBUTTON2, 0},
      {"MsgBox own icon", [] { return MsgBox("t", MB_OK | MB_ICONINFORMATION, 7); }, IDOK, IDOK,
       MB_OK | MB_ICONINFORMATION, 0},
      {"MsgBox retry", [] { return MsgBox("t", MB_RETRYCANCEL, 0); }, IDRETRY, IDRETRY,
       MB_RETRYCANCEL, 0},
  };
  for (const AnswerCase& c : cases) {
    user_.boxes.clear();
    user_.beeps = 0;
    user_.answers = {c.answer};
    EXPECT_EQ(c.call(), c.expected) << c.name;
    ASSERT_EQ(user_.boxes.size(), 1u) << c.name;
    EXPECT_EQ(user_.boxes[0].type, c.type) << c.name;
    EXPECT_EQ(user_.beeps, c.beeps) << c.name;
  }
}

TEST_F(MessageBoxes, IdFormsShowTheTextOfTheId) {
  MsgBoxIdWarn(kNoClose);
  MsgBoxIdWarn(123456789);  // no text: an empty box
  ASSERT_EQ(user_.boxes.size(), 2u);
  EXPECT_EQ(user_.boxes[0].text, kNoCloseText);
  EXPECT_EQ(user_.boxes[0].type, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(user_.boxes[1].text, "");
  EXPECT_EQ(user_.beeps, 2);
}

TEST_F(MessageBoxes, CoreErrorReportsReachTheWarningBox) {
  report_error_text("The model is broken");
  ASSERT_EQ(user_.boxes.size(), 1u);
  EXPECT_NE(user_.boxes[0].text.find("The model is broken"), std::string::npos);
  EXPECT_EQ(user_.boxes[0].type, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(user_.beeps, 1);
  message_hook_a(kNoClose);  // a note shows no box
  EXPECT_EQ(user_.boxes.size(), 1u);
  quiet(true);
  report_error_text("quiet");
  EXPECT_EQ(user_.boxes.size(), 1u);
}

TEST_F(MessageBoxes, InputTextKeeps254Characters) {
  std::string value = "old";
  user_.typed = std::string(300, 'x');
  EXPECT_EQ(InputTextDlg(kNoClose, 41085, value), 1);
  EXPECT_EQ(value, std::string(254, 'x'));
  EXPECT_EQ(user_.ask_title, kNoCloseText);
  EXPECT_EQ(user_.ask_prompt, GetLangString(41085, 0));
  EXPECT_EQ(user_.ask_start, "");  // starts empty

  // Characters, not bytes: a two-byte letter is never cut in half.
  std::string two_byte;
  for (int i = 0; i < 300; ++i) two_byte += "\xC3\xA9";
  user_.typed = two_byte;
  EXPECT_EQ(InputTextDlgInit(kNoClose, kNoClose, value), 1);
  EXPECT_EQ(user_.ask_start, std::string(254, 'x'));
  EXPECT_EQ(value, two_byte.substr(0, 2 * 254));

  user_.typed.reset();  // Cancel
  value = "kept";
  EXPECT_EQ(InputTextDlg(kNoClose, kNoClose, value), 0);
  EXPECT_EQ(value, "kept");
}

TEST_F(MessageBoxes, OperationErrorFallsBackToNoCloseText) {
  EXPECT_EQ(GetOperationError(), kNoCloseText);
  SetOperationError("Sorry, repair operation unfinished");
  EXPECT_EQ(GetOperationError(), "Sorry, repair operation unfinished");
  ClearOperationError();
  EXPECT_EQ(GetOperationError(), kNoCloseText);
  SetOperationStatus(kOperationBusy, "Sorry, file save operation unfinished");
  EXPECT_EQ(GetOperationStatus(), kOperationBusy);
  EXPECT_EQ(GetOperationError(), "Sorry, file save operation unfinished");
  SetOperationStatus(0, nullptr);
  EXPECT_EQ(GetOperationStatus(), 0);
  EXPECT_EQ(GetOperationError(), kNoCloseText);
}

TEST_F(MessageBoxes, WaitCursorBeginsOnceAndIsRestoredAfterwards) {
  BeginBusyCursor();
  BeginBusyCursor();
  EXPECT_EQ(IsBusyCursor(), 1);
  EndBusyCursor();
  EndBusyCursor();
  EXPECT_EQ(IsBusyCursor(), 0);
  EXPECT_EQ(user_.waits, (std::vector<std::string>{"begin", "restore", "end"}));
}

TEST_F(MessageBoxes, WithoutToolkitBoxesAnswerTheFirstButton) {
  set_message_box_ui(nullptr);  // no wx application runs in this test
  testing::internal::CaptureStderr();
  EXPECT_EQ(MsgBoxYesNo("asked"), 1);
  EXPECT_EQ(MsgBoxIdYesNoCancel(kNoClose), IDYES);
  EXPECT_EQ(HidableMsgBoxStyle4("hidable", kHideId), 1);
  std::string value = "kept";
  EXPECT_EQ(InputTextDlg(kNoClose, kNoClose, value), 0);
  EXPECT_EQ(value, "kept");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("asked"), std::string::npos);
  EXPECT_NE(err.find(kNoCloseText), std::string::npos);
}

// The real hidable box under an Xvfb of its own, driven by a probe program.
class HidableBoxOnScreen : public ProbeOnScreen {};

TEST_P(HidableBoxOnScreen, Scenario) {
  if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
  std::string output;
  EXPECT_EQ(run_probe(RV_HIDABLE_PROBE, GetParam(), RV_LSAN_SUPPRESSIONS, {}, output), 0)
      << output;
}

INSTANTIATE_TEST_SUITE_P(Probe, HidableBoxOnScreen,
                         ::testing::Values("tick-no", "untick-yes", "ok-only-layout",
                                           "long-text-escape", "too-wide-close-box",
                                           "default-second", "message-boxes"),
                         probe_test_name);

}  // namespace

}  // namespace app_message_boxes_test

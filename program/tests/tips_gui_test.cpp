// Help > Tip of the Day... and Faceted > Batch Process... as a new user
// reaches them, on an Xvfb of the test's own: MorvelPro -i (the edition with
// the Faceted menu) on LetterBlock.stl; the tip dialog shows the first tip of
// the tips file beside the program, Next Tip the second, and Close keeps the
// place in the profile; the RP Batch Process dialog's Add to Queue writes a
// control file into ~/rylbatch.dir that names igesmesh beside the program.
// A first start with a fresh profile shows the tip by itself; "Show Tips on
// StartUp" unticked and Close, the next start shows none.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_tips_gui_test {

using namespace gui_test;

namespace {

constexpr const char* kProduct = "Tarvolund Marrant Veltra";

// The tips of the file the program shows, without comments and blank lines.
std::vector<std::string> shipped_tips() {
  std::vector<std::string> out;
  for (const std::string& line : window_text::split(read_text(fs::path(RV_PROGRAM).parent_path() / "MarrantVTips.txt"), '\n'))
    if (!line.empty() && line[0] != ';' && line[0] != ' ' && line[0] != '\t') out.push_back(line);
  return out;
}

// The text with the label's wrapping undone.
std::string unwrapped(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

class TipsGui : public MenuSteps {
 protected:
  bool click(pid_t pid, const Shown& w, const std::string& text) {
    const Label* l = w.label(text, true);
    if (!l || l->greyed) return false;
    click_label(w.id, *l);
    wait_quiet(pid);
    return true;
  }
};

}  // namespace

TEST_F(TipsGui, TipOfTheDayShowsTipsAndBatchProcessQueuesAJob) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::vector<std::string> tips = shipped_tips();
  ASSERT_GE(tips.size(), 2u);
  log_ = dir_ / "windows.log";
  Program run(dir_, {"-i", data("openscad/LetterBlock.stl")}, true,
              {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
               "RV_WINDOW_TEXT_LOG=" + log_.string()});
  const Window units = run.wait_window("Choose units for part");
  ASSERT_NE(units, 0u) << run.log();
  ASSERT_TRUE(answer(units));
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.rfind(kProduct, 0) == 0 && s.label("Faceted");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  wait_quiet(run.pid());

  // Help > Tip of the Day...: the first tip, then the second.
  ASSERT_TRUE(menu_command(run.pid(), "Help", "Tip of the Day...")) << run.log();
  const auto tip = next_shown(run.pid(), [](const Shown& s) { return s.title == "Tip of the Day"; });
  ASSERT_TRUE(tip.has_value()) << run.log();
  shot("1-tip-of-the-day");
  EXPECT_TRUE(tip->label("Did you know..."));
  EXPECT_NE(unwrapped(tip->text()).find(tips[0]), std::string::npos) << tip->text();
  ASSERT_TRUE(click(run.pid(), *tip, "Next Tip")) << run.log();
  // The label's new text is reported as a change of the dialog.
  EXPECT_TRUE(wait_until([&] {
    for (const Shown& s : window_text::read_log(log_))
      if (unwrapped(s.text()).find(tips[1]) != std::string::npos) return true;
    return false;
  }, 20)) << run.log();
  shot("2-next-tip");
  ASSERT_TRUE(click(run.pid(), *tip, "Close")) << run.log();

  // Faceted > Batch Process...: Add to Queue writes the job's control file.
  ASSERT_TRUE(menu_command(run.pid(), "Faceted", "Batch Process...")) << run.log();
  const auto batch = next_shown(run.pid(), [](const Shown& s) { return s.title == "RP Batch Process"; });
  ASSERT_TRUE(batch.has_value()) << run.log();
  shot("3-batch-process");
  EXPECT_TRUE(batch->label("Triangulate", true));
  EXPECT_TRUE(batch->label("Repair", true));
  EXPECT_TRUE(batch->label("Input file:"));
  ASSERT_TRUE(click(run.pid(), *batch, "Add to Queue")) << run.log();
  const fs::path folder = dir_ / "home" / "rylbatch.dir";
  fs::path control;
  ASSERT_TRUE(wait_until([&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().extension() == ".ctl") control = e.path();
    return !control.empty();
  })) << run.log();
  const std::string text = read_text(control);
  EXPECT_NE(text.find("Status=Queue\r"), std::string::npos) << text;
  EXPECT_NE(text.find("Prog=" + (fs::path(RV_PROGRAM).parent_path() / "igesmesh").string() + "\r"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Job=" + (dir_ / "tmp").string()), std::string::npos) << text;
  ASSERT_TRUE(click(run.pid(), *batch, "Cancel")) << run.log();
  shot("4-queued");
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();

  // The profile keeps where the next tip starts.
  const std::string profile = read_text(run.config_home() / "Tarvolund" / "TarvolundMarrantVeltra.ini");
  EXPECT_NE(profile.find("[MarrantVTip]"), std::string::npos) << profile;
  EXPECT_NE(profile.find("FilePos="), std::string::npos) << profile;
}

TEST_F(TipsGui, AFirstStartShowsATipUntilTheUserSwitchesItOff) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const std::vector<std::string> tips = shipped_tips();
  ASSERT_FALSE(tips.empty());
  auto start = [&](int n) {
    log_ = dir_ / ("windows" + std::to_string(n) + ".log");
    seen_ = 0;
    return std::make_unique<Program>(dir_, std::vector<std::string>{"-i"}, true,
                                     std::vector<std::string>{"GDK_CORE_DEVICE_EVENTS=1",
                                                              "GTK_MODULES=" RV_WINDOW_TEXT_MODULE,
                                                              "RV_WINDOW_TEXT_LOG=" + log_.string()},
                                     false, true);
  };
  auto run = start(1);
  const auto tip = next_shown(run->pid(), [](const Shown& s) { return s.title == "Tip of the Day"; });
  ASSERT_TRUE(tip.has_value()) << "no tip at the first start\n" << run->log();
  shot("5-tip-at-start");
  EXPECT_NE(unwrapped(tip->text()).find(tips[0]), std::string::npos) << tip->text();
  ASSERT_TRUE(click(run->pid(), *tip, "Show Tips on StartUp")) << run->log();
  shot("6-unticked");
  ASSERT_TRUE(click(run->pid(), *tip, "Close")) << run->log();
  EXPECT_TRUE(g_x->gone_or_quiet(tip->id));
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  const std::string profile = read_text(run->config_home() / "Tarvolund" / "TarvolundMarrantVeltra.ini");
  EXPECT_NE(profile.find("[MarrantVTip]"), std::string::npos) << profile;
  EXPECT_NE(profile.find("StartUp=1"), std::string::npos) << profile;

  // The next start: the main window and no tip.
  run = start(2);
  const auto frame = next_shown(run->pid(), [](const Shown& s) {
    return s.title.rfind(kProduct, 0) == 0 && s.label("Faceted");
  });
  ASSERT_TRUE(frame) << run->log();
  wait_quiet(run->pid());
  const auto again = next_shown(run->pid(), [](const Shown& s) { return s.title == "Tip of the Day"; });
  EXPECT_FALSE(again.has_value()) << "a tip came although it was switched off";
  shot("7-no-tip");
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
  // No tip shown, none passed over.
  const std::string after = read_text(run->config_home() / "Tarvolund" / "TarvolundMarrantVeltra.ini");
  const auto file_pos = [](const std::string& text) {
    const std::size_t at = text.find("FilePos=");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
  };
  EXPECT_FALSE(file_pos(profile).empty()) << profile;
  EXPECT_EQ(file_pos(after), file_pos(profile)) << after;
}

}  // namespace program_tips_gui_test

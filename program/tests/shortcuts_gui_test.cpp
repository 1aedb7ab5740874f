// Edit > Shortcuts... as a user meets it with LetterBlock open: Add binds the
// first program function to the first key with Ctrl, Shift and Alt, and a
// second Add of the same keys is refused while the table holds them; after
// Cancel the table no longer holds them, so the same Add is taken. A key
// added with OK is in the shortcut file and, after a restart, in the table
// and beside its menu item. Texts are read where the window text module
// reports them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "program/tests/menu_steps.h"

namespace program_shortcuts_gui_test {

using namespace gui_test;

namespace {

const char* const kDefined = "This shortcut is already defined.";

class ShortcutsGui : public MenuSteps {
 protected:
  std::vector<std::string> env() {
    // A log of each run's own.
    log_ = dir_ / ("windows" + std::to_string(++runs_) + ".log");
    seen_ = 0;
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()};
  }
  std::optional<Shown> open_table(pid_t pid) {
    if (!menu_path(pid, {"Edit", "Shortcuts..."})) return std::nullopt;
    return next_shown(pid, [](const Shown& s) { return s.title == "Command Shortcuts" && s.has_button("Add"); });
  }
  // Add on the table: the first function (the last with `function` XK_End),
  // the first key, all three modifiers, then OK. The one-shortcut dialog as
  // it was shown.
  std::optional<Shown> add_first_key(pid_t pid, const Shown& table, KeySym function = XK_Home) {
    click_label(table.id, *table.label("Add", true));
    const auto one = next_shown(pid, [](const Shown& s) { return s.title == "Command shortcuts" && s.label("Ctrl"); });
    if (!one) return std::nullopt;
    wait_quiet(pid);
    type_key(function);  // the function list has the focus
    type_key(XK_Tab);
    type_key(XK_Home);  // the key list
    for (const char* m : {"Ctrl", "Shift", "Alt"}) click_label(one->id, *one->label(m));
    wait_quiet(pid);
    shot("add-" + std::to_string(++adds_));
    click_label(one->id, *one->label("OK", true));
    wait_quiet(pid);
    return one;
  }
  // The key that View > Toolbars > Statusbar shows; the menus closed again.
  std::string statusbar_key(pid_t pid) {
    std::optional<Shown> sub;
    // A submenu may not open on the first click after the start: tried again.
    for (int tries = 0; tries < 3 && !sub; ++tries) {
      if (!menu_path(pid, {"View", "Toolbars"})) return "no menu";
      sub = next_shown(pid, [](const Shown& s) { return s.title.empty() && s.label("Statusbar"); });
      if (!sub) {
        type_key(XK_Escape);
        type_key(XK_Escape);
        wait_quiet(pid);
      }
    }
    if (!sub) return "no submenu";
    shot("statusbar-" + std::to_string(++menus_));
    const Label* item = sub->label("Statusbar");
    std::string key;
    for (const Label& a : sub->accels)
      if (a.y < item->y + item->h && item->y < a.y + a.h) key = a.text;
    type_key(XK_Escape);
    type_key(XK_Escape);
    wait_quiet(pid);
    return key;
  }
  std::optional<Shown> start(std::unique_ptr<Program>& run) {
    run = std::make_unique<Program>(dir_, std::vector<std::string>{"-i"}, true, env());
    const auto frame = next_shown(run->pid(), [](const Shown& s) {
      return s.title.rfind("Tarvolund", 0) == 0 && s.label("Edit");
    });
    if (frame) frame_ = *frame;
    wait_quiet(run->pid());
    return frame;
  }
  int adds_ = 0;
  int menus_ = 0;
  int runs_ = 0;
};

}  // namespace

TEST_F(ShortcutsGui, AddedKeysAreRefusedAgainUntilCancelRemovesThem) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  const char* data = std::getenv("RV_TEST_DATA");
  const fs::path model = fs::path(data ? data : "../shared/data") / "openscad" / "LetterBlock.stl";
  Program run(dir_, {"-i", model.string()}, true, env());
  const auto frame = next_shown(run.pid(), [](const Shown& s) {
    return s.title.rfind("Tarvolund", 0) == 0 && s.label("Edit");
  });
  ASSERT_TRUE(frame) << run.log();
  frame_ = *frame;
  const auto units = next_shown(run.pid(), [](const Shown& s) { return s.label("Extents of the part") != nullptr; });
  ASSERT_TRUE(units) << run.log();
  press(units->id, XK_Return);
  wait_quiet(run.pid());

  auto table = open_table(run.pid());
  ASSERT_TRUE(table) << run.log();
  const auto first = add_first_key(run.pid(), *table);
  ASSERT_TRUE(first) << run.log();
  EXPECT_TRUE(g_x->gone_or_quiet(first->id)) << "the new keys were taken";
  // The same keys again: the table holds them now.
  const auto again = add_first_key(run.pid(), *table);
  ASSERT_TRUE(again) << run.log();
  const auto refused = next_shown(run.pid(), [](const Shown& s) { return s.label(kDefined) != nullptr; });
  ASSERT_TRUE(refused) << run.log();
  shot("refused");
  press(refused->id, XK_Return);
  wait_quiet(run.pid());
  click_label(again->id, *again->label("Cancel", true));
  wait_quiet(run.pid());
  click_label(table->id, *table->label("Cancel", true));
  wait_quiet(run.pid());
  EXPECT_TRUE(g_x->gone_or_quiet(table->id));

  // After Cancel the keys are free again.
  table = open_table(run.pid());
  ASSERT_TRUE(table) << run.log();
  const auto third = add_first_key(run.pid(), *table);
  ASSERT_TRUE(third) << run.log();
  const auto box = next_shown(run.pid(), [](const Shown& s) { return s.label(kDefined) != nullptr; });
  EXPECT_FALSE(box) << "Cancel left the added shortcut in the table";
  EXPECT_TRUE(g_x->gone_or_quiet(third->id));
  click_label(table->id, *table->label("Cancel", true));
  wait_quiet(run.pid());
  EXPECT_EQ(run.wait_exit(SIGTERM), 0) << run.log();
}

TEST_F(ShortcutsGui, AKeyAddedWithOkIsKeptForTheNextRun) {
  if (!fake_input().ok()) GTEST_SKIP() << "the X test extension's library is missing";
  std::unique_ptr<Program> run;
  ASSERT_TRUE(start(run)) << run->log();
  EXPECT_EQ(statusbar_key(run->pid()), "") << "the built-in set binds Statusbar";

  // The last function (View > Toolbars > Statusbar) on Ctrl+Shift+Alt and the first key, OK.
  auto table = open_table(run->pid());
  ASSERT_TRUE(table) << run->log();
  const auto added = add_first_key(run->pid(), *table, XK_End);
  ASSERT_TRUE(added) << run->log();
  EXPECT_TRUE(g_x->gone_or_quiet(added->id)) << "the new keys were taken";
  click_label(table->id, *table->label("OK", true));
  wait_quiet(run->pid());
  EXPECT_TRUE(g_x->gone_or_quiet(table->id));
  const fs::path file = dir_ / "home" / "rvshortcuts4.txt";
  ASSERT_TRUE(wait_until([&] { return fs::exists(file); })) << run->log();
  const std::string text = read_text(file);
  EXPECT_EQ(text.rfind("RVSHORTCUTS 1\n", 0), 0u) << text;
  EXPECT_NE(text.find(" 1 1 1 ID_VIEW_STATUS_BAR\n"), std::string::npos) << text;
  const std::string key = statusbar_key(run->pid());
  for (const char* m : {"Ctrl", "Shift", "Alt"}) EXPECT_NE(key.find(m), std::string::npos) << key;
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();

  // The next run: the same label, and the table holds the keys.
  ASSERT_TRUE(start(run)) << run->log();
  EXPECT_EQ(statusbar_key(run->pid()), key);
  table = open_table(run->pid());
  ASSERT_TRUE(table) << run->log();
  const auto again = add_first_key(run->pid(), *table, XK_End);
  ASSERT_TRUE(again) << run->log();
  const auto refused = next_shown(run->pid(), [](const Shown& s) { return s.label(kDefined) != nullptr; });
  ASSERT_TRUE(refused) << "the next run did not read the keys back\n" << run->log();
  press(refused->id, XK_Return);
  wait_quiet(run->pid());
  click_label(again->id, *again->label("Cancel", true));
  wait_quiet(run->pid());
  click_label(table->id, *table->label("Cancel", true));
  wait_quiet(run->pid());
  EXPECT_EQ(run->wait_exit(SIGTERM), 0) << run->log();
}

}  // namespace program_shortcuts_gui_test

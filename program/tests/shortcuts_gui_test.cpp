// Edit > Shortcuts... as a user meets it with LetterBlock open: Add binds the
// first program function to the first key with Ctrl, Shift and Alt, and a
// second Add of the same keys is refused while the table holds them; after
// Cancel the table no longer holds them, so the same Add is taken. Texts are
// read where the window text module reports them.
#include <gtest/gtest.h>

#include <cstdlib>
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
    log_ = dir_ / "windows.log";
    seen_ = 0;
    return {"GDK_CORE_DEVICE_EVENTS=1", "GTK_MODULES=" RV_WINDOW_TEXT_MODULE, "RV_WINDOW_TEXT_LOG=" + log_.string()};
  }
  std::optional<Shown> open_table(pid_t pid) {
    if (!menu_path(pid, {"Edit", "Shortcuts..."})) return std::nullopt;
    return next_shown(pid, [](const Shown& s) { return s.title == "Command Shortcuts" && s.has_button("Add"); });
  }
  // Add on the table: the first function, the first key, all three
  // modifiers, then OK. The one-shortcut dialog as it was shown.
  std::optional<Shown> add_first_key(pid_t pid, const Shown& table) {
    click_label(table.id, *table.label("Add", true));
    const auto one = next_shown(pid, [](const Shown& s) { return s.title == "Command shortcuts" && s.label("Ctrl"); });
    if (!one) return std::nullopt;
    wait_quiet(pid);
    type_key(XK_Home);  // the function list has the focus
    type_key(XK_Tab);
    type_key(XK_Home);  // the key list
    for (const char* m : {"Ctrl", "Shift", "Alt"}) click_label(one->id, *one->label(m));
    wait_quiet(pid);
    shot("add-" + std::to_string(++adds_));
    click_label(one->id, *one->label("OK", true));
    wait_quiet(pid);
    return one;
  }
  int adds_ = 0;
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

}  // namespace program_shortcuts_gui_test

// User groups and selection modes through their commands on three top-level
// models, the name dialog answered by a scripted user.
#include "commands/group_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/macros.h"
#include "app/message_boxes.h"
#include "commands/tests/command_file_test.h"
#include "commands/tests/typing_user.h"
#include "core/header_fields.h"
#include "core/tree_edit.h"
#include "select/selection_mode.h"

namespace commands_group_commands_test {

namespace {

std::vector<std::string> g_redraws;

class Groups : public CommandFileTest {
 protected:
  Groups() : CommandFileTest("group_commands_test", {}) {}
  void SetUp() override {
    CommandFileTest::SetUp();
    set_message_box_ui(&user_);
    g_redraws.clear();
    document_services().redraw_all_views = [](const char* r) { g_redraws.emplace_back(r); };
    for (const char* name : {"A", "B", "C"}) {
      std::vector<int32_t> g = record_header(NODE, GROUP);
      set_record_name(g.data(), name);
      lastinsert(nullptr, model_buffer, g.data());
    }
    selection_rebuild_top_level(nullptr);
    for (ModelNode* n = model_list_head; n; n = n->next)
      if (model_node_entity(n) != model_buffer) n->tree_kind = 2;
  }
  void TearDown() override {
    set_message_box_ui(nullptr);
    macro_recording = 0;
    CommandFileTest::TearDown();
  }
  static std::vector<int32_t> record_header(int32_t listtype, int32_t subtype) {
    std::vector<int32_t> w(static_cast<std::size_t>(get_header_length_for_subtype(subtype)), 0);
    init_record(w.data(), listtype, subtype);
    return w;
  }
  static int32_t* model(int i) { return rec_child_at(model_buffer, i); }
  // The models selected in order, the first current.
  static void select(std::initializer_list<int> models) {
    selection_clear();
    for (int i : models) selection_add(model_node_find(model(i)));
    current_node = model_node_find(model(*models.begin()));
  }
  static std::vector<int32_t> numbers() {
    return {get_record_group_number(model(0)), get_record_group_number(model(1)),
            get_record_group_number(model(2))};
  }
  static std::vector<std::string> names() {
    return {get_record_name(model(0)), get_record_name(model(1)), get_record_name(model(2))};
  }
  static void number(int32_t a, int32_t b, int32_t c) {
    set_record_group_number(model(0), a);
    set_record_group_number(model(1), b);
    set_record_group_number(model(2), c);
  }
  static std::string undo_name() {
    std::string name;
    return undo_history().UndoName(&name) ? name : std::string();
  }
  TypingUser user_;
};

TEST_F(Groups, CancelledNameKeepsNamesAndTwoGroupsInOneSecondDiffer) {
  select({0, 1});
  OnGroupCreategroup();
  EXPECT_EQ(user_.titles, std::vector<std::string>{"Group Name Dialog"});
  EXPECT_EQ(user_.prompts, std::vector<std::string>{"Group name (Cancel not to change):"});
  const std::vector<int32_t> first = numbers();
  EXPECT_NE(first[0], 0);
  EXPECT_EQ(first[1], first[0]);
  EXPECT_EQ(first[2], 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(undo_name(), "Create Group");

  user_.typed = "Pair";
  select({1, 2});
  OnGroupCreategroup();
  const std::vector<int32_t> second = numbers();
  EXPECT_EQ(second[0], first[0]);
  EXPECT_NE(second[1], first[1]) << "a new number within the same second";
  EXPECT_EQ(second[2], second[1]);
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "Pair", "Pair"}));
}

TEST_F(Groups, AddTakesTheFirstSelectedNumberAndDeleteClearsEvery) {
  number(5, 7, 0);
  select({1, 0, 2});
  OnGroupAddtogroup();
  EXPECT_EQ(numbers(), (std::vector<int32_t>{7, 7, 7}));
  EXPECT_EQ(undo_name(), "Add to Group");
  number(5, 0, 9);
  select({0, 1});
  OnGroupDeletefromgroup();
  EXPECT_EQ(numbers(), (std::vector<int32_t>{0, 0, 9}));
  EXPECT_EQ(undo_name(), "Delete from Group");
}

TEST_F(Groups, SelectGroupSelectsEveryModelOfTheNumber) {
  number(3, 0, 3);
  select({2});
  OnGroupSelectgroup();
  std::vector<int32_t*> selected;
  for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) selected.push_back(model_node_entity(n));
  EXPECT_EQ(selected, (std::vector<int32_t*>{model(0), model(2)}));
  EXPECT_EQ(g_redraws, std::vector<std::string>{"CShellDoc::OnGroupSelectgroup"});
}

TEST_F(Groups, UpdateRules) {
  struct Case {
    const char* what;
    std::vector<int32_t> numbers;
    std::initializer_list<int> selected;
    int recording;
    bool select, create, add, remove;
  };
  const Case cases[] = {
      {"one model without a number", {0, 0, 0}, {0}, 0, false, false, false, false},
      {"one model with a number", {4, 0, 0}, {0}, 0, true, false, false, true},
      {"two, the first numbered", {4, 0, 0}, {0, 1}, 0, false, true, true, true},
      {"two, the first without", {0, 4, 0}, {0, 1}, 0, false, true, false, false},
      {"recording", {4, 4, 0}, {0, 1}, 1, false, false, false, false},
  };
  for (const Case& c : cases) {
    number(c.numbers[0], c.numbers[1], c.numbers[2]);
    select(c.selected);
    macro_recording = c.recording;
    EXPECT_EQ(select_group_enabled(), c.select) << c.what;
    EXPECT_EQ(create_group_enabled(), c.create) << c.what;
    EXPECT_EQ(add_to_group_enabled(), c.add) << c.what;
    EXPECT_EQ(delete_from_group_enabled(), c.remove) << c.what;
  }
}

TEST_F(Groups, SelectionModesSetTheModeAndItsCheck) {
  struct Case {
    void (*run)();
    int mode;
  };
  bool (*const checks[])() = {selection_mode_part_checked, selection_mode_shell_checked,
                              selection_mode_surface_checked, selection_mode_gap_checked};
  for (const Case& c : {Case{OnSelectionmodeGap, 4}, Case{OnSelectionmodeShell, 2}, Case{OnSelectionmodeSurface, 3},
                        Case{OnSelectionmodePart, 1}}) {
    c.run();
    EXPECT_EQ(get_selection_mode(), c.mode);
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(checks[m - 1](), m == c.mode) << c.mode << " " << m;
  }
}

}  // namespace

}  // namespace commands_group_commands_test

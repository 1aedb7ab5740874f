// Render > Bounding surface through its menu rows on the program's document:
// Define names and hides the picked surface, Find selects it again by name,
// Assign stays disabled.
#include "commands/bounding_surface_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/message_boxes.h"
#include "app/parameter_dialog_hooks.h"
#include "app/shell_doc.h"
#include "commands/tests/document_command_fixture.h"
#include "commands/tests/menu_events.h"
#include "commands/tests/typing_user.h"
#include "core/alloc.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/texture_records.h"

namespace commands_bounding_surface_commands_test {

namespace {

using Words = std::vector<int32_t>;

// A flat 4 x 4 Bezier patch named `name`.
Words patch(const char* name) {
  Words s = record_header(NODE, SURFACE);
  for (int i = 0; i < 4; ++i) {
    Words row = record_header(BEZ_CTRL3, CONTROL);
    for (int j = 0; j < 4; ++j)
      for (float c : {float(j), float(i), 0.0f}) row.push_back(float_word(c));
    row[W_DATALEN] = 12;
    s.insert(s.end(), row.begin(), row.end());
  }
  s[W_DATALEN] = static_cast<int32_t>(s.size()) - s[W_HEADLEN];
  set_record_name(s.data(), name);
  return s;
}

class BoundingSurfaceCommands : public DocumentCommandTest {
 protected:
  BoundingSurfaceCommands() : DocumentCommandTest("bounding_surface_commands_test", {}) {}
  void SetUp() override {
    DocumentCommandTest::SetUp();
    set_message_box_ui(&user_);
    lastinsert(nullptr, model_buffer, record_header(NODE, GROUP).data());
    lastinsert(group(), model_buffer, patch("Lid").data());
    lastinsert(group(), model_buffer, patch("Base").data());
    current_document()->RebuildModelTree(1, 0, group(), 1, 1);
  }
  void TearDown() override {
    set_message_box_ui(nullptr);
    DocumentCommandTest::TearDown();
  }
  static int32_t* group() { return rec_data(model_buffer); }
  static int32_t* surface(int n) { return child_records(group())[static_cast<std::size_t>(n)]; }
  static std::vector<int32_t*> child_records(int32_t* r) {
    std::vector<int32_t*> out;
    rec_for_each_child(r, [&](int32_t* c) { return out.push_back(c), true; });
    return out;
  }
  static void pick(int32_t* rec) {
    ModelNode* n = model_node_find(rec);
    ASSERT_NE(n, nullptr);
    selection_set(n);
    current_node = n;
  }

  TypingUser user_;
};

}  // namespace

TEST_F(BoundingSurfaceCommands, DefineNamesAndHidesTheSurfaceAndFindSelectsIt) {
  pick(surface(1));
  ASSERT_TRUE(menu_command_enabled(handler_, ID_BOUND_OBJ_DEFINE));
  EXPECT_TRUE(menu_command_enabled(handler_, ID_BOUND_OBJ_FIND));
  EXPECT_FALSE(menu_command_enabled(handler_, ID_BOUND_OBJ_ASSIGN));
  user_.typed = "a-name-of-twenty-bytes";
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_DEFINE));
  EXPECT_TRUE(is_bounding_surface(surface(1)));
  EXPECT_STREQ(get_record_name(surface(1)), "a-name-of-twent");
  EXPECT_EQ(get_record_display_state(surface(1)), 0);
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Note: No textures defined for the bounding surface."});
  EXPECT_EQ(user_.titles, std::vector<std::string>{"Define bounding surface"});
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(undo_name(), "");

  pick(surface(0));
  g_boxes.clear();
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_FIND));
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(model_node_entity(selection_first_node()), surface(1));
  EXPECT_EQ(selection_count(), 1);
  EXPECT_EQ(model_node_entity(current_node), surface(1));
  EXPECT_EQ(user_.titles.back(), "Find bounding surface");

  user_.typed = "Base";  // no bounding surface of that name
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_FIND));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"No bounding surface found with the given name."});
}

TEST_F(BoundingSurfaceCommands, DefineRefusesAGroupAndACancelChangesNothing) {
  pick(group());
  user_.typed = "G";
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_DEFINE));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].rfind("Selected object cannot be defined as bounding surface.", 0), 0u);
  EXPECT_TRUE(user_.titles.empty());

  pick(surface(0));
  g_boxes.clear();
  user_.typed.reset();
  const Words before(surface(0), rec_end(surface(0)));
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_DEFINE));
  EXPECT_EQ(Words(surface(0), rec_end(surface(0))), before);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_FALSE(doc_->IsModified());

  current_node = nullptr;
  selection_clear();
  EXPECT_FALSE(menu_command_enabled(handler_, ID_BOUND_OBJ_DEFINE));
}

TEST_F(BoundingSurfaceCommands, FindComparesTheFirstSixteenCharacters) {
  pick(surface(1));
  user_.typed = "sixteen-chars-ab";
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_DEFINE));
  ASSERT_TRUE(is_bounding_surface(surface(1)));
  pick(surface(0));
  g_boxes.clear();
  user_.typed = "sixteen-chars-abXXXX";  // 20 characters, the last four differ
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_FIND));
  EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
  EXPECT_EQ(model_node_entity(current_node), surface(1));
}

TEST_F(BoundingSurfaceCommands, DefineOnAPolyhedronTurnsNothing) {
  Words poly = record_header(NODE, POLYHD);
  set_record_name(poly.data(), "Mesh");
  ASSERT_NE(lastinsert(group(), model_buffer, poly.data()), nullptr);
  current_document()->RebuildModelTree(1, 0, group(), 1, 1);
  int32_t* mesh = surface(2);
  pick(mesh);
  const Words before(mesh, rec_end(mesh));
  user_.typed = "Carrier";
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_DEFINE));
  // The surface check passed (the name was asked), nothing was turned.
  EXPECT_EQ(user_.titles, std::vector<std::string>{"Define bounding surface"});
  EXPECT_EQ(Words(surface(2), rec_end(surface(2))), before);
  EXPECT_FALSE(is_bounding_surface(surface(2)));
  EXPECT_TRUE(g_boxes.empty()) << ::testing::PrintToString(g_boxes);
}

std::vector<std::string> g_offered;

TEST_F(BoundingSurfaceCommands, AssignOffersTheBoundingSurfacesAndRefusesOne) {
  pick(surface(1));
  user_.typed = "Carrier";
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_DEFINE));
  EXPECT_FALSE(menu_command_enabled(handler_, ID_BOUND_OBJ_ASSIGN));
  ParameterDialogHooks& hooks = parameter_dialog_hooks();
  hooks.ask_assign_bounding = [](const std::vector<std::string>& names, std::string* name, int* method) {
    g_offered = names;
    EXPECT_EQ(*method, 1);
    *name = names.empty() ? std::string() : names[0];
    *method = 3;
    return 1;
  };
  // The bounding surface itself is refused.
  g_boxes.clear();
  EXPECT_TRUE(menu_command_enabled(handler_, ID_BOUND_OBJ_ASSIGN));
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_ASSIGN));
  EXPECT_EQ(g_boxes, std::vector<std::string>{"Bounding surface selected. \nCannot assign bounding surface to itself."});
  // The other surface gets the link.
  pick(surface(0));
  g_boxes.clear();
  g_offered.clear();
  ASSERT_TRUE(run_menu_command(handler_, ID_BOUND_OBJ_ASSIGN));
  hooks.ask_assign_bounding = nullptr;
  EXPECT_EQ(g_offered, std::vector<std::string>{"Carrier"});
  EXPECT_TRUE(doc_->IsModified());
  EXPECT_EQ(undo_name(), "");
}

}  // namespace commands_bounding_surface_commands_test

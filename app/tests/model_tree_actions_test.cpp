#include "app/model_tree_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/entity.h"
#include "core/header_fields.h"
#include "core/record_types.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "texture/texture_cache.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "app/tests/recording_tree_sink.h"

namespace app_model_tree_actions_test {

namespace {

bool visible(std::ptrdiff_t rec) {
  return (entity_get_draw_flags(model_buffer + rec, DRAW_VISIBLE) & DRAW_VISIBLE) != 0;
}

// Two groups: five objects in the first, one in the second; the tree built.
class ModelTreeActionsTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    model_tree_hooks() = ModelTreeHooks{};
    g1 = add_group("first");
    for (int i = 0; i < 5; ++i) o.push_back(add_polyhd(g1, 1, static_cast<float>(i)));
    g2 = add_group("second");
    o.push_back(add_polyhd(g2, 1, 9));
    ASSERT_EQ(build_model_tree(sink), 1);
    selection_clear();
  }
  void TearDown() override {
    current_node = nullptr;
    ModelTreeTest::TearDown();
  }
  void* item(Off rec) { return sink.item_of(at(rec)); }
  ModelNode* node(Off rec) { return sink.ItemNode(item(rec)); }
  void click(Off rec, bool ctrl = false, bool shift = false) {
    tree_click_select(sink, item(rec), ctrl, shift);
    sink.context_item = item(rec);
  }
  std::vector<ModelNode*> selected() {
    std::vector<ModelNode*> out;
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) out.push_back(n);
    return out;
  }

  RecordingSink sink;
  Off g1 = 0, g2 = 0;
  std::vector<Off> o;
};

TEST_F(ModelTreeActionsTest, ShiftClickThreeSiblingsDownSelectsFourAndDropsTheOldSelection) {
  click(g2);
  click(o[0], true);  // the anchor: the last selected
  click(o[3], false, true);
  EXPECT_EQ(selected(), (std::vector<ModelNode*>{node(o[0]), node(o[1]), node(o[2]), node(o[3])}));
  EXPECT_FALSE(sink.item(item(g2)).selected_look);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(sink.item(item(o[i])).selected_look) << i;
  EXPECT_FALSE(sink.item(item(o[4])).selected_look);
  // Upwards from the last selected, keeping the rest with Ctrl.
  click(o[4], true);
  click(o[2], true, true);
  EXPECT_EQ(selected().size(), 5u);
}

TEST_F(ModelTreeActionsTest, ShiftClickOnANonSiblingOrTheAnchorChangesNothing) {
  click(o[1]);
  EXPECT_EQ(tree_click_select(sink, item(o[5]), false, true), 0);  // another group's object
  EXPECT_EQ(tree_click_select(sink, item(g1), false, true), 0);    // its parent
  EXPECT_EQ(tree_click_select(sink, item(o[1]), false, true), 0);  // the anchor itself
  EXPECT_EQ(selected(), std::vector<ModelNode*>{node(o[1])});
  selection_clear();
  EXPECT_EQ(tree_click_select(sink, item(o[2]), false, true), 0);  // nothing selected
  EXPECT_TRUE(selected().empty());
}

TEST_F(ModelTreeActionsTest, CtrlTogglesAndCtrlArrowKeepsTheOnlySelectedItem) {
  click(o[1]);
  click(o[2], true);
  EXPECT_EQ(selected(), (std::vector<ModelNode*>{node(o[1]), node(o[2])}));
  click(o[1], true);
  EXPECT_EQ(selected(), std::vector<ModelNode*>{node(o[2])});
  EXPECT_FALSE(sink.item(item(o[1])).selected_look);
  // From o[1] with Ctrl+Down onto o[2], the only selected item: it stays.
  sink.context_item = item(o[1]);
  EXPECT_EQ(tree_key_select(sink, +1, true, false), 0);
  EXPECT_EQ(selected(), std::vector<ModelNode*>{node(o[2])});
  EXPECT_EQ(sink.context_item, item(o[2]));
  // Ctrl+Down adds, Ctrl+Up takes it out again, Shift+Down adds.
  EXPECT_EQ(tree_key_select(sink, +1, true, false), 1);
  EXPECT_EQ(selected().size(), 2u);
  EXPECT_EQ(tree_key_select(sink, -1, true, false), 1);
  EXPECT_EQ(selected(), std::vector<ModelNode*>{node(o[3])});
  EXPECT_EQ(tree_key_select(sink, -1, false, true), 1);
  EXPECT_EQ(selected().size(), 2u);
}

TEST_F(ModelTreeActionsTest, ArrowsMoveTheSelectionAndStopAtTheEnds) {
  click(o[0]);
  EXPECT_EQ(tree_key_select(sink, -1, false, false), 0);  // first sibling: reselected alone
  EXPECT_EQ(selected(), std::vector<ModelNode*>{node(o[0])});
  EXPECT_EQ(tree_key_select(sink, +1, false, false), 1);
  EXPECT_EQ(selected(), std::vector<ModelNode*>{node(o[1])});
  EXPECT_EQ(sink.context_item, item(o[1]));
}

TEST_F(ModelTreeActionsTest, CommonLevelOfTheSelection) {
  EXPECT_EQ(tree_selection_common_level(), 0) << "nothing selected";
  click(o[1]);
  click(o[5], true);
  EXPECT_EQ(tree_selection_common_level(), LEVEL_OBJECT);
  click(g2, true);
  EXPECT_EQ(tree_selection_common_level(), 0) << "a group and objects";
  click(g1);
  EXPECT_EQ(tree_selection_common_level(), LEVEL_GROUP);
  selection_set(model_list_head);
  EXPECT_EQ(tree_selection_common_level(), 0) << "the ROOT's level";
}

TEST_F(ModelTreeActionsTest, InvertSelectionWorksWithinEachParentOnce) {
  // Objects of both groups: each group's children inverted once.
  click(o[1]);
  click(o[3], true);
  click(o[5], true);
  current_node = node(o[3]);
  EXPECT_EQ(tree_invert_selection(sink), 1);
  EXPECT_EQ(selected(), (std::vector<ModelNode*>{node(o[0]), node(o[2]), node(o[4])}));
  EXPECT_EQ(current_node, node(o[0])) << "the current node was unselected";
  EXPECT_TRUE(sink.item(item(o[2])).selected_look);
  EXPECT_FALSE(sink.item(item(o[3])).selected_look);
  EXPECT_FALSE(sink.item(item(o[5])).selected_look);
  // Again: only the first group's children are left to invert.
  EXPECT_EQ(tree_invert_selection(sink), 1);
  EXPECT_EQ(selected(), (std::vector<ModelNode*>{node(o[1]), node(o[3])}));
  // A group inverts among the groups.
  click(g1);
  EXPECT_EQ(tree_invert_selection(sink), 1);
  EXPECT_EQ(selected(), std::vector<ModelNode*>{node(g2)});
  // Mixed levels or the ROOT: nothing.
  click(o[0], true);
  EXPECT_EQ(tree_invert_selection(sink), 0);
  EXPECT_EQ(selected().size(), 2u);
  selection_set(model_list_head);
  EXPECT_EQ(tree_invert_selection(sink), 0);
  EXPECT_EQ(selected(), std::vector<ModelNode*>{model_list_head});
}

TEST_F(ModelTreeActionsTest, EmptySpaceMenuHasNoHeaderAndGreysWhatNeedsAnItem) {
  using namespace tree_menu;
  const TreeMenu menu = tree_popup_menu(TreeMenuInput{});
  EXPECT_EQ(tree_menu_find(menu.entries, kHeader), nullptr);
  for (const int id : {kProperties, kFit, kBlink, kDelete, kVisible, kShaded}) {
    const TreeMenuEntry* e = tree_menu_find(menu.entries, id);
    ASSERT_NE(e, nullptr) << id;
    EXPECT_FALSE(e->enabled) << id;
  }
  EXPECT_FALSE(menu.clipboard_enabled);
  for (const int id : {kRename, kActivate, kHide, kHideAll, kAutoDraw})
    EXPECT_EQ(tree_menu_find(menu.entries, id), nullptr) << id;
  EXPECT_NE(tree_menu_find(menu.entries, kCollapse), nullptr);
}

TEST_F(ModelTreeActionsTest, MenuOfAnObjectAndOfAGroup) {
  using namespace tree_menu;
  TreeMenuInput in;
  in.node = node(o[0]);
  in.item_text = "1. Triangles";
  in.busy = true;
  TreeMenu menu = tree_popup_menu(in);
  ASSERT_GE(menu.entries.size(), 2u);
  EXPECT_EQ(menu.entries[0].id, kHeader);
  EXPECT_EQ(menu.entries[0].text, "1. Triangles");
  EXPECT_FALSE(menu.entries[0].enabled);
  EXPECT_EQ(menu.entries[1].id, 0);
  EXPECT_EQ(tree_menu_find(menu.entries, kHide), nullptr);  // Show Object says Hide
  EXPECT_EQ(tree_menu_find(menu.entries, kVisible)->text, "&Hide object");
  EXPECT_FALSE(tree_menu_find(menu.entries, kDelete)->enabled);  // busy
  EXPECT_FALSE(tree_menu_find(menu.entries, kRename)->enabled);
  EXPECT_EQ(tree_menu_find(menu.entries, kActivate)->text, "Make passive");
  EXPECT_TRUE(menu.clipboard_enabled);
  // The group's commands wait for their core.
  EXPECT_FALSE(tree_menu_find(menu.entries, kCreateGroup)->enabled);

  in.node = node(g1);
  in.busy = false;
  in.can_rename = true;
  in.full_edition = true;
  menu = tree_popup_menu(in);
  EXPECT_EQ(tree_menu_find(menu.entries, kVisible)->text, "Sh&ow Object");
  EXPECT_NE(tree_menu_find(menu.entries, kHide), nullptr);
  EXPECT_FALSE(tree_menu_find(menu.entries, kShaded)->checked);
  EXPECT_TRUE(tree_menu_find(menu.entries, kRename)->enabled);
  EXPECT_EQ(tree_menu_find(menu.entries, kActivate), nullptr);
}

TEST_F(ModelTreeActionsTest, ShowObjectShowsAGroupAndTogglesAnObject) {
  EXPECT_EQ(tree_show_object_value(node(g1)), 1);
  EXPECT_EQ(tree_show_object_value(nullptr), 1);
  EXPECT_EQ(tree_show_object_value(node(o[0])), visible(o[0]) ? 0 : 1);
}

TEST_F(ModelTreeActionsTest, InvertVisibilityWithOneObjectInvertsEveryObjectOfEveryGroup) {
  click(o[0]);
  TreeStateValue hidden;
  tree_update_item_states(sink, item(o[1]), item(o[1]), kTreeVisible, &hidden, 1, 0);
  ASSERT_FALSE(visible(o[1]));
  const bool g1_visible = visible(g1), g2_visible = visible(g2);
  EXPECT_EQ(tree_change_unselection_visibility(sink, 2), 1);
  EXPECT_FALSE(visible(o[0]));  // the selected one too
  EXPECT_TRUE(visible(o[1]));
  for (int i = 2; i < 6; ++i) EXPECT_FALSE(visible(o[i])) << i;
  EXPECT_EQ(visible(g1), g1_visible);
  EXPECT_EQ(visible(g2), g2_visible);
}

TEST_F(ModelTreeActionsTest, HideUnselectedKeepsTheSelectionAndTheRootAloneDoesNothing) {
  click(o[2]);
  EXPECT_EQ(tree_change_unselection_visibility(sink, 0), 1);
  EXPECT_TRUE(visible(o[2]));
  EXPECT_FALSE(visible(o[0]));
  EXPECT_FALSE(visible(o[5]));
  selection_set(model_list_head);
  EXPECT_EQ(tree_change_unselection_visibility(sink, 1), 0);
  EXPECT_EQ(tree_change_selection_visibility(sink, 0), 1);  // the root hides all
  selection_clear();
  EXPECT_EQ(tree_change_unselection_visibility(sink, 1), 0);
}

// ---- A texture's new name ----------------------------------------------------

TEST(TextureRename, TypedNameKeepsTheOldExtension) {
  struct Case {
    const char *old_name, *typed, *result;
  } cases[] = {{"wood.bmp", "oak.jpg", "oak.bmp"}, {"wood.bmp", "oak", "oak.bmp"},
               {"wood.bmp", "oak.BMP", "oak.bmp"}, {"wood", "oak.jpg", "oak.jpg"},
               {"wood.bmp", "oak.bmp", "oak.bmp"}, {"wood.bmp", "a%d.bmp", "a%d.bmp"}};
  for (const Case& c : cases) EXPECT_EQ(texture_rename_text(c.old_name, c.typed), c.result) << c.typed;
}

TEST(TextureRename, BareNamesOnly) {
  struct Case {
    const char *text, *bare;
  } cases[] = {{"../x.png", "x.png"}, {"a\\b\\c.bmp", "c.bmp"}, {"..", ""}, {"dir/", ""},
               {"a\tb.png", ""}, {"/etc/passwd", "passwd"}, {"ok.png", "ok.png"}};
  for (const Case& c : cases) EXPECT_EQ(texture_bare_name(c.text), c.bare) << c.text;
}

class TextureRenameFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("tree_texture_rename_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(cache() / "sub");
    std::filesystem::create_directories(docs());
    texture_cache_set_dir(cache() / "sub");
  }
  void TearDown() override {
    texture_cache_set_dir({});
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path cache() const { return root_ / "cache"; }
  std::filesystem::path docs() const { return root_ / "docs"; }
  void write(const std::filesystem::path& p) { std::ofstream(p, std::ios::binary) << "BMpicture"; }

  std::filesystem::path root_;
};

TEST_F(TextureRenameFileTest, FoundFolderGivesTheCopyElseTheOldName) {
  EXPECT_EQ(texture_rename_file("wood.bmp", "oak.jpg", docs()), "wood.bmp");  // no file anywhere
  write(docs() / "wood.bmp");
  EXPECT_EQ(texture_rename_file("wood.bmp", "oak.jpg", docs()), "oak.bmp");
  EXPECT_TRUE(std::filesystem::exists(cache() / "sub" / "oak.bmp"));
  EXPECT_TRUE(std::filesystem::exists(docs() / "wood.bmp"));
}

TEST_F(TextureRenameFileTest, ParentFolderInTheTypedNameStaysInsideTheCache) {
  write(docs() / "wood.png");
  EXPECT_EQ(texture_rename_file("wood.png", "../x.png", docs()), "x.png");
  EXPECT_TRUE(std::filesystem::exists(cache() / "sub" / "x.png"));
  EXPECT_FALSE(std::filesystem::exists(cache() / "x.png"));
  EXPECT_EQ(texture_rename_file("wood.png", "..", docs()), "wood.png");
}

}  // namespace

}  // namespace app_model_tree_actions_test

#include "app/model_tree_build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alloc.h"
#include "core/entity.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "view/display_values.h"
#include "model/ops/tests/model_tree_fixture.h"
#include "app/tests/recording_tree_sink.h"

namespace app_model_tree_build_test {

namespace {

// Fresh memory and model store for the next table row.
void reset_store() {
  core_memory_reset();
  model_init();
  model_block_init();
}

class ModelTreeBuildTest : public ModelTreeTest {};

TEST_F(ModelTreeBuildTest, OnlyRootGivesOneAllItemWithIcon9) {
  RecordingSink sink;
  EXPECT_EQ(build_model_tree(sink), 1);
  ASSERT_EQ(sink.items.size(), 1u);
  EXPECT_EQ(sink.items[0].parent, nullptr);
  EXPECT_EQ(sink.items[0].spec.text, "All");
  EXPECT_EQ(sink.items[0].spec.icon, 9);
  EXPECT_EQ(sink.progress_begins, 0);
  ASSERT_NE(model_list_head, nullptr);
  EXPECT_EQ(model_list_head->tree_kind, 4);
  EXPECT_EQ(model_list_head->tree_item, reinterpret_cast<void*>(1));
  EXPECT_EQ(model_node_entity(model_list_head), model_buffer);
}

TEST_F(ModelTreeBuildTest, GroupsAreNumberedAndObjectsHangUnderThem) {
  const Off g = add_group("block");
  add_polyhd(g, 2, 0, "mesh");
  add_group("second");
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  ASSERT_GE(sink.items.size(), 3u);
  EXPECT_EQ(sink.items[1].spec.text, "1. block");
  EXPECT_EQ(sink.items[1].parent, reinterpret_cast<void*>(1));
  EXPECT_EQ(sink.items[2].spec.level, 2);
  EXPECT_EQ(sink.items[2].parent, reinterpret_cast<void*>(2));
  EXPECT_EQ(sink.items.back().spec.text, "2. second");
  // The list holds one node per item, in item order.
  EXPECT_EQ(model_list_count(), sink.items.size());
}

TEST_F(ModelTreeBuildTest, ContourIsLabelledByItsHeight) {
  struct Case {
    float z;
    const char* text;
  };
  for (const Case& c : {Case{12.5f, "Z=12.500"}, Case{-0.25f, "Z=-0.250"}, Case{2e30f, "Z=Infinity"}}) {
    model_list_reset();
    const Off g = add_group("slices");
    const Off obj = add_child(g, NODE, CURVESET);
    set_record_word20(at(obj), 48);
    std::vector<int32_t> r = header(POLYL3, PDATA);
    r.resize(static_cast<std::size_t>(rec_headlen(r.data())));
    for (float v : {0.0f, 0.0f, c.z, 1.0f, 0.0f, c.z}) r.push_back(float_word(v));
    r[W_DATALEN] = 6;
    lastinsert(at(obj), model_buffer, r.data());
    EXPECT_EQ(tree_object_text(at(obj), 1), c.text);
    reset_store();
  }
}

TEST_F(ModelTreeBuildTest, ProgressFromAThousandObjectsOrHundredThousandTriangles) {
  struct Case {
    int objects, triangles;
    bool shows;
  } cases[] = {{999, 99999, false}, {1000, 0, true}, {0, 100000, true}, {999, 0, false}, {0, 99999, false}};
  for (const Case& c : cases)
    EXPECT_EQ(tree_build_shows_progress(c.objects, c.triangles), c.shows) << c.objects << " " << c.triangles;
}

TEST_F(ModelTreeBuildTest, ABuildOfAThousandMeshObjectsShowsRendering) {
  const Off g = add_group("many");
  for (int i = 0; i < 999; ++i) add_polyhd(g, 1);
  {
    RecordingSink sink;
    ASSERT_EQ(build_model_tree(sink), 1);
    EXPECT_EQ(sink.progress_begins, 0);
  }
  model_list_reset();
  add_polyhd(g, 1);
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  EXPECT_EQ(sink.progress_begins, 1);
  EXPECT_EQ(sink.progress_ends, 1);
  EXPECT_EQ(sink.title, "Rendering");
}

TEST_F(ModelTreeBuildTest, IconsFollowVisibility) {
  const Off g = add_group("g");
  const Off o = add_polyhd(g, 1);
  const int shown = tree_icon_number(1, at(o));
  const int hidden = tree_icon_number(0, at(o));
  EXPECT_NE(shown, hidden);
  EXPECT_EQ(tree_icon_number(1, model_buffer), 9);
  EXPECT_EQ(tree_icon_number(0, model_buffer), 9);
}

// ---- Rebuilds and display states ------------------------------------------

bool visible(std::ptrdiff_t rec) { return (entity_get_draw_flags(model_buffer + rec, DRAW_VISIBLE) & DRAW_VISIBLE) != 0; }
void hide(std::ptrdiff_t rec) {
  entity_set_draw_flags(model_buffer + rec, 0, entity_get_draw_flags(model_buffer + rec, 0) & ~DRAW_VISIBLE);
}

class ModelTreeStatesTest : public ModelTreeTest {
 protected:
  void SetUp() override {
    ModelTreeTest::SetUp();
    saved_autodraw_ = display_values().autodraw;
    model_tree_hooks() = ModelTreeHooks{};
  }
  void TearDown() override {
    display_values().autodraw = saved_autodraw_;
    model_tree_hooks() = ModelTreeHooks{};
    current_node = nullptr;
    ModelTreeTest::TearDown();
  }
  // A group of two objects in a fresh model list, the tree built into sink
  // and both objects hidden; false when the tree was not built.
  struct HiddenPair {
    Off g, o1, o2;
  };
  static bool object_pair(RecordingSink& sink, HiddenPair& p) {
    model_list_reset();
    p.g = add_group("g");
    p.o1 = add_polyhd(p.g, 1);
    p.o2 = add_polyhd(p.g, 1, 5);
    return build_model_tree(sink) == 1;
  }
  static bool hidden_pair(RecordingSink& sink, HiddenPair& p) {
    if (!object_pair(sink, p)) return false;
    hide(p.o1);
    hide(p.o2);
    return true;
  }
  int saved_autodraw_ = 1;
};

TEST_F(ModelTreeStatesTest, RebuildReusesItemsAndAddsOnlyWhatIsNew) {
  const Off g = add_group("block");
  const Off o1 = add_polyhd(g, 2);
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  ASSERT_EQ(sink.items.size(), 3u);
  ModelNode* first_object = sink.items[2].spec.node;
  const Off o2 = add_polyhd(g, 1);
  ASSERT_EQ(build_model_tree(sink), 1);
  // The three items came back in order with their nodes; one item is new.
  EXPECT_EQ(sink.reused, 3);
  ASSERT_EQ(sink.items.size(), 4u);
  EXPECT_EQ(sink.items[2].spec.node, first_object);
  EXPECT_EQ(model_node_entity(first_object), at(o1));
  EXPECT_EQ(sink.items[3].parent, RecordingSink::handle(1));
  EXPECT_EQ(model_node_entity(sink.items[3].spec.node), at(o2));
  EXPECT_EQ(sink.items[3].spec.text, "2. Triangles") << "numbered in its group";
  // The list holds one node per item, in item order.
  ASSERT_EQ(model_list_count(), 4u);
  EXPECT_EQ(first_object->next, sink.items[3].spec.node);
  EXPECT_EQ(sink.context_item, RecordingSink::handle(3));
}

TEST_F(ModelTreeStatesTest, AShowFromTheRootKeepsToTheCurrentModel) {
  // UpdateItemStates (null, null, visible, value 1, recurse) with the current
  // node on an object, on its group, and with an inactive object.
  struct Case {
    const char* name;
    int current;        // 0 first object, 1 group
    bool second_active;
    bool first_shown, second_shown;
  } cases[] = {
      {"object current", 0, true, true, false},
      {"group current", 1, true, true, true},
      {"inactive record", 1, false, true, false},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    HiddenPair p;
    ASSERT_TRUE(hidden_pair(sink, p));
    const Off o1 = p.o1, o2 = p.o2;
    if (!c.second_active) set_record_display_state(at(o2), 0);
    current_node = sink.items[c.current == 0 ? 2 : 1].spec.node;
    TreeStateValue show;
    show.state = 1;
    EXPECT_EQ(tree_update_item_states(sink, nullptr, nullptr, kTreeVisible, &show, 1, 0), 1) << c.name;
    EXPECT_EQ(visible(o1), c.first_shown) << c.name;
    EXPECT_EQ(visible(o2), c.second_shown) << c.name;
    reset_store();
  }
}

TEST_F(ModelTreeStatesTest, GroupIconTurnsFullWhenItsLastHiddenChildShows) {
  const Off g = add_group("g");
  const Off o = add_polyhd(g, 1);
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  hide(o);
  void* object_item = sink.item_of(at(o));
  void* group_item = sink.item_of(at(g));
  sink.SetItemIcon(group_item, tree_icon_number(1, at(g)));
  EXPECT_EQ(sink.item(group_item).spec.icon, 82);
  TreeStateValue show;
  show.state = 1;
  EXPECT_EQ(tree_update_item_states(sink, object_item, object_item, kTreeVisible, &show, 1, 0), 1);
  EXPECT_TRUE(visible(o));
  EXPECT_EQ(sink.item(group_item).spec.icon, 2);
  EXPECT_EQ(sink.item(object_item).spec.icon, tree_icon_number(1, at(o)));
}

TEST_F(ModelTreeStatesTest, InactiveStateClearsBoldAndHides) {
  const Off g = add_group("g");
  const Off o = add_polyhd(g, 1);
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  void* item = sink.item_of(at(o));
  ASSERT_TRUE(sink.item(item).spec.bold);
  TreeStateValue off_state;
  EXPECT_EQ(tree_update_item_states(sink, item, item, kTreeActive, &off_state, 0, 0), 1);
  EXPECT_FALSE(record_is_displayed(at(o)));
  EXPECT_FALSE(sink.item(item).spec.bold);
  EXPECT_FALSE(visible(o));
}

TEST_F(ModelTreeStatesTest, AutoselectShowsHiddenObjectsWhenTheCauseAsks) {
  struct Case {
    int cause, autodraw;
    bool shown;
  } cases[] = {{0, 1, false}, {1, 1, true}, {2, 1, true}, {1, 0, false}, {3, 0, true}};
  for (const Case& c : cases) {
    RecordingSink sink;
    HiddenPair p;
    ASSERT_TRUE(hidden_pair(sink, p));
    const Off g = p.g, o1 = p.o1, o2 = p.o2;
    display_values().autodraw = c.autodraw;
    sink.select_cause = c.cause;
    void* group_item = sink.item_of(at(g));
    current_node = sink.ItemNode(group_item);
    int changed = -1;
    tree_autoselect(sink, group_item, 0, &changed);
    EXPECT_EQ(changed, c.shown ? 1 : 0) << c.cause << " " << c.autodraw;
    EXPECT_EQ(visible(o1), c.shown) << c.cause << " " << c.autodraw;
    EXPECT_EQ(visible(o2), c.shown) << c.cause << " " << c.autodraw;
    EXPECT_EQ(sink.first_node, sink.ItemNode(group_item));
    reset_store();
  }
}

TEST_F(ModelTreeStatesTest, RefreshSelectionMarksTheSelectedAndClearsTheExtra) {
  const Off g = add_group("g");
  const Off o1 = add_polyhd(g, 1);
  const Off o2 = add_polyhd(g, 1, 5);
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  void* i1 = sink.item_of(at(o1));
  void* i2 = sink.item_of(at(o2));
  sink.SetItemSelected(i2, true);
  set_record_display_state(at(o1), 0);
  selection_clear();
  selection_add(sink.ItemNode(i1));
  tree_refresh_selection(sink, i2, 1);
  EXPECT_TRUE(sink.item(i1).selected_look);
  EXPECT_FALSE(sink.item(i1).spec.bold);
  EXPECT_FALSE(sink.item(i2).selected_look);
  tree_refresh_selection(sink, nullptr, 0);
  EXPECT_FALSE(sink.item(i1).selected_look);
  selection_clear();
}

TEST_F(ModelTreeStatesTest, HideSelectedHidesEachSelectedNode) {
  const Off g = add_group("g");
  const Off o1 = add_polyhd(g, 1);
  const Off o2 = add_polyhd(g, 1, 5);
  const Off o3 = add_polyhd(g, 1, 9);
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  static std::vector<std::string> reasons;
  reasons.clear();
  model_tree_hooks().redraw_all_views = [](const char* r) { reasons.emplace_back(r); };
  selection_clear();
  selection_add(sink.ItemNode(sink.item_of(at(o1))));
  selection_add(sink.ItemNode(sink.item_of(at(o3))));
  sink.context_item = sink.item_of(at(o2));
  EXPECT_EQ(tree_hide_selected(sink), 1);
  EXPECT_FALSE(visible(o1));
  EXPECT_TRUE(visible(o2));
  EXPECT_FALSE(visible(o3));
  EXPECT_EQ(sink.context_item, sink.item_of(at(o2)));
  ASSERT_FALSE(reasons.empty());
  EXPECT_EQ(reasons.back(), "DoPopupHide");
  selection_clear();
}

TEST_F(ModelTreeStatesTest, ShowSelectedShowsEachSelectedNodeWithItsSubtree) {
  // Selected: the group (its objects come with it), one object, nothing.
  struct Case {
    const char* name;
    bool select_group, select_first;
    int result;
    bool first_shown, second_shown;
  } cases[] = {
      {"group", true, false, 1, true, true},
      {"first object", false, true, 1, true, false},
      {"nothing", false, false, 0, false, false},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    HiddenPair p;
    ASSERT_TRUE(hidden_pair(sink, p));
    selection_clear();
    if (c.select_group) selection_add(sink.ItemNode(sink.item_of(at(p.g))));
    if (c.select_first) selection_add(sink.ItemNode(sink.item_of(at(p.o1))));
    EXPECT_EQ(tree_show_selected(sink), c.result) << c.name;
    EXPECT_EQ(visible(p.o1), c.first_shown) << c.name;
    EXPECT_EQ(visible(p.o2), c.second_shown) << c.name;
    if (c.select_first) {
      EXPECT_EQ(sink.item(sink.item_of(at(p.o1))).spec.icon, tree_icon_number(1, at(p.o1)));
    }
    selection_clear();
    reset_store();
  }
}

TEST_F(ModelTreeStatesTest, ShadeSelectedSetsTheFlagsOfTheSelectionOnly) {
  struct Case {
    int flags;
    int expected;  // the selected object's shading bits
  } cases[] = {
      {kTreeShaded, DRAW_SHADED},
      {kTreeWireframe, DRAW_WIREFRAME},
      {kTreeShaded | kTreeWireframe, DRAW_SHADED | DRAW_WIREFRAME},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    HiddenPair p;
    ASSERT_TRUE(object_pair(sink, p));
    const Off o1 = p.o1, o2 = p.o2;
    entity_set_draw_flags(at(o2), DRAW_SHADED | DRAW_WIREFRAME, DRAW_SHADED);
    const int other = entity_get_draw_flags(at(o2), 0);
    hide(o1);
    selection_clear();
    selection_add(sink.ItemNode(sink.item_of(at(o1))));
    EXPECT_EQ(tree_shade_selected(sink, c.flags), 1) << c.flags;
    EXPECT_EQ(entity_get_draw_flags(at(o1), DRAW_SHADED | DRAW_WIREFRAME), c.expected) << c.flags;
    EXPECT_TRUE(visible(o1)) << c.flags;
    EXPECT_EQ(entity_get_draw_flags(at(o2), 0), other) << c.flags;
    selection_clear();
    reset_store();
  }
}

TEST_F(ModelTreeStatesTest, ShadingASelectionWhoseLastNodeHasNoItemAnswersZero) {
  RecordingSink sink;
  HiddenPair p;
  ASSERT_TRUE(object_pair(sink, p));
  ModelNode* last = sink.ItemNode(sink.item_of(at(p.o2)));
  selection_clear();
  selection_add(sink.ItemNode(sink.item_of(at(p.o1))));
  selection_add(last);
  last->tree_item = nullptr;
  EXPECT_EQ(tree_shade_selected(sink, kTreeWireframe), 0);
  EXPECT_EQ(entity_get_draw_flags(at(p.o1), DRAW_SHADED | DRAW_WIREFRAME), DRAW_WIREFRAME);
  selection_clear();
}

TEST(TreeRename, TheItemKeepsItsNumber) {
  struct Case {
    const char* item;
    const char* typed;
    const char* label;
    const char* name;
  } cases[] = {
      {"2. Part", "2. Lid", "2. Lid", "Lid"},
      {"2. Part", "Lid", "2. Lid", "Lid"},
      {"2. Part", "7. Lid", "2. 7. Lid", "7. Lid"},
      {"2. Part", "2.Lid", "2. Lid", "Lid"},
      {"2. Part", "2.   ", "2. ", ""},
      {"12. a.b", "12. c.d", "12. c.d", "c.d"},
      {"2. Part", "Lid with a name far longer than any label", "2. Lid with a name far longer t",
       "Lid with a name far longer than any label"},
      // Cut before a character that does not fit whole: "ä" is two bytes.
      {"2. Part", "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
       "2. \xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
       nullptr},
  };
  for (const Case& c : cases) {
    const std::string prefix = tree_label_prefix(c.item);
    const TreeRename r = tree_rename_texts(prefix, c.typed);
    EXPECT_EQ(r.label, c.label) << c.typed;
    EXPECT_EQ(r.name, c.name ? c.name : c.typed) << c.typed;
  }
  EXPECT_EQ(tree_label_prefix("All"), "All");
  EXPECT_EQ(tree_label_prefix("1. LetterBlock"), "1.");
}

TEST_F(ModelTreeStatesTest, RenamingANodeNamesItsRecord) {
  const Off g = add_group("block");
  const Off o = add_polyhd(g, 1, 0, "mesh");
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  ModelNode* group = sink.ItemNode(sink.item_of(at(g)));
  ModelNode* object = sink.ItemNode(sink.item_of(at(o)));
  EXPECT_TRUE(tree_can_rename(group));
  EXPECT_FALSE(tree_can_rename(object));
  EXPECT_FALSE(tree_can_rename(model_list_head)) << "the root";
  EXPECT_FALSE(tree_can_rename(nullptr));
  // A texture box takes a new name while it holds a colour image (code 0
  // with an image name), not a bump map (1) or a material (0, no name).
  const struct {
    const char* name;
    int32_t code;
    bool renamable;
  } textures[] = {{"wood.bmp", 0, true}, {"wood.bmp", 1, false}, {"", 0, false}};
  for (const auto& t : textures) {
    const Off box = add_child(o, POLYL2, TEXTURE_BOX, t.name);
    set_record_word14(at(box), t.code);
    ModelNode* node = model_node_for_entity(at(box));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(tree_can_rename(node), t.renamable) << t.name << " " << t.code;
    model_node_free(node);
  }

  EXPECT_EQ(tree_rename_node(group, "Lid"), 1);
  EXPECT_STREQ(get_record_name(at(g)), "Lid");
  EXPECT_STREQ(group->label, "Lid");
  EXPECT_STREQ(group->name, "Lid");
  EXPECT_EQ(tree_rename_node(group, "Lid"), 0) << "the same name changes nothing";
  // A group's name holds 31 bytes, an object's 15, never a part of a character.
  const std::string plain(40, 'x');
  std::string wide;
  for (int i = 0; i < 20; ++i) wide += "\xC3\xA4";
  EXPECT_EQ(tree_rename_node(group, wide), 1);
  EXPECT_EQ(std::string(get_record_name(at(g))), wide.substr(0, 30));
  EXPECT_EQ(std::string(group->label), wide.substr(0, 30));
  EXPECT_EQ(tree_rename_node(object, plain), 1);
  EXPECT_EQ(std::string(get_record_name(at(o))), plain.substr(0, 15));
  EXPECT_EQ(std::string(object->label), plain.substr(0, 31));
}

TEST_F(ModelTreeStatesTest, NodeInfoWithoutANode) {
  EXPECT_EQ(tree_node_info_text(nullptr), "");
  RecordingSink sink;
  ASSERT_EQ(build_model_tree(sink), 1);
  EXPECT_EQ(tree_node_info_text(nullptr), "Select Model Tree item to\n\rget info and help");
}

}  // namespace

}  // namespace app_model_tree_build_test

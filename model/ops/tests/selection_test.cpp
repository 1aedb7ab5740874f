#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/operation_status.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/selection.h"
#include "model/ops/tests/model_tree_fixture.h"

namespace model_ops_selection_test {

TEST(Selection, MarksOfTheModelList) {
  core_memory_reset();
  model_init();
  model_block_init();
  model_list_reset();
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(GROUP)) + 4);
  init_record(h.data(), NODE, GROUP);
  int32_t* g = lastinsert(nullptr, model_buffer, h.data());
  init_record(h.data(), NODE, LINESET);
  int32_t* o = lastinsert(g, model_buffer, h.data());
  ModelNode* gn = ModelListAdd(nullptr, nullptr, "g");
  model_node_set_entity(gn, g);
  ModelNode* on = ModelListAdd(gn, nullptr, "o");
  model_node_set_entity(on, o);

  EXPECT_EQ(selection_first_node(), nullptr);
  EXPECT_EQ(selection_count(), 0);
  selection_add(gn);
  EXPECT_EQ(selection_contains(gn), 1);
  EXPECT_EQ(selection_contains(on), 2);  // its group is selected
  selection_add(on);
  EXPECT_TRUE(selection_is_multiple());
  EXPECT_EQ(selection_first_node(), gn);
  EXPECT_EQ(selection_next_node(gn), on);
  EXPECT_EQ(selection_next_node(on), nullptr);
  selection_clear();
  EXPECT_EQ(selection_count(), 0);
  EXPECT_EQ(icktxt_triangle_count(g), 0);
  EXPECT_EQ(format_int_text(-12), "-12");
  EXPECT_EQ(format_float_text(2.5), "2.500");
  model_list_reset();
  core_memory_reset();
  core_hooks_reset();
}

TEST(Selection, SetAddItemsAndRemoveKeepSelectionOrder) {
  core_memory_reset();
  model_init();
  model_block_init();
  model_list_reset();
  ModelNode* n[4];
  for (int i = 0; i < 4; ++i) n[i] = ModelListAdd(i ? n[i - 1] : nullptr, nullptr, "n");
  selection_set(n[2]);
  EXPECT_EQ(selection_count(), 1);
  ModelNode* more[] = {n[0], n[2], n[3]};
  selection_add_items(more, 3);  // n[2] is already selected: it keeps its place
  std::vector<ModelNode*> order;
  for (ModelNode* s = selection_first_node(); s; s = selection_next_node(s)) order.push_back(s);
  EXPECT_EQ(order, (std::vector<ModelNode*>{n[2], n[0], n[3]}));
  selection_remove(n[0]);
  selection_remove(n[1]);  // not selected: nothing happens
  order.clear();
  for (ModelNode* s = selection_first_node(); s; s = selection_next_node(s)) order.push_back(s);
  EXPECT_EQ(order, (std::vector<ModelNode*>{n[2], n[3]}));
  selection_add(n[0]);
  EXPECT_EQ(selection_next_node(n[3]), n[0]);  // added again: last
  selection_set(nullptr);
  EXPECT_EQ(selection_count(), 0);
  model_list_reset();
  core_memory_reset();
  core_hooks_reset();
}

namespace {

class SelectedModelsTest : public ModelTreeTest {
 protected:
  static ModelNode* node_of(Off rec) { return model_node_find(at(rec)); }
};

TEST_F(SelectedModelsTest, CountsOfAGroupAndAnObject) {
  const Off g = add_group("g");
  const Off p1 = add_polyhd(g, 2);
  add_polyhd(g, 2, 5);
  add_curve_set(g, 3);
  build_list();
  current_node = node_of(g);
  selection_add(node_of(g));
  EXPECT_EQ(selected_triangle_model_count(), 2);
  selection_clear();
  current_node = node_of(p1);
  EXPECT_EQ(selected_triangle_model_count(), 1);
  current_node = nullptr;
  EXPECT_EQ(selected_triangle_model_count(), 0);

  int models = -1, triangles = -1;
  ASSERT_EQ(model_triangle_model_counts(&models, &triangles), 1);
  EXPECT_EQ(models, 2);
  EXPECT_EQ(triangles, 0);
  EXPECT_EQ(model_triangle_model_counts(&models, nullptr), 0);
  EXPECT_EQ(count_triangle_models(model_buffer), 2);
  EXPECT_EQ(count_triangle_models(at(p1)), 0);
}

TEST_F(SelectedModelsTest, CollectsUpToTheCapacity) {
  const Off g = add_group("g");
  for (int i = 0; i < 3; ++i) add_polyhd(g, 1, 3.0f * i);
  build_list();
  current_node = node_of(g);
  int32_t* models[3] = {};
  EXPECT_EQ(collect_selected_triangle_models(models, 1), 1);
  EXPECT_EQ(models[0], get_nth_child(at(g), 1));
  EXPECT_EQ(collect_selected_triangle_models(models, 3), 3);
  EntityLocation locs[3];
  ASSERT_EQ(collect_selected_locations(locs, 3), 3);
  EXPECT_EQ(locs[2].group, 1);
  EXPECT_EQ(locs[2].object, 3);
}

// The walk over the selection follows every change of the list and of the
// marks made between two walks: nodes freed, linked, unlinked, marked and
// cleared.
TEST_F(SelectedModelsTest, TheSelectionWalkFollowsTheListsChanges) {
  const Off g = add_group("g");
  std::vector<Off> objects;
  for (int i = 0; i < 6; ++i) objects.push_back(add_polyhd(g, 1, 3.0f * i));
  build_list();
  const auto walk = [] {
    std::vector<ModelNode*> out;
    for (ModelNode* n = selection_first_node(); n; n = selection_next_node(n)) out.push_back(n);
    return out;
  };
  // Selected in the order 4, 1, 5, 2.
  std::vector<ModelNode*> nodes;
  for (const Off o : objects) nodes.push_back(node_of(o));
  for (int i : {4, 1, 5, 2}) selection_add(nodes[static_cast<std::size_t>(i)]);
  EXPECT_EQ(walk(), (std::vector<ModelNode*>{nodes[4], nodes[1], nodes[5], nodes[2]}));
  EXPECT_EQ(selection_count(), 4);

  // Node 1 taken out of the list, then freed; node 3 selected after the walk.
  model_node_unlink(nodes[1]);
  EXPECT_EQ(walk(), (std::vector<ModelNode*>{nodes[4], nodes[5], nodes[2]}));
  model_node_free(nodes[1]);
  selection_add(nodes[3]);
  EXPECT_EQ(walk(), (std::vector<ModelNode*>{nodes[4], nodes[5], nodes[2], nodes[3]}));
  EXPECT_EQ(selection_next_node(nodes[5]), nodes[2]);

  // A selected node linked again after a walk comes back in its mark's place.
  ModelNode* extra = model_node_create(nullptr, "extra");
  ASSERT_NE(extra, nullptr);
  selection_add(extra);
  EXPECT_EQ(selection_count(), 4);  // not in the list yet
  model_node_link(extra, nodes[0]);
  EXPECT_EQ(walk(), (std::vector<ModelNode*>{nodes[4], nodes[5], nodes[2], nodes[3], extra}));

  selection_clear();
  EXPECT_EQ(selection_first_node(), nullptr);
  EXPECT_EQ(selection_count(), 0);
  selection_add(nodes[0]);
  EXPECT_EQ(walk(), (std::vector<ModelNode*>{nodes[0]}));
  EXPECT_FALSE(selection_is_multiple());
}

TEST_F(SelectedModelsTest, SelectionOrderAndLocations) {
  const Off g = add_group("g");
  const Off a = add_polyhd(g, 1);
  const Off b = add_polyhd(g, 1, 5);
  build_list();
  selection_add(node_of(b));
  selection_add(node_of(a));
  EXPECT_EQ(selection_first_node(), node_of(b));
  EXPECT_EQ(selection_next_node(node_of(b)), node_of(a));
  EXPECT_TRUE(node_is_selected_alone(node_of(a)));
  EXPECT_FALSE(node_is_selected_alone(node_of(g)));
  EXPECT_FALSE(selection_has_texture_item());

  std::vector<EntityLocation> saved;
  ASSERT_EQ(save_selection_locations(&saved), 1);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].object, 2);
  EXPECT_EQ(saved[1].object, 1);

  // The model is rebuilt without the second object: its location falls back
  // to the nearest object, and the saved order holds.
  model_list_reset();
  ASSERT_EQ(delete_record(at(b), model_buffer), 1);
  build_list();
  ASSERT_EQ(restore_selection_locations(saved), 1);
  EXPECT_EQ(selection_count(), 1);  // both resolve to the one object left
  EXPECT_EQ(selection_first_node(), node_of(a));
  EXPECT_EQ(restore_selection_locations({}), 0);
  selection_clear();
  EXPECT_EQ(save_selection_locations(&saved), 0);
}

TEST_F(SelectedModelsTest, ReassignsEntitiesOfAMultipleSelection) {
  const Off g = add_group("g");
  const Off a = add_polyhd(g, 1);
  const Off b = add_polyhd(g, 1, 5);
  build_list();
  selection_add(node_of(a));
  const EntityLocation to_b[2] = {{1, 2, 0}, {1, 1, 0}};
  EXPECT_EQ(reassign_selected_entities(to_b), 0);  // one item only
  selection_add(node_of(b));
  ModelNode* na = node_of(a);
  ModelNode* nb = node_of(b);
  ASSERT_EQ(reassign_selected_entities(to_b), 1);
  EXPECT_EQ(model_node_entity(na), at(b));
  EXPECT_EQ(model_node_entity(nb), at(a));
}

TEST(OperationState, ActiveWhileTheStatusCodeIsSet) {
  EXPECT_FALSE(interactive_op_active());
  SetOperationStatus(kOperationBusy, "Sorry, repair operation unfinished");
  EXPECT_TRUE(interactive_op_active());
  SetOperationStatus(0, nullptr);
  EXPECT_FALSE(interactive_op_active());
}

}  // namespace

}  // namespace model_ops_selection_test

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"
#include "model/model_buffer.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/ops/tests/model_store_fixture.h"

namespace model_ops_model_list_test {

namespace {

// A fresh model store: ROOT with groups added by the tests.
class ModelTree : public ModelStoreTest {
 protected:

  static std::vector<int32_t> header(int32_t listtype, int32_t subtype) {
    std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(h.data(), listtype, subtype);
    return h;
  }
  // Appends a group (with `objects` LINESET objects) to the ROOT.
  static int32_t* add_group(const char* name, int objects, int32_t subtype = GROUP) {
    std::vector<int32_t> h = header(NODE, subtype);
    set_record_name(h.data(), name);
    int32_t* g = lastinsert(nullptr, model_buffer, h.data());
    for (int i = 0; i < objects; ++i) add_object(g, LINESET);
    return g;
  }
  static int32_t* add_object(int32_t* group, int32_t subtype) {
    std::vector<int32_t> h = header(NODE, subtype);
    return lastinsert(group, model_buffer, h.data());
  }
  // Nodes for the ROOT, every group and every object, in address order.
  static void build_list() {
    ModelNode* last = ModelListAdd(nullptr, nullptr, "root");
    model_node_set_entity(last, model_buffer);
    rec_for_each_child(model_buffer, [&](int32_t* g) {
      last = ModelListAdd(last, nullptr, get_record_name(g));
      model_node_set_entity(last, g);
      rec_for_each_child(g, [&](int32_t* o) {
        last = ModelListAdd(last, nullptr, "object");
        model_node_set_entity(last, o);
        return true;
      });
      return true;
    });
  }
  static ModelNode* nth(std::size_t i) {
    ModelNode* n = model_list_head;
    while (n && i--) n = n->next;
    return n;
  }
  // Every node's record is a record of the model tree.
  static void expect_nodes_on_records() {
    for (ModelNode* n = model_list_head; n; n = n->next) {
      int32_t* e = model_node_entity(n);
      ASSERT_NE(e, nullptr) << n->name;
      EXPECT_GE(e, model_buffer);
      EXPECT_LT(e, rec_end(model_buffer) + (e == model_buffer ? 1 : 0));
    }
  }
};

}  // namespace

TEST(ModelListNodes, NewNodesAreBlank) {
  model_list_reset();
  ModelNode* blank = model_node_new();
  ASSERT_NE(blank, nullptr);
  EXPECT_STREQ(blank->name, "newitem");
  EXPECT_STREQ(blank->label, "");
  EXPECT_EQ(model_node_entity(blank), nullptr);
  EXPECT_EQ(blank->next, nullptr);
  EXPECT_EQ(blank->prev, nullptr);
  EXPECT_EQ(blank->tree_kind, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(blank->box_min[i], FLT_MAX);
    EXPECT_EQ(blank->box_max[i], -FLT_MAX);
  }
  ModelNode* named = model_node_create(nullptr, "Group 1");
  ModelNode* unnamed = model_node_create(nullptr, nullptr);
  EXPECT_STREQ(unnamed->name, "");
  EXPECT_STREQ(named->name, "Group 1");
  named->extra = std::malloc(8);
  EXPECT_EQ(model_node_free(blank), 1);
  EXPECT_EQ(model_node_free(unnamed), 1);
  EXPECT_EQ(model_node_free(named), 1);
  EXPECT_EQ(model_node_free(nullptr), 0);
}

TEST(ModelListNodes, LinkAndUnlinkFollowTheHeadRules) {
  model_list_reset();
  ModelNode* a = model_node_create(nullptr, "a");
  ModelNode* b = model_node_create(nullptr, "b");
  ModelNode* c = model_node_create(nullptr, "c");
  EXPECT_EQ(model_node_link(nullptr, nullptr), 0);
  ASSERT_EQ(model_node_link(b, nullptr), 1);
  EXPECT_EQ(model_list_head, b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->prev, nullptr);
  model_node_link(a, nullptr);
  EXPECT_EQ(model_list_head, a);
  EXPECT_EQ(a->next, b);
  model_node_link(c, a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->prev, c);
  EXPECT_EQ(model_list_count(), 3u);
  EXPECT_EQ(model_node_find_by_name("c"), c);
  EXPECT_EQ(model_node_find_by_name("C"), nullptr);

  EXPECT_EQ(model_node_unlink(c), 1);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(c->prev, a);
  model_node_free(c);
  // Unlinking the head leaves model_list_head on it.
  model_node_unlink(a);
  EXPECT_EQ(model_list_head, a);
  EXPECT_EQ(b->prev, nullptr);
  model_list_head = b;
  model_node_free(a);
  EXPECT_EQ(model_list_count(), 1u);
  EXPECT_EQ(model_node_unlink(nullptr), 0);
  model_list_reset();
}

TEST(ModelListNodes, GeneralListHelpers) {
  ModelNode n[3];
  ModelNode* head = nullptr;
  list_append(&head, &n[1]);
  list_insert_after(&head, &n[0], static_cast<ModelNode*>(nullptr));
  list_append(&head, &n[2]);
  EXPECT_EQ(head, &n[0]);
  EXPECT_EQ(n[0].next, &n[1]);
  EXPECT_EQ(n[2].prev, &n[1]);
  EXPECT_EQ(list_detach(&head, &n[1]), &n[2]);
  EXPECT_EQ(n[0].next, &n[2]);
  EXPECT_EQ(n[2].prev, &n[0]);
  EXPECT_EQ(n[1].next, nullptr);
  EXPECT_EQ(list_detach(&head, &n[0]), &n[2]);
  EXPECT_EQ(head, &n[2]);
}

TEST_F(ModelTree, ForcedBufferMoveKeepsEveryNodeOnItsGroup) {
  int32_t* groups[3] = {add_group("one", 1), add_group("two", 2), add_group("three", 0)};
  (void)groups;
  build_list();
  ASSERT_EQ(model_list_count(), 7u);
  const std::size_t n = model_list_count();
  std::vector<std::ptrdiff_t> before;
  for (ModelNode* p = model_list_head; p; p = p->next) before.push_back(p->entity);

  // Grow until the block really moves.
  const int32_t* start = model_buffer;
  for (int i = 0; i < 20 && model_buffer == start; ++i)
    model_buffer_resize(nullptr, model_buffer_capacity * 2);
  ASSERT_NE(model_buffer, start);
  EXPECT_EQ(selection_model_base, model_buffer);

  std::size_t i = 0;
  for (ModelNode* p = model_list_head; p; p = p->next, ++i) EXPECT_EQ(p->entity, before[i]);
  EXPECT_EQ(i, n);
  EXPECT_EQ(model_node_entity(model_list_head), model_buffer);
  EXPECT_STREQ(get_record_name(model_node_entity(nth(1))), "one");
  EXPECT_STREQ(get_record_name(model_node_entity(nth(3))), "two");
  EXPECT_STREQ(get_record_name(model_node_entity(nth(6))), "three");
  expect_nodes_on_records();
}

TEST_F(ModelTree, DetachedRecordBufferMoveKeepsTheNodes) {
  add_group("one", 0);
  build_list();
  RecordBuffer b;
  ASSERT_EQ(attach_model_buffer(&b), model_buffer);
  const int32_t* start = model_buffer;
  for (int i = 0; i < 20000 && b.root == start; ++i)
    ASSERT_NE(buffer_append_new_record(&b, NODE, LINESET, nullptr), nullptr);
  detach_model_buffer(&b);
  ASSERT_NE(model_buffer, start);
  EXPECT_EQ(selection_model_base, model_buffer);
  EXPECT_STREQ(get_record_name(model_node_entity(nth(1))), "one");
}

TEST_F(ModelTree, AddCopiesTheRecordAfterItsPredecessorAndShiftsTheRest) {
  int32_t* one = add_group("one", 1);
  add_group("two", 1);
  build_list();  // root, one, obj, two, obj
  ModelNode* obj1 = nth(2);
  ModelNode* two = nth(3);
  const std::ptrdiff_t two_before = two->entity;
  const int tag = taglist_add(model_node_entity(two));
  ASSERT_GT(tag, 0);

  std::vector<int32_t> line = header(NODE, LINESET);
  ModelNode* added = ModelListAdd(obj1, line.data(), "added");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(obj1->next, added);
  EXPECT_EQ(added->next, two);
  const std::ptrdiff_t len = rec_totlen(line.data());
  EXPECT_EQ(added->entity, obj1->entity + rec_totlen(model_node_entity(obj1)));
  EXPECT_EQ(rec_subtype(model_node_entity(added)), LINESET);
  EXPECT_EQ(two->entity, two_before + len);
  EXPECT_STREQ(get_record_name(model_node_entity(two)), "two");
  EXPECT_EQ(taglist_get(tag), model_node_entity(two));
  EXPECT_EQ(count_child_records(model_node_entity(nth(1))), 2);
  (void)one;

  // After a node without record: linked, nothing inserted.
  ModelNode* blank = ModelListAdd(nullptr, nullptr, "blank");
  const int32_t words = rec_totlen(model_buffer);
  ModelNode* orphan = ModelListAdd(blank, line.data(), "orphan");
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(blank->next, orphan);
  EXPECT_EQ(model_node_entity(orphan), nullptr);
  EXPECT_EQ(rec_totlen(model_buffer), words);
}

TEST_F(ModelTree, DeletingTheHeadEmptiesModelAndList) {
  add_group("one", 2);
  build_list();
  current_node = nth(2);
  const int tag = taglist_add(model_node_entity(nth(1)));
  ASSERT_EQ(model_list_delete(model_list_head), 1);
  EXPECT_EQ(model_list_head, nullptr);
  EXPECT_EQ(current_node, nullptr);
  EXPECT_TRUE(model_is_empty());
  EXPECT_EQ(taglist_get(tag), nullptr);
  EXPECT_EQ(model_list_delete(nullptr), 0);
}

TEST_F(ModelTree, DeletingAGroupRemovesItsNodesAndShiftsTheRest) {
  add_group("one", 2);
  add_group("two", 1);
  add_group("three", 1);
  build_list();  // root, one, o, o, two, o, three, o
  ModelNode* three = nth(6);
  ModelNode* root = nth(0);
  current_node = nth(5);  // inside "two"
  const int tag = taglist_add(model_node_entity(three));
  ASSERT_EQ(model_list_delete(nth(4)), 1);
  EXPECT_EQ(model_list_count(), 6u);
  EXPECT_EQ(current_node, nth(3));  // the node before the deleted one
  EXPECT_STREQ(get_record_name(model_node_entity(three)), "three");
  EXPECT_EQ(taglist_get(tag), model_node_entity(three));
  expect_nodes_on_records();

  // The last group: no node behind it.
  current_node = three->next;
  ASSERT_EQ(model_list_delete(three), 1);
  EXPECT_EQ(model_list_count(), 4u);
  EXPECT_EQ(current_node, nth(3));
  EXPECT_EQ(nth(3)->next, nullptr);
  EXPECT_EQ(root, model_list_head);
  EXPECT_EQ(count_child_records(model_buffer), 1);
}

TEST_F(ModelTree, RegisteredRecordFollowsTheDeletionOfAnEarlierGroup) {
  for (const char* name : {"g1", "g2", "g3", "g4"}) add_group(name, 1);
  build_list();
  const int tag = taglist_add(model_node_entity(nth(7)));
  ASSERT_STREQ(get_record_name(taglist_get(tag)), "g4");
  const int inside = taglist_add(model_node_entity(nth(2)));  // object of g1
  ASSERT_EQ(model_list_delete(nth(1)), 1);
  EXPECT_STREQ(get_record_name(taglist_get(tag)), "g4");
  EXPECT_EQ(taglist_get(inside), nullptr);
  EXPECT_EQ(taglist_add(model_buffer), 0);  // the ROOT is never registered
  EXPECT_EQ(taglist_remove(0), 0);
  EXPECT_EQ(taglist_remove(tag), 1);
  EXPECT_EQ(taglist_remove(tag), 0);
}

TEST_F(ModelTree, FailedTopologyUpdateLeavesNoNodeOnADeletedRecord) {
  int32_t* mesh = add_group("mesh", 0, ICKTXT);
  add_object(mesh, ICSURF);
  add_object(mesh, ICSURF);
  add_group("after", 1);
  build_list();  // root, mesh, face, face, after, o
  icktxt_update_topology = [](int32_t*, const float*) { return 0; };
  ModelNode* after = nth(4);
  current_node = nth(2);
  EXPECT_EQ(model_list_delete(nth(2)), 0);
  EXPECT_EQ(model_list_count(), 5u);
  EXPECT_EQ(count_child_records(model_node_entity(nth(1))), 1);
  EXPECT_EQ(current_node, nth(1));
  EXPECT_STREQ(get_record_name(model_node_entity(after)), "after");
  expect_nodes_on_records();
}

TEST_F(ModelTree, LookupsAndContainment) {
  int32_t* g = add_group("g", 1);
  build_list();
  ModelNode* group = nth(1);
  ModelNode* object = nth(2);
  ModelNode* none = model_node_create(nullptr, "none");
  EXPECT_EQ(model_node_within(object, group), 1);
  EXPECT_EQ(model_node_within(group, group), 1);
  EXPECT_EQ(model_node_within(group, object), 0);
  EXPECT_EQ(model_node_within(none, group), -1);
  EXPECT_EQ(entity_contains(g, g), -1);
  EXPECT_EQ(entity_contains(rec_data(g), g), 1);
  EXPECT_EQ(entity_contains(rec_end(g), g), 0);
  EXPECT_EQ(entity_next(g), rec_end(g));
  EXPECT_EQ(entity_data(g), rec_data(g));
  EXPECT_EQ(model_node_find(g), group);
  EXPECT_EQ(model_node_find_from(object, g), nullptr);
  EXPECT_EQ(model_node_find(nullptr), nullptr);
  EXPECT_FALSE(model_is_empty());
  model_node_free(none);
}

TEST_F(ModelTree, ShiftsMoveOnlyNodesAtOrBehindTheChangePoint) {
  for (const char* name : {"a", "b", "c"}) add_group(name, 0);
  build_list();
  ModelNode* b = nth(2);
  const std::ptrdiff_t a0 = nth(1)->entity, b0 = b->entity, c0 = nth(3)->entity;
  model_nodes_shift_pointers(model_list_head, model_node_entity(b), -5);
  EXPECT_EQ(nth(1)->entity, a0);
  EXPECT_EQ(b->entity, b0 - 5);
  EXPECT_EQ(nth(3)->entity, c0 - 5);
  EXPECT_EQ(model_nodes_shift(b, 5), nth(3));
  EXPECT_EQ(b->entity, b0);
  model_list_shift_all(1);
  EXPECT_EQ(nth(1)->entity, a0 + 1);
  EXPECT_EQ(model_nodes_shift(nullptr, 3), nullptr);
}

TEST(ModelListPointers, TranslatePointer) {
  std::vector<int32_t> old_words(32), new_words(32);
  int32_t* saved = model_buffer;
  model_buffer = new_words.data();
  int32_t* old_base = old_words.data();
  auto at_byte = [](int32_t* base, std::ptrdiff_t bytes) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<std::uintptr_t>(base) + bytes);
  };
  struct Case {
    int32_t* p;
    const int32_t* base;
    int32_t* expected;
  };
  const Case cases[] = {
      {old_base + 9, old_base, model_buffer + 9},
      {at_byte(old_base, 10), old_base, model_buffer + 2},
      {nullptr, old_base, nullptr},
      {old_base + 9, nullptr, old_base + 9},
      {old_base, old_base + 4, old_base},
      {model_buffer + 3, model_buffer, model_buffer + 3},
  };
  for (const Case& c : cases) EXPECT_EQ(translate_model_pointer(c.p, c.base), c.expected);
  model_buffer = saved;
}

TEST_F(ModelTree, DeletingTheOnlyInterCurveRemovesItsSetAndEmptiesTheTextureBox) {
  int32_t* g = add_group("textured", 0);
  int32_t* surface = add_object(g, POLYHD);
  std::vector<int32_t> set = header(NODE, INTERSET2);
  int32_t* list = lastinsert(g, model_buffer, set.data());
  std::vector<int32_t> curve = header(POLYL2, INTER);
  int32_t* inter = lastinsert(list, model_buffer, curve.data());
  add_group("after", 0);
  g = model_buffer + rec_headlen(model_buffer);
  surface = rec_data(g);
  list = rec_end(surface);
  inter = rec_data(list);
  EXPECT_EQ(entity_texture_record(inter), surface);

  ModelNode* root = ModelListAdd(nullptr, nullptr, "root");
  model_node_set_entity(root, model_buffer);
  ModelNode* gn = ModelListAdd(root, nullptr, "g");
  model_node_set_entity(gn, g);
  ModelNode* sn = ModelListAdd(gn, nullptr, "s");
  model_node_set_entity(sn, surface);
  ModelNode* in = ModelListAdd(sn, nullptr, "inter");
  model_node_set_entity(in, inter);
  ModelNode* after = ModelListAdd(in, nullptr, "after");
  model_node_set_entity(after, rec_end(g));
  sn->box_min[0] = 0.0f;
  sn->box_max[0] = 1.0f;
  gn->box_min[0] = 0.0f;

  ASSERT_EQ(model_list_delete(in), 1);
  EXPECT_EQ(count_child_records(g), 1);
  EXPECT_EQ(sn->box_min[0], FLT_MAX);
  EXPECT_EQ(sn->box_max[0], -FLT_MAX);
  EXPECT_EQ(gn->box_min[0], FLT_MAX);
  EXPECT_STREQ(get_record_name(model_node_entity(after)), "after");
  EXPECT_EQ(model_list_count(), 4u);
}

}  // namespace model_ops_model_list_test

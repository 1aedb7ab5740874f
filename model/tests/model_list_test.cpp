#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/record_buffer.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_init.h"
#include "model/model_list.h"

namespace {

class ModelList : public ::testing::Test {
 protected:
  void SetUp() override { model_list_reset(); }
  void TearDown() override {
    model_list_reset();
    model_buffer = nullptr;
  }
};

int32_t* at_byte(int32_t* base, std::ptrdiff_t bytes) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<std::uintptr_t>(base) + bytes);
}

// The model buffer grows and moves while the model list holds pointers into it.
class ModelListMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    model_init();
    saved_capacity_ = model_buffer_capacity;
    model_buffer_capacity = 300;
    model_buffer = static_cast<int32_t*>(std::calloc(model_buffer_capacity, sizeof(int32_t)));
    ASSERT_NE(model_buffer, nullptr);
    init_record(model_buffer, NODE, ROOT);
    model_list_reset();
  }
  void TearDown() override {
    model_list_reset();
    std::free(model_buffer);
    model_buffer = nullptr;
    model_buffer_capacity = saved_capacity_;
    core_hooks_reset();
  }
  std::size_t saved_capacity_ = 0;
};

}  // namespace

TEST_F(ModelList, NewNodesAreBlank) {
  ModelNode* blank = model_node_new();
  ASSERT_NE(blank, nullptr);
  EXPECT_STREQ(blank->name, "newitem");
  EXPECT_STREQ(blank->label, "");
  EXPECT_EQ(blank->entity, nullptr);
  EXPECT_EQ(blank->next, nullptr);
  EXPECT_EQ(blank->prev, nullptr);
  EXPECT_EQ(blank->tree_kind, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(blank->box_min[i], FLT_MAX);
    EXPECT_EQ(blank->box_max[i], -FLT_MAX);
  }
  int32_t word = 0;
  ModelNode* unnamed = model_node_create(&word, nullptr);
  ModelNode* named = model_node_create(nullptr, "Group 1");
  EXPECT_STREQ(unnamed->name, "");
  EXPECT_EQ(unnamed->entity, &word);
  EXPECT_STREQ(named->name, "Group 1");
  named->extra = std::malloc(8);
  EXPECT_EQ(model_node_free(blank), 1);
  EXPECT_EQ(model_node_free(unnamed), 1);
  EXPECT_EQ(model_node_free(named), 1);
  EXPECT_EQ(model_node_free(nullptr), 0);
}

TEST_F(ModelList, LinkAndUnlinkFollowTheHeadRules) {
  ModelNode* a = model_node_create(nullptr, "a");
  ModelNode* b = model_node_create(nullptr, "b");
  ModelNode* c = model_node_create(nullptr, "c");
  EXPECT_EQ(model_node_link(nullptr, nullptr), 0);

  // Without `after` on an empty list: the head, with no neighbours.
  ASSERT_EQ(model_node_link(b, nullptr), 1);
  EXPECT_EQ(model_list_head, b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->prev, nullptr);
  // Without `after`: in front of the head.
  model_node_link(a, nullptr);
  EXPECT_EQ(model_list_head, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->prev, a);
  // After a node.
  model_node_link(c, a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->prev, c);
  EXPECT_EQ(model_list_count(), 3u);

  // Unlinking the middle node joins its neighbours and keeps its own links.
  EXPECT_EQ(model_node_unlink(c), 1);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->prev, a);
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
}

TEST_F(ModelList, FindAndFree) {
  int32_t words[8] = {};
  ModelNode* x = model_node_create(words + 2, "x");
  ModelNode* y = model_node_create(words + 4, "y");
  model_node_link(y, nullptr);
  model_node_link(x, nullptr);
  x->aux_block = std::malloc(16);
  x->extra = std::malloc(16);
  current_node = y;
  EXPECT_EQ(model_node_find(words + 4), y);
  EXPECT_EQ(model_node_find(words + 3), nullptr);
  EXPECT_EQ(model_node_find(nullptr), nullptr);
  EXPECT_EQ(model_list_free(), 1);
  EXPECT_EQ(model_list_head, nullptr);
  EXPECT_EQ(current_node, nullptr);
  EXPECT_EQ(model_list_count(), 0u);
}

TEST_F(ModelList, BufferMoveShiftsEntitiesByWholeWords) {
  std::vector<int32_t> words(64);
  int32_t* old_base = words.data();
  ModelNode* with = model_node_create(old_base + 5, "with");
  ModelNode* without = model_node_create(nullptr, "without");
  model_node_link(without, nullptr);
  model_node_link(with, nullptr);
  current_node = without;

  // A move of 10 bytes shifts by 8.
  model_list_relocate(old_base, at_byte(old_base, 10));
  EXPECT_EQ(with->entity, old_base + 7);
  EXPECT_EQ(without->entity, nullptr);
  EXPECT_EQ(current_node, without);
  EXPECT_EQ(selection_model_base, at_byte(old_base, 10));

  model_list_shift_all(-7);
  EXPECT_EQ(with->entity, old_base);
  EXPECT_EQ(without->entity, nullptr);
}

TEST_F(ModelList, TranslatePointer) {
  std::vector<int32_t> old_words(32), new_words(32);
  model_buffer = new_words.data();
  int32_t* old_base = old_words.data();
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
      {old_base, old_base + 4, old_base},              // below the old base
      {model_buffer + 3, model_buffer, model_buffer + 3},  // same base
  };
  for (const Case& c : cases) EXPECT_EQ(translate_model_pointer(c.p, c.base), c.expected);
}

TEST_F(ModelList, ShiftPointersMovesOnlyNodesAtOrBehindTheChangePoint) {
  std::vector<int32_t> words(200);
  int32_t* base = words.data();
  ModelNode* nodes[4] = {model_node_create(base + 10, "x"), model_node_create(base + 50, "y"),
                         model_node_create(nullptr, "z"), model_node_create(base + 100, "w")};
  for (int i = 3; i >= 0; --i) model_node_link(nodes[i], nullptr);

  model_nodes_shift_pointers(model_list_head, base + 50, -5);
  EXPECT_EQ(nodes[0]->entity, base + 10);
  EXPECT_EQ(nodes[1]->entity, base + 45);
  EXPECT_EQ(nodes[2]->entity, nullptr);
  EXPECT_EQ(nodes[3]->entity, base + 95);

  EXPECT_EQ(model_nodes_shift(nodes[1], 3), nodes[3]);
  EXPECT_EQ(nodes[0]->entity, base + 10);
  EXPECT_EQ(nodes[1]->entity, base + 48);
  EXPECT_EQ(nodes[2]->entity, nullptr);
  EXPECT_EQ(nodes[3]->entity, base + 98);
  EXPECT_EQ(model_nodes_shift(nullptr, 3), nullptr);
}

TEST_F(ModelList, PointerAndModelListFollowTheMovedBuffer) {
  model_buffer = init_model_arena(500000);
  model_buffer_capacity = 500000;
  model_buffer[123456] = 42;
  model_buffer[1000] = 5;
  ModelNode* first = model_node_create(model_buffer + 1000, "a");
  ModelNode* second = model_node_create(model_buffer + 123456, "b");
  ModelNode* blank = model_node_create(nullptr, "c");
  model_node_link(blank, nullptr);
  model_node_link(second, nullptr);
  model_node_link(first, nullptr);

  int32_t* p = model_buffer + 123456;
  const int32_t* old_start = model_buffer;
  const auto old_addr = reinterpret_cast<std::uintptr_t>(model_buffer);
  ASSERT_EQ(grow_model_buffer_or_exit(&p, &model_buffer, 10), 1);
  EXPECT_EQ(p, model_buffer + 123456);
  EXPECT_EQ(*p, 42);

  const auto distance =
      static_cast<std::ptrdiff_t>(reinterpret_cast<std::uintptr_t>(model_buffer) - old_addr) / 4;
  model_nodes_shift_pointers(model_list_head, old_start, distance);
  EXPECT_EQ(*first->entity, 5);
  EXPECT_EQ(second->entity, model_buffer + 123456);
  EXPECT_EQ(blank->entity, nullptr);
  model_list_reset();
  core_memory_reset();
}

TEST_F(ModelListMoves, GrowthMovesModelBufferAndTheModelListAlong) {
  RecordBuffer b;
  ASSERT_EQ(attach_model_buffer(&b), model_buffer);
  int32_t* group = buffer_append_new_record(&b, NODE, GROUP, nullptr);
  ASSERT_NE(group, nullptr);
  const std::ptrdiff_t group_off = group - model_buffer;
  ModelNode* root_node = model_node_create(model_buffer, "root");
  ModelNode* group_node = model_node_create(group, "group");
  ModelNode* empty_node = model_node_create(nullptr, "none");
  ASSERT_TRUE(root_node && group_node && empty_node);
  model_node_link(root_node, nullptr);
  model_node_link(group_node, root_node);
  model_node_link(empty_node, group_node);

  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(model_buffer);
  bool moved = false;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_NE(buffer_append_new_record(&b, NODE, LINESET, nullptr), nullptr);
    moved |= reinterpret_cast<std::uintptr_t>(b.root) != start;
    EXPECT_EQ(model_buffer, b.root);  // registered: follows every move
  }
  ASSERT_TRUE(moved);
  const std::size_t cap = b.capacity;
  detach_model_buffer(&b);
  EXPECT_EQ(b.root, nullptr);
  EXPECT_EQ(model_buffer_capacity, cap);
  EXPECT_EQ(rec_datalen(model_buffer), 99 * 2001);
  EXPECT_EQ(count_child_records(model_buffer), 2001);
  EXPECT_EQ(root_node->entity, model_buffer);
  EXPECT_EQ(group_node->entity, model_buffer + group_off);
  EXPECT_EQ(empty_node->entity, nullptr);
  EXPECT_EQ(rec_subtype(group_node->entity), GROUP);
}

TEST_F(ModelListMoves, DetachWithoutMoveKeepsTheModelList) {
  RecordBuffer b;
  ASSERT_NE(attach_model_buffer(&b), nullptr);
  ModelNode* node = model_node_create(model_buffer, "root");
  model_node_link(node, nullptr);
  int32_t* before = model_buffer;
  ASSERT_NE(buffer_append_new_record(&b, POLYG3, FACE, nullptr), nullptr);  // fits in 300 words
  detach_model_buffer(&b);
  EXPECT_EQ(model_buffer, before);
  EXPECT_EQ(node->entity, before);
  EXPECT_EQ(rec_datalen(model_buffer), 7);
  EXPECT_EQ(model_buffer_capacity, 300u);
}

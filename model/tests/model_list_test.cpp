#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/alloc.h"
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

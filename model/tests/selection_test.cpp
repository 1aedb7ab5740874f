#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/model_init.h"
#include "model/model_list.h"
#include "model/selection.h"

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

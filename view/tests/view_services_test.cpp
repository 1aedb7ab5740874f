#include <gtest/gtest.h>

#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "view/view_services.h"

namespace {

int32_t* add(int32_t* list, int32_t listtype, int32_t subtype, const char* name = nullptr) {
  std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
  init_record(h.data(), listtype, subtype);
  if (name) set_record_name(h.data(), name);
  return lastinsert(list, model_buffer, h.data());
}

}  // namespace

TEST(ViewServices, MaterialsTexturesAndTheTemporarySet) {
  core_memory_reset();
  model_init();
  model_block_init();
  model_list_reset();
  add(nullptr, NODE, GROUP, "first");
  int32_t* mats = add(nullptr, NODE, MATERIALS);
  add(mats, NODE, GROUP, "steel");
  mats = rec_end(model_buffer + rec_headlen(model_buffer));
  EXPECT_EQ(find_material_by_name(model_buffer, "steel"), rec_data(mats));
  EXPECT_EQ(find_material_by_name(model_buffer, "gold"), nullptr);

  int32_t* g = model_buffer + rec_headlen(model_buffer);
  ASSERT_EQ(add_curve_to_temp_set(rec_end(g)), 1);
  EXPECT_EQ(temp_set_count(), 1u);
  EXPECT_EQ(temp_set_curve(0), rec_end(g));
  EXPECT_EQ(add_curve_to_temp_set(model_buffer), 0);
  release_model_buffers();
  EXPECT_EQ(model_buffer, nullptr);
  EXPECT_EQ(temp_set_count(), 0u);
  noop_callback();
  model_list_reset();
  core_memory_reset();
  core_hooks_reset();
}

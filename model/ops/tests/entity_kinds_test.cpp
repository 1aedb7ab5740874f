#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/alloc.h"
#include "core/core_hooks.h"
#include "core/header_fields.h"
#include "core/records.h"
#include "core/tree_edit.h"
#include "model/entity_kinds.h"
#include "model/ops/model_init.h"
#include "model/model_list.h"
#include "model/ops/tests/model_store_fixture.h"

namespace model_ops_entity_kinds_test {

namespace {

class EntityKinds : public ModelStoreTest {
 protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    entity_state_reset();
  }
  void TearDown() override {
    ModelStoreTest::TearDown();
    entity_state_reset();
  }
  static int32_t* add(int32_t* list, int32_t listtype, int32_t subtype, int32_t kind = 0) {
    std::vector<int32_t> h(static_cast<std::size_t>(get_header_length_for_subtype(subtype)) + 4);
    init_record(h.data(), listtype, subtype);
    int32_t* r = lastinsert(list, model_buffer, h.data());
    if (kind) set_record_word20(r, kind);
    return r;
  }
};

}  // namespace

TEST_F(EntityKinds, ColoursAndFlagsOfOneRecord) {
  int32_t* g = add(nullptr, NODE, GROUP);
  float rgb[3] = {0, 0, 0};
  entity_set_color(g, rgb);
  uint8_t b[3];
  get_record_rgb_bytes(g, b);
  EXPECT_EQ(b[0] + b[1] + b[2], 3);  // black is stored as 1, 1, 1
  EXPECT_EQ(entity_get_color(g, rgb), 1);
  EXPECT_NEAR(rgb[0], 1.0f / 255.0f, 1e-6);

  int32_t* plain = add(nullptr, NODE, GROUP);
  const uint8_t none[3] = {0, 0, 0};
  set_record_rgb_bytes(plain, none);
  set_record_flag_byte(plain, 0);
  EXPECT_EQ(entity_get_color(plain, rgb), 0);  // no colour: entry 0
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], kind_colours[0][i]);
  EXPECT_EQ(entity_get_draw_flags(plain, DRAW_VISIBLE), 1);
}

TEST_F(EntityKinds, PredicatesOnATree) {
  int32_t* g = add(nullptr, NODE, GROUP);
  int32_t* tmpset = add(g, NODE, TMPSET);
  int32_t* surf = add(g, NODE, ICSURF);
  int32_t* dims = add(nullptr, NODE, DIMENSIONING);
  int32_t* mats = add(nullptr, NODE, MATERIALS);
  g = model_buffer + rec_headlen(model_buffer);
  tmpset = rec_data(g);
  surf = rec_end(tmpset);
  (void)dims;
  (void)mats;
  EXPECT_TRUE(is_curve_object_kind(tmpset));  // TMPSET counts as a curve kind
  EXPECT_TRUE(entity_has_polyhd(g));
  EXPECT_TRUE(entity_has_model_object(model_buffer, 0));
  EXPECT_FALSE(entity_has_model_object(model_buffer, 1));
  EXPECT_TRUE(entity_is_empty(surf));  // no mesh behind the face
  EXPECT_TRUE(record_is_listed(g));
  EXPECT_TRUE(record_is_listed(tmpset));
  int32_t* d = rec_end(g);
  EXPECT_TRUE(entity_is_dimensioning(d));
  EXPECT_FALSE(record_is_listed(d));
  EXPECT_FALSE(record_is_listed(rec_end(d)));
  EXPECT_EQ(entity_owner(surf), g);
  EXPECT_EQ(entity_owner(model_buffer), model_buffer);
  EXPECT_EQ(entity_previous_listed(surf), tmpset);
  EXPECT_EQ(entity_previous_listed(tmpset), g);
  EXPECT_EQ(light_index(g), -1);
}

TEST_F(EntityKinds, ResetAndSaveAppearances) {
  int32_t* g = add(nullptr, NODE, GROUP);
  add(g, NODE, TMPSET);
  add(g, NODE, POLYHD, 5);   // kind 5: own colour, fixed flags
  add(g, NODE, POLYHD, 1);
  g = model_buffer + rec_headlen(model_buffer);
  const std::vector<Appearance> saved = entity_save_appearances(g);
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_TRUE(entity_save_appearances(model_buffer).empty());

  entity_reset_draw_flags(model_buffer);
  int32_t* c0 = rec_data(g);
  int32_t* c1 = rec_end(c0);
  int32_t* c2 = rec_end(c1);
  EXPECT_EQ(get_record_flag_byte(c0), DRAW_WIREFRAME);
  EXPECT_EQ(get_record_flag_byte(c1), 11);
  EXPECT_EQ(get_record_flag_byte(c2), DRAW_VISIBLE | DRAW_SHADED);

  entity_apply_appearances(g, saved);
  for (int32_t* c : {c0, c1, c2}) EXPECT_EQ(get_record_flag_byte(c), saved[1].flags);

  const float red[3] = {1, 0, 0};
  entity_set_color_tree(g, red);
  float rgb[3];
  entity_get_color(c2, rgb);
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.0f);
  entity_get_color(c1, rgb);  // own-colour kind: its kind colour (entry 7)
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], kind_colours[7][i], 1.0 / 255);
}

TEST_F(EntityKinds, NodeVisibilityAndLabels) {
  int32_t* g = add(nullptr, NODE, GROUP);
  set_record_name(g, "Part");
  int32_t* o = add(g, NODE, POLYHD, 1);
  g = model_buffer + rec_headlen(model_buffer);
  o = rec_data(g);
  ModelNode* root = ModelListAdd(nullptr, nullptr, "root");
  model_node_set_entity(root, model_buffer);
  ModelNode* gn = ModelListAdd(root, nullptr, "g");
  model_node_set_entity(gn, g);
  std::strcpy(gn->label, "Part");
  ModelNode* on = ModelListAdd(gn, nullptr, "o");
  model_node_set_entity(on, o);
  std::strcpy(on->label, "Shell");
  EXPECT_EQ(node_label_text(root), "All");
  EXPECT_EQ(node_label_text(gn), "Part");
  EXPECT_EQ(node_label_text(on), "Part/Shell");
  EXPECT_TRUE(node_is_visible(on));
  node_set_visible(on, false);
  EXPECT_FALSE(node_is_visible(on));
  node_set_visible(on, true);
  EXPECT_TRUE(node_is_visible(on));
}

TEST_F(EntityKinds, TreeStampReachesEveryRecordBelowAndNoSibling) {
  int32_t* g = add(nullptr, NODE, GROUP);
  add(g, NODE, SURFACE);
  add(g, NODE, POLYHD);
  int32_t* other = add(nullptr, NODE, GROUP);
  const uint32_t other_stamp = get_record_modification_stamp(other);
  g = rec_child_at(model_buffer, 0);
  std::vector<uint32_t> before;
  for (int32_t* r : {g, rec_child_at(g, 0), rec_child_at(g, 1)})
    before.push_back(get_record_modification_stamp(r));
  entity_tree_stamp_modified(g);
  std::size_t i = 0, stamped = 0;
  for (int32_t* r : {g, rec_child_at(g, 0), rec_child_at(g, 1)}) {
    if (before[i] != 0) {  // records that keep a stamp
      EXPECT_GT(get_record_modification_stamp(r), before[i]) << i;
      ++stamped;
    }
    ++i;
  }
  EXPECT_GE(stamped, 2u);
  EXPECT_EQ(get_record_modification_stamp(rec_child_at(model_buffer, 1)), other_stamp);
  entity_tree_stamp_modified(nullptr);
}

}  // namespace model_ops_entity_kinds_test
